/*
 * Encrypts or decrypts the data of one ZIP entry with AES in counter mode and authenticates the
 * encrypted bytes with HMAC-SHA1, both through OpenSSL contexts. BeginEncryption and
 * BeginDecryption go through InitAesEncryption, which derives the keys and opens both contexts;
 * FinishEncryption or CheckAuthenticationCode closes them. The HMAC covers encrypted bytes in both
 * directions, so encryption updates it after the XOR and decryption before it. Buffers must be
 * passed in file order, because the counter, the key-stream position and the HMAC run on between
 * calls.
 */
#include "veskzipcore/zip/ZipCryptoAes.h"

#include <algorithm>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace {

constexpr std::size_t kSha1Length = 20;

// Counter mode is built from plain block encryption: ECB turns each counter block into key stream.
// OpenSSL's own CTR mode counts big-endian and would not match the little-endian counter used
// here.
const EVP_CIPHER* EcbCipher(std::size_t keyLength)
{
    switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

} // namespace

CZipCryptoAes::~CZipCryptoAes()
{
    Clear();
}

std::size_t CZipCryptoAes::GetKeyLength(int nStrength)
{
    return nStrength >= 1 && nStrength <= 3 ? 8 * static_cast<std::size_t>(nStrength) + 8 : 0;
}

std::size_t CZipCryptoAes::GetSaltLength(int nStrength)
{
    return nStrength >= 1 && nStrength <= 3 ? 4 * static_cast<std::size_t>(nStrength) + 4 : 0;
}

std::size_t CZipCryptoAes::GetHeaderLength(int nStrength)
{
    std::size_t salt = GetSaltLength(nStrength);
    // A bad strength has to stay 0 here; adding the verifier length would make it look like a
    // valid 2-byte header.
    return salt ? salt + kVerifierLength : 0;
}

std::size_t CZipCryptoAes::GetOverhead(int nStrength)
{
    std::size_t header = GetHeaderLength(nStrength);
    return header ? header + kAuthCodeLength : 0;
}

bool CZipCryptoAes::GetAESExtraField(BYTE field[kExtraFieldLength], int nKeyBits, WORD wMethod)
{
    int strength = nKeyBits == 128 ? 1 : nKeyBits == 192 ? 2 : nKeyBits == 256 ? 3 : 0;
    if (!strength)
        return false;
    // Values are stored low byte first, so the id 0x9901 becomes 01 99. The data size 7 counts
    // version 2, letters 2, strength 1 and method 2; the 4-byte block head brings the total to 11.
    const BYTE bytes[kExtraFieldLength] = {
        static_cast<BYTE>(kExtraFieldId & 0xFF), static_cast<BYTE>(kExtraFieldId >> 8),
        7, 0,          // data size
        1, 0,          // vendor version 1: the CRC is stored
        'A', 'E',
        static_cast<BYTE>(strength),
        static_cast<BYTE>(wMethod & 0xFF), static_cast<BYTE>(wMethod >> 8),
    };
    std::copy(bytes, bytes + kExtraFieldLength, field);
    return true;
}

bool CZipCryptoAes::IsCrcChecked(WORD wVendorVersion, DWORD dwStoredCRC32)
{
    return !(wVendorVersion == 2 && dwStoredCRC32 == 0);
}

bool CZipCryptoAes::DeriveAesKeys(const BYTE* password, std::size_t passwordLength, const BYTE* salt,
                                  std::size_t saltLength, int nIterations, BYTE* out, std::size_t outLength)
{
    // A null password, which must come with length 0, is replaced by a pointer to a real byte.
    static const char kEmpty[1] = {0};
    const char* pass = password ? reinterpret_cast<const char*>(password) : kEmpty;
    return PKCS5_PBKDF2_HMAC_SHA1(pass, static_cast<int>(passwordLength), salt, static_cast<int>(saltLength),
                                  nIterations, static_cast<int>(outLength), out) == 1;
}

int CZipCryptoAes::InitAesEncryption(int nStrength, const BYTE* password, std::size_t passwordLength,
                                     const BYTE* salt, BYTE verifier[kVerifierLength])
{
    // Contexts of an earlier entry are freed first, so they do not leak and an early return leaves
    // IsReady() false.
    Clear();
    if (passwordLength > kMaxPasswordLength)
        return AES_PASSWORD_TOO_LONG;
    const std::size_t keyLength = GetKeyLength(nStrength);
    if (!keyLength)
        return AES_BAD_STRENGTH;

    // AES key, HMAC key, verifier.
    BYTE derived[2 * 32 + kVerifierLength];
    // Strength 1 derives 34 bytes: AES key 0 to 15, HMAC key 16 to 31, verifier 32 and 33.
    // Strength 3 fills all 66.
    const std::size_t derivedLength = 2 * keyLength + kVerifierLength;
    bool ok = DeriveAesKeys(password, passwordLength, salt, GetSaltLength(nStrength), kIterations, derived,
                            derivedLength);
    if (ok) {
        m_pCipher = EVP_CIPHER_CTX_new();
        // The encrypting direction also serves reading, since both sides XOR with the same
        // encrypted counters. AesCtrCrypt passes whole blocks only, so padding is off and no final
        // call is needed.
        ok = m_pCipher && EVP_EncryptInit_ex(m_pCipher, EcbCipher(keyLength), nullptr, derived, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(m_pCipher, 0) == 1;
    }
    if (ok) {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        m_pMac = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        // The MAC context holds its own reference to the algorithm, so the fetched handle can go
        // at once; null is accepted after a failed fetch.
        EVP_MAC_free(mac);
        char digest[] = "SHA1";
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        ok = m_pMac && EVP_MAC_init(m_pMac, derived + keyLength, keyLength, params) == 1;
    }
    if (ok) {
        verifier[0] = derived[2 * keyLength];
        verifier[1] = derived[2 * keyLength + 1];
    }
    OPENSSL_cleanse(derived, sizeof derived);
    if (!ok) {
        Clear();
        return AES_CRYPTO_FAILURE;
    }
    m_qwCounter = 0;
    m_nKeyStreamPos = kBlock; // the first data byte makes a new block, from counter 1
    return AES_OK;
}

// Steps the counter before storing it, so the first block after a reset begins 01 00 and block 256
// begins 00 01.
void CZipCryptoAes::NextCounterBlock(BYTE* block)
{
    ++m_qwCounter;
    for (std::size_t i = 0; i < 8; ++i)
        block[i] = static_cast<BYTE>(m_qwCounter >> (8 * i));
    std::fill(block + 8, block + kBlock, BYTE(0));
}

bool CZipCryptoAes::AesCtrCrypt(BYTE* data, std::size_t length)
{
    if (!m_pCipher)
        return false;
    std::size_t done = 0;
    // Key stream left from the previous call goes first. After a first call of 20 bytes the
    // position is 4, so the next call starts with bytes 4 to 15 of that block.
    while (done < length && m_nKeyStreamPos < kBlock)
        data[done++] ^= m_keyStream[m_nKeyStreamPos++];

    // Whole blocks: encrypt a run of counter blocks in one call.
    while (length - done >= kBlock) {
        // A run is at most 256 blocks, the 4096 bytes of m_batch. With nothing left over, 10008
        // bytes take runs of 256, 256 and 113 blocks and leave 8 bytes for the tail.
        const std::size_t blocks = std::min((length - done) / kBlock, kBatchBlocks);
        for (std::size_t b = 0; b < blocks; ++b)
            NextCounterBlock(m_batch + b * kBlock);
        int produced = 0;
        if (EVP_EncryptUpdate(m_pCipher, m_batch, &produced, m_batch, static_cast<int>(blocks * kBlock)) != 1 ||
            produced != static_cast<int>(blocks * kBlock))
            return false;
        for (std::size_t i = 0; i < blocks * kBlock; ++i)
            data[done + i] ^= m_batch[i];
        done += blocks * kBlock;
    }

    if (done < length) {
        // The tail block goes to m_keyStream, not m_batch, because its unused bytes must survive
        // until the next call.
        NextCounterBlock(m_keyStream);
        int produced = 0;
        if (EVP_EncryptUpdate(m_pCipher, m_keyStream, &produced, m_keyStream, kBlock) != 1 ||
            produced != static_cast<int>(kBlock))
            return false;
        m_nKeyStreamPos = 0;
        while (done < length)
            data[done++] ^= m_keyStream[m_nKeyStreamPos++];
    }
    return true;
}

bool CZipCryptoAes::HmacSha1Update(const BYTE* data, std::size_t length)
{
    return m_pMac && (length == 0 || EVP_MAC_update(m_pMac, data, length) == 1);
}

bool CZipCryptoAes::HmacSha1Final(BYTE* out, std::size_t length)
{
    if (!m_pMac || length > kSha1Length)
        return false;
    BYTE full[kSha1Length];
    std::size_t produced = 0;
    bool ok = EVP_MAC_final(m_pMac, full, &produced, sizeof full) == 1 && produced == kSha1Length;
    if (ok)
        std::copy(full, full + length, out);
    OPENSSL_cleanse(full, sizeof full);
    // The MAC context is spent even when the final step fails, so a second call returns false.
    EVP_MAC_CTX_free(m_pMac);
    m_pMac = nullptr;
    return ok;
}

int CZipCryptoAes::BeginEncryption(int nStrength, const BYTE* password, std::size_t passwordLength,
                                   BYTE header[kMaxHeaderLength], std::size_t& headerLength)
{
    headerLength = 0;
    Clear();
    if (passwordLength > kMaxPasswordLength)
        return AES_PASSWORD_TOO_LONG;
    const std::size_t saltLength = GetSaltLength(nStrength);
    if (!saltLength)
        return AES_BAD_STRENGTH;
    // Each entry needs its own salt: the counter restarts at 1, so equal keys would repeat the
    // same key stream.
    if (RAND_bytes(header, static_cast<int>(saltLength)) != 1)
        return AES_CRYPTO_FAILURE;
    int result = InitAesEncryption(nStrength, password, passwordLength, header, header + saltLength);
    if (result == AES_OK)
        headerLength = saltLength + kVerifierLength;
    return result;
}

bool CZipCryptoAes::EncryptBuffer(BYTE* data, std::size_t length)
{
    return AesCtrCrypt(data, length) && HmacSha1Update(data, length);
}

bool CZipCryptoAes::FinishEncryption(BYTE code[kAuthCodeLength])
{
    bool ok = HmacSha1Final(code, kAuthCodeLength);
    Clear();
    return ok;
}

int CZipCryptoAes::BeginDecryption(int nStrength, const BYTE* password, std::size_t passwordLength,
                                   const BYTE* header)
{
    BYTE verifier[kVerifierLength];
    int result = InitAesEncryption(nStrength, password, passwordLength, header, verifier);
    if (result != AES_OK)
        return result;
    // About 1 in 65536 wrong passwords matches the two bytes by chance, so AES_OK does not prove
    // the password; CheckAuthenticationCode decides at the end.
    if (CRYPTO_memcmp(verifier, header + GetSaltLength(nStrength), kVerifierLength) != 0) {
        Clear();
        return AES_WRONG_PASSWORD;
    }
    return AES_OK;
}

bool CZipCryptoAes::DecryptBuffer(BYTE* data, std::size_t length)
{
    return HmacSha1Update(data, length) && AesCtrCrypt(data, length);
}

bool CZipCryptoAes::CheckAuthenticationCode(const BYTE code[kAuthCodeLength])
{
    BYTE computed[kAuthCodeLength];
    // When HmacSha1Final fails, the comparison is skipped and the unfilled buffer is not read.
    bool ok = HmacSha1Final(computed, kAuthCodeLength) && CRYPTO_memcmp(computed, code, kAuthCodeLength) == 0;
    OPENSSL_cleanse(computed, sizeof computed);
    Clear();
    return ok;
}

void CZipCryptoAes::Clear()
{
    EVP_CIPHER_CTX_free(m_pCipher); // wipes the key schedule
    m_pCipher = nullptr;
    EVP_MAC_CTX_free(m_pMac);
    m_pMac = nullptr;
    m_qwCounter = 0;
    // Marks the key stream as used up, so that AesCtrCrypt cannot take the wiped bytes for key
    // stream.
    m_nKeyStreamPos = kBlock;
    OPENSSL_cleanse(m_keyStream, sizeof m_keyStream);
    OPENSSL_cleanse(m_batch, sizeof m_batch);
}
