#include "veskzip/GuiTestSupport.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/finder/FindDialogs.h"
#include "veskzip/finder/FindSearch.h"
#include "veskzip/finder/FinderDock.h"
#include "veskzip/finder/VeskListFiles.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

int Shell(const CString& folder, const std::string& command, std::string* output = nullptr)
{
    return RunCommand({"sh", "-c", "cd '" + Utf8(folder) + "' && " + command}, output);
}

std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines = SplitLines(text);
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> SortedPaths(const std::vector<CFileInfo>& hits)
{
    std::vector<std::string> paths;
    for (const CFileInfo& hit : hits)
        paths.push_back(Utf8(hit.strPath));
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A search that keeps its hits and answers the interruption question from a queue.
struct CRecordingSearch : CFindSearch
{
    CRecordingSearch()
    {
        m_fnAddFile = [this](const CFileInfo& hit) { hits.push_back(hit); };
        m_fnAddArchiveItem = m_fnAddFile;
        m_fnAskInterrupt = [this] {
            ++questions;
            bool yes = !answers.empty() && answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return yes;
        };
        Begin();
    }
    std::vector<CFileInfo> hits;
    std::vector<bool> answers;
    int questions = 0;
};

CMainFrame* StartFinderFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetFileView()->GetClientSize().GetHeight() > 300;
    });
}

} // namespace

TEST(MatchMask, MasksMatchWholeNamesWithoutRegardToCase)
{
    struct
    {
        const wchar_t* mask;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"*", L"anything.txt", true},     {L"*", L"noext", true},          {L"*.TXT", L"a.txt", true},
        {L"*.*", L"noext", false},         {L"*.*", L"a.b", true},          {L"A?", L"A", false},
        {L"A?", L"ab", true},              {L"A?", L"abc", false},          {L"a;b", L"A;B", true},
        {L"a;b", L"a", false},             {L"*.txt", L"  a.txt  ", true},  {L"a*b*c", L"aXbYbZc", true},
        {L"a*b*c", L"aXbYbZ", false},      {L"", L"a", false},              {L"*", L"", false},
        {L"*a", L"bbbab", false},          {L"?*?", L"ab", true},           {L"?*?", L"a", false},
        {L"**x", L"yyx", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFindSearch::MatchMask(c.mask, c.name), c.match) << Utf8(c.mask) << " / " << Utf8(c.name);

    // Backtracking goes to the last "*" only: a long name that never matches
    // is answered at once instead of after an exponential search.
    const CString name(std::wstring(20000, L'a'));
    EXPECT_FALSE(CFindSearch::MatchMask(L"*a*a*a*a*a*a*a*a*a*a*b", name));
}

// The file finder's hits equal those of find over a tree with nested and
// mixed-case names, names without a dot, "a;b", a link to its own parent
// folder (never entered, no hit) and a link to a file (a hit).
TEST(FileFinder, HitsEqualFindForEachMask)
{
    CScratchFolder scratch;
    const CString root = scratch / L"tree";
    for (const wchar_t* file : {L"a.txt", L"B.TXT", L"noext", L"a;b", L"A", L"ab", L"Ab.Txt", L"sub/c.txt",
                                L"sub/deep/D.TXT", L"sub/deep/e", L"Sub2/a;b", L"Sub2/x.tar.gz", L".hidden"})
        scratch.WriteFile(CString(L"tree/") + file, "x");
    ASSERT_EQ(symlink("..", NativePath(root + L"/sub/up").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", NativePath(root + L"/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("missing", NativePath(root + L"/dangling").c_str()), 0);

    for (const char* mask : {"*", "*.TXT", "*.*", "A?", "a;b"}) {
        for (bool bSubfolders : {true, false}) {
            std::string found;
            ASSERT_EQ(Shell(root, std::string("find \"$PWD\" ") + (bSubfolders ? "" : "-maxdepth 1 ") +
                                      "! -type d ! -xtype d -iname '" + mask + "'",
                            &found),
                      0);
            CRecordingSearch search;
            search.m_strFindFileMask = mask;
            search.m_bFindFileSubfolders = bSubfolders;
            search.FindFiles(root, false);
            EXPECT_EQ(SortedPaths(search.hits), SortedLines(found)) << mask << (bSubfolders ? "" : " (no sub-folders)");
            EXPECT_EQ(search.questions, 0);
        }
    }

    // A hit carries its size and times; the walk visits sub-folders depth
    // first in name order.
    CRecordingSearch search;
    search.m_strFindFileMask = L"*.txt";
    search.FindFiles(root, true);
    ASSERT_FALSE(search.hits.empty());
    std::vector<std::string> order;
    for (const CFileInfo& hit : search.hits) {
        EXPECT_EQ(hit.qwSize, 1u);
        EXPECT_NE(hit.timeModified.GetTime(), 0);
        EXPECT_NE(hit.timeCreated.GetTime(), 0);
        EXPECT_EQ(hit.bQuickAccess, 1);
        EXPECT_EQ(hit.nInArchive, 0);
        order.push_back(Utf8(hit.strPath.Mid(root.GetLength() + 1)));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Ab.Txt", "B.TXT", "a.txt", "link.txt", "sub/c.txt",
                                                "sub/deep/D.TXT"}));
}

// A stop asked deep in the tree: No goes on to the end, Yes ends every level
// at once with the hits found so far.
TEST(FileFinder, StopAnsweredYesEndsTheWalkNoGoesOn)
{
    CScratchFolder scratch;
    for (const wchar_t* file : {L"a/1.txt", L"a/b/c/2.txt", L"a/b/c/3.txt", L"a/b/d/4.txt", L"e/5.txt", L"6.txt"})
        scratch.WriteFile(file, "x");
    for (bool yes : {false, true}) {
        CRecordingSearch search;
        search.m_strFindFileMask = L"*.txt";
        search.answers = {yes};
        search.m_fnAddFile = [&search](const CFileInfo& hit) {
            search.hits.push_back(hit);
            if (hit.strName == L"2.txt")
                search.RequestStop();
        };
        search.FindFiles(scratch.Path(), false);
        EXPECT_EQ(search.questions, 1);
        EXPECT_EQ(search.IsStopped(), yes);
        // Name order: 6.txt, a/1.txt, a/b/c/2.txt, then the stop.
        EXPECT_EQ(search.hits.size(), yes ? 3u : 6u);
    }
}

namespace {

// The archives of one tree as the tools make them, and what the tools list.
struct ARCHIVEFIXTURE
{
    const char* file;
    const char* make;   // run in the folder holding "src"
    const char* list;   // prints one entry path a line (folders end with "/" or are filtered out)
    const char* prefix; // the path the entries stand under in our hits
};

const ARCHIVEFIXTURE kArchives[] = {
    {"t.zip", "zip -qr t.zip src", "unzip -Z1 t.zip", "t.zip/"},
    {"t.tar.gz", "tar czf t.tar.gz src", "tar tzf t.tar.gz", "t.tar.gz/t.tar/"},
    {"t.7z", "7z a -bd t.7z src >/dev/null", "7z l -ba -slt t.7z | sed -n 's/^Path = //p'", "t.7z/"},
    {"t.cab", "gcab -c t.cab src/readme src/docs/a.txt src/docs/B.TXT src/docs2/a.txt src/sub/c.txt",
     "gcab -t t.cab | tr '\\\\' /", "t.cab/"},
    {"t.rar", "rar a -m0 -r -idq t.rar src", "unrar lb t.rar", "t.rar/"},
};

void MakeSourceTree(const CScratchFolder& scratch)
{
    for (const wchar_t* file : {L"src/readme", L"src/docs/a.txt", L"src/docs/B.TXT", L"src/docs2/a.txt",
                                L"src/sub/c.txt"})
        scratch.WriteFile(file, "some text");
}

CStringArray EnabledTypes()
{
    CStringArray types;
    for (const wchar_t* name : {L"ZIP", L"CAB", L"RAR", L"7Z", L"GZ", L"TGZ", L"TAR", L"ISO", L"EXE"})
        types.Add(name);
    return types;
}

} // namespace

// Mode "Search of files in archives" on the archives that zip, tar, 7z,
// gcab and rar make of one tree (and a plain ISO image) gives the entries of
// the tools' listings whose names match.
TEST(ArchiveFinder, EntriesOfEveryFormatEqualTheToolsListings)
{
    CScratchFolder scratch;
    MakeSourceTree(scratch);
    CScratchFolder archives;
    std::vector<std::string> expected;
    for (const ARCHIVEFIXTURE& fixture : kArchives) {
        ASSERT_EQ(Shell(scratch.Path(), fixture.make), 0) << fixture.make;
        ASSERT_EQ(Shell(scratch.Path(), std::string("mv ") + fixture.file + " '" + Utf8(archives.Path()) + "/'"), 0);
        std::string listing;
        ASSERT_EQ(Shell(archives.Path(), fixture.list, &listing), 0) << fixture.list;
        for (const std::string& line : SplitLines(listing)) {
            const std::string name = line.substr(line.rfind('/') == std::string::npos ? 0 : line.rfind('/') + 1);
            if (!line.empty() && line.back() != '/' && CFindSearch::MatchMask(L"*.txt", CString(name)))
                expected.push_back(Utf8(archives.Path()) + "/" + fixture.prefix + line);
        }
    }
    // A plain ISO image keeps upper-case 8.3 names.
    ASSERT_EQ(Shell(scratch.Path(), "genisoimage -quiet -o '" + Utf8(archives.Path()) + "/t.iso' src"), 0);
    std::string isoListing;
    ASSERT_EQ(Shell(archives.Path(), "isoinfo -f -i t.iso", &isoListing), 0);
    for (std::string line : SplitLines(isoListing)) {
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ";1") == 0)
            line.resize(line.size() - 2);
        if (line.find(".TXT") != std::string::npos)
            expected.push_back(Utf8(archives.Path()) + "/t.iso" + line);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 5u * 4u + 4u);

    CArchiveFormats formats;
    formats.SetOptions(EnabledTypes(), CStringArray());
    CRecordingSearch search;
    search.m_pFormats = &formats;
    search.m_strFindMode = CFindSearch::kModeFilesInArchives;
    search.m_strFindArchiveMask = L"nothing";
    search.m_strFindEntryMask = L"*.txt";
    search.FindArchivesInPath(archives.Path(), false);
    EXPECT_EQ(SortedPaths(search.hits), expected);
    for (const CFileInfo& hit : search.hits) {
        EXPECT_EQ(hit.nInArchive, 1);
        EXPECT_EQ(hit.qwSize, 9u) << Utf8(hit.strPath);
        EXPECT_EQ(hit.timeCreated, hit.timeModified);
    }
}

// The three modes, the restriction to a folder inside an archive (whole
// components), custom extensions switched on and off, and a file named like
// an archive that is none.
TEST(ArchiveFinder, ModesRestrictionsAndCustomExtensions)
{
    CScratchFolder scratch;
    MakeSourceTree(scratch);
    ASSERT_EQ(Shell(scratch.Path(), "zip -qr t.zip src && cp t.zip x.foo && cp t.zip y.bar && mkdir in && "
                                    "zip -qr in/u.zip src/sub && printf 'not a zip' > in/bad.zip && cp -r src in/"),
              0);
    const std::string root = Utf8(scratch.Path()) + "/";
    CArchiveFormats formats;
    CStringArray custom;
    custom.Add(L"Foo archive#FOO=0");
    custom.Add(L"Bar archive#BAR=1");
    formats.SetOptions(EnabledTypes(), custom);

    struct
    {
        const char* what;
        const wchar_t* mode;
        const wchar_t* archiveMask;
        const wchar_t* entryMask;
        bool bSubfolders;
        const wchar_t* folder; // restriction inside the archive, or null
        const wchar_t* start;  // below the scratch folder
        std::vector<std::string> hits;
    } cases[] = {
        {"archives only", CFindSearch::kModeArchives, L"*", L"", true, nullptr, L"",
         {"in/bad.zip", "in/u.zip", "t.zip", "y.bar"}},
        {"archives, top folder only", CFindSearch::kModeArchives, L"*.ZIP", L"", false, nullptr, L"", {"t.zip"}},
        {"entries only, archive mask applied", CFindSearch::kModeBoth, L"u.*", L"*.txt", true, nullptr, L"",
         {"in/u.zip/src/sub/c.txt"}},
        {"entries of every archive, bad one passed over", CFindSearch::kModeFilesInArchives, L"", L"c.txt", true,
         nullptr, L"", {"in/u.zip/src/sub/c.txt", "t.zip/src/sub/c.txt", "y.bar/src/sub/c.txt"}},
        {"folder docs excludes docs2", CFindSearch::kModeFilesInArchives, L"", L"a.txt", true, L"src/docs",
         L"t.zip", {"t.zip/src/docs/a.txt"}},
        {"unknown mode", L"Search of nothing", L"*", L"*", true, nullptr, L"", {}},
    };
    for (const auto& c : cases) {
        CRecordingSearch search;
        search.m_pFormats = &formats;
        search.m_strFindMode = c.mode;
        search.m_strFindArchiveMask = c.archiveMask;
        search.m_strFindEntryMask = c.entryMask;
        search.m_bFindArchiveSubfolders = c.bSubfolders;
        search.m_bFindInArchiveFolder = c.folder != nullptr;
        search.m_strFindArchiveFolder = c.folder ? c.folder : L"";
        search.FindArchivesInPath(scratch.Path() + (*c.start ? CString(L"/") + c.start : CString()), false);
        std::vector<std::string> expected;
        for (const std::string& hit : c.hits)
            expected.push_back(root + hit);
        EXPECT_EQ(SortedPaths(search.hits), expected) << c.what;
        for (const CFileInfo& hit : search.hits)
            EXPECT_EQ(hit.nInArchive, c.mode == CFindSearch::kModeArchives ? 0 : 1) << c.what;
        // Only a search that opens archives meets the fake one, and names it.
        const bool bOpensBad = c.mode == CFindSearch::kModeFilesInArchives && *c.start == 0;
        ASSERT_EQ(search.GetUnreadArchives().size(), bOpensBad ? 1u : 0u) << c.what;
        if (bOpensBad) {
            EXPECT_EQ(Utf8(search.GetUnreadArchives()[0]).rfind(root + "in/bad.zip: ", 0), 0u)
                << Utf8(search.GetUnreadArchives()[0]);
        }
    }
    EXPECT_TRUE(CFindSearch().IsSearchArchiveExtension(L"x.zip") == false); // no formats: nothing counts
}

// An archive whose walk breaks off keeps the hits read before the damage,
// and the end message names it with the reader's text; a clean search says
// only the count.
TEST(ArchiveFinder, DamagedArchiveIsNamedAtTheEnd)
{
    CScratchFolder scratch;
    ASSERT_EQ(Shell(scratch.Path(), "head -c 3000 /dev/urandom > a.txt && cp a.txt b.txt && "
                                    "tar cf d.tar a.txt b.txt && truncate -s 4000 d.tar"),
              0);
    CArchiveFormats formats;
    formats.SetOptions(EnabledTypes(), CStringArray());
    CRecordingSearch search;
    search.m_pFormats = &formats;
    search.m_strFindMode = CFindSearch::kModeFilesInArchives;
    search.m_strFindEntryMask = L"*.txt";
    search.FindArchivesInPath(scratch / L"d.tar", false);
    ASSERT_EQ(SortedPaths(search.hits), std::vector<std::string>{Utf8(scratch / L"d.tar/a.txt")});
    ASSERT_EQ(search.GetUnreadArchives().size(), 1u);
    const std::string message = Utf8(search.GetEndMessage(1));
    EXPECT_EQ(message.rfind("For the given search options 1 files are found.\n\nThese archives could not be read:\n" +
                                Utf8(scratch / L"d.tar: "),
                            0),
              0u)
        << message;
    EXPECT_GT(message.size(), Utf8(scratch / L"d.tar: ").size() + 90) << "no reader text: " << message;
    search.Begin();
    EXPECT_EQ(search.GetEndMessage(0), L"For the given search options 0 files are found.");
}

// The list's texts: sizes grouped by three with " bytes", the folder of a
// file in "/" is "/".
TEST(FinderPanes, SizeAndFolderTexts)
{
    struct
    {
        QWORD size;
        const char* text;
    } sizes[] = {{0, "0 bytes"}, {999, "999 bytes"}, {1000, "1 000 bytes"}, {1234567, "1 234 567 bytes"}};
    for (const auto& s : sizes)
        EXPECT_EQ(Utf8(CVeskListFiles::FormatSize(s.size)), s.text);
    EXPECT_EQ(Utf8(CVeskListFiles::FolderOf(L"/vmlinuz")), "/");
    EXPECT_EQ(Utf8(CVeskListFiles::FolderOf(L"/a/b.zip/docs/x.txt")), "/a/b.zip/docs");
}

namespace {

std::vector<std::string> RowNames(const CVeskListFiles* list)
{
    std::vector<std::string> names;
    for (long row = 0; row < list->GetItemCount(); ++row)
        names.push_back(list->GetItemText(row).utf8_string());
    return names;
}

CFileInfo MakeRecord(const wchar_t* path, QWORD size, std::int64_t modified)
{
    CFileInfo record;
    record.strPath = path;
    record.strName = record.strPath.Mid(record.strPath.ReverseFind(L'/') + 1);
    record.qwSize = size;
    record.timeModified = CTime(modified);
    record.timeCreated = record.timeModified;
    return record;
}

} // namespace

// The pane's commands: the five buttons with an empty list, sorting only
// after a search with hits (flipping on the same column, folders equal
// without regard to case), Delete of several rows with their records, the
// grid text, and a hidden Size column kept across a restart.
TEST(FinderPanes, CommandsSortDeleteAndColumnsThatPersist)
{
    CScratchHome home;
    CMainFrame* frame = StartFinderFrame();
    ASSERT_NE(frame, nullptr);
    CFinderDock* dock = frame->GetFileFinderView()->GetDock();
    CVeskListFiles* list = dock->m_wndList;
    const int buttons[] = {ID_FILEFINDER_FIND_IN_BROWSER, ID_FILEFINDER_DELETE, ID_FILEFINDER_CLEAR_ALL,
                           ID_FILEFINDER_SORT, ID_FILEFINDER_VIEW};
    dock->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (int id : buttons)
        EXPECT_FALSE(dock->m_wndToolBar->GetToolEnabled(id)) << id;

    dock->BeginSearch();
    dock->AddFoundItem(MakeRecord(L"/x/Q/b", 5, 300));
    dock->AddFoundItem(MakeRecord(L"/x/q/A", 1000, 100));
    dock->AddFoundItem(MakeRecord(L"/x/p/c", 0, 200));
    list->Sort(0, true); // not sortable while the search runs
    EXPECT_EQ(RowNames(list), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_EQ(list->GetItemText(1, 2).utf8_string(), "1 000 bytes");
    dock->EndSearch(3);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dock->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (int id : buttons)
        EXPECT_TRUE(dock->m_wndToolBar->GetToolEnabled(id)) << id;

    struct
    {
        int id;
        std::vector<std::string> order;
    } sorts[] = {
        {ID_FILEFINDER_SORT_NAME, {"A", "b", "c"}},      {ID_FILEFINDER_SORT_NAME, {"c", "b", "A"}},
        {ID_FILEFINDER_SORT_SIZE, {"c", "b", "A"}},      {ID_FILEFINDER_SORT_DATE, {"A", "c", "b"}},
        {ID_FILEFINDER_SORT_DESCENDING, {"b", "c", "A"}}, {ID_FILEFINDER_SORT_FOLDER, {"c", "b", "A"}},
    };
    for (const auto& sort : sorts) {
        dock->RunCommand(sort.id);
        EXPECT_EQ(RowNames(list), sort.order) << sort.id;
    }
    EXPECT_TRUE(dock->IsCommandChecked(ID_FILEFINDER_SORT_FOLDER));
    EXPECT_TRUE(dock->IsCommandChecked(ID_FILEFINDER_SORT_ASCENDING));

    // Delete of the first and last rows: both go with their records.
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, row == 1 ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dock->RunCommand(ID_FILEFINDER_DELETE);
    EXPECT_EQ(RowNames(list), (std::vector<std::string>{"b"}));
    ASSERT_EQ(dock->GetResults().size(), 1u);
    EXPECT_EQ(dock->GetResults()[0]->strName, L"b");
    // A hit that comes after a Delete goes in at the end (its id is past the rows).
    dock->AddFoundItem(MakeRecord(L"/x/d", 1, 1));
    EXPECT_EQ(RowNames(list), (std::vector<std::string>{"b", "d"}));

    EXPECT_EQ(dock->GetCommandText(ID_FILEFINDER_GRID), wxS("Show &Grid"));
    dock->RunCommand(ID_FILEFINDER_GRID);
    EXPECT_EQ(dock->GetCommandText(ID_FILEFINDER_GRID), wxS("Hide &Grid"));
    EXPECT_TRUE(list->HasFlag(wxLC_HRULES) && list->HasFlag(wxLC_VRULES));

    dock->RunCommand(ID_FILEFINDER_SHOW_SIZE);
    EXPECT_EQ(list->GetColumnWidth(2), 0);
    dock->RunCommand(ID_FILEFINDER_CLEAR_ALL);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(dock->GetResults().empty());
    CloseTestFrame(frame);
    CVeskZipApp::CloseProfile();
    std::vector<std::string> keys;
    ASSERT_TRUE(ReadSectionWithConfigParser(CVeskZipApp::GetProfilePath(), "FileFinder_Columns", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"Width=160 220 0 140"}));
    CVeskZipApp::OpenProfile();

    frame = StartFinderFrame();
    ASSERT_NE(frame, nullptr);
    dock = frame->GetFileFinderView()->GetDock();
    EXPECT_FALSE(dock->IsCommandChecked(ID_FILEFINDER_SHOW_SIZE));
    EXPECT_EQ(dock->m_wndList->GetColumnWidth(2), 0);
    dock->RunCommand(ID_FILEFINDER_SHOW_SIZE);
    EXPECT_EQ(dock->m_wndList->GetColumnWidth(2), 100);
    CloseTestFrame(frame);
}

// Both searches through the frame: the count message, the finder row shown,
// the list sortable; Find in browser selects a hit inside an archive; the
// Find rule of the archive browser limits a search to a folder of an
// archive; neither Find command is enabled while a search runs.
TEST(FinderPanes, SearchesThroughTheFrame)
{
    CScratchHome home;
    CScratchFolder scratch;
    MakeSourceTree(scratch);
    ASSERT_EQ(Shell(scratch.Path(), "zip -qr t.zip src"), 0);
    CMainFrame* frame = StartFinderFrame();
    ASSERT_NE(frame, nullptr);

    {
        CScopedHost scope;
        frame->m_find.m_strFindFileMask = L"*.TXT";
        frame->m_find.m_bFindFileSubfolders = true;
        frame->FindFilesFrom(scratch.Path(), false);
        ASSERT_EQ(scope.host.asked.size(), 1u);
        EXPECT_EQ(scope.host.asked[0].strText, L"For the given search options 4 files are found.");
        EXPECT_EQ(scope.host.asked[0].strCaption, L"Vesk-ZIP Archiver");
    }
    CFinderDock* fileDock = frame->GetFileFinderView()->GetDock();
    EXPECT_EQ(fileDock->m_wndList->GetItemCount(), 4);
    EXPECT_TRUE(frame->IsFileFinderShown());
    EXPECT_TRUE(fileDock->m_wndList->m_bSortable);
    EXPECT_FALSE(frame->IsFindRunning());

    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* archiveDock = dynamic_cast<CArchiveDock*>(tree->GetParent());
    ASSERT_NE(archiveDock, nullptr);
    const CString zip = scratch / L"t.zip";
    ASSERT_TRUE(tree->SelectPath(zip + L"/src/docs"));
    EXPECT_TRUE(archiveDock->IsCommandEnabled(ID_ARCHIVE_FIND));
    EXPECT_TRUE(archiveDock->GetCachedFindRoot().bInArchiveFolder);
    EXPECT_EQ(archiveDock->GetCachedFindRoot().strArchiveFolder, L"src/docs");
    frame->SetFindRunning(true, nullptr);
    EXPECT_FALSE(archiveDock->IsCommandEnabled(ID_ARCHIVE_FIND));
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(scratch.Path()));
    EXPECT_FALSE(frame->GetFileView()->m_wndDock->IsCommandEnabled(ID_FILE_FIND));
    frame->SetFindRunning(false, nullptr);
    EXPECT_TRUE(frame->GetFileView()->m_wndDock->IsCommandEnabled(ID_FILE_FIND));
    ASSERT_TRUE(tree->SelectPath(zip + L"/src/docs/a.txt"));
    EXPECT_FALSE(archiveDock->IsCommandEnabled(ID_ARCHIVE_FIND));

    {
        CScopedHost scope;
        frame->m_find.m_strFindMode = CFindSearch::kModeFilesInArchives;
        frame->m_find.m_strFindEntryMask = L"a.txt";
        frame->m_find.m_bFindInArchiveFolder = true;
        frame->m_find.m_strFindArchiveFolder = L"src/docs";
        frame->FindArchivesFrom(zip + L"/src/docs", false);
        ASSERT_EQ(scope.host.asked.size(), 1u);
        EXPECT_EQ(scope.host.asked[0].strText, L"For the given search options 1 files are found.");
    }
    CFinderDock* dock = frame->GetArchiveFinderView()->GetDock();
    ASSERT_EQ(dock->m_wndList->GetItemCount(), 1);
    EXPECT_EQ(dock->GetResults()[0]->strPath, zip + L"/src/docs/a.txt");
    EXPECT_TRUE(frame->IsArchiveFinderShown());
    ASSERT_TRUE(tree->SelectPath(scratch.Path()));
    dock->m_wndList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dock->RunCommand(ID_ARCHIVEFINDER_FIND_IN_BROWSER);
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), zip + L"/src/docs/a.txt");
    SaveScreenshot(frame, "finders");
    CloseTestFrame(frame);
}

// The dialogs' enabling: Find needs the masks its mode uses (blanks do not
// count); a search started on an archive offers the second mode alone.
TEST(FinderDialogs, FindIsEnabledByTheModeAndMasks)
{
    {
        CFindFiles dialog(nullptr);
        EXPECT_FALSE(dialog.m_buttonFind->IsEnabled());
        EXPECT_TRUE(dialog.m_checkSubfolders->GetValue());
        dialog.m_editMask->SetValue(wxS("   "));
        EXPECT_FALSE(dialog.m_buttonFind->IsEnabled());
        dialog.m_editMask->SetValue(wxS(" a;b "));
        EXPECT_TRUE(dialog.m_buttonFind->IsEnabled());
    }
    struct
    {
        int mode;
        const wchar_t* archiveMask;
        const wchar_t* fileMask;
        bool archiveEdit, fileEdit, find;
    } cases[] = {
        {0, L"*.zip", L"", true, false, true},  {0, L"", L"*.txt", true, false, false},
        {1, L"", L"*.txt", false, true, true},  {1, L"*.zip", L" ", false, true, false},
        {2, L"*.zip", L"", true, true, false},  {2, L"*.zip", L"*.txt", true, true, true},
    };
    CFindArchives dialog(nullptr, false);
    EXPECT_EQ(dialog.m_comboMode->GetCount(), 3u);
    EXPECT_FALSE(dialog.m_buttonFind->IsEnabled());
    for (const auto& c : cases) {
        dialog.m_comboMode->SetSelection(c.mode);
        dialog.m_editArchiveMask->SetValue(c.archiveMask);
        dialog.m_editFileMask->SetValue(c.fileMask);
        dialog.UpdateControls(); // as a change of the mode does
        EXPECT_EQ(dialog.m_editArchiveMask->IsEnabled(), c.archiveEdit) << c.mode;
        EXPECT_EQ(dialog.m_checkSubfolders->IsEnabled(), c.archiveEdit) << c.mode;
        EXPECT_EQ(dialog.m_editFileMask->IsEnabled(), c.fileEdit) << c.mode;
        EXPECT_EQ(dialog.m_buttonFind->IsEnabled(), c.find) << c.mode << " " << Utf8(c.archiveMask);
    }
    CFindArchives onArchive(nullptr, true);
    ASSERT_EQ(onArchive.m_comboMode->GetCount(), 1u);
    EXPECT_EQ(onArchive.m_comboMode->GetString(0), wxS("Search of files in archives"));
    EXPECT_FALSE(onArchive.m_editArchiveMask->IsEnabled());
    EXPECT_TRUE(onArchive.m_editFileMask->IsEnabled());
}
