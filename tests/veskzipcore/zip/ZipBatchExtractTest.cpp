// Batch extraction with entries decoded on several threads: what lands on
// disk, the questions, the reports and the results are those of one entry
// after the other.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// A tree of many files in nested folders (empty files, text, incompressible
// data larger than a block, an empty folder), written by python3.
const char* const kMakeTree =
    "import os,random,sys\n"
    "r=random.Random(5)\n"
    "root=sys.argv[1]\n"
    "for i in range(400):\n"
    "  d=os.path.join(root,'d%d'%(i%7),'e%d'%(i%3)) if i%5 else os.path.join(root,'d%d'%(i%7))\n"
    "  os.makedirs(d,exist_ok=True)\n"
    "  k=i%4\n"
    "  data=b'' if k==0 else (('line %d of file %d\\n'%(i,i))*(i*7)).encode() if k==1 else "
    "r.randbytes(300000 if i%40==2 else 3000)\n"
    "  open(os.path.join(d,'f%03d.%s'%(i,'bin' if k>1 else 'txt')),'wb').write(data)\n"
    "os.makedirs(os.path.join(root,'empty','deeper'))\n";

// Records the names the progress window is shown, in order.
class CProgressNames : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == WM_UNPACK_PROGRESS && lParam)
            names.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    }
    std::vector<CString> names;
};

int RunTool(const CString& folder, std::vector<std::string> argv)
{
    std::string output;
    const int rc = RunCommandIn(folder, std::move(argv), &output);
    if (rc != 0)
        ADD_FAILURE() << output;
    return rc;
}

// diff -r between two trees; empty when they are equal.
std::string Differences(const CString& a, const CString& b)
{
    std::string output;
    RunCommand({"diff", "-r", a.ToUtf8(), b.ToUtf8()}, &output);
    return output;
}

class ZipBatchExtract : public ::testing::Test
{
protected:
    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

TEST_F(ZipBatchExtract, ManyFilesOnEightThreadsEqualUnzipAndTheSource)
{
    ASSERT_EQ(RunTool(m_scratch.Path(), {"python3", "-c", kMakeTree, "src"}), 0);
    const CString src = m_scratch / L"src";
    struct Case
    {
        const char* name;
        std::vector<std::string> argv; // run in src/
        const wchar_t* password;
    };
    const Case cases[] = {
        {"zip deflate", {"zip", "-q", "-r", "../a.zip", "."}, nullptr},
        {"7z bzip2", {"7z", "a", "-tzip", "-bd", "-mm=BZip2", "../a.zip", "."}, nullptr},
        {"7z lzma", {"7z", "a", "-tzip", "-bd", "-mm=LZMA", "../a.zip", "."}, nullptr},
        {"7z ppmd", {"7z", "a", "-tzip", "-bd", "-mm=PPMd", "../a.zip", "."}, nullptr},
        {"7z aes256", {"7z", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", "../a.zip", "."}, L"secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(m_scratch / L"a.zip");
        ASSERT_EQ(RunTool(src, c.argv), 0);
        if (c.password)
            m_host.host.passwordAnswers = {{PASSWORD_OK, c.password}};
        CScratchFolder out;
        CZipUnpacker reader;
        reader.SetThreadCount(8);
        ASSERT_TRUE(reader.OpenArchive(m_scratch / L"a.zip"));
        EXPECT_TRUE(reader.UnpackArchive(out.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(Differences(src, out.Path()), "");
        if (c.argv[0] == "zip") {
            CScratchFolder theirs;
            ASSERT_EQ(RunTool(theirs.Path(), {"unzip", "-qq", (m_scratch / L"a.zip").ToUtf8(), "-d", "."}), 0);
            EXPECT_EQ(Differences(theirs.Path(), out.Path()), "");
        }
        // The second run replaces every file without asking (the switch is off).
        EXPECT_TRUE(reader.UnpackFolder(L"d3", out.Path()));
        EXPECT_EQ(Differences(src, out.Path()), "");
        EXPECT_LE(m_host.host.asked.size(), 1u);
        m_host.host.asked.clear();
    }
}

TEST_F(ZipBatchExtract, QuestionsComeInEntryOrderAndSeeEarlierEntriesWritten)
{
    auto name = [](int i) { return L"f" + CString(std::to_wstring(100 + i).c_str()) + L".bin"; };
    std::vector<std::string> argv = {"zip", "-q", "../q.zip"};
    for (int i = 0; i < 60; ++i) {
        m_scratch.WriteFile(L"src/many/" + name(i), RandomBytes(i % 10 == 0 ? 900000 : 2000, static_cast<unsigned>(i)));
        argv.push_back("many/" + name(i).ToUtf8());
    }
    // The same name twice, the first one slow to decode: without paths the
    // second meets the first once that is written.
    m_scratch.WriteFile(L"src/a/x.txt", RandomBytes(3000000, 1));
    m_scratch.WriteFile(L"src/b/x.txt", "from b");
    argv.insert(argv.end(), {"a/x.txt", "b/x.txt"});
    ASSERT_EQ(RunTool(m_scratch / L"src", argv), 0);

    INIUNPACK ini;
    ini.bAskBeforeOverwriting = 1;
    CZipUnpacker reader;
    reader.SetThreadCount(8);
    reader.SetIni(ini);
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"q.zip"));

    // Every third file exists: Yes and No by turns, asked in entry order.
    CScratchFolder out;
    std::vector<CString> existing;
    for (int i = 0; i < 60; i += 3) {
        out.WriteFile(L"many/" + name(i), "old");
        existing.push_back(name(i));
        m_host.host.replaceAnswers.push_back(existing.size() % 2 ? REPLACE_YES : REPLACE_NO);
    }
    EXPECT_TRUE(reader.UnpackFolder(L"many", out.Path()));
    ASSERT_EQ(m_host.host.asked.size(), existing.size());
    for (std::size_t i = 0; i < existing.size(); ++i) {
        SCOPED_TRACE(existing[i].ToUtf8());
        EXPECT_EQ(m_host.host.asked[i].replace.strFileName, L"'" + existing[i] + L"'.");
        EXPECT_EQ(CScratchFolder::ReadFile(out / (L"many/" + existing[i])) == "old", i % 2 == 1);
    }

    // Cancel at the third question: the entries before it are written,
    // none after it, and no temporary file is left.
    m_host.host.asked.clear();
    m_host.host.replaceAnswers = {REPLACE_YES, REPLACE_NO, REPLACE_CANCEL};
    CScratchFolder cancelled;
    for (int i : {1, 3, 50})
        cancelled.WriteFile(L"many/" + name(i), "old");
    EXPECT_FALSE(reader.UnpackFolder(L"many", cancelled.Path()));
    EXPECT_TRUE(reader.IsAborted());
    EXPECT_EQ(m_host.host.asked.size(), 3u);
    std::vector<FOLDERITEM> items;
    ListFolder(cancelled / L"many", items);
    EXPECT_EQ(items.size(), 51u);
    EXPECT_EQ(CScratchFolder::ReadFile(cancelled / (L"many/" + name(1))), std::string(RandomBytes(2000, 1)));
    EXPECT_EQ(CScratchFolder::ReadFile(cancelled / (L"many/" + name(3))), "old");
    EXPECT_EQ(CScratchFolder::ReadFile(cancelled / (L"many/" + name(50))), "old");
    EXPECT_FALSE(PathExists(cancelled / (L"many/" + name(51))));

    // Without paths: b/x.txt meets the a/x.txt just written and asks.
    m_host.host.asked.clear();
    m_host.host.replaceAnswers = {REPLACE_YES};
    ini.bArchivesWithoutPaths = 1;
    reader.SetIni(ini);
    reader.SetIniYesToAll(INIYESTOALL());
    CScratchFolder flat;
    EXPECT_TRUE(reader.UnpackArchive(flat.Path()));
    ASSERT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(m_host.host.asked[0].replace.strFileName, L"'x.txt'.");
    EXPECT_EQ(CScratchFolder::ReadFile(flat / L"x.txt"), "from b");
}

TEST_F(ZipBatchExtract, FailingEntriesGiveTheSameResultsOnOneAndEightThreads)
{
    // 120 entries; a large deflated one early and a small stored one later
    // are damaged (the later one fails first on threads), and one name
    // leads outside the target.
    const std::string py =
        "import zipfile,random\n"
        "r=random.Random(3)\n"
        "names=[]\n"
        "with zipfile.ZipFile('f.zip','w') as z:\n"
        "  for i in range(120):\n"
        "    if i==30: n,d,m='docs/big.txt',('text %d\\n'%i).encode()*400000,zipfile.ZIP_DEFLATED\n"
        "    elif i==32: n,d,m='docs/small.bin',r.randbytes(5000),zipfile.ZIP_STORED\n"
        "    elif i==34: n,d,m='../evil.txt',b'x',zipfile.ZIP_STORED\n"
        "    else: n,d,m='docs/s%d/f%03d.txt'%(i%4,i),('entry %d\\n'%i).encode()*(i*50),zipfile.ZIP_DEFLATED\n"
        "    z.writestr(zipfile.ZipInfo(n,(2020,1,2,3,4,6)),d,m)\n"
        "b=bytearray(open('f.zip','rb').read())\n"
        "z=zipfile.ZipFile('f.zip')\n"
        "for n in ('docs/big.txt','docs/small.bin'):\n"
        "  i=z.getinfo(n); o=i.header_offset+30+len(i.filename)+len(i.extra)\n"
        "  b[o+i.compress_size//2]^=0x55\n"
        "open('f.zip','wb').write(b)\n";
    ASSERT_EQ(RunTool(m_scratch.Path(), {"python3", "-c", py}), 0);

    struct Outcome
    {
        bool ok;
        CString error;
        bool aborted;
        std::vector<CString> names;
    };
    auto extract = [&](unsigned threads, const CString& target) {
        CProgressNames progress;
        CZipUnpacker reader;
        reader.SetThreadCount(threads);
        reader.SetHandleDialogProgress(progress.GetSafeHwnd());
        EXPECT_TRUE(reader.OpenArchive(m_scratch / L"f.zip"));
        Outcome o;
        o.ok = reader.UnpackArchive(target);
        o.error = reader.GetDetailedErrorMessage();
        o.aborted = reader.IsAborted();
        o.names = progress.names;
        return o;
    };
    CScratchFolder one, eight;
    const Outcome a = extract(1, one.Path());
    const Outcome b = extract(8, eight.Path());
    // The first failure in entry order is big.txt's, though on threads the
    // name leading outside and small.bin fail before it is decoded.
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.error == FormatEntryDamageText(L"docs/big.txt", CZipUnpacker::kErrorDecompressing) ||
                a.error == FormatEntryDamageText(L"docs/big.txt", CZipUnpacker::kErrorCrc))
        << a.error.ToUtf8();
    EXPECT_EQ(b.ok, a.ok);
    EXPECT_EQ(b.error.ToUtf8(), a.error.ToUtf8());
    EXPECT_EQ(b.aborted, a.aborted);
    EXPECT_EQ(b.names, a.names);
    EXPECT_EQ(a.names.size(), 119u); // every file but the one outside
    EXPECT_EQ(Differences(one.Path(), eight.Path()), "");
    EXPECT_FALSE(PathExists(one / L"docs/big.txt"));
    EXPECT_FALSE(PathExists(one / L"docs/small.bin"));
    EXPECT_TRUE(PathExists(one / L"docs/s3/f119.txt"));
}

TEST_F(ZipBatchExtract, LargestEntryLastGivesWhatOneThreadAndUnzipGive)
{
    // Sixty small entries, then a large one (started before its turn where
    // nothing else of the batch touches its path), made on Unix with modes.
    const std::string py =
        "import sys,zipfile\n"
        "case=sys.argv[1]\n"
        "def add(z,n,d,m):\n"
        "  i=zipfile.ZipInfo(n,(2021,5,6,7,8,10)); i.create_system=3; i.external_attr=(0o100000|m)<<16\n"
        "  z.writestr(i,d,zipfile.ZIP_DEFLATED)\n"
        "with zipfile.ZipFile('l.zip','w') as z:\n"
        "  if case=='twice': add(z,'big/last.bin',b'first',0o600)\n"
        "  if case=='file in the way': add(z,'big',b'a file',0o600)\n"
        "  for i in range(60): add(z,'small/s%02d.txt'%i,('line %d\\n'%i).encode()*(i*30),0o640 if i%2 else 0o755)\n"
        "  add(z,'big/last.bin',b''.join(b'%08d large entry\\n'%k for k in range(200000)),0o640)\n";
    struct Case
    {
        const char* name;
        bool existing;          // big/last.bin stands in the target before the run
        std::deque<int> answers; // to the replace questions (asked before replacing)
        bool ok;
        std::string lastContent; // of big/last.bin afterwards; empty: none there
    };
    std::string large;
    for (int k = 0; k < 200000; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "%08d large entry\n", k);
        large += line;
    }
    const Case cases[] = {
        {"alone", false, {}, true, large},
        {"twice", false, {REPLACE_YES}, true, large},
        {"file in the way", false, {}, false, ""},
        {"target exists", true, {REPLACE_NO}, true, "old"},
    };
    auto listing = [](const CString& folder) {
        std::string output;
        RunCommandIn(folder, {"sh", "-c", "find . -printf '%P %m %s\\n' | sort"}, &output);
        return output;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(m_scratch / L"l.zip");
        ASSERT_EQ(RunTool(m_scratch.Path(), {"python3", "-c", py, c.name}), 0);
        INIUNPACK ini;
        ini.bAskBeforeOverwriting = 1;
        CScratchFolder outs[2];
        std::vector<std::string> questions[2];
        for (int run = 0; run < 2; ++run) {
            if (c.existing)
                outs[run].WriteFile(L"big/last.bin", "old");
            m_host.host.asked.clear();
            m_host.host.replaceAnswers = c.answers;
            CZipUnpacker reader;
            reader.SetThreadCount(run ? 8 : 1);
            reader.SetIni(ini);
            ASSERT_TRUE(reader.OpenArchive(m_scratch / L"l.zip"));
            EXPECT_EQ(reader.UnpackArchive(outs[run].Path()), c.ok) << reader.GetDetailedErrorMessage().ToUtf8();
            for (const auto& asked : m_host.host.asked)
                questions[run].push_back(asked.replace.strFileName.ToUtf8());
            const CString lastPath = outs[run] / L"big/last.bin";
            const std::string last = PathExists(lastPath) ? CScratchFolder::ReadFile(lastPath) : std::string();
            EXPECT_TRUE(last == c.lastContent) << "big/last.bin holds " << last.size() << " bytes";
        }
        EXPECT_EQ(questions[0].size(), c.answers.size());
        EXPECT_EQ(questions[1], questions[0]);
        EXPECT_EQ(listing(outs[1].Path()), listing(outs[0].Path()));
        EXPECT_EQ(Differences(outs[0].Path(), outs[1].Path()), "");
        if (std::string(c.name) == "alone") {
            CScratchFolder theirs;
            ASSERT_EQ(RunTool(theirs.Path(), {"unzip", "-qq", (m_scratch / L"l.zip").ToUtf8(), "-d", "."}), 0);
            EXPECT_EQ(listing(outs[1].Path()), listing(theirs.Path()));
            EXPECT_EQ(Differences(theirs.Path(), outs[1].Path()), "");
        }
    }
}

TEST_F(ZipBatchExtract, StopRemovesTheEmptyFoldersOfEntriesStartedEarly)
{
    // Eighty small entries, then large ones in folders of their own that
    // start before their turn; the run is stopped among the small ones.
    const std::string py =
        "import zipfile\n"
        "with zipfile.ZipFile('s.zip','w') as z:\n"
        "  for i in range(80): z.writestr('small/s%02d.txt'%i, ('line %d\\n'%i)*(i*40), zipfile.ZIP_DEFLATED)\n"
        "  for n in ('big/far/last.bin','kept/new/other.bin'):\n"
        "    z.writestr(n, b''.join(b'%08d large\\n'%k for k in range(300000)), zipfile.ZIP_STORED)\n";
    ASSERT_EQ(RunTool(m_scratch.Path(), {"python3", "-c", py}), 0);
    class CStopAtFirstName : public CWnd
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
        {
            if (message == WM_UNPACK_PROGRESS && lParam && !posted) {
                posted = true;
                PostMessage(WM_UNPACK_STOP);
            }
            return 0;
        }
        bool posted = false;
    } progress;
    CScratchFolder out;
    out.WriteFile(L"kept/was-there.txt", "old");
    m_host.host.boxAnswers = {IDYES};
    CZipUnpacker reader;
    reader.SetThreadCount(8);
    reader.SetHandleDialogProgress(progress.GetSafeHwnd());
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"s.zip"));
    EXPECT_FALSE(reader.UnpackArchive(out.Path()));
    EXPECT_TRUE(reader.IsAborted());
    ASSERT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_FALSE(PathExists(out / L"big"));
    EXPECT_FALSE(PathExists(out / L"kept/new"));
    EXPECT_EQ(CScratchFolder::ReadFile(out / L"kept/was-there.txt"), "old");
    EXPECT_FALSE(PathExists(out / L"small/s79.txt"));
}
