#pragma once

#include "platform/Types.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <cstddef>
#include <cstdint>
#include <openssl/types.h>

// AES encryption (AE-1/AE-2) of one ZIP entry: keys from PBKDF2-HMAC-SHA1 (1000
// iterations) over the password and a salt, AES in counter mode with a
// little-endian block counter starting at 1, and HMAC-SHA1 over the encrypted
// bytes cut to 10 bytes as the authentication code. The data area of an entry
// is: salt (8, 12, 16 bytes for strength 1, 2, 3), 2-byte password verifier,
// encrypted data, 10-byte authentication code.
//
// Writer:  BeginEncryption() -> write the salt and verifier it returns;
//          EncryptBuffer() each block before writing it; FinishEncryption()
//          -> write the 10-byte code.
// Reader:  read salt and verifier (GetHeaderLength() bytes); BeginDecryption()
//          (AES_WRONG_PASSWORD when the verifier differs); DecryptBuffer()
//          each block of the compressed data; CheckAuthenticationCode() with
//          the 10 bytes that follow the data (false: damaged or altered data).
// Blocks may have any size; the key stream runs on across them.
class CZipCryptoAes
{
public:
    enum : int {
        AES_OK = 0,
        AES_WRONG_PASSWORD = -1,     // the derived verifier differs from the stored one
        AES_PASSWORD_TOO_LONG = -100, // more than 128 bytes
        AES_BAD_STRENGTH = -101,     // strength not 1 to 3
        AES_CRYPTO_FAILURE = -102,   // the crypto library or the random source failed
    };
    static constexpr std::size_t kMaxPasswordLength = 128;
    static constexpr int kIterations = 1000;
    static constexpr std::size_t kVerifierLength = 2;
    static constexpr std::size_t kAuthCodeLength = 10;
    static constexpr std::size_t kMaxHeaderLength = 16 + kVerifierLength;
    static constexpr std::size_t kExtraFieldLength = 11;
    static constexpr WORD kExtraFieldId = 0x9901;
    static constexpr WORD kMethodAes = 99;

    CZipCryptoAes() = default;
    ~CZipCryptoAes();
    CZipCryptoAes(const CZipCryptoAes&) = delete;
    CZipCryptoAes& operator=(const CZipCryptoAes&) = delete;

    // Sizes by strength (1, 2, 3 = AES-128, -192, -256); 0 for other values.
    static std::size_t GetKeyLength(int nStrength);    // 16, 24, 32
    static std::size_t GetSaltLength(int nStrength);   // 8, 12, 16
    static std::size_t GetHeaderLength(int nStrength); // salt + verifier
    static std::size_t GetOverhead(int nStrength);     // salt + verifier + code: 20, 24, 28

    // Fills the 11-byte AES extra field (id 0x9901, vendor version 1, "AE")
    // for 128, 192 or 256-bit keys and the entry's real method; false for
    // other key sizes.
    static bool GetAESExtraField(BYTE field[kExtraFieldLength], int nKeyBits, WORD wMethod);
    // Vendor version 1 (AE-1) stores the CRC and it is tested; version 2
    // (AE-2) may store 0 in its place, and then the authentication code
    // alone guards the data.
    static bool IsCrcChecked(WORD wVendorVersion, DWORD dwStoredCRC32);

    // PBKDF2-HMAC-SHA1; false when the crypto library fails.
    static bool DeriveAesKeys(const BYTE* password, std::size_t passwordLength, const BYTE* salt,
                              std::size_t saltLength, int nIterations, BYTE* out, std::size_t outLength);

    // Writer: makes a fresh random salt, sets up the context and returns salt
    // and verifier in header (GetHeaderLength() bytes, set in headerLength).
    int BeginEncryption(int nStrength, const BYTE* password, std::size_t passwordLength,
                        BYTE header[kMaxHeaderLength], std::size_t& headerLength);
    int BeginEncryption(int nStrength, const CZipPasswordBytes& password, BYTE header[kMaxHeaderLength],
                        std::size_t& headerLength)
    {
        return BeginEncryption(nStrength, password.data(), password.size(), header, headerLength);
    }
    // Encrypts in place, then authenticates the encrypted bytes.
    bool EncryptBuffer(BYTE* data, std::size_t length);
    // The authentication code to write after the data; ends the context.
    bool FinishEncryption(BYTE code[kAuthCodeLength]);

    // Reader: header is the salt followed by the stored verifier.
    int BeginDecryption(int nStrength, const BYTE* password, std::size_t passwordLength, const BYTE* header);
    int BeginDecryption(int nStrength, const CZipPasswordBytes& password, const BYTE* header)
    {
        return BeginDecryption(nStrength, password.data(), password.size(), header);
    }
    // Authenticates the encrypted bytes, then decrypts them in place.
    bool DecryptBuffer(BYTE* data, std::size_t length);
    // Compares the stored code with the one computed over all data given to
    // DecryptBuffer; ends the context.
    bool CheckAuthenticationCode(const BYTE code[kAuthCodeLength]);

    // The steps the above are made of. InitAesEncryption derives the AES key,
    // the HMAC key and the verifier from password and salt and resets the
    // counter; it returns AES_OK, AES_PASSWORD_TOO_LONG, AES_BAD_STRENGTH or
    // AES_CRYPTO_FAILURE. AesCtrCrypt XORs data with the key stream (the same
    // for both directions); false when no key is set.
    int InitAesEncryption(int nStrength, const BYTE* password, std::size_t passwordLength, const BYTE* salt,
                          BYTE verifier[kVerifierLength]);
    bool AesCtrCrypt(BYTE* data, std::size_t length);
    bool HmacSha1Update(const BYTE* data, std::size_t length);
    // The HMAC-SHA1 result cut to length bytes (at most 20); ends the HMAC.
    bool HmacSha1Final(BYTE* out, std::size_t length);

    bool IsReady() const { return m_pCipher != nullptr; }
    // Frees the context and wipes every key and key-stream byte.
    void Clear();

private:
    static constexpr std::size_t kBlock = 16;
    static constexpr std::size_t kBatchBlocks = 256;

    void NextCounterBlock(BYTE* block);

    EVP_CIPHER_CTX* m_pCipher = nullptr;
    EVP_MAC_CTX* m_pMac = nullptr;
    std::uint64_t m_qwCounter = 0;      // bytes 0 to 7 of the counter block; 8 to 15 stay 0
    BYTE m_keyStream[kBlock] = {};      // the current counter block, encrypted
    std::size_t m_nKeyStreamPos = kBlock; // bytes of m_keyStream used
    BYTE m_batch[kBlock * kBatchBlocks] = {}; // counter blocks encrypted in one call
};
