// ZIP archives as other tools write them: folders marked only by the DOS
// folder attribute (python3's zipfile as a DOS tool), checked against 7z and
// bsdtar; encrypted entries of 7z (ZipCrypto, AES-128, AES-256) extracted
// without a password or with a wrong one.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipcore/zip/ZipReaderWalk.h"

#include <gtest/gtest.h>

#include <map>

namespace {

int Tool(const CString& folder, std::vector<std::string> argv, std::string* output = nullptr)
{
    std::string out;
    const int rc = RunCommandIn(folder, std::move(argv), &out);
    if (output)
        *output = out;
    return rc;
}

class ZipForeign : public ::testing::Test
{
protected:
    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

// Host 0 (DOS) or 11 (NTFS), attribute 0x10, no data and no "/": a folder,
// as 7z and bsdtar take it (bsdtar also reads "\" as a separator, and 7z
// alone knows host 11). A Unix entry with the bit, and a DOS entry that
// holds data, stay files.
TEST_F(ZipForeign, DosFolderAttributeMakesAFolder)
{
    const std::string py = "import zipfile\n"
                           "with zipfile.ZipFile('dos.zip','w') as z:\n"
                           "  def add(name, data=b'', system=0, attr=0x20):\n"
                           "    i=zipfile.ZipInfo(name); i.create_system=system; i.external_attr=attr; z.writestr(i,data)\n"
                           "  add('DOCS', attr=0x10)\n"
                           "  add('DOCS/README.TXT', b'hello')\n"
                           "  add('DOCS\\\\SUB', attr=0x10)\n"
                           "  add('DOCS\\\\SUB\\\\A.TXT', b'a')\n"
                           "  add('EMPTY', attr=0x10)\n"
                           "  add('NTFS', system=11, attr=0x10)\n"
                           "  add('NTFS/B.TXT', b'b')\n"
                           "  add('UNIXDIR', system=3, attr=0x10)\n"
                           "  add('DATA', b'kept', attr=0x10)\n";
    ASSERT_EQ(Tool(m_scratch.Path(), {"python3", "-c", py}), 0);
    const CString archive = m_scratch / L"dos.zip";

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    std::map<std::string, bool> listed;
    for (const ZIPFILESHORTINFO& record : ListShortEntries(reader))
        listed[record.strPath.ToUtf8()] = record.bIsFolder != 0;
    const std::map<std::string, bool> wantListed = {
        {"DOCS/", true},       {"DOCS/README.TXT", false}, {"DOCS/SUB/", true}, {"DOCS/SUB/A.TXT", false},
        {"EMPTY/", true},      {"NTFS/", true},            {"NTFS/B.TXT", false}, {"UNIXDIR", false},
        {"DATA", false}};
    EXPECT_EQ(listed, wantListed);

    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"ours"));
    EXPECT_TRUE(reader.UnpackArchive(m_scratch / L"ours")) << reader.GetDetailedErrorMessage().ToUtf8();
    const auto ours = ReadTree(m_scratch / L"ours");
    const std::map<std::string, std::string> want = {
        {"DOCS", "/"},  {"DOCS/README.TXT", "hello"}, {"DOCS/SUB", "/"},  {"DOCS/SUB/A.TXT", "a"},
        {"EMPTY", "/"}, {"NTFS", "/"},                {"NTFS/B.TXT", "b"}, {"UNIXDIR", ""},
        {"DATA", "kept"}};
    EXPECT_EQ(ours, want);

    // The outside tools, item by item where they take the entry as we do.
    ASSERT_EQ(Tool(m_scratch.Path(), {"7z", "x", "-y", "-bd", "-o7z", "dos.zip"}), 0);
    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"bsd"));
    Tool(m_scratch.Path(), {"bsdtar", "-xf", "dos.zip", "-C", "bsd"}); // fails on NTFS/B.TXT
    const auto sevenZip = ReadTree(m_scratch / L"7z");
    const auto bsdtar = ReadTree(m_scratch / L"bsd");
    for (const char* path : {"DOCS", "DOCS/README.TXT", "EMPTY", "NTFS", "NTFS/B.TXT", "UNIXDIR"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(sevenZip.count(path));
        EXPECT_EQ(sevenZip.at(path), want.at(path));
    }
    for (const char* path : {"DOCS", "DOCS/README.TXT", "DOCS/SUB", "DOCS/SUB/A.TXT", "EMPTY", "UNIXDIR"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(bsdtar.count(path));
        EXPECT_EQ(bsdtar.at(path), want.at(path));
    }

    // One folder alone, and its information text, by the folder's name.
    CScratchFolder single;
    EXPECT_TRUE(reader.UnpackFolder(L"DOCS", single.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(single / L"DOCS/SUB/A.TXT"), "a");
    EXPECT_TRUE(reader.IsFolder(L"EMPTY"));
    EXPECT_NE(reader.GetArchiveOutputInfo().Find(L"Files - 5,"), -1) << reader.GetArchiveOutputInfo().ToUtf8();
}

// No password (the question cancelled) and a wrong one each say so, for a
// single entry and a batch, whatever the cipher; never an empty text and
// never "method not supported".
TEST_F(ZipForeign, PasswordFailuresSayWhatHappened)
{
    m_scratch.WriteFile(L"src/secret.txt", "the secret text, long enough to be deflated deflated deflated\n");
    m_scratch.WriteFile(L"src/other.txt", "another secret");
    struct CIPHER
    {
        const char* name;
        const char* method;
    };
    const CIPHER ciphers[] = {{"zipcrypto.zip", "-mem=ZipCrypto"}, {"aes128.zip", "-mem=AES128"},
                              {"aes256.zip", "-mem=AES256"}};
    for (const CIPHER& cipher : ciphers) {
        SCOPED_TRACE(cipher.name);
        ASSERT_EQ(Tool(m_scratch / L"src", {"7z", "a", "-tzip", "-bd", "-pright", cipher.method,
                                            std::string("../") + cipher.name, "secret.txt", "other.txt"}),
                  0);
        // A traditional header's check byte lets one wrong password in 256
        // through: take one that python3's zipfile refuses for both entries.
        const char* pick = "import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "def refused(pwd):\n"
                           "    for i in z.infolist():\n"
                           "        try: z.open(i, pwd=pwd.encode()).close()\n"
                           "        except RuntimeError: continue\n"
                           "        return False\n"
                           "    return True\n"
                           "print(next(p for p in ('wrong%d' % n for n in range(1000)) if refused(p)), end='')\n";
        std::string wrong = "wrong";
        if (std::string(cipher.method) == "-mem=ZipCrypto") {
            ASSERT_EQ(RunCommand({"python3", "-c", pick, (m_scratch / CString(cipher.name)).ToUtf8()}, &wrong), 0);
        }

        struct ANSWER
        {
            const char* what;
            std::deque<std::pair<int, CString>> passwords;
            const wchar_t* text;
        };
        const ANSWER answers[] = {
            {"cancelled", {{PASSWORD_CANCEL, CString()}}, CZipUnpacker::kErrorNoPassword},
            {"empty", {{PASSWORD_OK, CString()}}, CZipUnpacker::kErrorNoPassword},
            {"wrong", {{PASSWORD_OK, CString::FromUtf8(wrong)}}, CZipUnpacker::kErrorWrongPassword},
        };
        for (const ANSWER& answer : answers) {
            SCOPED_TRACE(answer.what);
            for (const bool batch : {false, true}) {
                SCOPED_TRACE(batch ? "batch" : "single entry");
                CZipUnpacker reader;
                ASSERT_TRUE(reader.OpenArchive(m_scratch / CString(cipher.name)));
                m_host.host.passwordAnswers = answer.passwords;
                m_host.host.passwordFilesAnswers = {PASSWORDFILES_CANCEL};
                CScratchFolder out;
                const bool done = batch ? reader.UnpackArchive(out.Path()) : reader.UnpackFile(L"secret.txt", out.Path());
                EXPECT_FALSE(done);
                EXPECT_TRUE(reader.IsDetailedError());
                EXPECT_EQ(reader.GetDetailedErrorMessage().ToUtf8(), CString(answer.text).ToUtf8());
                EXPECT_TRUE(ReadTree(out.Path()).empty());
            }
        }
        // The right password still opens both; a wrong one that passes the
        // check byte of the traditional cipher (one in 256) fails in the data.
        if (std::string(cipher.method) == "-mem=ZipCrypto") {
            const char* pickPassing = "import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "def passes(pwd):\n"
                                      "    try: z.open('secret.txt', pwd=pwd.encode()).close()\n"
                                      "    except RuntimeError: return False\n"
                                      "    return True\n"
                                      "print(next(p for p in ('wrong%d' % n for n in range(100000)) if passes(p)),"
                                      " end='')\n";
            std::string passing;
            ASSERT_EQ(RunCommand({"python3", "-c", pickPassing, (m_scratch / CString(cipher.name)).ToUtf8()},
                                 &passing),
                      0);
            CZipUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(m_scratch / CString(cipher.name)));
            m_host.host.passwordAnswers = {{PASSWORD_OK, CString::FromUtf8(passing)}};
            CScratchFolder out;
            EXPECT_FALSE(reader.UnpackFile(L"secret.txt", out.Path()));
            EXPECT_EQ(reader.GetDetailedErrorMessage().ToUtf8(),
                      CString(CZipUnpacker::kErrorWrongPasswordOrCorrupt).ToUtf8());
            EXPECT_TRUE(ReadTree(out.Path()).empty());
        }
        // The right password still opens both.
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(m_scratch / CString(cipher.name)));
        m_host.host.passwordAnswers = {{PASSWORD_OK, L"right"}};
        CScratchFolder out;
        EXPECT_TRUE(reader.UnpackArchive(out.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(CScratchFolder::ReadFile(out / L"other.txt"), "another secret");
    }
}
