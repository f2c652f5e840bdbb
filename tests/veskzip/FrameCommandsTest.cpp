/*
 * Runs the main frame through its menus, docks, keys and device notices, and checks both what the
 * window shows and what reaches the profile and the bookmark files. Small helpers start a frame
 * that is ready for use, reduce a menu to its labels or ids, send a command to the frame and read
 * back one ini section. A test that needs a frame makes its scratch home first, starts the frame
 * and closes it again before the home goes away. Within a test the history position, the popup
 * shown last and the chosen style carry over from step to step, so the order of the steps matters.
 * The menu bar is brought up to date with UpdateMenus before its states are read.
 */
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/DrivesButton.h"
#include "veskzip/common/GtkThemeVariant.h"
#include "veskzip/dialogs/UnpackProgress.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/frame/MainFrameIds.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"
#include "veskzipcore/common/Messages.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

namespace {

// The frame counts as ready once the archive view is on screen and the file view is more than 300
// pixels high, because layout happens in events that arrive after the frame is created. Callers
// check the result for null before they use it.
CMainFrame* StartFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetFileView()->GetClientSize().GetHeight() > 300;
    });
}

// GetItemLabelText drops mnemonic marks and accelerators, so an item "&Back\tCtrl+Left" would be
// listed as "Back". A submenu counts as one entry, its title; its own items are not entered.
std::vector<std::string> Labels(const wxMenu& menu)
{
    std::vector<std::string> labels;
    for (const wxMenuItem* item : menu.GetMenuItems())
        labels.push_back(item->GetItemLabelText().utf8_string());
    return labels;
}

// The ids come in menu order, so comparing the result with a vector checks the order of the rows
// as well as the ids.
std::vector<int> Ids(const wxMenu& menu)
{
    std::vector<int> ids;
    for (const wxMenuItem* item : menu.GetMenuItems())
        ids.push_back(item->GetId());
    return ids;
}

// The event is handled before the call returns, so its effect can be checked on the next line. No
// menu item is involved, which lets a test send an id that the menus do not offer, such as 212.
void RunMenuCommand(CMainFrame* frame, int nId)
{
    wxCommandEvent event(wxEVT_MENU, nId);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

// The keys of one section in file order, "key=value" each, as python3's
// configparser reads the file.
std::string IniSection(const CString& path, const std::string& section)
{
    std::vector<std::string> keys;
    // The dash marks a section that could not be read. An empty string would look the same as a
    // section without keys.
    if (!ReadSectionWithConfigParser(path, section, keys))
        return "-";
    std::string joined;
    // The separator goes in front of every key but the first: "Type=0" and "Path=/x" become
    // "Type=0;Path=/x". Since the file order is kept, a changed key order fails a comparison too.
    for (const std::string& key : keys)
        joined += (joined.empty() ? "" : ";") + key;
    return joined;
}

} // namespace

// The ids form two runs. Positions 0 to 2974 map to 2024 to 4998, and position 2975 starts again
// at 6000, past wx's range of 4999 to 5999. The last position, 29741, gives 6000 + (29741 - 2975)
// = 32766.
TEST(FrameCommands, DynamicIdsNamesAndLabels)
{
    // History and bookmark items jump over wx's stock ids.
    EXPECT_EQ(DynamicCommandId::FromIndex(0), 2024);
    EXPECT_EQ(DynamicCommandId::FromIndex(2974), 4998);
    EXPECT_EQ(DynamicCommandId::FromIndex(2975), 6000);
    EXPECT_EQ(DynamicCommandId::Next(4998), 6000);
    EXPECT_EQ(DynamicCommandId::FromIndex(29741), 32766);
    // wx takes no menu id from 32767 on: later positions have none.
    EXPECT_EQ(DynamicCommandId::FromIndex(29742), DynamicCommandId::kNone);
    EXPECT_EQ(DynamicCommandId::Next(32766), DynamicCommandId::kNone);
    // Ids below, between and above the two runs have no position: 2023 is one below the first id
    // and 32767 one above the last. The result must be -1 and not 0, because 0 is the first entry.
    for (int id : {2023, int(wxID_LOWEST), int(wxID_OPEN), int(wxID_HIGHEST), 32767, 1, -1})
        EXPECT_EQ(DynamicCommandId::ToIndex(id), -1) << id;
    // The round trip is checked at both ends and on both sides of the jump, where an error of one
    // would show first.
    for (std::int64_t index : {0, 1, 2974, 2975, 29741})
        EXPECT_EQ(DynamicCommandId::ToIndex(DynamicCommandId::FromIndex(index)), index);

    // Only the last extension is cut for a label, so "report.final.zip" gives "report.final",
    // while the leading dot of ".config" does not start an extension. The root has a name to show
    // in a history menu, but once its slash is trimmed there is nothing left to propose as a
    // label.
    struct { const wchar_t* path; const char* name; const char* label; } cases[] = {
        {L"/data/report.final.zip", "report.final.zip", "report.final"},
        {L"/data/docs/", "docs", "docs"},
        {L"/data/a.zip/docs", "docs", "docs"},
        {L"/home/u/.config", ".config", ".config"},
        {L"/", "/", ""},
    };
    for (const auto& c : cases) {
        // GetHistoryName gets the path as it stands and has to cope with the trailing slash of
        // "/data/docs/" itself. The label below is asked for with that slash already removed.
        EXPECT_EQ(CMainFrame::GetHistoryName(c.path).ToUtf8(), c.name) << CString(c.path).ToUtf8();
        EXPECT_EQ(CMainFrame::ProposeBookmarkLabel(CString(c.path).TrimRight(L'/')).ToUtf8(), c.label)
            << CString(c.path).ToUtf8();
    }
}

// A history is a list of visited paths with a current position. Selecting a path in the tree
// appends it and makes it current, wherever the position was, while stepping or choosing a menu
// entry moves the position and leaves the list alone.
TEST(FrameCommands, HistoriesAreLogsShownByTheirWindowOfSteps)
{
    CScratchHome home;
    const CString a = home.Scratch() / L"a";
    const CString b = a + L"/b";
    const CString c = b + L"/c";
    const CString d = home.Scratch() / L"d";
    ASSERT_TRUE(CVeskBookmarksTree::CreateFolderPath(c) && CreateDirectoryW(d));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    auto selected = [tree] { return tree->GetItemPath(tree->GetSelection()); };

    // The ids and positions below count on A being entry 0, so anything logged before this point
    // has to go.
    frame->ClearArchiveHistory();
    for (const CString& path : {a, b, c})
        ASSERT_TRUE(tree->SelectPath(path));
    ASSERT_EQ(frame->GetArchiveHistoryCount(), 3u);
    frame->m_nArchiveHistoryStepsShown = 5;
    frame->m_bEnableShowTooltipForBackOrForwardMenu = 0;
    wxMenu back, forward;
    ASSERT_TRUE(frame->OnShowPopupMenu(ID_ARCHIVE_BACK, back));
    EXPECT_EQ(frame->GetPopupKind(), 0);
    // The position is 2, so Back offers entries 1 and 0, nearest first. An id is 2024 plus the
    // index in the log, not the row in the menu: "b" is entry 1 and gets 2025. Five steps are
    // allowed, but the log ends after two.
    EXPECT_EQ(Labels(back), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Ids(back), (std::vector<int>{2025, 2024}));
    EXPECT_TRUE(back.FindItem(2025)->GetHelp().empty()); // tips off
    EXPECT_TRUE(back.FindItem(2025)->GetBitmap().IsOk()); // the tree item's icon
    ASSERT_TRUE(frame->OnShowPopupMenu(ID_ARCHIVE_FORWARD, forward));
    EXPECT_EQ(forward.GetMenuItemCount(), 0u);

    // Back to B and on to D: C stays in the log, D follows it.
    ASSERT_TRUE(frame->ArchiveHistoryBack());
    EXPECT_EQ(selected(), b);
    ASSERT_TRUE(tree->SelectPath(d));
    ASSERT_EQ(frame->GetArchiveHistoryCount(), 4u);
    EXPECT_EQ(frame->GetArchiveHistoryEntry(2).m_strPath, c);
    EXPECT_EQ(frame->GetArchiveHistoryEntry(3).m_strPath, d);
    EXPECT_EQ(frame->GetArchiveHistoryPos(), 3);
    // The menu object is used a second time, so showing the popup has to replace its old items.
    // Were the new ones only added, "b" would still be in front.
    frame->OnShowPopupMenu(ID_ARCHIVE_BACK, back);
    EXPECT_EQ(Labels(back).front(), "c");

    // From A, choosing C in the Forward drop-down makes it current; D stays.
    ASSERT_TRUE(frame->ArchiveHistoryGoTo(0));
    frame->m_bEnableShowTooltipForBackOrForwardMenu = 1;
    frame->OnShowPopupMenu(ID_ARCHIVE_FORWARD, forward);
    // With the position at 0, Forward lists entries 1 to 3, again nearest first. Id 2026 is 2024 +
    // 2 and so stands for entry 2, C; its label is the short name and its tip the full path.
    EXPECT_EQ(Labels(forward), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(forward.FindItem(2026)->GetHelp(), wxString(c.GetString()));
    frame->OnHistoryOrBookmarkItem(2026);
    EXPECT_EQ(frame->GetArchiveHistoryPos(), 2);
    EXPECT_EQ(frame->GetArchiveHistoryCount(), 4u);
    EXPECT_EQ(selected(), c);
    // Ids and steps that name no entry change nothing.
    frame->OnHistoryOrBookmarkItem(DynamicCommandId::FromIndex(40));
    // This id lies in wx's own range and has no position at all. The id before it is a valid one,
    // but it stands for entry 40 of a log that holds four.
    frame->OnHistoryOrBookmarkItem(wxID_OPEN);
    EXPECT_FALSE(frame->ArchiveHistoryGoTo(4));
    EXPECT_FALSE(frame->ArchiveHistoryGoTo(-1));
    EXPECT_EQ(frame->GetArchiveHistoryPos(), 2);
    EXPECT_EQ(selected(), c);

    // 30 entries, the last current, 20 steps: the entries 28 down to 9.
    frame->ClearFileHistory();
    // The paths e0 to e29 are not created on disk; the log and the menu text need only the names.
    for (int i = 0; i < 30; ++i)
        frame->AddFileHistory(home.Scratch() / CString::FromUtf8("e" + std::to_string(i)));
    frame->m_nFileHistoryStepsShown = 20;
    wxMenu fileBack;
    frame->OnShowPopupMenu(ID_FILE_BACK, fileBack);
    EXPECT_EQ(frame->GetPopupKind(), 3);
    std::vector<std::string> expected;
    std::vector<int> expectedIds;
    // The position is 29, so 20 steps back reach 29 - 20 = 9. The ids follow the log index: the
    // first row has 2024 + 28 = 2052 and the last one 2033.
    for (int i = 28; i >= 9; --i) {
        expected.push_back("e" + std::to_string(i));
        expectedIds.push_back(2024 + i);
    }
    EXPECT_EQ(Labels(fileBack), expected);
    EXPECT_EQ(Ids(fileBack), expectedIds);

    // Back, Forward and Clear History follow the position; one entry disables all three.
    struct { std::size_t entries; std::int64_t pos; bool back, forward, clear; } states[] = {
        {1, 0, false, false, false},
        {2, 1, true, false, true},
        {2, 0, false, true, true},
        {3, 1, true, true, true},
    };
    CFileDock* dock = frame->GetFileView()->m_wndDock;
    for (const auto& state : states) {
        frame->ClearFileHistory();
        // The same path is added each time, so the states above also rely on repeated paths
        // staying separate entries. If equal neighbours were merged, the log would never hold two.
        for (std::size_t i = 0; i < state.entries; ++i)
            frame->AddFileHistory(a);
        // Adding an entry makes it the current one, so the position can be set only after the log
        // is filled.
        frame->FileHistoryGoTo(state.pos);
        frame->GetMenuBar()->UpdateMenus();
        EXPECT_EQ(frame->GetMenuBar()->IsEnabled(ID_FILE_HISTORY_BACK), state.back) << state.entries << state.pos;
        EXPECT_EQ(frame->GetMenuBar()->IsEnabled(ID_FILE_HISTORY_FORWARD), state.forward) << state.entries << state.pos;
        EXPECT_EQ(frame->GetMenuBar()->IsEnabled(ID_FILE_HISTORY_CLEAR), state.clear) << state.entries << state.pos;
        EXPECT_EQ(dock->IsCommandEnabled(ID_FILE_BACK), state.back);
        EXPECT_EQ(dock->IsCommandEnabled(ID_FILE_FORWARD), state.forward);
    }
    RunMenuCommand(frame, ID_FILE_HISTORY_CLEAR);
    EXPECT_EQ(frame->GetFileHistoryCount(), 0u);
    // An empty log has no current entry, which the position shows as -1; 0 would name a first
    // entry.
    EXPECT_EQ(frame->GetFileHistoryPos(), -1);
    CloseTestFrame(frame);
}

// The popup follows the bookmark folder on disk, so files written while the frame runs appear the
// next time it is shown. Names are sorted within folders and bookmarks: "zeta" is written first
// and still comes last.
TEST(FrameCommands, BookmarksDropDownListsFoldersThenBookmarksAndJumpsWithoutHistory)
{
    CScratchHome home;
    const CString docs = home.Scratch() / L"docs";
    const CString notes = home.Scratch().WriteFile(L"notes.txt", "n");
    ASSERT_TRUE(CreateDirectoryW(docs));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    const CString root = frame->GetArchiveBookmarksFolder();
    EXPECT_FALSE(frame->HasArchiveBookmarks());
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_BOOKMARKS));

    CString error;
    ASSERT_TRUE(CMainFrame::WriteArchiveBookmark(root, L"zeta", docs, -1, -1, error)) << error.ToUtf8();
    ASSERT_TRUE(CreateDirectoryW(root + L"/Work"));
    ASSERT_TRUE(CMainFrame::WriteArchiveBookmark(root + L"/Work", L"inner", notes, -1, -1, error));
    ASSERT_TRUE(CMainFrame::WriteArchiveBookmark(root, L"Alpha & co", notes, -1, -1, error));
    EXPECT_TRUE(frame->HasArchiveBookmarks());
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_BOOKMARKS));

    frame->m_bEnableShowTooltipForBookmarksMenu = 1;
    frame->m_bEnableShowTooltipForBackOrForwardMenu = 0;
    wxMenu menu;
    ASSERT_TRUE(frame->OnShowPopupMenu(ID_ARCHIVE_BOOKMARKS, menu));
    EXPECT_EQ(frame->GetPopupKind(), 2);
    // The ampersand comes through only if the menu label doubles it, since GetItemLabelText takes
    // a single one for a mnemonic mark and drops it.
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"Work", "Alpha & co", "zeta"}));
    ASSERT_TRUE(menu.FindItemByPosition(0)->IsSubMenu());
    const wxMenuItem* inner = menu.FindItemByPosition(0)->GetSubMenu()->FindItemByPosition(0);
    const wxMenuItem* zeta = menu.FindItemByPosition(2);
    // Items inside the submenu draw their ids from the same run as the top level. The ids are
    // compared as a set, so it does not matter in which order the folder and the bookmarks beside
    // it are numbered.
    std::set<int> ids = {inner->GetId(), menu.FindItemByPosition(1)->GetId(), zeta->GetId()};
    EXPECT_EQ(ids, (std::set<int>{2024, 2025, 2026}));
    // Bookmark tips follow their own option, with the history tips off.
    EXPECT_EQ(zeta->GetHelp(), wxString(docs.GetString()));
    EXPECT_TRUE(zeta->GetBitmap().IsOk());

    // A jump selects the place and adds no history entry.
    const std::size_t count = frame->GetArchiveHistoryCount();
    const std::int64_t pos = frame->GetArchiveHistoryPos();
    // History and bookmark menus share the ids from 2024 on, so an id alone does not say what it
    // stands for. It has to be run while the popup it came from is still the one shown last; here
    // that is kind 2, the archive bookmarks.
    frame->OnHistoryOrBookmarkItem(zeta->GetId());
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), docs);
    EXPECT_EQ(frame->GetArchiveHistoryCount(), count);
    EXPECT_EQ(frame->GetArchiveHistoryPos(), pos);

    frame->m_bEnableShowTooltipForBookmarksMenu = 0;
    frame->OnShowPopupMenu(ID_ARCHIVE_BOOKMARKS, menu);
    EXPECT_TRUE(menu.FindItemByPosition(2)->GetHelp().empty());

    // The file side: its own folder tree, its own tree.
    ASSERT_TRUE(CMainFrame::WriteFileBookmark(frame->GetFileBookmarksFolder(), L"docs", docs, error));
    wxMenu fileMenu;
    ASSERT_TRUE(frame->OnShowPopupMenu(ID_FILE_BOOKMARKS, fileMenu));
    EXPECT_EQ(frame->GetPopupKind(), 5);
    ASSERT_EQ(Labels(fileMenu), std::vector<std::string>{"docs"});
    // The popup shown last is now the file side's, kind 5, so the jump must land in the file tree
    // although the archive menu used the same ids before.
    frame->OnHistoryOrBookmarkItem(fileMenu.FindItemByPosition(0)->GetId());
    EXPECT_EQ(frame->GetFileTree()->GetItemPath(frame->GetFileTree()->GetSelection()), docs);
    CloseTestFrame(frame);
}

// Uses the static writers first and then the frame's own command. The Type key follows from the
// path: 0 for a file on disk, 1 for a folder and 2 for a place inside an archive. For a file
// bookmark a path that does not exist is stored as 0 too.
TEST(FrameCommands, BookmarkFilesAreWrittenWholeOrReported)
{
    CScratchHome home;
    const CString folder = home.Scratch() / L"marks";
    ASSERT_TRUE(CreateDirectoryW(folder));
    home.Scratch().WriteFile(L"zip/docs/readme.txt", "r");
    // The command runs inside "zip" so that the entries are stored as "docs/..." without a leading
    // folder. The archive itself lands one level up, where the paths below look for it.
    ASSERT_EQ(RunCommandIn(home.Scratch() / L"zip", {"zip", "-qr", "../a.zip", "docs"}), 0);
    const CString zip = home.Scratch() / L"a.zip";
    // The writer is given the item's image and the folder image side by side. Inside the archive
    // image 7 matches and is stored as Icon=2, while image 3 is stored as 3. The folder on disk
    // also has image 7 but gets Icon=0, so the kind of path counts as well.
    const int folderImage = 7;

    struct { const wchar_t* name; CString path; int image; std::string keys; } archiveCases[] = {
        {L"folder in zip", zip + L"/docs", folderImage, "Type=2;Icon=2;Path=" + (zip + L"/docs").ToUtf8()},
        {L"file in zip", zip + L"/docs/readme.txt", 3, "Type=2;Icon=3;Path=" + (zip + L"/docs/readme.txt").ToUtf8()},
        {L"folder", folder, folderImage, "Type=1;Icon=0;Path=" + folder.ToUtf8()},
        {L"archive", zip, 1, "Type=0;Icon=1;Path=" + zip.ToUtf8()},
    };
    CString error;
    for (const auto& c : archiveCases) {
        ASSERT_TRUE(CMainFrame::WriteArchiveBookmark(folder, c.name, c.path, c.image, folderImage, error));
        EXPECT_EQ(IniSection(folder + L"/" + c.name + L".vkb", "ArchiveBookmark"), c.keys) << CString(c.name).ToUtf8();
    }
    const CString missing = home.Scratch() / L"gone";
    ASSERT_TRUE(CMainFrame::WriteFileBookmark(folder, L"gone", missing, error));
    EXPECT_EQ(IniSection(folder + L"/gone.vkb", "FileBookmark"), "Type=0;Path=" + missing.ToUtf8());
    // A bookmark of that name is overwritten key by key; its other lines stay.
    home.Scratch().WriteFile(L"marks/kept.vkb", "[FileBookmark]\nPath=/old\nType=0\nNote=mine\n");
    ASSERT_TRUE(CMainFrame::WriteFileBookmark(folder, L"kept", folder, error));
    // Path stands before Type here because the old file had it so; a new file gets Type first.
    // Values are replaced in place, and Note, which the writer does not set, survives.
    EXPECT_EQ(IniSection(folder + L"/kept.vkb", "FileBookmark"), "Path=" + folder.ToUtf8() + ";Type=1;Note=mine");

    // Line breaks are refused with a reason, and nothing is written.
    EXPECT_FALSE(CMainFrame::WriteFileBookmark(folder, L"two\nlines", folder, error));
    EXPECT_FALSE(error.IsEmpty());
    // This time the line break is in the path. In an ini file it would end the Path value early
    // and leave the rest as a line of its own.
    EXPECT_FALSE(CMainFrame::WriteArchiveBookmark(folder, L"broken", folder + L"/x\ny", 0, folderImage, error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_FALSE(PathExists(folder + L"/broken.vkb"));

    // The frame's command: the dialog is shown with the proposed label, then
    // the file goes where the dialog said; a folder that cannot take it is reported.
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    ASSERT_TRUE(frame->GetArchiveTree()->SelectPath(zip + L"/docs"));
    // The frame installs the add-bookmark dialog; a script takes its place here.
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_ADD_BOOKMARK));
    CMainFrame::ADDBOOKMARK shown;
    CString target = folder;
    // The script answers as an accepted dialog does: the folder and the name go into two members
    // of the frame, and true tells the caller to go on. It holds "target" by reference, so the
    // assignment further down redirects the next bookmark without a new script.
    frame->m_fnAddBookmarkDialog = [&](CMainFrame& owner, const CMainFrame::ADDBOOKMARK& request) {
        shown = request;
        owner.m_strNewBookmarkFolder = target;
        owner.m_strNewBookmarkName = request.strLabel;
        return true;
    };
    // Nothing exists at this path, so the bookmark gets Type=0, and the proposed label is worked
    // out from the text of the path alone.
    frame->AddFileBookmark(home.Scratch() / L"data/report.final.zip");
    EXPECT_EQ(shown.strTitle, CString(L"Add File Boookmark"));
    EXPECT_EQ(shown.strRootFolder, frame->GetFileBookmarksFolder());
    EXPECT_EQ(shown.strLabel, CString(L"report.final"));
    EXPECT_EQ(shown.nHelpTopic, 2);
    EXPECT_EQ(IniSection(folder + L"/report.final.vkb", "FileBookmark"),
              "Type=0;Path=" + (home.Scratch() / L"data/report.final.zip").ToUtf8());
    // The pane's command hands the item's own image: a folder inside the archive.
    ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_ADD_BOOKMARK));
    // The archive tree still has "docs" inside the zip selected from above, and the command takes
    // its path and image from there. Icon=2 in the file shows that the image was recognised as a
    // folder's.
    dock->RunCommand(ID_ARCHIVE_ADD_BOOKMARK);
    EXPECT_EQ(shown.strTitle, CString(L"Add Archive Boookmark"));
    EXPECT_EQ(shown.nHelpTopic, 1);
    EXPECT_EQ(IniSection(folder + L"/docs.vkb", "ArchiveBookmark"), "Type=2;Icon=2;Path=" + (zip + L"/docs").ToUtf8());

    // The target is now a plain file, so no bookmark can be created beneath it. The message box
    // has to be announced with wxTEST_DIALOG, because the hook that main installs turns an
    // unexpected dialog into a failure.
    target = home.Scratch().WriteFile(L"not a folder", "x");
    wxTEST_DIALOG(frame->AddFileBookmark(missing),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("bookmark cannot be written"));
    CloseTestFrame(frame);
}

// The steps build on one frame: enabled states are checked with empty histories and bookmark
// folders first, then the things that enable the rows are added one by one. The style chosen last
// is looked up in the profile at the very end.
TEST(FrameCommands, MainMenuTextsStylesAndFinderRows)
{
    CScratchHome home;
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i)
        titles.push_back(bar->GetMenuLabel(i).utf8_string());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&View", "&Tools", "&Help"}));

    struct { int id; const char* text; bool enabled; } items[] = {
        {wxID_EXIT, "E&xit", true},
        {ID_VIEW_APPLOOK_WINDOWS_7, "Windows", true},
        {ID_VIEW_APPLOOK_OFF_2007_BLUE, "&Blue", true},
        {ID_VIEW_APPLOOK_OFF_2007_BLACK, "B&lack", true},
        {ID_VIEW_APPLOOK_OFF_2007_SILVER, "&Silver", true},
        {ID_VIEW_APPLOOK_OFF_2007_AQUA, "&Aqua", true},
        {ID_ARCHIVE_HISTORY_BACK, "&Back\tCtrl+Left", false},
        {ID_ARCHIVE_HISTORY_FORWARD, "&Forward\tCtrl+Right", false},
        {ID_ARCHIVE_HISTORY_CLEAR, "&Clear History", false},
        {ID_FILE_HISTORY_BACK, "&Back\tAlt+Left", false},
        {ID_FILE_HISTORY_FORWARD, "&Forward\tAlt+Right", false},
        {ID_FILE_HISTORY_CLEAR, "&Clear History", false},
        {ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER, "&Archive Bookmarks Manager...", false},
        {ID_TOOLS_FILE_BOOKMARKS_MANAGER, "&File Bookmarks Manager...", false},
        {ID_TOOLS_OPTIONS, "&Options...", true},
        {ID_TOOLS_SPLIT_FILE, "Split File...", true},
        {ID_TOOLS_MERGE_FILES, "Merge Files...", true},
        {wxID_HELP, "&Help Topics", true},
        {ID_HELP_HOME_PAGE, "Vesk-ZIP Archiver Home Page", false},
        {wxID_ABOUT, "&About Vesk-ZIP Archiver", true},
    };
    frame->ClearArchiveHistory();
    frame->ClearFileHistory();
    bar->UpdateMenus();
    // GetLabel returns the raw text with its mnemonic mark and accelerator, so a changed shortcut
    // fails here as well. Archive history keys use Ctrl and file history keys Alt, which keeps the
    // two Back rows apart.
    for (const auto& item : items) {
        ASSERT_NE(bar->FindItem(item.id), nullptr) << item.text;
        EXPECT_EQ(bar->GetLabel(item.id).utf8_string(), item.text);
        EXPECT_EQ(bar->IsEnabled(item.id), item.enabled) << item.text;
    }
    wxMenu* view = bar->GetMenu(1);
    std::vector<std::string> viewItems;
    for (const wxMenuItem* item : view->GetMenuItems())
        viewItems.push_back(item->GetItemLabel().utf8_string());
    EXPECT_EQ(viewItems, (std::vector<std::string>{"&Style", "&Show Archive Finder", "Show &File Finder",
                                                   "Archive Browser  History", "File Browser History"}));
    // The ids are written as numbers because the profile stores a style by its number, as the
    // ApplicationLook check below shows. Renumbering them would give saved profiles a different
    // style.
    EXPECT_EQ(Ids(*view->FindItemByPosition(0)->GetSubMenu()), (std::vector<int>{220, 215, 216, 217, 218}));

    // Each bookmarks manager is offered once its store's root holds something.
    std::ofstream(NativePath(frame->GetArchiveBookmarksFolder() + L"/a.vkb")) << "[ArchiveBookmark]\nType=1\nPath=/\n";
    bar->UpdateMenus();
    EXPECT_TRUE(bar->IsEnabled(ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER));
    EXPECT_FALSE(bar->IsEnabled(ID_TOOLS_FILE_BOOKMARKS_MANAGER));
    // An empty folder is enough to enable the row; the root need not hold a bookmark file.
    ASSERT_TRUE(CreateDirectoryW(frame->GetFileBookmarksFolder() + L"/empty folder"));
    bar->UpdateMenus();
    EXPECT_TRUE(bar->IsEnabled(ID_TOOLS_FILE_BOOKMARKS_MANAGER));

    // The status bar prompts of the Tools commands, as a highlighted item gives them.
    for (const auto& [id, prompt] : {std::pair{ID_TOOLS_OPTIONS, "Changes options"},
                                     std::pair{ID_TOOLS_SPLIT_FILE, "Split file into parts"},
                                     std::pair{ID_TOOLS_MERGE_FILES, "Merge files into a single file"}}) {
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, id);
        highlight.SetEventObject(frame);
        frame->ProcessWindowEvent(highlight);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).utf8_string(), prompt) << id;
    }

    // One split or merge at a time.
    frame->SetSplitRunning(true, nullptr);
    // The states are worked out when the menus are updated, so the running flag shows only after
    // this call. The one flag disables both rows.
    bar->UpdateMenus();
    EXPECT_FALSE(bar->IsEnabled(ID_TOOLS_SPLIT_FILE));
    EXPECT_FALSE(bar->IsEnabled(ID_TOOLS_MERGE_FILES));
    frame->SetSplitRunning(false, nullptr);
    bar->UpdateMenus();
    EXPECT_TRUE(bar->IsEnabled(ID_TOOLS_SPLIT_FILE));

    // The home page is offered once the profile names one.
    wxConfigBase::Get()->Write(wxS("/Settings/HomePage"), wxS("https://example.org/"));
    bar->UpdateMenus();
    EXPECT_TRUE(bar->IsEnabled(ID_HELP_HOME_PAGE));

    // Styles: the chosen one is marked and kept in the profile; ids the menu
    // does not offer work as commands.
    RunMenuCommand(frame, ID_VIEW_APPLOOK_OFF_2007_BLUE);
    bar->UpdateMenus();
    EXPECT_TRUE(bar->IsChecked(ID_VIEW_APPLOOK_OFF_2007_BLUE));
    EXPECT_FALSE(bar->IsChecked(ID_VIEW_APPLOOK_OFF_2007_AQUA));
    // No row stands for 212, yet the command has to be accepted and remembered like the others.
    RunMenuCommand(frame, 212);
    EXPECT_EQ(TestApp().m_nAppLook, 212);
    RunMenuCommand(frame, ID_VIEW_APPLOOK_OFF_2007_SILVER);
    EXPECT_EQ(TestApp().m_nAppLook, ID_VIEW_APPLOOK_OFF_2007_SILVER);
    // "Black" is GTK's dark variant of the theme, every other style the default one.
    for (int id : {ID_VIEW_APPLOOK_OFF_2007_BLACK, ID_VIEW_APPLOOK_OFF_2007_AQUA, ID_VIEW_APPLOOK_OFF_2007_BLACK,
                   ID_VIEW_APPLOOK_WINDOWS_7, ID_VIEW_APPLOOK_OFF_2007_SILVER}) {
        // Black comes up twice with another style in between, so the change is seen in both
        // directions. Silver has to stay last, because the profile check at the end expects its
        // number.
        RunMenuCommand(frame, id);
        EXPECT_EQ(IsDarkThemeVariantUsed(), id == ID_VIEW_APPLOOK_OFF_2007_BLACK) << id;
    }

    // The finder rows toggle with their panes and texts.
    struct { int id; CVeskSplitter* splitter; wxWindow* pane; const char* hide; const char* show; } finders[] = {
        {ID_VIEW_SHOW_ARCHIVE_FINDER, frame->GetArchiveSplitter(), frame->GetArchiveFinderView()->GetPane(),
         "&Hide Archive Finder", "&Show Archive Finder"},
        {ID_VIEW_SHOW_FILE_FINDER, frame->GetFileSplitter(), frame->GetFileFinderView()->GetPane(),
         "Hide &File Finder", "Show &File Finder"},
    };
    for (const auto& finder : finders) {
        // Pane 1 is the finder in both splitters. It has to start hidden, because the command
        // toggles: the first run shows the pane and the second hides it again.
        ASSERT_TRUE(finder.splitter->IsPaneHidden(1));
        RunMenuCommand(frame, finder.id);
        bar->UpdateMenus();
        EXPECT_FALSE(finder.splitter->IsPaneHidden(1));
        EXPECT_TRUE(finder.pane->IsShown());
        EXPECT_EQ(bar->GetLabel(finder.id).utf8_string(), finder.hide);
        RunMenuCommand(frame, finder.id);
        bar->UpdateMenus();
        EXPECT_TRUE(finder.splitter->IsPaneHidden(1));
        EXPECT_EQ(bar->GetLabel(finder.id).utf8_string(), finder.show);
    }
    CloseTestFrame(frame);
    // IniSection reads the file itself, so the profile is closed first to get pending values onto
    // the disk. The 217 looked for is the silver style, the last one run above.
    CVeskZipApp::CloseProfile();
    EXPECT_NE(IniSection(CVeskZipApp::GetProfilePath(), "Workspace").find("ApplicationLook=217"), std::string::npos);
    CVeskZipApp::OpenProfile();
}

// Sends real key events instead of calling the commands, so accelerators, focus and the trees' own
// key handling all take part.
TEST(FrameCommands, KeysStepTheHistoriesAndMoveBetweenPanes)
{
    CScratchHome home;
    const CString a = home.Scratch() / L"a";
    const CString b = a + L"/b";
    const CString c = b + L"/c";
    ASSERT_TRUE(CVeskBookmarksTree::CreateFolderPath(c));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archiveTree = frame->GetArchiveTree();
    CVeskFileTree* fileTree = frame->GetFileTree();
    frame->ClearArchiveHistory();
    frame->ClearFileHistory();
    for (const CString& path : {a, b, c}) {
        ASSERT_TRUE(archiveTree->SelectPath(path));
        ASSERT_TRUE(fileTree->SelectPath(path));
    }
    // Both logs now hold three entries with the last one current. The file side is moved to entry
    // 0 to leave room for a step forward, while the archive side stays at 2 and has room for a
    // step back.
    frame->FileHistoryGoTo(0);
    frame->Raise();
    archiveTree->SetFocus();
    // Focus changes arrive as events, so the test has to wait for this one. A key sent too early
    // would go to another window.
    ASSERT_TRUE(PumpUntil([archiveTree] { return wxWindow::FindFocus() == archiveTree; }, 3000));

    wxUIActionSimulator keys;
    // Without a window manager the keyboard goes to the window under the pointer.
    keys.MouseMove(archiveTree->GetScreenRect().GetPosition() + wxPoint(20, 20));
    PumpEvents(100);
    // One key, one step.
    keys.Char(WXK_LEFT, wxMOD_CONTROL);
    // Waits for any change and then goes on handling events before it checks for position 1.
    // Waiting for 1 directly would miss a key that is handled twice and carries on to 0.
    EXPECT_TRUE(PumpUntil([frame] { return frame->GetArchiveHistoryPos() != 2; }, 3000));
    PumpEvents(100);
    EXPECT_EQ(frame->GetArchiveHistoryPos(), 1);
    EXPECT_EQ(archiveTree->GetItemPath(archiveTree->GetSelection()), b);
    EXPECT_EQ(frame->GetArchiveHistoryCount(), 3u);

    // F6 moves to the next shown pane: the file browser (the finders are hidden).
    keys.Char(WXK_F6);
    EXPECT_TRUE(PumpUntil([fileTree] { return wxWindow::FindFocus() == fileTree; }, 3000));
    keys.Char(WXK_RIGHT, wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([frame] { return frame->GetFileHistoryPos() != 0; }, 3000));
    PumpEvents(100);
    EXPECT_EQ(frame->GetFileHistoryPos(), 1);
    EXPECT_EQ(fileTree->GetItemPath(fileTree->GetSelection()), b);
    keys.Char(WXK_F6, wxMOD_SHIFT);
    EXPECT_TRUE(PumpUntil([archiveTree] { return wxWindow::FindFocus() == archiveTree; }, 3000));
    CloseTestFrame(frame);
}

// Closing while work is running must leave the frame open and ask a single operation to stop. The
// order is extraction, packing from the file side, adding to an archive, searching, then splitting
// or merging.
TEST(FrameCommands, ClosingAsksOnlyTheFirstRunningOperationToStop)
{
    CScratchHome home;
    for (int i = 0; i < 8; ++i)
        home.Scratch().WriteFile(CString::FromUtf8("big/part" + std::to_string(i) + ".bin"), std::string(200000, 'x'));
    ASSERT_EQ(RunCommandIn(home.Scratch().Path(), {"zip", "-qr", "big.zip", "big"}), 0);
    const CString dest = home.Scratch() / L"dest";
    ASSERT_TRUE(CreateDirectoryW(dest));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archiveTree = frame->GetArchiveTree();
    CVeskFileTree* fileTree = frame->GetFileTree();

    // An extraction and a search run: closing stops only the extraction.
    CStopRecorder search;
    bool bStopped = false;
    CArchiveOperations::UnpackStartHook() = [&](CUnpackProgress* dialog) {
        // A search is marked as running next to the real extraction, so there are two candidates
        // when the frame is closed. Its recorder must stay empty.
        frame->SetFindRunning(true, search.GetSafeHwnd());
        frame->Close();
        // The stop message is looked for at the dialog's own window right after Close. The frame
        // must still be shown, since the extraction has not ended yet.
        bStopped = TakePendingStop(dialog->GetSafeHwnd(), WM_UNPACK_STOP);
        EXPECT_TRUE(frame->IsShown());
        frame->SetFindRunning(false, nullptr);
    };
    {
        CScopedHost scope;
        archiveTree->ExtractItem(home.Scratch() / L"big.zip", dest);
    }
    // The hook holds references to locals of this test, so it must not outlive them.
    CArchiveOperations::UnpackStartHook() = nullptr;
    EXPECT_TRUE(bStopped);
    EXPECT_TRUE(search.messages.empty());

    // The others in their order, each to its own progress window.
    CStopRecorder filePack, archiveAdd, split, find;
    // For packing and adding, the window that gets the stop message is kept in the trees.
    // Searching and splitting hand theirs over together with the running flag.
    fileTree->m_hPackProgressWnd = filePack.GetSafeHwnd();
    archiveTree->m_hPackStopWnd = archiveAdd.GetSafeHwnd();
    frame->SetFilePackRunning(true);
    frame->SetArchiveAddRunning(true);
    frame->SetFindRunning(true, find.GetSafeHwnd());
    frame->SetSplitRunning(true, split.GetSafeHwnd());
    std::vector<std::function<void()>> ends = {
        [&] { frame->SetFilePackRunning(false); },
        [&] { frame->SetArchiveAddRunning(false); },
        [&] { frame->SetFindRunning(false, nullptr); },
        [&] { frame->SetSplitRunning(false, nullptr); },
    };
    // There is no Close in this loop, so the stops counted below come from the IsOperationRunning
    // calls. The question has a side effect: it asks the first running operation to stop. One
    // operation is ended per round, which makes the next in order the first.
    for (const auto& end : ends) {
        EXPECT_TRUE(frame->IsOperationRunning());
        // Posted messages have to be delivered while the operation still counts as running, before
        // its end is reported.
        PumpPostedMessages();
        end();
    }
    EXPECT_FALSE(frame->IsOperationRunning());
    // The handles point to recorders that are locals of this test, so they are cleared before the
    // frame goes through its closing.
    fileTree->m_hPackProgressWnd = nullptr;
    archiveTree->m_hPackStopWnd = nullptr;
    // Exactly one message each proves the order. If a round asked every running operation, the
    // recorders would hold one, two, three and four messages, with split last.
    EXPECT_EQ(filePack.messages, std::vector<UINT>{WM_PACK_STOP});
    EXPECT_EQ(archiveAdd.messages, std::vector<UINT>{WM_PACK_STOP});
    EXPECT_EQ(find.messages, std::vector<UINT>{WM_FIND_STOP});
    EXPECT_EQ(split.messages, std::vector<UINT>{WM_SPLIT_STOP});
    CloseTestFrame(frame);
}

// Replaces the system's mount table with fixed text, so that two volumes can be present and one of
// them can vanish without any real device.
TEST(FrameCommands, UnmountingOneOfTwoVolumesRemovesOnlyItsRoots)
{
    CScratchHome home;
    struct CRestoreMountInfo
    {
        // The mount source outlives the test, so it is reset in a destructor. That also covers an
        // ASSERT that leaves the test early.
        ~CRestoreMountInfo() { DriveMountInfoSource() = nullptr; }
    } restore;
    DriveMountInfoSource() = [] {
        return std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "40 22 8:17 / /media/u/ONE rw - vfat /dev/sdb1 rw\n"
                           "41 22 8:33 / /media/u/TWO rw - vfat /dev/sdc1 rw\n");
    };
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    // Three mounts give three drives, "/", ONE and TWO, in each of the two lists. Without this
    // check the later result could not show that a root was removed.
    ASSERT_EQ(TestApp().m_arrFileDrives.size(), 3u);
    ASSERT_EQ(TestApp().m_arrArchiveDrives.size(), 3u);

    DriveMountInfoSource() = [] {
        return std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "41 22 8:33 / /media/u/TWO rw - vfat /dev/sdc1 rw\n");
    };
    // The new mount table has to be in place before the notice, so that the path in the notice and
    // the table agree that ONE is gone.
    frame->OnDeviceChange(false, L"/media/u/ONE");
    for (const auto* drives : {&TestApp().m_arrArchiveDrives, &TestApp().m_arrFileDrives}) {
        std::vector<std::string> roots;
        for (const auto& drive : *drives)
            roots.push_back(drive->m_strRoot.ToUtf8());
        EXPECT_EQ(roots, (std::vector<std::string>{"/", "/media/u/TWO"}));
    }
    // The Quick Access folder, made empty at the start, is a root too.
    EXPECT_EQ(ChildTexts(frame->GetFileTree(), frame->GetFileTree()->GetRootItem()),
              (std::vector<std::string>{"Quick Access", "File System", "TWO"}));
    // The drive buttons list only mounted roots, so Quick Access, which the file tree shows first,
    // does not appear here.
    for (CDrivesButton* combo : {frame->GetArchiveView()->m_wndDock->m_pDrivesButton,
                                 frame->GetFileView()->m_wndDock->m_pDrivesButton})
        EXPECT_EQ(combo->GetRoots(), (std::vector<CString>{L"/", L"/media/u/TWO"}));
    CloseTestFrame(frame);
}
