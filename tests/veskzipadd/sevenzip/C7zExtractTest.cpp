// Extraction through the 7z reader compared with `7z x` of the same archives,
// made by 7z at test time.
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/common/Messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Records what an extraction reports, and posts a stop once the entry
// stopAt has begun and data of it arrived.
class CReportWindow : public CWnd
{
public:
    CString stopAt;
    // True while the latest name reported is stopAt; the next name turns it off again.
    bool stopping = false;
    // Limits the window to one stop. A test that uses the window for a second run has to clear it
    // first.
    bool posted = false;
    std::vector<CString> names;    // WM_UNPACK_PROGRESS with a name
    std::vector<CString> treePaths; // WM_FILETREE_UPDATE
    // WM_UNPACK_PROGRESS comes in two forms: with lParam it names the entry that begins, without
    // it a positive wParam reports progress. The stop waits for the second form. With stopAt
    // "y.bin", the name "a.bin" leaves stopping false, the name "y.bin" sets it, and the next
    // positive amount posts the stop.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_FILETREE_UPDATE) {
            treePaths.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
        } else if (message == WM_UNPACK_PROGRESS && lParam) {
            names.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
            stopping = !stopAt.IsEmpty() && names.back() == stopAt;
        } else if (message == WM_UNPACK_PROGRESS && wParam > 0 && stopping && !posted) {
            posted = true;
            PostMessage(WM_UNPACK_STOP);
        }
        return 0;
    }
};

// A scripted host whose replace answers also post a stop to a window.
class CStopOnReplaceHost : public CScriptedEngineHost
{
public:
    // Has to be set before an extraction can raise a replace question.
    HWND hWndStop = nullptr;
    // The stop is posted before the answer is returned, so it is already waiting when the
    // extraction acts on that answer.
    int ConfirmReplace(const REPLACEQUESTION& question) override
    {
        ::PostMessage(hWndStop, WM_UNPACK_STOP, 0, 0);
        return CScriptedEngineHost::ConfirmReplace(question);
    }
};

// Binary mode keeps every byte as stored. A file that cannot be opened reads as empty.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What is below root: relative path -> kind, content, mode, modification time.
struct NODE
{
    char kind = '?'; // f file, d folder, l link
    std::string content;
    // Permission bits of files only; folders and links keep 0.
    unsigned mode = 0;
    // Nanoseconds since the epoch, for files only; folders and links keep 0.
    std::int64_t modifiedNs = 0;
    // Compares all four fields, which lets whole snapshots be compared as maps.
    bool operator==(const NODE&) const = default;
};
// lstat describes a link itself and the iterator does not enter linked folders, so nothing outside
// root gets into the map. Keys are relative, which makes trees under different roots comparable. A
// root that does not exist makes the iterator throw.
std::map<std::string, NODE> Snapshot(const fs::path& root)
{
    std::map<std::string, NODE> nodes;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        struct stat st{};
        EXPECT_EQ(::lstat(item.path().c_str(), &st), 0);
        NODE node;
        if (S_ISLNK(st.st_mode)) {
            node.kind = 'l';
            node.content = fs::read_symlink(item.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            node.kind = 'd'; // folder times and modes are not part of the comparison
        } else {
            node.kind = 'f';
            node.content = ReadAll(item.path());
            // The mask drops the file type and keeps the permission, set-id and sticky bits.
            node.mode = st.st_mode & 07777;
            // Whole seconds are scaled before the rest is added: a time of 1000000000 seconds
            // becomes 1000000000000000000, which still fits in 64 bits.
            node.modifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        }
        nodes[item.path().lexically_relative(root).string()] = node; // never through a link
    }
    return nodes;
}

class SevenZipExtractTest : public ::testing::Test
{
protected:
    // The tree covers what the comparisons need: an empty file, an empty folder, files with modes
    // 0444 and 0755, and the names docs, docs2 and docsold. Those three share a prefix, so
    // selecting the folder docs by a bare prefix match would pull in the other two.
    void SetUp() override
    {
        m_folder.WriteFile(L"src/docs/a.txt", "hello, archive\n");
        m_folder.WriteFile(L"src/docs/old/notes.md", std::string(3000, 'n'));
        m_folder.WriteFile(L"src/docs2/b.dat", RandomBytes(70000, 7));
        m_folder.WriteFile(L"src/docsold/c.tar.gz", "not really");
        m_folder.WriteFile(L"src/empty.bin", "");
        std::string code = RandomBytes(40000, 3);
        // 0xE8 is the x86 near-call opcode, which the BCJ2 filter looks for; one at every 37th
        // byte gives that filter something to convert. The bound leaves room after each opcode for
        // its four-byte operand.
        for (std::size_t i = 0; i + 5 < code.size(); i += 37)
            code[i] = static_cast<char>(0xE8);
        m_folder.WriteFile(L"src/code.bin", code);
        ::chmod(m_folder.WriteFile(L"src/readonly.txt", "locked").ToUtf8().c_str(), 0444);
        ::chmod(m_folder.WriteFile(L"src/run.sh", "#!/bin/sh\n").ToUtf8().c_str(), 0755);
        ::mkdir((m_folder / L"src/docs/empty").ToUtf8().c_str(), 0755);
        // A fixed time in the past shows whether the stored time is restored, since a file left
        // with its time of writing would differ.
        SetFileModTime(m_folder / L"src/docs/a.txt", 1000000000);
    }

    // 7z a in src; the archive's path.
    CString Make(const std::string& name, const std::vector<std::string>& switches,
                 const std::vector<std::string>& inputs = {"docs", "docs2", "docsold", "empty.bin", "code.bin",
                                                           "readonly.txt", "run.sh"})
    {
        // 7z runs inside src, so entries are stored as "docs/a.txt" and not under a longer path.
        // With a volume switch 7z adds .001, .002 and so on to the name, and the caller has to
        // append the suffix to the path returned here. A failed run marks the test as failed but
        // still returns the path.
        std::vector<std::string> argv = {"7z", "a", "-bd", "-y"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        const CString archive = m_folder / CString::FromUtf8(name);
        argv.push_back(archive.ToUtf8());
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        std::string output;
        EXPECT_EQ(RunCommandIn(m_folder / L"src", argv, &output), 0) << output;
        return archive;
    }

    // `7z x` of the archive into a new folder below the scratch folder.
    CString Reference(const CString& archive, const std::string& password = {})
    {
        // The archive's name goes into the folder's name, so each archive gets its own reference:
        // plain.7z goes to ref-plain.7z. 7z takes the values of -p and -o joined to the switch,
        // without a space.
        const CString out = m_folder / (L"ref-" + GetFileNamePart(archive));
        std::string output;
        EXPECT_EQ(RunCommand({"7z", "x", "-bd", "-y", "-p" + password, "-o" + out.ToUtf8(), archive.ToUtf8()},
                             &output),
                  0)
            << output;
        return out;
    }

    // The path is returned even when the folder could not be made; the test is then marked failed
    // and runs on.
    CString NewFolder(const CString& name)
    {
        const CString path = m_folder / name;
        EXPECT_TRUE(CreateDirectoryW(path));
        return path;
    }

    CScratchFolder m_folder;
    // Its host member answers the reader's questions from the lists a test fills, and keeps each
    // question in asked, where tests count them.
    CScopedHost m_host;
};

} // namespace

// Each archive is opened once and extracted three ways through the same reader, so state kept
// between extractions, such as a password, is exercised too. The snapshots compare contents, link
// texts, file modes and modification times with those 7z produced.
TEST_F(SevenZipExtractTest, EveryKindExtractsLike7zWholeByFolderAndByFile)
{
    struct Case
    {
        const char* name;
        // The volume switch is recognised only as the first element.
        std::vector<std::string> switches;
        bool dataPassword;   // the extraction asks for it
        bool headerPassword; // the open asks for it, the extraction uses it
    } cases[] = {
        {"plain.7z", {}, false, false},
        {"password.7z", {"-psecret"}, true, false},
        {"headers.7z", {"-psecret", "-mhe=on"}, false, true},
        {"volumes.7z", {"-v1k"}, false, false},
        {"lzma2.7z", {"-m0=LZMA2", "-mx=9"}, false, false},
        {"bcj2.7z", {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3"}, false, false},
        {"ppmd.7z", {"-m0=PPMd"}, false, false},
        {"bzip2.7z", {"-m0=BZip2"}, false, false},
        {"deflate.7z", {"-m0=Deflate"}, false, false},
        {"copy.7z", {"-m0=Copy"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.host.asked.clear();
        CString archive = Make(c.name, c.switches);
        // Both 7z and the reader are given the first volume, volumes.7z.001.
        const bool volumes = !c.switches.empty() && c.switches[0] == "-v1k";
        if (volumes)
            archive += L".001";
        const bool encrypted = c.dataPassword || c.headerPassword;
        const auto expected = Snapshot(Reference(archive, encrypted ? "secret" : "").ToUtf8());
        // Three questions are the most expected, so a fourth answer is on hand: one question too
        // many is then answered and shows up in the count below.
        for (int i = 0; i < 4; ++i)
            m_host.host.archivePasswordAnswers.push_back({PASSWORD_OK, L"secret"});

        C7zUnpacker reader;
        CReportWindow window;
        reader.SetHandleDialogProgress(window.GetSafeHwnd());
        reader.SetWndFileTree(&window);
        // A failed open ends the whole test, not just this case, because the extractions below
        // need an open archive.
        ASSERT_TRUE(volumes ? reader.OpenMultiVolumeArchive(archive) : reader.OpenArchive(archive));

        const CString whole = NewFolder(CString::FromUtf8(c.name) + L"-whole");
        EXPECT_TRUE(reader.UnpackArchive(whole)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(Snapshot(whole.ToUtf8()), expected);

        const CString folder = NewFolder(CString::FromUtf8(c.name) + L"-folder");
        EXPECT_TRUE(reader.UnpackFolder(L"docs", folder)) << reader.GetDetailedErrorMessage().ToUtf8();
        // The expected part is picked by the exact name or the name with a slash, which keeps
        // docs2 and docsold out of it.
        std::map<std::string, NODE> docs;
        for (const auto& [path, node] : expected) {
            if (path == "docs" || path.starts_with("docs/"))
                docs[path] = node;
        }
        EXPECT_EQ(Snapshot(folder.ToUtf8()), docs);

        const CString single = NewFolder(CString::FromUtf8(c.name) + L"-file");
        EXPECT_TRUE(reader.UnpackFile(L"docs/old/notes.md", single)) << reader.GetDetailedErrorMessage().ToUtf8();
        // The parent folders are made along with the file. Their nodes hold zeros because Snapshot
        // records neither mode nor time for folders, while the file's node is taken from the 7z
        // reference.
        EXPECT_EQ(Snapshot(single.ToUtf8()),
                  (std::map<std::string, NODE>{{"docs", {'d', {}, 0, 0}},
                                               {"docs/old", {'d', {}, 0, 0}},
                                               {"docs/old/notes.md", expected.at("docs/old/notes.md")}}));

        // The password: once per extraction for encrypted data, once at the
        // open (and never again) for encrypted names.
        EXPECT_EQ(m_host.host.asked.size(), c.dataPassword ? 3u : c.headerPassword ? 1u : 0u);
        // Unused answers would otherwise pile up for the next archive.
        m_host.host.archivePasswordAnswers.clear();

        if (c.switches.empty()) {
            // Each file's name at its start, and every folder made and file
            // written reported to the file tree (the three runs above).
            std::vector<CString> written;
            // Only files are gathered here, under the whole-archive destination; the empty folder
            // is checked on its own below.
            for (const auto& [path, node] : expected) {
                if (node.kind == 'f')
                    written.push_back(whole + L"/" + CString::FromUtf8(path));
            }
            for (const CString& path : written)
                EXPECT_NE(std::find(window.treePaths.begin(), window.treePaths.end(), path), window.treePaths.end())
                    << path.ToUtf8();
            EXPECT_NE(std::find(window.treePaths.begin(), window.treePaths.end(), whole + L"/docs/empty"),
                      window.treePaths.end());
            // Progress names carry no folder part, unlike the full paths sent to the file tree.
            EXPECT_NE(std::find(window.names.begin(), window.names.end(), L"notes.md"), window.names.end());
            // The source tree holds 8 files, so the whole archive reports 8 names, the folder docs
            // 2 and the single file 1: 11 in all. Folder entries add no names.
            EXPECT_EQ(window.names.size(), written.size() + 2 /* docs */ + 1 /* notes.md */);
        }
    }
}

// All cases share one open reader and differ only in settings, call and destination. The expected
// sets show that a folder extracted without paths still keeps its own last name: a/b gives "b/"
// and "b/c.txt", while a file or a whole archive without paths lands directly in the destination.
TEST_F(SevenZipExtractTest, PathSwitchesChooseWhereEntriesGo)
{
    CScratchFolder src;
    for (const wchar_t* name : {L"a/b/c.txt", L"docs/x", L"docs2/y", L"docsold/z", L"top.txt"})
        src.WriteFile(name, "data");
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", "t.7z", "a", "docs", "docs2", "docsold", "top.txt"}), 0);
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(src / L"t.7z"));
    // Folders get a trailing slash, so that an entry of the wrong kind under the right name shows
    // as a difference.
    auto paths = [](const CString& root) {
        std::set<std::string> out;
        for (const auto& [path, node] : Snapshot(root.ToUtf8()))
            out.insert(path + (node.kind == 'd' ? "/" : ""));
        return out;
    };
    struct Case
    {
        const char* what;
        INIUNPACK ini;
        // The lambdas hold the reader by reference, so it has to outlive the table.
        std::function<bool(const CString&)> run;
        std::set<std::string> expected;
    } cases[] = {
        {"folder docs, not docs2 or docsold", {}, [&](const CString& d) { return reader.UnpackFolder(L"docs", d); },
         {"docs/", "docs/x"}},
        {"folder a/b with paths", {}, [&](const CString& d) { return reader.UnpackFolder(L"a/b", d); },
         {"a/", "a/b/", "a/b/c.txt"}},
        {"folder a/b without paths", {0, 1, 0, 1}, [&](const CString& d) { return reader.UnpackFolder(L"a/b", d); },
         {"b/", "b/c.txt"}},
        {"folder with no entries", {}, [&](const CString& d) { return reader.UnpackFolder(L"nothing", d); }, {}},
        {"archive without paths", {0, 0, 1, 1}, [&](const CString& d) { return reader.UnpackArchive(d); },
         {"c.txt", "x", "y", "z", "top.txt"}},
        {"file without paths", {1, 0, 0, 1}, [&](const CString& d) { return reader.UnpackFile(L"a/b/c.txt", d); },
         {"c.txt"}},
        {"file with paths, the lookup ignoring case", {},
         [&](const CString& d) { return reader.UnpackFile(L"A/B/C.TXT", d); }, {"a/", "a/b/", "a/b/c.txt"}},
        {"folder entry by UnpackFile", {}, [&](const CString& d) { return reader.UnpackFile(L"docs", d); },
         {"docs/"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Destinations are d0 to d7, one for each case, so nothing left by one case can satisfy
        // another.
        const CString dest = NewFolder(L"d" + CString::FromUtf8(std::to_string(n++)));
        // Settings stay in the reader, so even a case that uses the defaults has to set them
        // again.
        reader.SetIni(c.ini);
        EXPECT_TRUE(c.run(dest)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(paths(dest), c.expected);
    }
    // A file that is not in the archive is an error, unlike the folder with no entries above,
    // which succeeds and writes nothing.
    EXPECT_FALSE(reader.UnpackFile(L"a/b/missing.txt", m_folder.Path()));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), C7zUnpacker::kErrorNotFound);
    // A destination that is not there yet is made.
    reader.SetIni(INIUNPACK{0, 0, 0, 1});
    // Two levels are missing here, so the parent has to be made as well.
    EXPECT_TRUE(reader.UnpackArchive(m_folder / L"new/deeper"));
    EXPECT_EQ(CScratchFolder::ReadFile(m_folder / L"new/deeper/a/b/c.txt"), "data");
}

// Follows the replace questions through two runs over the whole archive and two single-file calls.
// The answers are used in order, so each list depends on the order of the entries in the archive.
TEST_F(SevenZipExtractTest, ReplaceAnswersYesToAllNoAndCancel)
{
    CScratchFolder src;
    for (const wchar_t* name : {L"n1.txt", L"n2.txt", L"ro1.txt", L"ro2.txt"})
        src.WriteFile(name, "new " + CString(name).ToUtf8());
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", "r.7z", "n1.txt", "n2.txt", "ro1.txt", "ro2.txt"}), 0);
    const CString dest = NewFolder(L"dest");
    // Puts all four files back to "old" before a run. Write permission comes first, because the
    // read-only files of an earlier round could not be rewritten; on the first call the files do
    // not exist yet and the failed chmod has no effect. The ro files are made read-only again at
    // the end.
    auto reset = [&] {
        for (const wchar_t* name : {L"n1.txt", L"n2.txt", L"ro1.txt", L"ro2.txt"}) {
            const CString path = dest + L"/" + name;
            ::chmod(path.ToUtf8().c_str(), 0644);
            m_folder.WriteFile(L"dest/" + CString(name), "old");
            if (CString(name).Left(2) == L"ro")
                ::chmod(path.ToUtf8().c_str(), 0444);
        }
    };
    reset();
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(src / L"r.7z"));
    // In the archive's order: n1 No, n2 Yes, ro1 Yes To All, ro2 not asked.
    m_host.host.replaceAnswers = {REPLACE_NO, REPLACE_YES, REPLACE_YESTOALL};
    EXPECT_TRUE(reader.UnpackArchive(dest)) << reader.GetDetailedErrorMessage().ToUtf8();
    // Four files exist but only three questions come, since Yes To All at ro1 also settles ro2.
    ASSERT_EQ(m_host.host.asked.size(), 3u);
    const REPLACEQUESTION& ro1 = m_host.host.asked[2].replace;
    EXPECT_EQ(ro1.strMessage, L"This folder already contains a read-only file named");
    EXPECT_EQ(ro1.strFileName, L"'ro1.txt'.");
    // The new content "new ro1.txt" is 11 characters long, and "old" is 3.
    EXPECT_EQ(ro1.strNewSize, L"size: 11 bytes");
    EXPECT_EQ(ro1.strExistingSize, L"size: 3 bytes");
    INIYESTOALL answers;
    reader.GetIniYesToAll(answers);
    // Yes To All was given at a read-only file and sets only that flag; ordinary files would still
    // be asked about.
    EXPECT_EQ(answers.bYesToAllReadOnly, 1);
    EXPECT_EQ(answers.bYesToAllNormal, 0);
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/n1.txt"), "old");
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/n2.txt"), "new n2.txt");
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/ro1.txt"), "new ro1.txt");
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/ro2.txt"), "new ro2.txt");

    // Cancel at the second file: false, and every old file as it was.
    reset();
    // The reader remembers Yes To All between runs, so the flags are cleared for a run that starts
    // without earlier answers.
    reader.SetIniYesToAll(INIYESTOALL());
    m_host.host.asked.clear();
    m_host.host.replaceAnswers = {REPLACE_YES, REPLACE_CANCEL};
    // Cancel turns the result to false, whereas the No in the first run still let it succeed.
    EXPECT_FALSE(reader.UnpackArchive(dest));
    EXPECT_EQ(m_host.host.asked.size(), 2u);
    // This file was finished before the cancel and is not rolled back.
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/n1.txt"), "new n1.txt");
    for (const wchar_t* name : {L"n2.txt", L"ro1.txt", L"ro2.txt"})
        EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/" + name), "old") << CString(name).ToUtf8();
    EXPECT_EQ(Snapshot(dest.ToUtf8()).size(), 4u); // no temporary file left

    // One file: No and Cancel both give false and leave the file.
    m_host.host.replaceAnswers = {REPLACE_NO, REPLACE_CANCEL};
    // Each call uses up one answer: the first gets No, the second Cancel.
    EXPECT_FALSE(reader.UnpackFile(L"n2.txt", dest));
    EXPECT_FALSE(reader.UnpackFile(L"n2.txt", dest));
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/n2.txt"), "old");
}

// Opening needs no password because only the data is encrypted, so the failure appears at
// extraction.
TEST_F(SevenZipExtractTest, WrongOrMissingPasswordFailsAndLeavesNothing)
{
    const CString archive = Make("p.7z", {"-psecret"});
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    const CString dest = NewFolder(L"dest");
    m_folder.WriteFile(L"dest/docs/a.txt", "old");
    // With every flag set, the existing a.txt raises no replace question, and the single question
    // counted below has to be the one for the password.
    reader.SetIniYesToAll(INIYESTOALL{1, 1, 1, 1});
    m_host.host.archivePasswordAnswers = {{PASSWORD_OK, L"wrong"}};
    EXPECT_FALSE(reader.UnpackArchive(dest));
    EXPECT_NE(reader.GetDetailedErrorMessage().Find(L"Wrong password"), -1)
        << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/docs/a.txt"), "old");
    // Only the folder entries and the empty file, which hold no encrypted
    // data, are written, as `7z x` writes them.
    std::set<std::string> left;
    for (const auto& [path, node] : Snapshot(dest.ToUtf8()))
        left.insert(path);
    // docs/a.txt is in the list only because it was there before; the check above shows its
    // content did not change.
    EXPECT_EQ(left, (std::set<std::string>{"docs", "docs/a.txt", "docs/empty", "docs/old", "docs2", "docsold",
                                           "empty.bin"}));

    // Cancel: the archive is not opened for its data, nothing is written.
    const CString other = NewFolder(L"other");
    // With no scripted answer left, the password question goes without a password. That the reader
    // asks at all shows it did not keep the wrong one from the run before.
    m_host.host.archivePasswordAnswers.clear();
    EXPECT_FALSE(reader.UnpackFile(L"docs2/b.dat", other));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), C7zUnpacker::kErrorNoPassword);
    EXPECT_FALSE(PathExists(other + L"/docs2/b.dat"));
}

// Runs once with stored and once with compressed data, and both times with and without an existing
// file in place. Damage can come to light after part of the file has been decoded, so the target
// must not change before the whole entry is good.
TEST_F(SevenZipExtractTest, DamagedDataFailsAndKeepsTheExistingFile)
{
    for (const char* method : {"-m0=Copy", "-m0=LZMA"}) {
        SCOPED_TRACE(method);
        const CString archive = Make(std::string("bad") + method + ".7z", {method}, {"docs2"});
        {
            // The inner block closes the stream, which puts the changed byte on disk before the
            // reader opens the archive.
            std::fstream file(archive.ToUtf8(), std::ios::in | std::ios::out | std::ios::binary);
            // A 7z file starts with a 32-byte header followed by the packed data, so this is 30000
            // bytes into the packed stream. The 70000 random bytes hardly shrink under LZMA, so
            // the place lies inside the data for both methods. The archive's headers stay whole
            // and the open still succeeds.
            file.seekp(32 + 30000);
            char byte = 0;
            file.read(&byte, 1);
            // Reading moved the shared position on by one, so it has to go back to the same byte.
            // A file stream also needs a seek between a read and a write.
            file.seekp(32 + 30000);
            // XOR with a value other than zero changes the byte whatever it was.
            byte = static_cast<char>(byte ^ 0x55);
            file.write(&byte, 1);
        }
        C7zUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        reader.SetIniYesToAll(INIYESTOALL{1, 1, 1, 1});
        // Dropping the four characters of "-m0=" leaves the method, as in "Copy-dest".
        const CString dest = NewFolder(CString::FromUtf8(method).Mid(4) + L"-dest");
        // WriteFile takes a path relative to the scratch folder, so that folder's path and the
        // slash after it are cut off.
        m_folder.WriteFile(dest.Mid(m_folder.Path().GetLength() + 1) + L"/docs2/b.dat", "old");
        EXPECT_FALSE(reader.UnpackArchive(dest));
        EXPECT_NE(reader.GetDetailedErrorMessage().Find(L"corrupt"), -1) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/docs2/b.dat"), "old");
        // The two entries are docs2 and docs2/b.dat; a leftover temporary file would make a third.
        EXPECT_EQ(Snapshot(dest.ToUtf8()).size(), 2u);
        const CString fresh = NewFolder(CString::FromUtf8(method).Mid(4) + L"-fresh");
        EXPECT_FALSE(reader.UnpackFile(L"docs2/b.dat", fresh));
        EXPECT_FALSE(PathExists(fresh + L"/docs2/b.dat"));
    }
}

// Runs the same archive three times with a stop posted in the middle of y.bin: refused, confirmed,
// and confirmed while an existing file is being replaced.
TEST_F(SevenZipExtractTest, InterruptionKeepsFinishedEntriesAndNoPartOne)
{
    CScratchFolder src;
    src.WriteFile(L"a.bin", "first");
    // 12 MiB of random data make the entry long enough for progress to arrive, and the stop to be
    // seen, while data is still to come.
    src.WriteFile(L"y.bin", RandomBytes(12 << 20, 5));
    src.WriteFile(L"z.bin", "last");
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", "-mx=1", "i.7z", "a.bin", "y.bin", "z.bin"}), 0);
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(src / L"i.7z"));
    CReportWindow window;
    window.stopAt = L"y.bin";
    reader.SetHandleDialogProgress(window.GetSafeHwnd());

    // No keeps going; Yes stops inside y.bin.
    const CString dest = NewFolder(L"dest");
    // One answer is enough, because the window posts a single stop per run.
    m_host.host.boxAnswers = {IDNO};
    EXPECT_TRUE(reader.UnpackArchive(dest));
    EXPECT_TRUE(window.posted);
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/y.bin").size(), 12u << 20);

    const CString stopped = NewFolder(L"stopped");
    // Without this the window would post no second stop and the extraction would run to its end.
    window.posted = false;
    m_host.host.asked.clear();
    m_host.host.boxAnswers = {IDYES};
    EXPECT_FALSE(reader.UnpackArchive(stopped));
    ASSERT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(m_host.host.asked[0].strText, L"Interrupt the unpack?");
    // Only the entry finished before the stop remains. Its node is compared with the one from the
    // complete run, so its mode and time have to be right as well as its content.
    EXPECT_EQ(Snapshot(stopped.ToUtf8()), (std::map<std::string, NODE>{{"a.bin", Snapshot(dest.ToUtf8())["a.bin"]}}));

    // One file over an existing one: the old file stays.
    window.posted = false;
    m_host.host.boxAnswers = {IDYES};
    // The two questions draw on separate lists: the replace question comes as y.bin begins, the
    // interrupt question once its data is under way.
    m_host.host.replaceAnswers = {REPLACE_YES};
    m_folder.WriteFile(L"stopped/y.bin", "old");
    EXPECT_FALSE(reader.UnpackFile(L"y.bin", stopped));
    EXPECT_EQ(CScratchFolder::ReadFile(stopped + L"/y.bin"), "old");
    // a.bin from the run before and the old y.bin; the partly written new file is gone.
    EXPECT_EQ(Snapshot(stopped.ToUtf8()).size(), 2u);
}

// Covers a stop that arrives while a replace question is open and is answered No. The entry is
// then skipped, not half written, so cleaning up after the stop must not remove the user's file.
TEST_F(SevenZipExtractTest, NoToAReplaceThenStopKeepsThatFile)
{
    CScratchFolder src;
    src.WriteFile(L"a.bin", "first");
    src.WriteFile(L"y.bin", RandomBytes(4 << 20, 6));
    src.WriteFile(L"z.bin", "last");
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", "-mx=1", "n.7z", "a.bin", "y.bin", "z.bin"}), 0);
    const CString dest = NewFolder(L"dest");
    m_folder.WriteFile(L"dest/y.bin", "mine");

    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(src / L"n.7z"));
    // stopAt stays empty, so this window posts no stop of its own; the one in this test comes from
    // the host.
    CReportWindow window;
    reader.SetHandleDialogProgress(window.GetSafeHwnd());
    CStopOnReplaceHost host;
    host.hWndStop = window.GetSafeHwnd();
    host.replaceAnswers = {REPLACE_NO};
    host.boxAnswers = {IDYES};
    // Takes the fixture's host out of use for one extraction, so the questions land in this host's
    // asked list.
    IEngineHost* previous = SetEngineHost(&host);
    EXPECT_FALSE(reader.UnpackArchive(dest));
    // The host is a local object, so the previous one has to be back before it is destroyed. This
    // stands ahead of the ASSERT below, which can leave the test early.
    SetEngineHost(previous);
    // The replace question for y.bin comes first, the interrupt question second.
    ASSERT_EQ(host.asked.size(), 2u);
    EXPECT_EQ(host.asked[1].strText, L"Interrupt the unpack?");
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/y.bin"), "mine");
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/a.bin"), "first");
    EXPECT_FALSE(PathExists(dest + L"/z.bin"));
}

// Three kinds of entry try to leave the destination: an absolute path, one that climbs with "..",
// and one whose parent folder is a link leading elsewhere. The whole scratch folder is compared
// before and after, so a stray file anywhere in it is noticed.
TEST_F(SevenZipExtractTest, HostilePathsWriteNothingOutside)
{
    // Absolute paths (-spf) and "..", and a link planted in the destination.
    CScratchFolder src;
    const CString top = src.WriteFile(L"top.txt", "top");
    src.WriteFile(L"docs/in.txt", "inside");
    src.WriteFile(L"evil.txt", "evil");
    const CString archive = src / L"h.7z";
    // The archive is built in three steps. -spf keeps the full path of top.txt, the next call adds
    // docs and evil.txt under relative names, and rn then renames the entry evil.txt inside the
    // archive to a name that climbs two levels.
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", "-spf", archive.ToUtf8(), top.ToUtf8()}), 0);
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", archive.ToUtf8(), "docs", "evil.txt"}), 0);
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "rn", "-bd", archive.ToUtf8(), "evil.txt", "../../evil.txt"}), 0);
    m_folder.WriteFile(L"outside/keep.txt", "keep");
    const CString dest = NewFolder(L"dest");
    // Written through this link, docs/in.txt would end up as outside/in.txt.
    ASSERT_EQ(::symlink((m_folder / L"outside").ToUtf8().c_str(), (dest + L"/docs").ToUtf8().c_str()), 0);
    // Taken once the link is in place, so the link itself also has to survive unchanged.
    const auto before = Snapshot(m_folder.Path().ToUtf8());

    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    reader.SetIniYesToAll(INIYESTOALL{1, 1, 1, 1});
    // The refused entries make the result false, though the entry with the absolute path is still
    // written.
    EXPECT_FALSE(reader.UnpackArchive(dest));
    EXPECT_FALSE(reader.UnpackFile(L"../../evil.txt", dest));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), C7zUnpacker::kErrorUnsafeName);
    EXPECT_FALSE(reader.UnpackFolder(L"docs", dest));

    // The absolute path landed below the destination; nothing else changed.
    EXPECT_EQ(CScratchFolder::ReadFile(dest + top), "top");
    EXPECT_EQ(CScratchFolder::ReadFile(top), "top");
    auto after = Snapshot(m_folder.Path().ToUtf8());
    for (auto it = after.begin(); it != after.end();) {
        // New entries below dest are dropped from the second snapshot, all but the planted link,
        // and what is left has to equal the first. erase returns the next position, so the loop
        // goes on without a separate step.
        it = it->first.starts_with("dest/") && it->first != "dest/docs" ? after.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, before);
}

// One link has a relative target beside it, the other an absolute one outside the destination.
// Both are judged by the text they hold, not by what they point to.
TEST_F(SevenZipExtractTest, LinkEntriesAreLinksHoldingTheirTextUnchanged)
{
    CScratchFolder src;
    src.WriteFile(L"target.txt", "target");
    ASSERT_EQ(::symlink("target.txt", (src / L"link").ToUtf8().c_str()), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (src / L"far").ToUtf8().c_str()), 0);
    // -snl makes 7z store the links themselves instead of the files they lead to.
    ASSERT_EQ(RunCommandIn(src.Path(), {"7z", "a", "-bd", "-snl", "l.7z", "target.txt", "link", "far"}), 0);
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(src / L"l.7z"));
    const CString dest = NewFolder(L"dest");
    EXPECT_TRUE(reader.UnpackArchive(dest)) << reader.GetDetailedErrorMessage().ToUtf8();
    const auto nodes = Snapshot(dest.ToUtf8());
    // at throws when a path is absent, so a link that was not made fails the test here.
    EXPECT_EQ(nodes.at("link").kind, 'l');
    EXPECT_EQ(nodes.at("link").content, "target.txt");
    EXPECT_EQ(nodes.at("far").kind, 'l');
    EXPECT_EQ(nodes.at("far").content, "/etc/passwd");
    EXPECT_EQ(nodes.at("target.txt").content, "target");
}
