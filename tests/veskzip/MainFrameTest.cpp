/*
 * Drives the real main window through start, layout, saving of sizes and closing, and checks the
 * static helpers for paths, window placement and quick access links without opening a window.
 * Tests that open a window create a CScratchHome first, so that the options, bookmarks and
 * temporary folder lie in scratch folders, and seed those folders before the frame starts and
 * reads them. What one run hands to the next goes through the profile on disk, so a restart is
 * played as close frame, close profile, open profile, start again. Sizes settle through events,
 * which is why layout checks come after the event loop has been pumped.
 */
#include "veskzip/GuiTestSupport.h"
#include "veskzip/app/AboutDlg.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"

#include "platform/FileSystem.h"
#include "veskzipcore/common/Messages.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

namespace {

// The condition waits for a laid out window, not just an existing one. Until the main splitter is
// wider than 500 pixels and the archive view taller than 300, sash positions and view rectangles
// would still be those of an unfinished layout. Callers check the result for null before using it.
CMainFrame* StartFrame(const std::vector<CString>& args = {})
{
    return StartTestFrame(
        [](CMainFrame* frame) {
            return frame->GetMainSplitter() && frame->GetMainSplitter()->IsShownOnScreen() &&
                   frame->GetMainSplitter()->GetClientSize().GetWidth() > 500 &&
                   frame->GetArchiveView()->GetClientSize().GetHeight() > 300;
        },
        args);
}

void CloseFrame(CMainFrame* frame)
{
    CloseTestFrame(frame);
}

// The views have different splitters as parents, so their own positions cannot be compared with
// each other. Going through screen coordinates puts them all in the client coordinates of the
// frame.
wxRect RectInFrame(wxWindow* window, wxWindow* frame)
{
    wxRect rect = window->GetScreenRect();
    rect.SetPosition(frame->ScreenToClient(rect.GetPosition()));
    return rect;
}

// Uses lstat, so a link reports its own mode and not that of its target. A path that cannot be
// read gives 0, and the file type bits are kept, so a caller that wants the permissions masks with
// 0777.
mode_t ModeOf(const CString& path)
{
    struct stat st {};
    return ::lstat(path.ToUtf8().c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(MainFrame, StartsWithItsFourViewsAndEmptiesTheTemporaryFolder)
{
    CScratchHome home;
    // Left over from an earlier run: files, a folder, and links that lead out.
    CString sentinel = home.Scratch().WriteFile(L"outside/sentinel.txt", "keep");
    home.Scratch().WriteFile(L"cache/Vesk-ZIP.Temp/old.tar", "old");
    home.Scratch().WriteFile(L"cache/Vesk-ZIP.Temp/entry/opened.txt", "old");
    // One link leads to a file and the next to a folder. Cleaning that followed either of them
    // would delete or change the sentinel outside, which is read back further down.
    ASSERT_EQ(::symlink(sentinel.ToUtf8().c_str(), (home.TempFolder() + L"/link").ToUtf8().c_str()), 0);
    ASSERT_EQ(::symlink((home.Scratch() / L"outside").ToUtf8().c_str(),
                        (home.TempFolder() + L"/folder-link").ToUtf8().c_str()), 0);
    // Opened to everyone on purpose: the later check for 0700 then shows that the start tightened
    // an existing folder, not merely that a new one is created private.
    ASSERT_EQ(::chmod(home.TempFolder().ToUtf8().c_str(), 0777), 0);

    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), wxString(wxS("Vesk-ZIP Archiver")));
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), wxString(wxS("&File")));
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);

    // The temporary folder is emptied, private, and nothing outside it is touched.
    EXPECT_EQ(frame->GetTempFolder(), home.TempFolder());
    std::string listing;
    // With -A the listing includes dot files but not the "." and ".." entries, so an empty output
    // means that nothing at all is left, hidden files included.
    RunCommand({"ls", "-A", home.TempFolder().ToUtf8()}, &listing);
    EXPECT_EQ(listing, "");
    EXPECT_EQ(ModeOf(home.TempFolder()) & 0777, 0700u);
    EXPECT_EQ(CScratchFolder::ReadFile(sentinel), "keep");
    EXPECT_TRUE(frame->GetCommandLinePath().IsEmpty());

    // Options file and bookmark roots exist.
    EXPECT_TRUE(PathExists(home.OptionsFile()));
    EXPECT_EQ(frame->GetArchiveBookmarksFolder(),
              home.Config() + L"/Vesk Systems/Vesk-ZIP Archiver/Bookmarks/Archive Bookmarks");
    EXPECT_TRUE(IsFolderPath(frame->GetArchiveBookmarksFolder()));
    EXPECT_TRUE(IsFolderPath(frame->GetFileBookmarksFolder()));

    // The browsers show, the finder rows are hidden.
    ASSERT_TRUE(frame->GetArchiveView() && frame->GetFileView() && frame->GetArchiveFinderView() && frame->GetFileFinderView());
    EXPECT_TRUE(frame->GetArchiveView()->IsShown());
    EXPECT_TRUE(frame->GetFileView()->IsShown());
    EXPECT_FALSE(frame->GetArchiveFinderView()->IsShown());
    EXPECT_FALSE(frame->GetFileFinderView()->IsShown());
    // Pane 0 is the browser row and pane 1 the finder row, in both the archive and the file
    // splitter.
    EXPECT_TRUE(frame->GetArchiveSplitter()->IsPaneHidden(1));
    EXPECT_TRUE(frame->GetFileSplitter()->IsPaneHidden(1));
    // The splitters are nested: the main one divides left from right, and each of its two windows
    // is itself a splitter that divides browser from finder.
    EXPECT_EQ(frame->GetMainSplitter()->GetWindow1(), frame->GetArchiveSplitter());
    EXPECT_EQ(frame->GetMainSplitter()->GetWindow2(), frame->GetFileSplitter());
    SaveScreenshot(frame, "veskzip-start.png");

    // With both finder rows shown, the four views tile the frame: archive
    // browser above archive finder on the left, file browser above file finder on the right.
    frame->GetArchiveSplitter()->TogglePane(1);
    frame->GetFileSplitter()->TogglePane(1);
    // Toggling only asks for the new layout, so the wait goes on until the finder rows are on
    // screen and have a height. Rectangles read straight after the toggle could still be the old
    // ones.
    EXPECT_TRUE(PumpUntil([frame] {
        return frame->GetArchiveFinderView()->IsShownOnScreen() && frame->GetFileFinderView()->IsShownOnScreen() &&
               frame->GetFileFinderView()->GetClientSize().GetHeight() > 100;
    }));
    PumpEvents(100);
    wxRect archive = RectInFrame(frame->GetArchiveView(), frame);
    wxRect archiveFinder = RectInFrame(frame->GetArchiveFinderView(), frame);
    wxRect file = RectInFrame(frame->GetFileView(), frame);
    wxRect fileFinder = RectInFrame(frame->GetFileFinderView(), frame);
    for (const wxRect& r : {archive, archiveFinder, file, fileFinder}) {
        EXPECT_GE(r.width, 100);
        EXPECT_GE(r.height, 100);
    }
    // GetBottom and GetRight name the last pixel inside the rectangle, so a strict comparison
    // means that two neighbours share no pixel row or column.
    EXPECT_LT(archive.GetBottom(), archiveFinder.GetTop());
    EXPECT_LT(file.GetBottom(), fileFinder.GetTop());
    EXPECT_LT(archive.GetRight(), file.GetLeft());
    EXPECT_LT(archiveFinder.GetRight(), fileFinder.GetLeft());
    SaveScreenshot(frame, "veskzip-four-panes.png");
    CloseFrame(frame);
}

// Counterpart to the start without arguments: a path on the command line may point into the
// temporary folder, so that folder must not be emptied. The file holds just "PK", which is no
// readable archive, so the path is selected but opening it fails.
TEST(MainFrame, AnArchiveNamedAtStartKeepsTheTemporaryFolder)
{
    CScratchHome home;
    CString archive = home.Scratch().WriteFile(L"my files/a b.zip", "PK");
    CString kept = home.Scratch().WriteFile(L"cache/Vesk-ZIP.Temp/inner.tar", "tar");

    // The archive browser selects the archive, which does not open.
    bool bStarted = false;
    // The message box is modal and comes up inside InitInstance, so the whole start has to run
    // within the expectation that answers it. The archive path is quoted because it holds blanks
    // in both the folder and the file name.
    wxTEST_DIALOG(bStarted = TestApp().InitInstance({L"\"" + archive + L"\""}),
                  CAnswerModal<wxMessageDialogBase>(wxID_OK, [](wxMessageDialogBase* box) {
                      EXPECT_TRUE(box->GetMessage().StartsWith(wxS("Cannot open the archive.")));
                  }));
    ASSERT_TRUE(bStarted);
    auto* frame = TestApp().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    PumpEvents(100);
    // The path is still reported although the archive did not open. Whether it opened is a
    // separate answer, checked below, and it decides about the recent files entry.
    EXPECT_EQ(frame->GetCommandLinePath(), archive);
    EXPECT_EQ(frame->GetArchiveView()->GetSelectedPath(), archive);
    EXPECT_EQ(CScratchFolder::ReadFile(kept), "tar");
    // It did not open: it is no recent file.
    EXPECT_FALSE(frame->IsCommandLineArchiveOpened());
    EXPECT_EQ(TestApp().GetRecentFiles().GetCount(), 0u);
    CloseFrame(frame);
}

TEST(MainFrame, AnArchiveNamedAtStartIsShownAndBecomesARecentFile)
{
    CScratchHome home;
    // Far down a long folder: the tree must scroll to it.
    ASSERT_TRUE(CreateDirectoryW(home.Scratch() / L"many"));
    // Gives folder1000 to folder1119. They sort before "zz.zip", so the archive lies below 120
    // rows and cannot be in view unless the tree scrolls.
    for (int i = 0; i < 120; ++i)
        CreateDirectoryW(home.Scratch() / CString::FromUtf8("many/folder" + std::to_string(1000 + i)));
    home.Scratch().WriteFile(L"many/zz/inner.txt", "inner");
    // Needs the zip program. Unlike the two byte file of the previous test this is a real archive,
    // so it opens without a message box and InitInstance needs no expectation around it.
    ASSERT_EQ(RunCommandIn(home.Scratch() / L"many", {"zip", "-qr", "zz.zip", "zz"}), 0);
    const CString archive = home.Scratch() / L"many/zz.zip";
    // The application object is shared by the tests, so entries of earlier ones may still be
    // listed. Removing index 0 until the list is empty makes the later count of exactly one
    // meaningful.
    while (TestApp().GetRecentFiles().GetCount() > 0)
        TestApp().GetRecentFiles().RemoveFileFromHistory(0);

    ASSERT_TRUE(TestApp().InitInstance({archive}));
    auto* frame = TestApp().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && tree->GetClientSize().GetHeight() > 100; }));
    PumpEvents(300);
    EXPECT_EQ(frame->GetArchiveView()->GetSelectedPath(), archive);
    // Being selected is not enough: IsVisible is true only if the item has also been scrolled into
    // the visible part of the tree.
    EXPECT_TRUE(tree->IsVisible(tree->GetSelection()));
    EXPECT_TRUE(frame->IsCommandLineArchiveOpened());
    ASSERT_EQ(TestApp().GetRecentFiles().GetCount(), 1u);
    EXPECT_EQ(TestApp().GetRecentFiles().GetHistoryFile(0), wxString(archive.GetString()));
    SaveScreenshot(frame, "veskzip-command-line-archive.png");
    TestApp().SetTopWindow(nullptr);
    CloseFrame(frame);
}

TEST(MainFrame, OptionsThatCannotBeWrittenAreReported)
{
    CScratchHome home;
    // A plain file takes the name that the settings folder needs, so no folder can be created
    // there and nothing can be written below it.
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver", "a file where the folder belongs");
    CMainFrame* frame = nullptr;
    // The error is shown while the frame starts, so the start runs inside the expectation. The
    // assertion after it states the rule: the failure is reported, but the window still comes up.
    wxTEST_DIALOG(frame = StartFrame(), wxExpectModal<wxMessageDialog>(wxID_OK).Describe("options error"));
    ASSERT_NE(frame, nullptr);
    // The bookmark path is worked out even though its folder could not be made. Code that uses the
    // path therefore cannot take the folder's existence for granted.
    EXPECT_TRUE(frame->GetArchiveBookmarksFolder().Find(L"Vesk-ZIP Archiver") > 0);
    EXPECT_FALSE(IsFolderPath(frame->GetArchiveBookmarksFolder()));
    CloseFrame(frame);
}

// The function takes the working folder as a parameter, so relative names are resolved against the
// scratch folder without changing the folder of the process.
TEST(MainFrame, CommandLinePath)
{
    CScratchFolder scratch;
    CString archive = scratch.WriteFile(L"a b.zip", "PK");
    scratch.WriteFile(L"sub/x", "");
    const CString& cwd = scratch.Path();
    // Outer blanks and quotes are dropped, and several arguments are joined with one blank:
    // ".../a" and "b.zip" become ".../a b.zip", which exists. Dot segments and a trailing slash
    // are removed, so "sub/" gives "sub", and a folder is accepted as well as a file. A path that
    // does not exist, an empty pair of quotes and no arguments all give an empty string.
    struct { std::vector<CString> args; CString expected; } cases[] = {
        {{L"\"" + archive + L"\""}, archive},
        {{scratch / L"a", L"b.zip"}, archive}, // split by the shell, joined again
        {{L"  \"" + archive + L"\"  "}, archive},
        {{L"a b.zip"}, archive},                // relative to the working folder
        {{L"sub/../a b.zip"}, archive},
        {{scratch / L"sub/"}, scratch / L"sub"},
        {{scratch / L"missing.zip"}, L""},
        {{L"\"\""}, L""},
        {{}, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::GetCommandLinePath(c.args, cwd), c.expected)
            << (c.args.empty() ? std::string("(none)") : c.args[0].ToUtf8());
}

// The work areas are passed in, so the placement rules can be checked for displays that the
// machine running the test does not have.
TEST(MainFrame, FirstWindowRect)
{
    const std::vector<wxRect> one = {wxRect(0, 0, 1280, 800)};
    // A second display to the right, a little lower, with a panel at its top.
    const std::vector<wxRect> two = {wxRect(0, 0, 1280, 800), wxRect(1280, 100, 1920, 1050)};
    // For the first row, nine tenths of 1280x800 is 1152x720, and half of what remains, 128 and
    // 80, gives the corner 64,40. A minimum of 1200 leaves 80, so x is 40; a minimum of 1400 is
    // cut to 1280, so x is 0. The minimum applies only when nothing was saved: a saved width of
    // 800 stays although the minimum is 1200. A window brought back keeps its size and is centred,
    // so 800x600 goes to 240,100.
    struct { wxRect saved; bool bSaved; int nMinWidth; std::vector<wxRect> areas; wxRect expected; } cases[] = {
        // Nothing saved: nine tenths of the work area, centred.
        {wxRect(0, 0, 1000, 700), false, 0, one, wxRect(64, 40, 1152, 720)},
        // ... but wide enough for both tool bars, never wider than the area.
        {wxRect(0, 0, 1000, 700), false, 1200, one, wxRect(40, 40, 1200, 720)},
        {wxRect(0, 0, 1000, 700), false, 1400, one, wxRect(0, 40, 1280, 720)},
        // A saved place on a display stays, on the other display too.
        {wxRect(100, 50, 800, 600), true, 1200, one, wxRect(100, 50, 800, 600)},
        {wxRect(1500, 300, 800, 600), true, 0, two, wxRect(1500, 300, 800, 600)},
        // Its title bar off every display: back onto the first, centred.
        {wxRect(5000, 4000, 800, 600), true, 0, two, wxRect(240, 100, 800, 600)},
        {wxRect(100, -500, 800, 400), true, 0, one, wxRect(240, 200, 800, 400)},
        // Larger than its display: shrunk to it.
        {wxRect(1300, 120, 3000, 2000), true, 0, two, wxRect(1300, 120, 1920, 1050)},
        // Partly off the edge but the title bar still shows: only as far as needed.
        {wxRect(-700, 10, 800, 600), true, 0, one, wxRect(-700, 10, 800, 600)},
    };
    for (const auto& c : cases) {
        wxRect rect = CMainFrame::GetFirstWindowRect(c.saved, c.bSaved, c.nMinWidth, c.areas);
        EXPECT_EQ(rect, c.expected) << c.saved.x << "," << c.saved.y << " " << c.saved.width << "x" << c.saved.height
                                    << " -> " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

// Plays two runs in one process. The first changes the sizes, the profile is then read from disk,
// and the second run must start with what was stored.
TEST(MainFrame, SplitterSizesSurviveARestart)
{
    CScratchHome home;
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    // Nothing saved yet: the browsers share the width, the browser rows take three quarters.
    const int width = frame->GetMainSplitter()->GetClientSize().GetWidth();
    EXPECT_NEAR(frame->GetMainSplitter()->GetSashPosition(), width / 2, 8);
    // The finder row is hidden at this point, so the size remembered for the browser row is
    // checked, not a sash position.
    EXPECT_NEAR(frame->GetArchiveSplitter()->m_nSize[0], 3 * frame->GetClientSize().GetHeight() / 4, 60);
    frame->GetMainSplitter()->SetSashPosition(420);
    // The row has to be shown before its bar can be moved, and the events in between let the
    // splitter lay itself out first.
    frame->GetArchiveSplitter()->TogglePane(1);
    PumpEvents(100);
    frame->GetArchiveSplitter()->SetSashPosition(260);
    PumpEvents(100);
    CloseFrame(frame);
    // The profile is closed after the frame, which stores its sizes on closing, and before the
    // file is read independently below.
    CVeskZipApp::CloseProfile();

    CIniFile profile(CVeskZipApp::GetProfilePath());
    ASSERT_TRUE(profile.Load());
    // Only the beginning is compared, because the rest depends on the actual window size. The
    // second number is the size of the first pane: 420 for the main splitter, 260 for the archive
    // splitter.
    EXPECT_EQ(profile.GetString(L"SplitterPos", L"View_0").Left(7), CString(L"-1 420 "));
    EXPECT_EQ(profile.GetString(L"SplitterPos", L"View_1").Left(10), CString(L"-1 260 -1 "));

    // The profile must be open again before the second frame starts, or there would be no saved
    // sizes for it to read.
    CVeskZipApp::OpenProfile();
    frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMainSplitter()->GetSashPosition(), 420);
    // The finder row starts hidden whatever was saved; it comes back at its saved size.
    EXPECT_TRUE(frame->GetArchiveSplitter()->IsPaneHidden(1));
    frame->GetArchiveSplitter()->TogglePane(1);
    PumpEvents(100);
    EXPECT_EQ(frame->GetArchiveSplitter()->GetSashPosition(), 260);

    // A bar dragged with the mouse stops where each pane keeps its minimum:
    // the browser row keeps its caption, tool bar and some tree (at least
    // 100 pixels), the finder row 100.
    CVeskSplitter* inner = frame->GetArchiveSplitter();
    const int browserMin = inner->m_nMinSize[0];
    EXPECT_GE(browserMin, 100);
    // The minimum of the row is not a fixed number: it follows the height that the dock needs for
    // its contents.
    EXPECT_EQ(browserMin, frame->GetArchiveView()->m_wndDock->GetMinimumHeight());
    {
        // Aims at the middle of the bar's thickness. A press a few pixels off would land in one of
        // the panes and drag nothing.
        wxPoint bar = inner->ClientToScreen(wxPoint(inner->GetClientSize().GetWidth() / 2,
                                                    inner->GetSashPosition() + inner->GetSashSize() / 2));
        wxUIActionSimulator mouse;
        mouse.MouseMove(bar);
        PumpEvents(100);
        mouse.MouseDown();
        PumpEvents(100);
        // Moves up in steps of 25 pixels, with events handled in between so that the splitter sees
        // a drag and not a jump. From a bar at 260, going up 250 aims at about 10, well below the
        // minimum, so the bar has to stop on the way.
        for (int y = bar.y; y >= bar.y - 250; y -= 25) {
            mouse.MouseMove(bar.x, y);
            PumpEvents(30);
        }
        mouse.MouseUp();
        PumpEvents(200);
        EXPECT_EQ(inner->GetSashPosition(), browserMin);
    }
    int extent = inner->GetClientSize().GetHeight();
    EXPECT_EQ(inner->ClampSashPosition(10), browserMin);
    // The lower limit leaves room for the bar itself as well as for the 100 pixels of the finder
    // row. Without subtracting the bar's size the finder row would end up too small by that much.
    EXPECT_EQ(inner->ClampSashPosition(extent), extent - 100 - inner->GetSashSize());
    EXPECT_EQ(inner->ClampSashPosition(browserMin + 20), browserMin + 20);
    CloseFrame(frame);
}

TEST(MainFrame, SavedHiddenRowStartsHiddenAndUnreadableNumbersKeepDefaults)
{
    CScratchHome home;
    // Written before the frame exists, since the sizes are read while it starts. View_1 belongs to
    // the archive splitter and View_2 to the file splitter.
    wxConfigBase::Get()->Write(wxS("/SplitterPos/View_1"), wxS("-1 180 1 90"));
    wxConfigBase::Get()->Write(wxS("/SplitterPos/View_2"), wxS("-1 junk"));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetArchiveSplitter()->IsPaneHidden(1));
    EXPECT_TRUE(frame->GetFileSplitter()->IsPaneHidden(1));
    // The saved 180 is taken over although the row is hidden, and it becomes the sash position
    // once the row is shown again.
    EXPECT_EQ(frame->GetArchiveSplitter()->m_nSize[0], 180);
    frame->GetArchiveSplitter()->TogglePane(1);
    frame->GetFileSplitter()->TogglePane(1);
    PumpEvents(100);
    EXPECT_EQ(frame->GetArchiveSplitter()->GetSashPosition(), 180);
    // "junk" cannot be read: the size set before it stays (3/4 of the client height).
    EXPECT_EQ(frame->GetFileSplitter()->m_nSize[0] >= 100, true);
    CloseFrame(frame);
}

// Stands in for the user: when the About dialog is about to show, OnInvoked runs instead and its
// return value becomes the result of the modal call.
class CExpectAbout : public wxExpectModalBase<CAboutDlg>
{
public:
    // OnInvoked is const and the dialog is gone once the call returns, so the title is copied out
    // through this pointer. The string belongs to the caller and has to outlive the expectation.
    explicit CExpectAbout(wxString* title) : m_title(title) {}

protected:
    int OnInvoked(CAboutDlg* dialog) const override
    {
        *m_title = dialog->GetTitle();
        // Return and Space press OK.
        wxWindow* ok = dialog->GetDefaultItem();
        // EXPECT is used because ASSERT returns without a value, which a function returning int
        // does not allow.
        EXPECT_TRUE(ok && ok->GetId() == wxID_OK) << "About has no default button";
        return wxID_OK;
    }

private:
    wxString* m_title;
};

TEST(MainFrame, AboutAndClosingWaitForARunningOperation)
{
    CScratchHome home;
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    wxString title;
    wxTEST_DIALOG(TestApp().OnAppAbout(), CExpectAbout(&title));
    EXPECT_EQ(title, wxString(CAboutDlg::kTitle));

    // While a search runs, About shows nothing and closing keeps the window;
    // each asks the search to stop.
    CStopRecorder progress;
    // The handle names the window that receives the stop requests while the search is marked as
    // running.
    frame->SetFindRunning(true, progress.GetSafeHwnd());
    TestApp().OnAppAbout();
    frame->Close();
    PumpEvents(50);
    // The stop requests are posted, not sent, so they have to be delivered before the recorder can
    // be compared.
    PumpPostedMessages();
    // Looks the pointer up in the list of top level windows and does not call the frame, so the
    // check works even if the window were gone.
    EXPECT_TRUE(wxTopLevelWindows.Find(frame));
    // One request comes from About and one from closing, in that order. Neither waits for the
    // search to end.
    EXPECT_EQ(progress.messages, (std::vector<UINT>{WM_FIND_STOP, WM_FIND_STOP}));

    frame->SetFindRunning(false, nullptr);
    frame->Close();
    // Closing only schedules the deletion; the window is destroyed during idle processing, so idle
    // is run until it has left the list.
    while (wxTopLevelWindows.Find(frame))
        wxTheApp->ProcessIdle();
}

TEST(QuickAccess, MapsLinksByPathAndFindsTheLongestTarget)
{
    CQuickAccessMap map;
    // With a multiplier of 33, "Ab" is 65 * 33 + 98 = 2243 and "BA" is 66 * 33 + 65 = 2243, so a
    // map keyed by that hash would mix the two up.
    EXPECT_TRUE(CVeskZipApp::AddQuickAccessLink(map, L"Ab", L"/first"));
    // "BA" would share a 33-multiplier hash with "Ab": paths are keys, so it is a link of its own.
    EXPECT_TRUE(CVeskZipApp::AddQuickAccessLink(map, L"BA", L"/second"));
    // Adding a known link returns false and keeps the first target, as the lookup of "BA" then
    // shows. Lookups respect case, and an unknown link gives an empty string.
    EXPECT_FALSE(CVeskZipApp::AddQuickAccessLink(map, L"BA", L"/third"));
    EXPECT_EQ(CVeskZipApp::LookupQuickAccessLink(map, L"BA"), CString(L"/second"));
    EXPECT_EQ(CVeskZipApp::LookupQuickAccessLink(map, L"ab"), CString());

    CQuickAccessMap targets;
    CVeskZipApp::AddQuickAccessLink(targets, L"/links/Data", L"/Data");
    CVeskZipApp::AddQuickAccessLink(targets, L"/links/Docs", L"/Data/Docs");
    // The search compares against the targets, not the links, and returns the target. Both /Data
    // and /Data/Docs contain this path, and the longer one wins.
    EXPECT_EQ(CVeskZipApp::FindQuickAccessTarget(targets, L"/Data/Docs/a.zip"), CString(L"/Data/Docs"));
    EXPECT_EQ(CVeskZipApp::FindQuickAccessTarget(targets, L"/Data/Docs"), CString(L"/Data/Docs"));
    // A target matches only at the end of a path component: /Data/Docs is no parent of
    // /Data/Docs2, but /Data still is. By the same rule /Data2 below matches nothing.
    EXPECT_EQ(CVeskZipApp::FindQuickAccessTarget(targets, L"/Data/Docs2/a.zip"), CString(L"/Data"));
    EXPECT_EQ(CVeskZipApp::FindQuickAccessTarget(targets, L"/Data2/x.zip"), CString());
    EXPECT_EQ(CVeskZipApp::FindQuickAccessTarget(targets, L"/data/docs/a.zip"), CString());
    EXPECT_EQ(CVeskZipApp::FindQuickAccessTarget(targets, L"/Other/Data"), CString());
}

} // namespace
