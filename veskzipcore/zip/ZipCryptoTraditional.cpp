/*
 * Runs the byte-wise ZIP stream cipher over an entry's header and data, and computes the CRC-32 of
 * a file. crypt_head or CheckHeader sets the three keys from the password and passes the header
 * through them; EncryptBuffer or DecryptBuffer goes on from that state. The keys depend on all
 * plain bytes so far, so buffers must come in file order and once each.
 */
#include "veskzipcore/zip/ZipCryptoTraditional.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <vector>

CZipCryptoTraditional::CZipCryptoTraditional() : m_pCrcTable(get_crc_table())
{
}

CZipCryptoTraditional::~CZipCryptoTraditional()
{
    Clear();
}

BYTE CZipCryptoTraditional::GetCheckByte(DWORD flags, DWORD dwCRC32, DWORD dosDateTime)
{
    if (flags & 0x8)
        return static_cast<BYTE>(dosDateTime >> 8);
    return static_cast<BYTE>(dwCRC32 >> 24);
}

void CZipCryptoTraditional::ini_keys(const BYTE* password, std::size_t passwordLength)
{
    // In hex these are 0x12345678, 0x23456789 and 0x34567890. Writer and reader must start from
    // the same values; an empty password leaves them unchanged.
    m_keys[0] = 305419896;
    m_keys[1] = 591751049;
    m_keys[2] = 878082192;
    for (std::size_t i = 0; i < passwordLength; ++i)
        upd_keys(password[i]);
}

void CZipCryptoTraditional::upd_keys(BYTE plain)
{
    // The order matters: key 1 takes the low byte of the new key 0, and key 2 the top byte of the
    // new key 1.
    m_keys[0] = CRC_32(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813 + 1;
    m_keys[2] = CRC_32(m_keys[2], static_cast<BYTE>(m_keys[1] >> 24));
}

BYTE CZipCryptoTraditional::decrypt_next_byte() const
{
    // temp is at most 65535, so the product, at most 65535 * 65534, still fits 32 bits. The keys
    // do not move here; upd_keys does that.
    unsigned temp = (m_keys[2] & 0xFFFF) | 2;
    return static_cast<BYTE>((temp * (temp ^ 1)) >> 8);
}

BYTE CZipCryptoTraditional::z_encode(BYTE plain)
{
    BYTE cipher = static_cast<BYTE>(plain ^ decrypt_next_byte());
    upd_keys(plain);
    return cipher;
}

BYTE CZipCryptoTraditional::z_decode(BYTE cipher)
{
    BYTE plain = static_cast<BYTE>(cipher ^ decrypt_next_byte());
    // The keys advance on the plain byte in both directions, so decoding has to undo the XOR
    // first.
    upd_keys(plain);
    return plain;
}

void CZipCryptoTraditional::EncryptBuffer(BYTE* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = z_encode(data[i]);
}

void CZipCryptoTraditional::DecryptBuffer(BYTE* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = z_decode(data[i]);
}

bool CZipCryptoTraditional::crypt_head(const BYTE* password, std::size_t passwordLength,
                                       BYTE header[kHeaderLength], DWORD dwCRC32)
{
    // Ten bytes from the system's cryptographic generator make the key stream
    // of every entry different, even for the same password.
    if (RAND_bytes(header, kHeaderLength - 2) != 1) {
        OPENSSL_cleanse(header, kHeaderLength);
        Clear();
        return false;
    }
    header[10] = static_cast<BYTE>(dwCRC32 >> 16);
    header[11] = static_cast<BYTE>(dwCRC32 >> 24);
    ini_keys(password, passwordLength);
    EncryptBuffer(header, kHeaderLength);
    return true;
}

bool CZipCryptoTraditional::CheckHeader(const BYTE* password, std::size_t passwordLength,
                                        const BYTE header[kHeaderLength], BYTE checkByte)
{
    BYTE plain[kHeaderLength];
    for (std::size_t i = 0; i < kHeaderLength; ++i)
        plain[i] = header[i];
    ini_keys(password, passwordLength);
    DecryptBuffer(plain, kHeaderLength);
    bool passed = plain[kHeaderLength - 1] == checkByte;
    OPENSSL_cleanse(plain, sizeof plain);
    return passed;
}

void CZipCryptoTraditional::Clear()
{
    OPENSSL_cleanse(m_keys, sizeof m_keys);
}

bool CZipCryptoTraditional::GetCRC32ForFile(CFileHandle& source, DWORD& dwCRC32)
{
    constexpr std::size_t kBlock = 262144;
    dwCRC32 = 0;
    if (source.Seek(0, SEEK_SET) != 0)
        return false;
    std::vector<BYTE> buffer(kBlock);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        std::int64_t got = source.Read(buffer.data(), buffer.size());
        if (got < 0) {
            source.Seek(0, SEEK_SET);
            return false;
        }
        if (got == 0)
            break;
        crc = ::crc32(crc, buffer.data(), static_cast<uInt>(got));
    }
    if (source.Seek(0, SEEK_SET) != 0)
        return false;
    // Set only after the last seek has succeeded, so dwCRC32 stays 0 on failure. An empty file
    // also gives 0, but returns true.
    dwCRC32 = static_cast<DWORD>(crc);
    return true;
}
