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
#include <sstream>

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

// A Unicode Path field (0x7075) names its entry only when it is of version 1
// and its CRC matches the name beside it, as unzip and 7z take it; a stale
// field (the name changed without it) and a field of another version are
// passed over. The archive is python3's zipfile's, with the fields built by
// the script.
TEST_F(ZipForeign, UnicodePathFieldNamesTheEntryWhenItMatchesItsName)
{
    const std::string py =
        "import zipfile, struct, zlib\n"
        "def up(name, header, version=1):\n"
        "  body = struct.pack('<BI', version, zlib.crc32(header.encode())) + name.encode()\n"
        "  return struct.pack('<HH', 0x7075, len(body)) + body\n"
        "with zipfile.ZipFile('up.zip', 'w') as z:\n"
        "  for name, extra, data in [('good.txt', up('r\\u00e9ussi.txt', 'good.txt'), b'g'),\n"
        "                            ('kept.txt', up('wrong.txt', 'other.txt'), b'k'),\n"
        "                            ('v2.txt', up('version2.txt', 'v2.txt', 2), b'v'),\n"
        "                            ('dir/', up('dossier/', 'dir/'), b''),\n"
        "                            ('dir/in.txt', up('dossier/dedans.txt', 'dir/in.txt'), b'i')]:\n"
        "    i = zipfile.ZipInfo(name); i.extra = extra; z.writestr(i, data)\n";
    ASSERT_EQ(Tool(m_scratch.Path(), {"python3", "-c", py}), 0);

    std::string said;
    ASSERT_EQ(Tool(m_scratch.Path(), {"unzip", "-Z1", "up.zip"}, &said), 0);
    std::string unzip; // the names, without the warnings about the fields passed over
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && !line.starts_with("warning:"))
            unzip += line + "\n";
    }
    std::string ours;
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"up.zip"));
    for (const ZIPFILESHORTINFO& record : ListShortEntries(reader))
        ours += record.strPath.ToUtf8() + "\n";
    EXPECT_EQ(ours, "r\xc3\xa9ussi.txt\nkept.txt\nv2.txt\ndossier/\ndossier/dedans.txt\n");
    EXPECT_EQ(ours, unzip);

    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"ours"));
    EXPECT_TRUE(reader.UnpackArchive(m_scratch / L"ours")) << reader.GetDetailedErrorMessage().ToUtf8();
    ASSERT_EQ(Tool(m_scratch.Path(), {"7z", "x", "-y", "-bd", "-o7z", "up.zip"}), 0);
    EXPECT_EQ(ReadTree(m_scratch / L"ours"), ReadTree(m_scratch / L"7z"));
    EXPECT_TRUE(reader.LocateFile(L"DOSSIER/DEDANS.TXT"));
}
