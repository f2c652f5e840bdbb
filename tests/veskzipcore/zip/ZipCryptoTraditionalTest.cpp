#include "veskzipcore/zip/ZipCryptoTraditional.h"

#include "CryptoTestSupport.h"
#include "support/RawZipEntry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlock = 262144;

BYTE* Bytes(std::string& s) { return reinterpret_cast<BYTE*>(s.data()); }
const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Decrypts a traditional data area the way the reader does: header check,
// then the data in 256 KiB blocks. False when the header check fails.
bool Decrypt(const CZipPasswordBytes& password, const RawZipEntry& e, std::string& plain)
{
    CZipCryptoTraditional cipher;
    DWORD dosDateTime = (DWORD(e.dosDate) << 16) | e.dosTime;
    BYTE check = CZipCryptoTraditional::GetCheckByte(e.flags, e.crc32, dosDateTime);
    if (e.data.size() < CZipCryptoTraditional::kHeaderLength || !cipher.CheckHeader(password, Bytes(e.data), check))
        return false;
    plain = e.data.substr(CZipCryptoTraditional::kHeaderLength);
    for (std::size_t at = 0; at < plain.size(); at += kBlock)
        cipher.DecryptBuffer(Bytes(plain) + at, std::min(kBlock, plain.size() - at));
    return true;
}

bool ReadOnlyEntry(const CString& zip, RawZipEntry& entry)
{
    std::vector<RawZipEntry> entries;
    if (!ReadRawZipEntries(zip.ToUtf8(), entries) || entries.size() != 1)
        return false;
    entry = entries[0];
    return true;
}

// Entries of zip and 7z: zip writes a data descriptor (flag bit 3) and checks
// the header against the DOS time, 7z writes none and checks against the CRC.
TEST(ZipCryptoTraditional, DecryptsEntriesOfOutsideTools)
{
    CScratchFolder dir;
    const std::string plain = MakeTestBytes(300000, 7); // crosses a 256 KiB block
    const std::string src = dir.WriteFile(L"plain.bin", plain).ToUtf8();
    const std::string zip = (dir / L"t.zip").ToUtf8();
    const std::string cp1252Password = "p\xE4ss";

    struct Case
    {
        const char* what;
        std::vector<std::string> command;
        CString password;
        bool bDataDescriptor;
        std::size_t nForm; // the byte form of the password that opens it
    } cases[] = {
        {"zip -P, file", {"zip", "-q", "-j", "-0", "-P", "pw", zip, src}, L"pw", true, 0},
        {"zip -P, from a pipe",
         {"sh", "-c", "zip -q -0 -P pw \"$0\" - < \"$1\"", zip, src}, L"pw", true, 0},
        {"zip -P, UTF-8 password", {"zip", "-q", "-j", "-0", "-P", "p\xC3\xA4ss", zip, src}, L"p\u00E4ss", true, 0},
        {"zip -P, CP1252 password", {"zip", "-q", "-j", "-0", "-P", cp1252Password, zip, src}, L"p\u00E4ss", true, 1},
        {"7z ZipCrypto", {"7z", "a", "-tzip", "-bd", "-ppw", "-mem=ZipCrypto", "-mx0", zip, src}, L"pw", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(zip.c_str());
        std::string output;
        ASSERT_EQ(RunCommand(c.command, &output), 0) << output;
        RawZipEntry e;
        ASSERT_TRUE(ReadOnlyEntry(CString::FromUtf8(zip), e));
        ASSERT_EQ(e.method, 0);
        ASSERT_EQ(e.flags & 1, 1);
        ASSERT_EQ((e.flags & 8) != 0, c.bDataDescriptor);
        EXPECT_EQ(e.crc32, Crc32Of(plain));

        // The last header byte decrypts to the time's high byte with a data
        // descriptor, to the CRC's top byte without one.
        std::vector<CZipPasswordBytes> forms = GetZipPasswordForms(c.password);
        ASSERT_LT(c.nForm, forms.size());
        std::string header = e.data.substr(0, 12);
        CZipCryptoTraditional raw;
        raw.ini_keys(forms[c.nForm].data(), forms[c.nForm].size());
        raw.DecryptBuffer(Bytes(header), header.size());
        const BYTE expected = c.bDataDescriptor ? BYTE(e.dosTime >> 8) : BYTE(e.crc32 >> 24);
        EXPECT_EQ(BYTE(header[11]), expected);

        // The first form that passes the header check and yields the data.
        std::size_t opened = forms.size();
        for (std::size_t i = 0; i < forms.size() && opened == forms.size(); ++i) {
            std::string decrypted;
            if (Decrypt(forms[i], e, decrypted) && decrypted == plain)
                opened = i;
        }
        EXPECT_EQ(opened, c.nForm);

        // Wrong passwords: the header check rejects all but about 1 in 256,
        // and none of them yields the data.
        int rejected = 0;
        for (int i = 0; i < 16; ++i) {
            CZipPasswordBytes wrong("wrong" + std::to_string(i));
            std::string decrypted;
            if (!Decrypt(wrong, e, decrypted))
                ++rejected;
            else
                EXPECT_NE(decrypted, plain);
        }
        EXPECT_GE(rejected, 12);
    }
}

// What we encrypt decrypts back, and outside tools open it.
TEST(ZipCryptoTraditional, RoundTripOpensInOutsideTools)
{
    CScratchFolder dir;
    const std::string plain = MakeTestBytes(300000, 11);
    const DWORD crc = Crc32Of(plain);
    std::vector<CZipPasswordBytes> forms = GetZipPasswordForms(L"s3cret");

    std::string area(CZipCryptoTraditional::kHeaderLength, '\0');
    CZipCryptoTraditional writer;
    ASSERT_TRUE(writer.crypt_head(forms[0], Bytes(area), crc));
    std::string cipher = plain;
    // Pieces of any size continue the key stream.
    const std::size_t cuts[] = {0, 1, 1000, 1000 + kBlock, cipher.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
        writer.EncryptBuffer(Bytes(cipher) + cuts[i], cuts[i + 1] - cuts[i]);
    area += cipher;
    EXPECT_NE(cipher.substr(0, 1000), plain.substr(0, 1000));

    // Bytes 11 and 12 of the header are the CRC's two high bytes.
    std::string header = area.substr(0, 12);
    CZipCryptoTraditional check;
    check.ini_keys(forms[0].data(), forms[0].size());
    check.DecryptBuffer(Bytes(header), header.size());
    EXPECT_EQ(BYTE(header[10]), BYTE(crc >> 16));
    EXPECT_EQ(BYTE(header[11]), BYTE(crc >> 24));

    // Each header has fresh random bytes.
    std::string other(12, '\0');
    CZipCryptoTraditional second;
    ASSERT_TRUE(second.crypt_head(forms[0], Bytes(other), crc));
    EXPECT_NE(other, area.substr(0, 12));

    OneEntryZip entry;
    entry.wFlags = 1;
    entry.dwCRC32 = crc;
    entry.dwSize = static_cast<std::uint32_t>(plain.size());
    entry.data = area;
    const CString zip = dir / L"ours.zip";
    ASSERT_TRUE(WriteOneEntryZip(zip, entry));

    RawZipEntry e;
    ASSERT_TRUE(ReadOnlyEntry(zip, e));
    std::string decrypted;
    ASSERT_TRUE(Decrypt(forms[0], e, decrypted));
    EXPECT_EQ(decrypted, plain);

    std::string output;
    EXPECT_EQ(RunCommand({"7z", "t", "-ps3cret", zip.ToUtf8()}, &output), 0) << output;
    EXPECT_EQ(RunCommand({"unzip", "-tq", "-P", "s3cret", zip.ToUtf8()}, &output), 0) << output;
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "data = z.read('entry.bin', pwd=b's3cret')\n"
        "sys.exit(0 if data == open(sys.argv[2], 'rb').read() else 1)\n";
    const CString plainPath = dir.WriteFile(L"plain.bin", plain);
    EXPECT_EQ(RunCommand({"python3", "-c", script, zip.ToUtf8(), plainPath.ToUtf8()}, &output), 0) << output;
}

TEST(ZipCryptoTraditional, CrcOfFileRewindsTheFile)
{
    CScratchFolder dir;
    const std::string data = MakeTestBytes(kBlock * 2 + 17, 3);
    CFileHandle file;
    ASSERT_TRUE(file.Open(dir.WriteFile(L"f.bin", data), CFileHandle::modeRead));
    ASSERT_EQ(file.Seek(1234, SEEK_SET), 1234);
    DWORD crc = 0;
    ASSERT_TRUE(CZipCryptoTraditional::GetCRC32ForFile(file, crc));
    EXPECT_EQ(crc, Crc32Of(data));
    EXPECT_EQ(file.Tell(), 0);

    // A stream that cannot be rewound fails.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    CFileHandle readEnd(fds[0]);
    CFileHandle writeEnd(fds[1]);
    EXPECT_FALSE(CZipCryptoTraditional::GetCRC32ForFile(readEnd, crc));
}

} // namespace
