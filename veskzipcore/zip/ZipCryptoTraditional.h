#pragma once

#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <cstddef>
#include <cstdint>
#include <zlib.h>

// The traditional PKWARE stream cipher of ZIP entries: three 32-bit keys
// stirred by every plain byte, a 12-byte encryption header in front of the
// data. One object serves one entry; its keys run on from the header into the
// data, so the whole data area goes through one object in file order.
//
// Writer:  crypt_head() -> write the 12 header bytes; EncryptBuffer() each
//          block of compressed data before writing it.
// Reader:  read the 12 header bytes; CheckHeader() with the check byte of
//          GetCheckByte(); on success DecryptBuffer() each block read.
// A wrong password passes CheckHeader() with a chance of 1 in 256; the CRC
// test after extraction catches it then.
class CZipCryptoTraditional
{
public:
    static constexpr std::size_t kHeaderLength = 12;

    CZipCryptoTraditional();
    ~CZipCryptoTraditional();
    CZipCryptoTraditional(const CZipCryptoTraditional&) = delete;
    CZipCryptoTraditional& operator=(const CZipCryptoTraditional&) = delete;

    // The byte that the last decrypted header byte must equal. Entries written
    // with a data descriptor (flag bit 3) cannot know their CRC before the
    // data, so their writers put the high byte of the DOS time there; all
    // others hold bits 24 to 31 of the CRC. dosDateTime is date x 65536 + time.
    static BYTE GetCheckByte(DWORD flags, DWORD dwCRC32, DWORD dosDateTime);

    // Builds the encrypted 12-byte header of an entry whose data has this CRC:
    // 10 random bytes, then CRC bits 16 to 23 and 24 to 31. The keys are left
    // ready for the data. False (keys cleared) when no random bytes could be had.
    bool crypt_head(const BYTE* password, std::size_t passwordLength, BYTE header[kHeaderLength], DWORD dwCRC32);
    bool crypt_head(const CZipPasswordBytes& password, BYTE header[kHeaderLength], DWORD dwCRC32)
    {
        return crypt_head(password.data(), password.size(), header, dwCRC32);
    }

    // Sets the keys from the password and decrypts the header read from the
    // archive (the caller's bytes are not changed). True when its last byte
    // equals checkByte; the keys are then ready for the data.
    bool CheckHeader(const BYTE* password, std::size_t passwordLength, const BYTE header[kHeaderLength],
                     BYTE checkByte);
    bool CheckHeader(const CZipPasswordBytes& password, const BYTE header[kHeaderLength], BYTE checkByte)
    {
        return CheckHeader(password.data(), password.size(), header, checkByte);
    }

    // In place, continuing the key stream; blocks may have any size.
    void EncryptBuffer(BYTE* data, std::size_t length);
    void DecryptBuffer(BYTE* data, std::size_t length);

    // The cipher's single steps.
    void ini_keys(const BYTE* password, std::size_t passwordLength);
    void upd_keys(BYTE plain);
    BYTE decrypt_next_byte() const;
    BYTE z_encode(BYTE plain);
    BYTE z_decode(BYTE cipher);
    DWORD CRC_32(DWORD value, BYTE c) const { return m_pCrcTable[(value ^ c) & 0xFF] ^ (value >> 8); }

    // Wipes the keys.
    void Clear();

    // CRC-32 of a whole file, read from its start in 256 KiB blocks; the file
    // is put back at its start. False when a read or a seek fails.
    static bool GetCRC32ForFile(CFileHandle& source, DWORD& dwCRC32);

private:
    const z_crc_t* m_pCrcTable;
    DWORD m_keys[3] = {0, 0, 0};
};
