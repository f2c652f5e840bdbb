/*
 * Checks CCabUnpacker against a second opinion: cabinets are packed by the gcab program, changed
 * byte by byte, or built from CABINETBYTES, and what the reader lists and extracts is compared
 * with gcab's result or with the known input. Both listings are reduced to LISTED records and an
 * extracted folder to a map of paths and contents, so one comparison covers names, sizes, times
 * and data. Questions to the user go to a scripted host, which the cases load with answers
 * beforehand and read back afterwards. Progress and file tree messages arrive in small window
 * classes that record them.
 */
#include "CabinetBytes.h"

#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <ctime>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lets a path be continued from a CString that an earlier step gave, as in m_folder / L"out10" /
// name.
CString operator/(const CString& folder, const CString& name)
{
    return JoinPath(folder, name);
}

// The reader with its protected lookup opened up for the tests.
class CTestCabUnpacker : public CCabUnpacker
{
public:
    using CCabUnpacker::LocateFile;
};

// What one line of `gcab -l` says of an entry, and the same from a record.
struct LISTED
{
    std::string path; // with "\" as gcab shows it
    std::uint32_t size = 0;
    std::string modified; // YYYY-MM-DD HH:MM:SS, local time
    // Kept as text such as "0x20" and compared letter by letter, so ListWithReader has to format
    // the attribute word just as gcab prints it.
    std::string attributes;
    bool operator==(const LISTED&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison of two listings shows
// readable entries instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const LISTED& e)
{
    return out << e.path << " " << e.size << " " << e.modified << " " << e.attributes;
}

// Unpacks the DOS fields: the date holds years since 1980 from bit 9, the month in 4 bits and the
// day in 5; the time counts seconds in steps of two. With date 44 << 9 | 5 << 5 | 6 and time 10 <<
// 11 | 20 << 5 | 15 the text is "2024-05-06 10:20:30". The layout must equal gcab's, since the
// texts are compared.
std::string DosText(std::uint16_t date, std::uint16_t time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9), date >> 5 & 15, date & 31,
                  time >> 11, time >> 5 & 63, (time & 31) * 2);
    return text;
}

std::vector<LISTED> ListWithGcab(const CString& cabinet)
{
    std::string output;
    EXPECT_EQ(RunCommand({"gcab", "-l", cabinet.ToUtf8()}, &output), 0);
    std::vector<LISTED> entries;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // name size date time attributes; the name may hold blanks
        std::vector<std::string::size_type> blanks;
        // Searches from the end, because the name may hold blanks and the four fields after it do
        // not. For "sub\b.txt 3000 2024-05-06 10:20:30 0x20" the blanks are 34, 25, 14 and 9:
        // blanks[3] ends the name, blanks[2] the size and blanks[0] the time.
        for (auto at = line.rfind(' '); at != std::string::npos && blanks.size() < 4; at = line.rfind(' ', at - 1))
            blanks.push_back(at);
        // A line with fewer than four blanks cannot be an entry and is passed over.
        if (blanks.size() < 4)
            continue;
        LISTED e;
        e.path = line.substr(0, blanks[3]);
        e.size = static_cast<std::uint32_t>(std::stoul(line.substr(blanks[3] + 1, blanks[2] - blanks[3] - 1)));
        // Runs from the date to the end of the time, keeping the blank between them: in the
        // example above 34 - 14 - 1 = 19 characters from position 15.
        e.modified = line.substr(blanks[2] + 1, blanks[0] - blanks[2] - 1);
        e.attributes = line.substr(blanks[0] + 1);
        entries.push_back(e);
    }
    return entries;
}

// The cabinet walk: the first step true, the one reaching the last item false.
std::vector<LISTED> ListWithReader(CCabUnpacker& reader, std::vector<bool>* steps = nullptr)
{
    std::vector<LISTED> entries;
    // FindFile places the walk before the first item, so a step has to follow before a record can
    // be read.
    bool more = reader.FindFile();
    while (more) {
        // The step that reaches the last item returns false although that item is current, so the
        // record is read before the loop looks at the result. Testing it first would lose the last
        // entry; three entries give true, true, false.
        more = reader.FindNextFileW();
        if (steps)
            steps->push_back(more);
        CABFILEFULLINFO record;
        // Ends the walk when a step left no current item, so no entry is made from an unfilled
        // record.
        if (!reader.GetFileFullInfo(record))
            break;
        LISTED e;
        e.path = record.strPath.ToUtf8();
        // The reader gives paths with "/", gcab with "\"; they are brought to gcab's form before
        // the comparison.
        for (char& c : e.path)
            if (c == '/')
                c = '\\';
        e.size = record.dwSize;
        e.modified = DosText(record.wDate, record.wTime);
        char attributes[16];
        std::snprintf(attributes, sizeof attributes, "0x%X", record.wAttributes);
        e.attributes = attributes;
        entries.push_back(e);
    }
    return entries;
}

// Every path below a folder with its content ("name/" for folders).
std::map<std::string, std::string> Tree(const CString& root)
{
    std::map<std::string, std::string> tree;
    WalkFolder(root, [&](const CString& path, const FOLDERITEM& item) {
        // The 1 added to the root's length drops the separator after it, so keys are relative and
        // trees from different target folders can be compared directly.
        const std::string relative = path.Mid(root.GetLength() + 1).ToUtf8();
        // A folder's key ends in "/" and its content is empty, which keeps an empty folder apart
        // from an empty file of the same name.
        tree[item.bIsFolder ? relative + "/" : relative] = item.bIsFolder ? "" : CScratchFolder::ReadFile(path);
        return true;
    });
    return tree;
}

// Records the folders and files the reader reports to the file tree.
class CTreeRecorder : public CWnd
{
public:
    std::vector<CString> paths;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == WM_FILETREE_UPDATE)
            paths.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    }
};

// Posts the stop when the progress names the file.
class CStoppingProgress : public CWnd
{
public:
    CString stopAt;
    std::vector<unsigned> percents;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_UNPACK_PROGRESS)
            return 0;
        percents.push_back(static_cast<unsigned>(wParam));
        // lParam may be null, so it is checked before a string is made from it. The stop is posted
        // rather than handled here, so this handler returns to the reader first and the reader
        // meets the stop during its own work.
        if (lParam && CString(reinterpret_cast<const wchar_t*>(lParam)) == stopAt)
            PostMessage(WM_UNPACK_STOP);
        return 0;
    }
};

// UTF-8 bytes of a name with two non-ASCII letters. The literal is split because a hex escape
// takes every hex digit after it: joined, the "e" of "e.txt" would become part of \x9f.
const char kNonAscii[] = "gr\xc3\xbc\xc3\x9f" "e.txt";

class CabReaderTest : public ::testing::Test
{
protected:
    // The sizes are 15, 3000 and 7 bytes, 3022 together. The expected output texts below spell out
    // these numbers, so a change to the contents changes them too.
    void SetUp() override
    {
        m_folder.WriteFile(L"src/a.txt", "hello, cabinet\n");
        m_folder.WriteFile(L"src/sub/b.txt", std::string(3000, 'b'));
        m_folder.WriteFile(L"src/" + CString::FromUtf8(kNonAscii), "umlaut\n");
    }

    // gcab -c [-z] of a.txt, sub/b.txt and the non-ASCII name.
    CString Make(const std::string& name, bool zip, std::vector<std::string> inputs = {})
    {
        // The command runs inside src, so entries get the relative names passed in, and their
        // order here is the order in the cabinet that the walk and the replace questions follow.
        // An empty list of inputs stands for the three default files.
        const CString cabinet = m_folder / CString::FromUtf8(name);
        std::vector<std::string> argv = {"gcab", "-c"};
        if (zip)
            argv.push_back("-z");
        argv.push_back(cabinet.ToUtf8());
        if (inputs.empty())
            inputs = {"a.txt", "sub/b.txt", kNonAscii};
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(RunCommandIn(m_folder / L"src", argv), 0);
        return cabinet;
    }

    // gcab -x of the cabinet into a new folder.
    CString ExtractWithGcab(const CString& cabinet, const wchar_t* folder)
    {
        // The folder must not exist yet: CreateDirectoryW fails on an existing one, so each call
        // needs a name of its own.
        const CString out = m_folder / folder;
        EXPECT_TRUE(CreateDirectoryW(out));
        EXPECT_EQ(RunCommand({"gcab", "-x", "-C", out.ToUtf8(), cabinet.ToUtf8()}), 0);
        return out;
    }

    // The cabinet with bytes replaced where `from` first occurs.
    CString Patch(const CString& cabinet, const std::string& from, const std::string& to, const wchar_t* name)
    {
        // Overwrites as many bytes as the new text has, whatever the length of the old one, so the
        // offsets stored in the cabinet stay valid. If the old text is missing, the check reports
        // it and replace then throws, which ends the test.
        std::string bytes = CScratchFolder::ReadFile(cabinet);
        const auto at = bytes.find(from);
        EXPECT_NE(at, std::string::npos);
        bytes.replace(at, to.size(), to);
        return m_folder.WriteFile(name, bytes);
    }

    CScratchFolder m_folder;
    // Its host answers from replaceAnswers and boxAnswers and lists each question in asked, so no
    // case waits for a person. Both stay filled between cases of one test unless they are cleared.
    CScopedHost m_host;
};

} // namespace

TEST_F(CabReaderTest, ListsLikeGcabWithTheWalkAndRecordsOfTheFormat)
{
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "gcab -c -z" : "gcab -c");
        const CString cabinet = Make(zip ? "z.cab" : "s.cab", zip);
        CTestCabUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(cabinet)) << reader.GetDetailedErrorMessage().ToUtf8();
        std::vector<bool> steps;
        EXPECT_EQ(ListWithReader(reader, &steps), ListWithGcab(cabinet));
        // Pins the walk's rule for three entries: the third step already returns false, while its
        // record is still readable and part of the listing above.
        EXPECT_EQ(steps, (std::vector<bool>{true, true, false}));

        // Before the first step no item is current.
        CABFILESHORTINFO brief;
        // FindFile starts the walk anew after the full listing, so the same reader can be walked
        // again without reopening it.
        ASSERT_TRUE(reader.FindFile());
        EXPECT_FALSE(reader.GetFileShortInfo(brief));
        EXPECT_TRUE(reader.FindNextFileW());
        ASSERT_TRUE(reader.FindNextFileW());
        ASSERT_TRUE(reader.GetFileShortInfo(brief));
        EXPECT_EQ(brief.strPath, L"sub/b.txt");
        EXPECT_EQ(brief.strFileName, L"b.txt");
        EXPECT_EQ(brief.strTitle, L"b");
        EXPECT_EQ(brief.strExtension, L"txt");
        EXPECT_EQ(brief.bInFolder, 1);
        EXPECT_EQ(brief.bIsFolder, 0);
        EXPECT_FALSE(reader.FindNextFileW());
        ASSERT_TRUE(reader.GetFileShortInfo(brief));
        EXPECT_EQ(brief.strPath, CString::FromUtf8(kNonAscii)); // flagged 0x80: UTF-8

        // The cabinet has no entry for "sub"; the folder follows from the path "sub/b.txt". Folder
        // names match whole and with their case, so "ub" and "SUB" fail, whereas LocateFile below
        // ignores case.
        EXPECT_TRUE(reader.IsFolder(L"sub"));
        EXPECT_FALSE(reader.IsFolder(L"ub"));
        EXPECT_FALSE(reader.IsFolder(L"b.txt"));
        EXPECT_FALSE(reader.IsFolder(L"SUB"));
        ASSERT_TRUE(reader.LocateFile(L"SUB/B.TXT"));
        EXPECT_FALSE(reader.LocateFile(L"sub/c.txt"));

        CABFILEFULLINFO full;
        ASSERT_TRUE(reader.LocateFile(L"a.txt"));
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        // The date goes into the upper 16 bits and the time into the lower ones. The text depends
        // on the user's locale, so the expectation is formatted by the same function instead of
        // being written out.
        const CString when =
            FormatTimeInUserLocale(DosDateTimeToTm(static_cast<std::uint32_t>(full.wDate) << 16 | full.wTime), L"%x %X");
        EXPECT_EQ(reader.GetFileOutputInfo(L"A.txt"), L"Modified - " + when + L", Size - 15 bytes");
        EXPECT_EQ(reader.GetFileOutputInfo(L"none.txt"), L"");
        // Three files of 15 + 3000 + 7 = 3022 bytes, with a blank between the thousands. The one
        // folder is "sub", counted from a file's path. An unknown folder gives a text of zeros, an
        // unknown file an empty text.
        EXPECT_EQ(reader.GetArchiveOutputInfo(), L"Files - 3, Folders - 1, Size - 3 022 bytes");
        EXPECT_EQ(reader.GetFolderOutputInfo(L"sub"), L"Files - 1, Folders - 0, Size - 3 000 bytes");
        EXPECT_EQ(reader.GetFolderOutputInfo(L"none"), L"Files - 0, Folders - 0, Size - 0 bytes");
        // Closing drops both the current item and the list: neither a record nor a new walk is to
        // be had until the next open.
        EXPECT_TRUE(reader.CloseArchive());
        EXPECT_FALSE(reader.GetFileShortInfo(brief));
        EXPECT_FALSE(reader.FindFile());
    }
}

TEST_F(CabReaderTest, OpenRefusesWhatIsNoCabinet)
{
    const CString cabinet = Make("t.cab", true);
    const std::string bytes = CScratchFolder::ReadFile(cabinet);
    const struct
    {
        // The cuts fall at different depths: the fixed header takes 36 bytes, so 30 end inside it,
        // while 60 pass it but cannot hold three file records of at least 16 bytes each plus their
        // names.
        const char* what;
        std::string content;
    } cases[] = {
        {"empty file", ""},
        {"text", "not a cabinet at all"},
        {"signature only", "MSCF"},
        {"header cut short", bytes.substr(0, 30)},
        {"file table cut short", bytes.substr(0, 60)},
        {"zip file", "PK\x03\x04" + std::string(100, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCabUnpacker reader;
        EXPECT_FALSE(reader.OpenArchive(m_folder.WriteFile(L"bad.cab", c.content)));
        EXPECT_TRUE(reader.IsDetailedError());
        EXPECT_FALSE(reader.FindFile());
    }
    // One reader goes through two failed opens and then opens a cabinet below, so a failed open
    // must leave it usable and without an archive to describe.
    CCabUnpacker reader;
    EXPECT_FALSE(reader.OpenArchive(m_folder / L"missing.cab"));
    EXPECT_FALSE(reader.OpenArchive(m_folder / L"src"));
    EXPECT_EQ(reader.GetArchiveOutputInfo(), L"");

    // Damaged data: listing works, extraction fails and leaves nothing.
    std::string damaged = bytes;
    // Changes 30 bytes near the end and keeps the last 10, so the length stays the same. The file
    // table lies at the front and still lists three entries; the damage shows only when the data
    // is unpacked.
    damaged.replace(damaged.size() - 40, 30, std::string(30, '\x55'));
    ASSERT_TRUE(reader.OpenArchive(m_folder.WriteFile(L"damaged.cab", damaged)));
    EXPECT_EQ(ListWithReader(reader).size(), 3u);
    ASSERT_TRUE(CreateDirectoryW(m_folder / L"out"));
    EXPECT_FALSE(reader.UnpackArchive(m_folder / L"out"));
    EXPECT_TRUE(reader.IsDetailedError());
    for (const auto& [path, content] : Tree(m_folder / L"out"))
        EXPECT_EQ(path.find(".vesk-"), std::string::npos) << path;
}

namespace {

// The cabinet row of the format table, as the additional readers register it.
ARCHIVEFORMAT CabinetRow()
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendAddFormats(rows);
    for (const ARCHIVEFORMAT& row : rows)
        if (row.nType == ARCHIVE_CAB)
            return row;
    // Reached when no row has the cabinet type. The failure is recorded and an empty row returned,
    // which the caller has to check before it calls through the row.
    ADD_FAILURE() << "no cabinet row";
    return ARCHIVEFORMAT();
}

// The start of a Windows program: "MZ", e_lfanew at 0x3C, then "PE\0\0".
std::string ProgramStub()
{
    // 512 bytes of zeros with just the fields that mark a program. The little-endian offset at
    // 0x3C becomes 0x80, where the signature is placed. Its length of 4 is given explicitly
    // because a plain literal would end at its first zero byte.
    std::string stub(0x200, '\0');
    stub.replace(0, 2, "MZ");
    stub[0x3C] = '\x80';
    stub.replace(0x80, 4, std::string("PE\0\0", 4));
    return stub;
}

} // namespace

TEST_F(CabReaderTest, ACabinetBehindAProgramStubOpensListsAndExtractsThroughItsRow)
{
    const ARCHIVEFORMAT row = CabinetRow();
    ASSERT_TRUE(row.fnProbe && row.fnCreateReader);
    EXPECT_EQ(row.nProgramFileType, ARCHIVE_CAB);
    const std::string elf = CScratchFolder::ReadFile(L"/bin/true");
    ASSERT_FALSE(elf.empty());
    const struct
    {
        // The two cases cross the kinds of program with the kinds of storage: a real ELF program
        // before stored data, and a minimal PE start before MSZIP data.
        const char* what;
        std::string stub;
        bool zip;
    } cases[] = {{"ELF program, stored", elf, false}, {"PE stub, MSZIP", ProgramStub(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString cabinet = Make(c.zip ? "z.cab" : "s.cab", c.zip);
        // The cabinet is appended unchanged, so the offsets inside it still count from its own
        // signature and not from the start of the program. The reader has to add the stub's
        // length, for instance 512 for the PE stub.
        const CString program = m_folder.WriteFile(L"setup.exe", c.stub + CScratchFolder::ReadFile(cabinet));
        EXPECT_TRUE(row.fnProbe(program));

        CCabUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(program)) << reader.GetDetailedErrorMessage().ToUtf8();
        // gcab lists the bare cabinet, so equality shows that the stub in front changes nothing in
        // the entries.
        EXPECT_EQ(ListWithReader(reader), ListWithGcab(cabinet));
        EXPECT_EQ(reader.GetFolderOutputInfo(L"sub"), L"Files - 1, Folders - 0, Size - 3 000 bytes");

        // Through the row's reader, as the browser extracts; and one file located by its path.
        const CString expected = ExtractWithGcab(cabinet, c.zip ? L"gcab-z" : L"gcab-s");
        const CString out = m_folder / (c.zip ? L"out-z" : L"out-s");
        ASSERT_TRUE(CreateDirectoryW(out));
        std::unique_ptr<IArchiveReader> viaRow = row.fnCreateReader();
        ASSERT_TRUE(viaRow->Open(program));
        viaRow->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_TRUE(viaRow->UnpackArchive(out)) << viaRow->GetDetailedError().ToUtf8();
        std::string difference;
        // diff returns 0 only when both trees hold the same names and contents; its output is kept
        // so that a failure tells which file differs.
        EXPECT_EQ(RunCommand({"diff", "-r", out.ToUtf8(), expected.ToUtf8()}, &difference), 0) << difference;
        const CString one = out + L"-one";
        ASSERT_TRUE(CreateDirectoryW(one));
        EXPECT_TRUE(reader.UnpackFile(L"sub/b.txt", one));
        EXPECT_EQ(Tree(one), (std::map<std::string, std::string>{{"sub/", ""}, {"sub/b.txt", std::string(3000, 'b')}}));
    }

    // What holds no cabinet, or only a signature without a cabinet's headers
    // behind it, is not taken.
    const std::string header = CScratchFolder::ReadFile(Make("t.cab", true)).substr(0, 36);
    // Each content goes a step further than the one before: no cabinet, a signature with nothing
    // valid behind it, then a real 36-byte header whose tables are random. The seeds are fixed, so
    // each run sees the same bytes.
    const struct
    {
        const char* what;
        std::string content;
    } refused[] = {
        {"a program alone", elf},
        {"a signature and garbage", ProgramStub() + "MSCF" + RandomBytes(5000, 7)},
        {"a cabinet header and garbage", ProgramStub() + header + RandomBytes(5000, 8)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const CString program = m_folder.WriteFile(L"plain.exe", c.content);
        EXPECT_FALSE(row.fnProbe(program));
        CCabUnpacker reader;
        EXPECT_FALSE(reader.OpenArchive(program));
        EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(The file is not a cabinet or it is damaged.)");
    }
}

TEST_F(CabReaderTest, ExtractionEqualsGcabForEveryOperationAndPathSwitch)
{
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "gcab -c -z" : "gcab -c");
        const CString cabinet = Make(zip ? "z.cab" : "s.cab", zip);
        const CString expected = ExtractWithGcab(cabinet, zip ? L"gz" : L"gs");
        const auto gcabTree = Tree(expected);
        const std::string b = gcabTree.at("sub/b.txt");

        struct Case
        {
            // The INIUNPACK values are positional. In the cases without paths a different one of
            // the first three is 1: the first for a file, the second for a folder, the third for
            // the archive. A change to the order of that structure's members would silently change
            // what these rows test. Extracting a folder still creates "sub/" with its switch set,
            // unlike the other two.
            const char* what;
            INIUNPACK ini;
            std::function<bool(CCabUnpacker&, const CString&)> run;
            std::map<std::string, std::string> tree;
        } cases[] = {
            {"archive", {}, [](CCabUnpacker& r, const CString& d) { return r.InitScan() && r.UnpackArchive(d); }, gcabTree},
            {"archive without paths", {0, 0, 1, 1}, [](CCabUnpacker& r, const CString& d) { return r.UnpackArchive(d); },
             {{"a.txt", gcabTree.at("a.txt")}, {"b.txt", b}, {kNonAscii, gcabTree.at(kNonAscii)}}},
            {"folder", {}, [](CCabUnpacker& r, const CString& d) { return r.IsFolder(L"sub") && r.UnpackFolder(L"sub", d); },
             {{"sub/", ""}, {"sub/b.txt", b}}},
            {"folder without paths", {0, 1, 0, 1}, [](CCabUnpacker& r, const CString& d) { return r.UnpackFolder(L"sub", d); },
             {{"sub/", ""}, {"sub/b.txt", b}}},
            {"file", {}, [](CCabUnpacker& r, const CString& d) { return r.UnpackFile(L"sub/b.txt", d); },
             {{"sub/", ""}, {"sub/b.txt", b}}},
            {"file without paths", {1, 0, 0, 1}, [](CCabUnpacker& r, const CString& d) { return r.UnpackFile(L"Sub/B.txt", d); },
             {{"b.txt", b}}},
            {"current file", {}, [](CCabUnpacker& r, const CString& d) {
                 // UnpackCurrentFile works on the current item, so the walk is started and moved
                 // one step, to a.txt, first.
                 return r.FindFile() && r.FindNextFileW() && r.UnpackCurrentFile(L"a.txt", d); },
             {{"a.txt", gcabTree.at("a.txt")}}},
        };
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The name joins the zip flag and the case number, so each case has a fresh folder.
            // The first MSZIP case gives "out10", which the comparison after the loop uses; the
            // "archive" case therefore has to stay first.
            const CString out = m_folder / (L"out" + CString::FromUtf8(std::to_string(zip) + std::to_string(n++)));
            ASSERT_TRUE(CreateDirectoryW(out));
            CCabUnpacker reader;
            CTreeRecorder tree;
            reader.SetWndFileTree(&tree);
            reader.SetIni(c.ini);
            ASSERT_TRUE(reader.OpenArchive(cabinet));
            EXPECT_TRUE(c.run(reader, out)) << reader.GetDetailedErrorMessage().ToUtf8();
            EXPECT_EQ(Tree(out), c.tree);
            // Every folder made and file written reached the file tree.
            for (const auto& [path, content] : c.tree) {
                CString full = JoinPath(out, CString::FromUtf8(path));
                // A folder's key ends in "/", but the reader reports folders to the file tree
                // without it.
                full.TrimRight(L'/');
                EXPECT_NE(std::find(tree.paths.begin(), tree.paths.end(), full), tree.paths.end()) << path;
            }
        }
        if (zip) {
            // The whole tree equals gcab's to the byte, and the times are gcab -l's.
            EXPECT_EQ(RunCommand({"diff", "-r", expected.ToUtf8(), (m_folder / L"out10").ToUtf8()}), 0);
            for (const LISTED& e : ListWithGcab(cabinet)) {
                std::tm tm{};
                ASSERT_NE(strptime(e.modified.c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
                // -1 lets mktime find out whether summer time applied on that date. A fixed 0
                // would shift the expected time by an hour for dates in summer.
                tm.tm_isdst = -1;
                std::string path = e.path;
                for (char& c : path)
                    if (c == '\\')
                        c = '/';
                EXPECT_EQ(GetFileStatus(m_folder / L"out10" / CString::FromUtf8(path)).nModified, std::mktime(&tm))
                    << path;
            }
        }
    }
}

TEST_F(CabReaderTest, BytePatchedNamesAndAttributes)
{
    const CString cabinet = Make("t.cab", false);
    // Same lengths as the names they replace, so nothing else moves.
    const CString escaping = Patch(cabinet, "a.txt", "..\\ex", L"escaping.cab");
    // é in CP1252, in a name whose attribute word has 0x80 clear.
    const CString cp1252 = Patch(cabinet, "sub\\b.txt", "\xe9xxxx.txt", L"cp1252.cab");
    // a.txt's attribute word (0x20) becomes 0x21, read-only.
    std::string bytes = CScratchFolder::ReadFile(cabinet);
    // The sixth byte is the zero that ends the name in the table, so the match is a whole name.
    // The attribute word lies directly before the name, low byte first, which makes name - 2 the
    // byte to change. Checksums in a cabinet cover the data blocks, so none has to be adjusted.
    const auto name = bytes.find(std::string("a.txt\0", 6));
    ASSERT_NE(name, std::string::npos);
    bytes[name - 2] = '\x21';
    const CString readOnly = m_folder.WriteFile(L"readonly.cab", bytes);
    // The trailing separator turns the entry into a folder. Its record still says 3000 bytes, yet
    // the reader must report 0 for it.
    const CString folderEntry = Patch(cabinet, "sub\\b.txt", "sub\\dir1\\", L"folder.cab");

    CTestCabUnpacker reader;
    {
        SCOPED_TRACE("a name that leads outside");
        ASSERT_TRUE(reader.OpenArchive(escaping));
        // The target lies one level down inside "deep", so that "..\ex" would land in a place
        // within the scratch folder where it can be looked for.
        const CString out = m_folder / L"deep/out";
        ASSERT_TRUE(CreateDirectoryW(m_folder / L"deep") && CreateDirectoryW(out));
        // One refused name makes the whole call return false, but the remaining entries are still
        // extracted. Asking for the same entry by its path below is refused as well.
        EXPECT_FALSE(reader.UnpackArchive(out));
        EXPECT_EQ(reader.GetDetailedErrorMessage(),
                  L"(The file name leads outside the target folder. The file was not extracted.)");
        EXPECT_FALSE(PathExists(m_folder / L"deep/ex"));
        EXPECT_FALSE(PathExists(m_folder / L"ex"));
        EXPECT_TRUE(PathExists(out / L"sub/b.txt")); // the others are written
        EXPECT_FALSE(reader.UnpackFile(L"../ex", out));
        EXPECT_FALSE(PathExists(m_folder / L"deep/ex"));
    }
    {
        SCOPED_TRACE("a CP1252 name");
        ASSERT_TRUE(reader.OpenArchive(cp1252));
        const CString decoded = CString::FromUtf8("\xc3\xa9xxxx.txt");
        const auto listed = ListWithReader(reader);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[1].path, decoded.ToUtf8());
        const CString out = m_folder / L"cp";
        ASSERT_TRUE(CreateDirectoryW(out));
        EXPECT_TRUE(reader.UnpackFile(decoded, out)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(CScratchFolder::ReadFile(out / decoded), std::string(3000, 'b'));
    }
    {
        SCOPED_TRACE("a read-only entry");
        ASSERT_TRUE(reader.OpenArchive(readOnly));
        const CString out = m_folder / L"ro";
        ASSERT_TRUE(CreateDirectoryW(out));
        EXPECT_TRUE(reader.UnpackFile(L"a.txt", out));
        // No write bit may be set for owner, group or others, while the owner must still be able
        // to read the file.
        EXPECT_EQ(GetFileStatus(out / L"a.txt").mode & 0222, 0u);
        EXPECT_NE(GetFileStatus(out / L"a.txt").mode & 0400, 0u);
    }
    {
        SCOPED_TRACE("a folder entry");
        ASSERT_TRUE(reader.OpenArchive(folderEntry));
        ASSERT_TRUE(reader.LocateFile(L"sub/dir1/"));
        CABFILEFULLINFO full;
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        EXPECT_EQ(full.strPath, L"sub/dir1/");
        EXPECT_EQ(full.bIsFolder, 1);
        EXPECT_EQ(full.bInFolder, 0);
        EXPECT_EQ(full.strFileName, L"");
        EXPECT_EQ(full.dwSize, 0u);
        EXPECT_TRUE(reader.IsFolder(L"sub"));
        // The files left are a.txt and the non-ASCII one, 15 + 7 = 22 bytes. The folders are
        // "sub", implied by the path, and "sub/dir1" from the entry itself.
        EXPECT_EQ(reader.GetArchiveOutputInfo(), L"Files - 2, Folders - 2, Size - 22 bytes");
        const CString out = m_folder / L"fe";
        ASSERT_TRUE(CreateDirectoryW(out));
        EXPECT_TRUE(reader.UnpackArchive(out));
        EXPECT_TRUE(IsFolderPath(out / L"sub/dir1"));
    }
    {
        SCOPED_TRACE("a name the cabinet does not hold");
        ASSERT_TRUE(reader.OpenArchive(cabinet));
        const CString out = m_folder / L"none";
        ASSERT_TRUE(CreateDirectoryW(out));
        EXPECT_FALSE(reader.UnpackFile(L"sub/none.txt", out));
        EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(The file was not found in the cabinet.)");
        EXPECT_FALSE(reader.UnpackFolder(L"none", out));
        EXPECT_TRUE(Tree(out).empty());
    }
}

TEST_F(CabReaderTest, ReplaceQuestionsAndInterruption)
{
    const CString cabinet = Make("t.cab", true);
    const CString out = m_folder / L"out";
    // Each case needs the old files back and both host lists empty; answers left over from the
    // case before would otherwise be given to the next one's questions.
    auto reset = [&] {
        m_folder.WriteFile(L"out/a.txt", "old a");
        m_folder.WriteFile(L"out/sub/b.txt", "old b");
        m_host.host.asked.clear();
        m_host.host.replaceAnswers.clear();
    };
    const std::string newA = "hello, cabinet\n", newB(3000, 'b');
    const struct
    {
        // Answers are used in cabinet order, a.txt first and then sub/b.txt. A No skips its file
        // and the call still succeeds; Yes To All answers for the second file too, so one question
        // is asked; Cancel fails the call and leaves both old files.
        const char* what;
        std::vector<int> answers;
        bool result;
        std::size_t asked;
        std::string a, b;
    } cases[] = {
        {"No then Yes", {REPLACE_NO, REPLACE_YES}, true, 2, "old a", newB},
        {"Yes To All", {REPLACE_YESTOALL}, true, 1, newA, newB},
        {"Cancel", {REPLACE_CANCEL}, false, 1, "old a", "old b"},
        {"No to all", {REPLACE_NO, REPLACE_NO}, true, 2, "old a", "old b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        m_host.host.replaceAnswers.assign(c.answers.begin(), c.answers.end());
        CCabUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(cabinet));
        INIUNPACK ini;
        ini.bAskBeforeOverwriting = 1;
        reader.SetIni(ini);
        // the non-ASCII file is new each time and writes without a question
        DeleteFileW(out / CString::FromUtf8(kNonAscii));
        EXPECT_EQ(reader.UnpackArchive(out), c.result) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(m_host.host.asked.size(), c.asked);
        EXPECT_EQ(CScratchFolder::ReadFile(out / L"a.txt"), c.a);
        EXPECT_EQ(CScratchFolder::ReadFile(out / L"sub/b.txt"), c.b);
        if (!m_host.host.asked.empty()) {
            EXPECT_EQ(m_host.host.asked[0].replace.strMessage, L"This folder already contains a file named");
        }
        for (const auto& [path, content] : Tree(out))
            EXPECT_EQ(path.find(".vesk-"), std::string::npos) << path;
    }
    {
        SCOPED_TRACE("No to the only file");
        reset();
        m_host.host.replaceAnswers = {REPLACE_NO};
        CCabUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(cabinet));
        INIUNPACK ini;
        ini.bAskBeforeOverwriting = 1;
        reader.SetIni(ini);
        // Unlike in a whole archive, a No to the single file asked for returns false, since
        // nothing was written. It must not set the yes-to-all answer either.
        EXPECT_FALSE(reader.UnpackFile(L"a.txt", out));
        INIYESTOALL answers;
        reader.GetIniYesToAll(answers);
        EXPECT_EQ(answers.bYesToAllNormal, 0);
    }

    // A file large enough for several blocks, stopped on its first block.
    m_folder.WriteFile(L"src/big.bin", RandomBytes(900000, 5));
    // At 32 768 bytes a block the data fills 28 blocks, so a stop on the first one comes long
    // before the end. The small a.txt goes in front to show that files finished before the stop
    // remain.
    const CString big = Make("big.cab", true, {"a.txt", "big.bin"});
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "interrupted" : "not interrupted");
        const CString target = m_folder / (answer == IDYES ? L"stopped" : L"goes-on");
        ASSERT_TRUE(CreateDirectoryW(target));
        m_host.host.boxAnswers = {answer};
        m_host.host.asked.clear();
        CStoppingProgress progress;
        progress.stopAt = L"big.bin";
        CCabUnpacker reader;
        reader.SetHandleDialogProgress(progress.GetSafeHwnd());
        ASSERT_TRUE(reader.OpenArchive(big));
        // Yes to the question ends the extraction with false; No continues the same file to its
        // end, so its content and the final 100 percent are checked below.
        EXPECT_EQ(reader.UnpackArchive(target), answer == IDNO);
        ASSERT_EQ(m_host.host.asked.size(), 1u);
        EXPECT_EQ(m_host.host.asked[0].strText, L"Interrupt the unpack?");
        EXPECT_EQ(m_host.host.asked[0].strCaption, L"Vesk-ZIP Archiver");
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"a.txt"), newA);
        if (answer == IDYES) {
            EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(The extraction was interrupted.)");
            EXPECT_EQ(Tree(target).size(), 1u); // no partial big.bin, no temporary file
        } else {
            EXPECT_EQ(CScratchFolder::ReadFile(target / L"big.bin"), RandomBytes(900000, 5));
            EXPECT_EQ(progress.percents.back(), 100u);
        }
    }
}

// A set of two cabinets built from the format: stored data, a file that
// starts in the first and ends in the second, and a file of the second.
class CabSetTest : public ::testing::Test
{
protected:
    // Must run before m_first and m_second are used. The joined stream is 11 + 40000 = 40011
    // bytes: block 1 takes 32768 and block 2 the other 7243, of which 3000 lie in the first
    // cabinet and 4243 in the second.
    void Build(const std::string& nextName = "set2.cab")
    {
        const std::uint16_t date = 44 << 9 | 5 << 5 | 6, time = 10 << 11 | 20 << 5 | 15;
        const std::string stream = m_a + m_big;
        // Block 1: 32 768 bytes; block 2 the rest, split between the cabinets.
        const std::string block1 = stream.substr(0, 32768), block2 = stream.substr(32768);
        CABINETBYTES first;
        first.nextName = nextName;
        first.nextDisk = "disk 2";
        // An uncompressed size of 0 marks a block that continues in the next cabinet; the second
        // cabinet's part then states the full 7243.
        first.folders = {{{{block1, 32768}, {block2.substr(0, 3000), 0}}}};
        // The number after the size is the file's offset in the unpacked folder data, so big.bin
        // starts at 11, behind a.txt. In place of a folder index, 0xFFFE means continued in the
        // next cabinet and, in the second table, 0xFFFD continued from the previous one.
        first.files = {{"a.txt", static_cast<std::uint32_t>(m_a.size()), 0, 0, date, time},
                       {"big.bin", static_cast<std::uint32_t>(m_big.size()), static_cast<std::uint32_t>(m_a.size()),
                        0xFFFE, date, time}};
        CABINETBYTES second;
        second.prevName = "set1.cab";
        second.prevDisk = "disk 1";
        second.index = 1;
        // The first folder holds the rest of block 2, the second holds c.txt alone; that is why
        // c.txt has folder index 1 and offset 0.
        second.folders = {{{{block2.substr(3000), static_cast<std::uint16_t>(block2.size())}}}, {{{m_c, static_cast<std::uint16_t>(m_c.size())}}}};
        second.files = {{"big.bin", static_cast<std::uint32_t>(m_big.size()), static_cast<std::uint32_t>(m_a.size()),
                         0xFFFD, date, time},
                        {"c.txt", static_cast<std::uint32_t>(m_c.size()), 0, 1, date, time}};
        m_first = m_folder.WriteFile(L"set/set1.cab", first.Build());
        m_second = m_folder.WriteFile(L"set/set2.cab", second.Build());
    }

    const std::string m_a = "first file\n";
    const std::string m_big = RandomBytes(40000, 9);
    const std::string m_c = "third\n";
    CString m_first, m_second;
    CScratchFolder m_folder;
    CScopedHost m_host;
};

TEST_F(CabSetTest, AFileAcrossTheBoundaryIsWrittenWholeAndNeedsTheNextCabinet)
{
    Build();
    CCabUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_first));
    const auto listed = ListWithReader(reader);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], (LISTED{"big.bin", 40000, "2024-05-06 10:20:30", "0x20"}));

    const CString whole = m_folder / L"whole";
    ASSERT_TRUE(CreateDirectoryW(whole));
    EXPECT_TRUE(reader.UnpackArchive(whole)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(Tree(whole), (std::map<std::string, std::string>{{"a.txt", m_a}, {"big.bin", m_big}}));

    // The second cabinet lists the continued file and writes only its own.
    CCabUnpacker second;
    ASSERT_TRUE(second.OpenArchive(m_second));
    EXPECT_EQ(ListWithReader(second).size(), 2u);
    const CString own = m_folder / L"own";
    ASSERT_TRUE(CreateDirectoryW(own));
    // A continued file is skipped without failing the whole extraction, but asking for it by name
    // fails and points to the earlier cabinet.
    EXPECT_TRUE(second.UnpackArchive(own));
    EXPECT_EQ(Tree(own), (std::map<std::string, std::string>{{"c.txt", m_c}}));
    EXPECT_FALSE(second.UnpackFile(L"big.bin", own));
    EXPECT_EQ(second.GetDetailedErrorMessage(),
              L"(The file begins in an earlier cabinet of the set. Extract it from that cabinet.)");

    // Without the second cabinet: false, and no part of big.bin anywhere.
    ASSERT_TRUE(DeleteFileW(m_second));
    // Runs the whole archive and then the single file through the reader that is still open on the
    // first cabinet. The archive run keeps a.txt, which lies complete in block 1; the file run
    // must leave nothing.
    for (int op = 0; op < 2; ++op) {
        const CString out = m_folder / (op ? L"file" : L"archive");
        ASSERT_TRUE(CreateDirectoryW(out));
        EXPECT_FALSE(op ? reader.UnpackFile(L"big.bin", out) : reader.UnpackArchive(out));
        EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(The next cabinet of the set, set2.cab, is not in the cabinet's folder.)");
        const auto tree = Tree(out);
        EXPECT_EQ(tree.size(), op ? 0u : 1u);
        EXPECT_EQ(tree.count("big.bin"), 0u);
    }
}

TEST_F(CabSetTest, AFirstCabinetBehindAProgramStubJoinsTheNextCabinetBesideIt)
{
    Build();
    std::string stub = "MZ";
    stub.resize(3000, '\x90');
    // Written into the same folder as set2.cab, because the next cabinet is looked for beside the
    // opened file, here the program.
    const CString program = m_folder.WriteFile(L"set/setup.exe", stub + CScratchFolder::ReadFile(m_first));
    CCabUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(program));
    EXPECT_EQ(ListWithReader(reader).size(), 2u);
    const CString out = m_folder / L"out";
    ASSERT_TRUE(CreateDirectoryW(out));
    EXPECT_TRUE(reader.UnpackArchive(out)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"a.txt", m_a}, {"big.bin", m_big}}));
}

TEST_F(CabSetTest, TheNextCabinetIsLookedUpBesideTheFirstByItsBareName)
{
    // The stored name carries a folder, but only its last part, set2.cab, counts. The second half
    // puts a valid cabinet at the stored path and removes the one beside the first, and extraction
    // has to fail.
    Build("..\\elsewhere\\set2.cab");
    CCabUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_first));
    const CString out = m_folder / L"out";
    ASSERT_TRUE(CreateDirectoryW(out));
    EXPECT_TRUE(reader.UnpackFile(L"big.bin", out)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(out / L"big.bin"), m_big);

    // A cabinet of the given path beside it plays no part once the real one is gone.
    m_folder.WriteFile(L"elsewhere/set2.cab", CScratchFolder::ReadFile(m_second));
    ASSERT_TRUE(DeleteFileW(m_second));
    const CString again = m_folder / L"again";
    ASSERT_TRUE(CreateDirectoryW(again));
    EXPECT_FALSE(reader.UnpackFile(L"big.bin", again));
    EXPECT_TRUE(Tree(again).empty());
}

TEST_F(CabReaderTest, UnpackFileWritesTheLocatedItemOnlyAmongNamesAlikeButForCase)
{
    m_folder.WriteFile(L"src/A.TXT", "upper\n");
    // Needs a file system that keeps the two names apart. The lookup ignores case and takes the
    // first match, so asking for "A.TXT" gives a.txt with its content, and the other entry must
    // not be written along with it.
    const CString cabinet = Make("case.cab", true, {"a.txt", "A.TXT"});
    CCabUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(cabinet));
    const CString one = m_folder / L"one";
    ASSERT_TRUE(CreateDirectoryW(one));
    EXPECT_TRUE(reader.UnpackFile(L"A.TXT", one));
    EXPECT_EQ(Tree(one), (std::map<std::string, std::string>{{"a.txt", "hello, cabinet\n"}}));
    const CString all = m_folder / L"all";
    ASSERT_TRUE(CreateDirectoryW(all));
    EXPECT_TRUE(reader.UnpackArchive(all));
    EXPECT_EQ(Tree(all), (std::map<std::string, std::string>{{"A.TXT", "upper\n"}, {"a.txt", "hello, cabinet\n"}}));
}

TEST_F(CabReaderTest, LongTargetPathsAndAWriteErrorLeaveNoPartialFile)
{
    // Far beyond 260 bytes below the destination.
    const CString cabinet = Make("t.cab", true);
    // Twelve folders of 40 letters, each with a separator, add 492 characters to the scratch path.
    // Every single name stays short, so it is the length of the whole path that is tested.
    CString deep = m_folder / L"deep";
    for (int i = 0; i < 12; ++i)
        deep = deep / CString(L'd', 40);
    const CString out = deep / L"out";
    ASSERT_TRUE(SafeCreateFolders(m_folder.Path(), out.Mid(m_folder.Path().GetLength() + 1)));
    CCabUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(cabinet));
    EXPECT_TRUE(reader.UnpackArchive(out)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(out / L"sub/b.txt"), std::string(3000, 'b'));

    // A file limit the data runs into: the write fails, nothing of it is left.
    m_folder.WriteFile(L"src/big.bin", RandomBytes(700000, 3));
    const CString big = Make("big.cab", false, {"big.bin"});
    const CString target = m_folder / L"limited";
    ASSERT_TRUE(CreateDirectoryW(target));
    // The file size limit holds for a whole process, so it is set in a child and the test program
    // keeps its own. Ignoring SIGXFSZ lets the write return an error; by default the signal would
    // kill the child.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 300000 bytes are fewer than the 700000 of the stored file, so the write fails after part
        // of the file is out, which is when a partial file could remain.
        const struct rlimit limit = {300000, 300000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CCabUnpacker limited;
        // The exit code carries the result to the parent: 0 for the expected error text, 1 if the
        // extraction succeeded, 2 for another failure. _exit skips destructors and GoogleTest's
        // own ending, so the child does not remove the scratch folder the parent still needs.
        const bool ok = limited.OpenArchive(big) && limited.UnpackArchive(target);
        const bool text = limited.GetDetailedErrorMessage() == L"(Error writing extracted file.)";
        ::_exit(ok ? 1 : text ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Tree(target).empty());
}

// Both cabinets are opened and both walks started before either is extracted, so state shared
// between readers would show up as mixed data. 100000 bytes span four blocks, and one cabinet is
// MSZIP while the other is stored.
TEST(CabReaderFrame, TwoReadersWorkSideBySide)
{
    CScratchFolder folder;
    CScopedHost host;
    folder.WriteFile(L"src/one.txt", std::string(100000, '1'));
    folder.WriteFile(L"src/two.txt", std::string(100000, '2'));
    ASSERT_EQ(RunCommandIn(folder / L"src", {"gcab", "-c", "-z", "../one.cab", "one.txt"}), 0);
    ASSERT_EQ(RunCommandIn(folder / L"src", {"gcab", "-c", "../two.cab", "two.txt"}), 0);
    CCabUnpacker one, two;
    ASSERT_TRUE(one.OpenArchive(folder / L"one.cab"));
    ASSERT_TRUE(two.OpenArchive(folder / L"two.cab"));
    ASSERT_TRUE(one.FindFile() && two.FindFile());
    EXPECT_TRUE(one.UnpackArchive(folder.Path()));
    EXPECT_TRUE(two.UnpackArchive(folder.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(folder / L"one.txt"), std::string(100000, '1'));
    EXPECT_EQ(CScratchFolder::ReadFile(folder / L"two.txt"), std::string(100000, '2'));
    // A reader never opened has nothing to close.
    CCabUnpacker unused;
    EXPECT_FALSE(unused.CloseArchive());
}
