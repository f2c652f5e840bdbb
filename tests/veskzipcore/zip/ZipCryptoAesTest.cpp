/*
 * Checks the AES encryption of zip entries from three sides: entries made by 7z must decrypt, the
 * key stream and code must equal those computed with OpenSSL, and entries encrypted here must open
 * in 7z. A data area is a salt, a two-byte password verifier, the cipher text and a ten-byte
 * authentication code. Decrypt takes such an area apart for the 7z, damage and round trip tests.
 * One object handles one entry: begin, then the data in order, then the code, since the counter
 * and the running code carry over from call to call.
 */
#include "veskzipcore/zip/ZipCryptoAes.h"

#include "CryptoTestSupport.h"
#include "support/RawZipEntry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A multiple of the 16-byte AES block, so pieces of this size never split a cipher block. Split
// blocks are covered by KeysCounterAndCodeFollowTheFormat.
constexpr std::size_t kBlock = 262144;

BYTE* Bytes(std::string& s) { return reinterpret_cast<BYTE*>(s.data()); }
const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Decrypts an AES data area the way the reader does. Returns the result of
// BeginDecryption; on AES_OK, plain holds the data and bAuthentic the outcome
// of the authentication code check.
int Decrypt(int strength, const CZipPasswordBytes& password, const std::string& area, std::string& plain,
            bool& bAuthentic)
{
    const std::size_t header = CZipCryptoAes::GetHeaderLength(strength);
    // Without this check the length subtraction below could wrap around for an area too short to
    // hold header and code.
    if (area.size() < CZipCryptoAes::GetOverhead(strength))
        return CZipCryptoAes::AES_BAD_STRENGTH;
    CZipCryptoAes aes;
    // Reads the salt and verifier at the front of the area. On any result but AES_OK the function
    // leaves before it touches plain or bAuthentic.
    int result = aes.BeginDecryption(strength, password, Bytes(area));
    if (result != CZipCryptoAes::AES_OK)
        return result;
    // With strength 3 the header is 18 bytes (salt 16, verifier 2) and the code 10, so an area of
    // 300028 bytes leaves 300000 of cipher text, which is then decrypted in place.
    plain = area.substr(header, area.size() - header - CZipCryptoAes::kAuthCodeLength);
    for (std::size_t at = 0; at < plain.size(); at += kBlock)
        EXPECT_TRUE(aes.DecryptBuffer(Bytes(plain) + at, std::min(kBlock, plain.size() - at)));
    // The code covers the whole cipher text, so it can be checked only after the last piece has
    // gone through DecryptBuffer. Empty data skips the loop and still gets checked.
    bAuthentic = aes.CheckAuthenticationCode(Bytes(area) + area.size() - CZipCryptoAes::kAuthCodeLength);
    return result;
}

// Has 7z store the file uncompressed (-mx0), so the decrypted data area is the file itself and no
// inflating is needed before comparing.
RawZipEntry Make7zAesEntry(const CScratchFolder& dir, const std::string& plain, int strength)
{
    const CString src = dir.WriteFile(L"plain.bin", plain);
    // 7z adds to an archive that already exists, so the one left by the previous strength has to
    // go first.
    const std::string zip = (dir / L"aes.zip").ToUtf8();
    ::unlink(zip.c_str());
    // Indexed by strength, 1 to 3; the empty first element only fills position 0.
    const char* methods[] = {"", "-mem=AES128", "-mem=AES192", "-mem=AES256"};
    std::string output;
    EXPECT_EQ(RunCommand({"7z", "a", "-tzip", "-bd", "-ppw", methods[strength], "-mx0", zip, src.ToUtf8()}, &output),
              0)
        << output;
    std::vector<RawZipEntry> entries;
    EXPECT_TRUE(ReadRawZipEntries(zip, entries));
    return entries.empty() ? RawZipEntry() : entries[0];
}

TEST(ZipCryptoAes, DecryptsEntriesOf7z)
{
    CScratchFolder dir;
    const std::string plain = MakeTestBytes(300000, 5); // crosses a 256 KiB block
    const CZipPasswordBytes password("pw");
    for (int strength = 1; strength <= 3; ++strength) {
        SCOPED_TRACE(strength);
        RawZipEntry e = Make7zAesEntry(dir, plain, strength);
        AesExtraField field = FindAesExtraField(e.centralExtra);
        ASSERT_TRUE(field.bFound);
        EXPECT_EQ(e.method, CZipCryptoAes::kMethodAes);
        EXPECT_EQ(field.nStrength, strength);
        // The entry's own method field just says AES; the real compression method, 0 for stored,
        // is kept in the extra field.
        EXPECT_EQ(field.wMethod, 0);
        ASSERT_EQ(e.data.size(), plain.size() + CZipCryptoAes::GetOverhead(strength));
        if (CZipCryptoAes::IsCrcChecked(field.wVersion, e.crc32)) {
            EXPECT_EQ(e.crc32, Crc32Of(plain));
        }

        std::string decrypted;
        bool bAuthentic = false;
        ASSERT_EQ(Decrypt(strength, password, e.data, decrypted, bAuthentic), CZipCryptoAes::AES_OK);
        EXPECT_EQ(decrypted, plain);
        EXPECT_TRUE(bAuthentic);

        // A wrong password fails the verifier (or, 1 time in 65536, the code).
        CZipPasswordBytes wrong("pW");
        // Set to true so that any result other than a wrong password, or a code that really fails,
        // makes the expectation below fail.
        bAuthentic = true;
        int result = Decrypt(strength, wrong, e.data, decrypted, bAuthentic);
        EXPECT_TRUE(result == CZipCryptoAes::AES_WRONG_PASSWORD || !bAuthentic);
    }
}

TEST(ZipCryptoAes, ChangedBytesFailTheAuthenticationCode)
{
    CScratchFolder dir;
    const std::string plain = MakeTestBytes(300000, 9);
    RawZipEntry e = Make7zAesEntry(dir, plain, 3);
    const CZipPasswordBytes password("pw");
    const std::size_t header = CZipCryptoAes::GetHeaderLength(3);
    // In the first and the second 256 KiB block of data, and in the code.
    const std::size_t positions[] = {header, header + kBlock + 5, e.data.size() - 1};
    for (std::size_t at : positions) {
        std::string area = e.data;
        area[at] = static_cast<char>(area[at] ^ 0x20);
        std::string decrypted;
        bool bAuthentic = true;
        // Salt and verifier are unchanged, so decryption starts normally. Counter mode turns
        // changed cipher text into changed plain text without an error, which leaves the code as
        // the only sign of damage.
        ASSERT_EQ(Decrypt(3, password, area, decrypted, bAuthentic), CZipCryptoAes::AES_OK);
        EXPECT_FALSE(bAuthentic) << at;
    }
}

// The key layout and the little-endian counter, against AES-ECB and HMAC-SHA1
// computed here from the derived keys.
TEST(ZipCryptoAes, KeysCounterAndCodeFollowTheFormat)
{
    const CZipPasswordBytes password("correct horse");
    BYTE salt[16];
    for (int i = 0; i < 16; ++i)
        salt[i] = static_cast<BYTE>(0xA0 + i);
    // Layout for strength 3: bytes 0 to 31 are the encryption key, 32 to 63 the authentication
    // key, 64 and 65 the verifier.
    BYTE derived[66];
    ASSERT_TRUE(CZipCryptoAes::DeriveAesKeys(password.data(), password.size(), salt, 16, 1000, derived, 66));

    CZipCryptoAes aes;
    BYTE verifier[2];
    ASSERT_EQ(aes.InitAesEncryption(3, password.data(), password.size(), salt, verifier), CZipCryptoAes::AES_OK);
    EXPECT_EQ(verifier[0], derived[64]);
    EXPECT_EQ(verifier[1], derived[65]);

    // Key stream of 258 blocks and a bit, taken in pieces that split blocks.
    std::string stream(258 * 16 + 5, '\0');
    // Pieces of 7, 4099, 16 and 11 bytes. Each after the first starts inside a block, so the
    // unused rest of a key stream block must be kept between calls.
    const std::size_t cuts[] = {0, 7, 7 + 4096 + 3, 7 + 4096 + 3 + 16, stream.size()};
    // Encrypting zero bytes yields the bare key stream, which can be compared with encrypted
    // counter blocks.
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
        ASSERT_TRUE(aes.EncryptBuffer(Bytes(stream) + cuts[i], cuts[i + 1] - cuts[i]));
    BYTE code[10];
    ASSERT_TRUE(aes.FinishEncryption(code));
    EXPECT_FALSE(aes.AesCtrCrypt(Bytes(stream), 1)); // no key any more

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, derived, nullptr));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    struct Block
    {
        std::size_t index;
        BYTE counter[16];
    } blocks[] = {
        {0, {1}},          // the first block uses counter 1
        {1, {2}},
        {255, {0}},        // 256 = 00 01 ...
        {256, {1, 1}},     // 257 = 01 01 ...
        {258, {3, 1}},     // the partial last block
    };
    // Block 255 uses counter 256: the low byte has wrapped to 0 and the carry sits in the second
    // byte.
    blocks[2].counter[1] = 1;
    for (const Block& b : blocks) {
        BYTE expected[16];
        int produced = 0;
        ASSERT_TRUE(EVP_EncryptUpdate(ctx, expected, &produced, b.counter, 16));
        // Block 258 starts at 4128 of 4133 bytes, so only 5 bytes are compared there.
        std::size_t length = std::min<std::size_t>(16, stream.size() - b.index * 16);
        EXPECT_EQ(stream.substr(b.index * 16, length), std::string(reinterpret_cast<char*>(expected), length))
            << "block " << b.index;
    }
    EVP_CIPHER_CTX_free(ctx);

    BYTE mac[20];
    unsigned macLength = 0;
    // Computed over the cipher text, not the plain text; the first 10 of the 20 bytes make up the
    // stored code.
    ASSERT_TRUE(HMAC(EVP_sha1(), derived + 32, 32, Bytes(stream), stream.size(), mac, &macLength));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(code), 10), std::string(reinterpret_cast<char*>(mac), 10));
}

TEST(ZipCryptoAes, RefusesBadStrengthAndLongPasswords)
{
    struct Case
    {
        int strength;
        std::size_t passwordLength;
        int expected;
    } cases[] = {
        {1, 128, CZipCryptoAes::AES_OK},
        {3, 1, CZipCryptoAes::AES_OK},
        {1, 129, CZipCryptoAes::AES_PASSWORD_TOO_LONG},
        {0, 8, CZipCryptoAes::AES_BAD_STRENGTH},
        {4, 8, CZipCryptoAes::AES_BAD_STRENGTH},
    };
    for (const Case& c : cases) {
        const std::string password(c.passwordLength, 'x');
        CZipCryptoAes aes;
        BYTE header[CZipCryptoAes::kMaxHeaderLength];
        // A value no header has, which shows that a refused call sets the length to 0.
        std::size_t headerLength = 99;
        EXPECT_EQ(aes.BeginEncryption(c.strength, Bytes(password), password.size(), header, headerLength), c.expected)
            << c.strength << " " << c.passwordLength;
        EXPECT_EQ(headerLength, c.expected == 0 ? CZipCryptoAes::GetHeaderLength(c.strength) : 0u);
        EXPECT_EQ(aes.IsReady(), c.expected == 0);
    }
}

TEST(ZipCryptoAes, FieldsAndRules)
{
    BYTE field[11];
    ASSERT_TRUE(CZipCryptoAes::GetAESExtraField(field, 256, 0));
    const BYTE expected[11] = {0x01, 0x99, 0x07, 0x00, 0x01, 0x00, 0x41, 0x45, 0x03, 0x00, 0x00};
    EXPECT_TRUE(std::equal(field, field + 11, expected));
    ASSERT_TRUE(CZipCryptoAes::GetAESExtraField(field, 128, 12));
    // Byte 8 holds the strength, 1 for 128 bits and 3 for 256; the compression method follows, low
    // byte first.
    EXPECT_EQ(field[8], 1);
    EXPECT_EQ(field[9], 12);
    EXPECT_FALSE(CZipCryptoAes::GetAESExtraField(field, 100, 0));

    // A stored CRC of 0 goes untested only under AE-2.
    EXPECT_TRUE(CZipCryptoAes::IsCrcChecked(1, 0));
    EXPECT_TRUE(CZipCryptoAes::IsCrcChecked(1, 0x1234));
    EXPECT_TRUE(CZipCryptoAes::IsCrcChecked(2, 0x1234));
    EXPECT_FALSE(CZipCryptoAes::IsCrcChecked(2, 0));

    // Every entry gets its own salt.
    const std::string password = "pw";
    BYTE first[18], second[18];
    std::size_t n1 = 0, n2 = 0;
    CZipCryptoAes a, b;
    ASSERT_EQ(a.BeginEncryption(1, Bytes(password), 2, first, n1), 0);
    ASSERT_EQ(b.BeginEncryption(1, Bytes(password), 2, second, n2), 0);
    ASSERT_EQ(n1, 10u);
    // Only the 8 salt bytes are compared; the other 2 of the 10 are the verifier.
    EXPECT_FALSE(std::equal(first, first + 8, second));
}

// What we encrypt decrypts back, and 7z tests and extracts it (AE-1: CRC stored).
TEST(ZipCryptoAes, RoundTripOpensIn7z)
{
    CScratchFolder dir;
    const CZipPasswordBytes password("s3cret");
    for (int strength = 1; strength <= 3; ++strength) {
        for (std::size_t size : {std::size_t(0), std::size_t(300000)}) {
            SCOPED_TRACE(std::to_string(strength) + " " + std::to_string(size));
            const std::string plain = MakeTestBytes(size, 21);
            CZipCryptoAes aes;
            // Sized for the longest header, as the real length is known only after
            // BeginEncryption, then cut to it.
            std::string area(CZipCryptoAes::kMaxHeaderLength, '\0');
            std::size_t headerLength = 0;
            ASSERT_EQ(aes.BeginEncryption(strength, password, Bytes(area), headerLength), 0);
            area.resize(headerLength);
            std::string cipher = plain;
            for (std::size_t at = 0; at < cipher.size(); at += kBlock)
                ASSERT_TRUE(aes.EncryptBuffer(Bytes(cipher) + at, std::min(kBlock, cipher.size() - at)));
            std::string code(10, '\0');
            ASSERT_TRUE(aes.FinishEncryption(Bytes(code)));
            area += cipher + code;
            EXPECT_EQ(area.size(), size + CZipCryptoAes::GetOverhead(strength)); // 20 for an empty AES-128 file

            std::string decrypted;
            bool bAuthentic = false;
            ASSERT_EQ(Decrypt(strength, password, area, decrypted, bAuthentic), CZipCryptoAes::AES_OK);
            EXPECT_EQ(decrypted, plain);
            EXPECT_TRUE(bAuthentic);

            OneEntryZip entry;
            entry.wVersionNeeded = 51;
            entry.wFlags = 1;
            entry.wMethod = CZipCryptoAes::kMethodAes;
            entry.dwCRC32 = Crc32Of(plain);
            entry.dwSize = static_cast<std::uint32_t>(size);
            entry.extra.resize(CZipCryptoAes::kExtraFieldLength);
            // Turns the strength into key bits: 1 gives 128, 2 gives 192, 3 gives 256.
            ASSERT_TRUE(CZipCryptoAes::GetAESExtraField(Bytes(entry.extra), 64 * (strength + 1), 0));
            entry.data = area;
            const CString zip = dir / L"ours.zip";
            ASSERT_TRUE(WriteOneEntryZip(zip, entry));

            std::string output;
            EXPECT_EQ(RunCommand({"7z", "t", "-ps3cret", zip.ToUtf8()}, &output), 0) << output;
            EXPECT_NE(RunCommand({"7z", "t", "-pwrong", zip.ToUtf8()}, &output), 0) << output;
            const CString out = dir / L"out";
            // The out folder keeps entry.bin from the previous pass, so -y is needed to overwrite
            // it without a question.
            EXPECT_EQ(RunCommand({"7z", "x", "-y", "-ps3cret", "-o" + out.ToUtf8(), zip.ToUtf8()}, &output), 0)
                << output;
            EXPECT_EQ(CScratchFolder::ReadFile(out + L"/entry.bin"), plain);
        }
    }
}

} // namespace
