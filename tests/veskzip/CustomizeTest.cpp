/*
 * Drives the running main frame to check that tool bars can be rearranged and that a button's tip
 * goes on a click. Profile texts are first parsed and formatted without a window; the later tests
 * start a frame, find a bar by its profile group and compare its tools with expected lists.
 * Changes go through the customise window, whose controls are set and then sent the matching
 * event. A restart is played by closing the frame and the profile, then opening both again, after
 * which bars and dialog must be fetched anew. The tip test moves the real mouse pointer, so it
 * needs a display.
 */
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/VeskFileTree.h"

#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/common/CustomToolBar.h"
#include "veskzip/dialogs/Customize.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

namespace {

// Stands for a separator in the lists, whatever id wx gave it, so that two lists can be compared
// directly.
constexpr int kSeparator = -1;

CMainFrame* StartFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        // The order of the checks matters: the archive view is tested for null before it is used.
        // The height shows that the layout has run, since a view not yet laid out would be
        // smaller.
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetFileView()->GetClientSize().GetHeight() > 300;
    });
}

CCustomToolBar* FindToolBar(CMainFrame* frame, const char* group)
{
    for (CCustomToolBar* toolBar : CCustomToolBar::FindAll(frame)) {
        if (toolBar->GetProfileGroup() == group)
            return toolBar;
    }
    // ADD_FAILURE marks the test as failed but does not end it, so the caller goes on with a null
    // pointer.
    ADD_FAILURE() << "no tool bar " << group;
    return nullptr;
}

// The tools the bar shows in order, a separator as kSeparator.
std::vector<int> ToolIds(wxToolBar* bar)
{
    std::vector<int> ids;
    for (std::size_t pos = 0; pos < bar->GetToolsCount(); ++pos) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(pos));
        // A control can stay in the bar while hidden, so it counts only when it is shown.
        // Separators and plain buttons are listed as they come.
        if (!tool->IsControl() || tool->GetControl()->IsShown())
            ids.push_back(tool->IsSeparator() ? kSeparator : tool->GetId());
    }
    return ids;
}

// The handlers run before this returns. Only the event is sent: the control itself does not
// change, so a caller sets the check mark, selection or value first.
void Click(wxWindow* control, wxEventType type, int nInt = 0)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(nInt);
    control->ProcessWindowEvent(event);
}

void SetShown(CCustomize* dialog, int index, bool bShown)
{
    // Check changes the mark without sending an event, so the dialog learns of it only through the
    // Click that follows.
    dialog->m_wndCommands->Check(index, bShown);
    Click(dialog->m_wndCommands, wxEVT_CHECKLISTBOX, index);
}

// Presses the customise button at the end of a tool bar.
CCustomize* PressCustomize(CMainFrame* frame, wxToolBar* bar)
{
    // These are EXPECT checks because an ASSERT cannot be used in a function that returns a value.
    // Callers test the dialog for null where they go on to use it.
    EXPECT_EQ(ToolIds(bar).back(), ID_VIEW_CUSTOMIZE);
    wxCommandEvent press(wxEVT_TOOL, ID_VIEW_CUSTOMIZE);
    // The customise button has the same id on all the bars, so the event names the bar it comes
    // from.
    press.SetEventObject(bar);
    bar->ProcessWindowEvent(press);
    CCustomize* dialog = frame->GetCustomize();
    EXPECT_TRUE(dialog && dialog->IsShown());
    return dialog;
}

// The seven commands in their groups. The customise button closes the bar and has no separator
// before it.
const std::vector<int> kDefaultArchiveTools = {
    ID_ARCHIVE_BACK, ID_ARCHIVE_FORWARD, kSeparator, ID_ARCHIVE_BOOKMARKS, ID_ARCHIVE_ADD_BOOKMARK, kSeparator,
    ID_ARCHIVE_DRIVES, kSeparator, ID_ARCHIVE_SYNC, kSeparator, ID_ARCHIVE_EXTRACT, ID_VIEW_CUSTOMIZE};

} // namespace

TEST(ToolBarLayout, ProfileTextsRestoreOrFallBackToTheDefaults)
{
    const std::vector<TOOLDEF> tools = {{1, L"A", 0}, {2, L"B", 0}, {3, L"C", 1}};
    using T = TOOLBARSTATE::TOOL;
    // A text that is refused must give exactly this state with the labels off, even when its
    // labels text is 1.
    const std::vector<T> defaults = {{1, true}, {2, true}, {3, true}};
    // Spaces around names are ignored, and a labels text of yes counts as off. For the order
    // C,Gone,A with Gone,C hidden, C comes first and hidden, A follows shown, and B is added at
    // the end. A text is refused when it names no known command, names one twice, or hides them
    // all.
    struct
    {
        const wchar_t* order;
        const wchar_t* hidden;
        const wchar_t* labels;
        bool bValid;
        std::vector<T> tools;
        bool bTextLabels;
    } cases[] = {
        {L"C,A,B", L"", L"1", true, {{3, true}, {1, true}, {2, true}}, true},
        {L" B , A ,C", L"A", L"yes", true, {{2, true}, {1, false}, {3, true}}, false},
        // A command a later version dropped goes; one it added is appended, shown.
        {L"C,Gone,A", L"Gone,C", L"0", true, {{3, false}, {1, true}, {2, true}}, false},
        {L"", L"", L"1", false, defaults, false},
        {L"X,Y", L"", L"1", false, defaults, false},
        {L"A,B,A", L"", L"1", false, defaults, false},
        {L"A,B,C", L"C,B,A", L"1", false, defaults, false},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, so that a refused text cannot pass on what an earlier case
        // left there.
        TOOLBARSTATE state;
        CString reason;
        EXPECT_EQ(ParseToolBarState(tools, TOOLBARTEXTS{c.order, c.hidden, c.labels}, state, reason), c.bValid)
            << CString(c.order).ToUtf8();
        EXPECT_EQ(state.arrTools, c.tools) << CString(c.order).ToUtf8();
        EXPECT_EQ(state.bTextLabels, c.bTextLabels) << CString(c.order).ToUtf8();
        // A reason is given exactly when the text is refused.
        EXPECT_EQ(reason.IsEmpty(), c.bValid) << CString(c.order).ToUtf8();
    }
    // The way back from state to texts: the order names hidden commands too, so A keeps its place
    // between C and B while it is also listed as hidden.
    const TOOLBARTEXTS texts = FormatToolBarState(tools, TOOLBARSTATE{{{3, true}, {1, false}, {2, true}}, true});
    EXPECT_EQ(texts.strOrder, L"C,A,B");
    EXPECT_EQ(texts.strHidden, L"A");
    EXPECT_EQ(texts.strTextLabels, L"1");
}

TEST(Customize, ChangesShowAtOnceSurviveARestartAndResetRestoresTheDefaults)
{
    // The scratch home must exist before the frame starts, so that the profile is read and written
    // there.
    CScratchHome home;
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(CCustomToolBar::FindAll(frame).size(), 4u);
    for (CCustomToolBar* toolBar : CCustomToolBar::FindAll(frame))
        EXPECT_EQ(ToolIds(toolBar->GetToolBar()).back(), ID_VIEW_CUSTOMIZE) << toolBar->GetProfileGroup();
    wxToolBar* bar = FindToolBar(frame, "ArchiveBrowserToolBar")->GetToolBar();
    EXPECT_EQ(ToolIds(bar), kDefaultArchiveTools);

    // The file finder's button opens the window at the file finder's tool bar.
    CCustomize* dialog = PressCustomize(frame, FindToolBar(frame, "FileFinderToolBar")->GetToolBar());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_wndToolBars->GetStringSelection(), "File Finder");
    // Commands go by their names, not by the tips that name history entries.
    bar->SetToolShortHelp(ID_ARCHIVE_BACK, wxS("Back to aes.zip"));
    // A second press reuses the open window and only switches it to the other tool bar.
    EXPECT_EQ(PressCustomize(frame, bar), dialog);
    EXPECT_EQ(dialog->m_wndToolBars->GetStringSelection(), "Archive Browser");
    std::vector<std::string> names;
    for (const wxString& name : dialog->m_wndCommands->GetStrings())
        names.push_back(name.utf8_string());
    EXPECT_EQ(names, (std::vector<std::string>{"Back", "Forward", "Bookmarks", "Add Bookmarks", "Drives", "Sync",
                                               "Extract"}));
    ASSERT_EQ(dialog->m_wndCommands->GetCount(), 7u);

    // Hide Bookmarks and Sync, move Extract up, labels on: the bar follows each step.
    SetShown(dialog, 2, false);
    // Hidden commands keep their rows, so the numbers do not shift: Sync is still row 5 and
    // Extract row 6.
    SetShown(dialog, 5, false);
    dialog->m_wndCommands->SetSelection(6);
    // SetSelection sends no event, so the dialog is told about the selected row before Up is
    // pressed.
    Click(dialog->m_wndCommands, wxEVT_LISTBOX, 6);
    Click(dialog->m_buttonUp, wxEVT_BUTTON);
    // Extract has changed places with the hidden Sync and is now row 5. A hidden command takes a
    // separator with it when its group is empty, so no two separators meet.
    const std::vector<int> arranged = {ID_ARCHIVE_BACK,    ID_ARCHIVE_FORWARD, kSeparator, ID_ARCHIVE_ADD_BOOKMARK,
                                       kSeparator,         ID_ARCHIVE_DRIVES,  kSeparator, ID_ARCHIVE_EXTRACT,
                                       ID_VIEW_CUSTOMIZE};
    EXPECT_EQ(ToolIds(bar), arranged);
    EXPECT_EQ(dialog->m_wndCommands->GetSelection(), 5);
    dialog->m_wndTextLabels->SetValue(true);
    // SetValue sends no event either; the 1 is the checked state that goes with it.
    Click(dialog->m_wndTextLabels, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(bar->HasFlag(wxTB_TEXT));
    PumpEvents(100);

    // The last shown command cannot go: the window says so and the bar keeps it.
    for (int index : {0, 1, 3, 4})
        SetShown(dialog, index, false);
    // With one command left, no separator stays in front of it or behind it.
    EXPECT_EQ(ToolIds(bar), (std::vector<int>{ID_ARCHIVE_EXTRACT, ID_VIEW_CUSTOMIZE}));
    EXPECT_TRUE(dialog->m_wndNote->GetLabel().empty());
    SetShown(dialog, 5, false);
    // The refused change is undone in the list as well, so the check mark and the bar agree again.
    EXPECT_TRUE(dialog->m_wndCommands->IsChecked(5));
    EXPECT_EQ(dialog->m_wndNote->GetLabel(), "A tool bar keeps at least one command.");
    EXPECT_EQ(ToolIds(bar), (std::vector<int>{ID_ARCHIVE_EXTRACT, ID_VIEW_CUSTOMIZE}));
    for (int index : {0, 1, 3, 4})
        SetShown(dialog, index, true);
    // Showing the commands again brings them back to their old places, as hiding does not touch
    // the order.
    EXPECT_EQ(ToolIds(bar), arranged);

    // The frame and the profile are closed first, so that the file read below is the finished one.
    CloseTestFrame(frame);
    CVeskZipApp::CloseProfile();
    std::vector<std::string> keys;
    ASSERT_TRUE(ReadSectionWithConfigParser(CVeskZipApp::GetProfilePath(), "ArchiveBrowserToolBar", keys));
    // The profile uses names without spaces, such as AddBookmark for the row Add Bookmarks. Order
    // also lists the hidden commands, which is how Sync keeps its place after Extract.
    EXPECT_EQ(keys, (std::vector<std::string>{"Order=Back,Forward,Bookmarks,AddBookmark,Drives,Extract,Sync",
                                              "Hidden=Bookmarks,Sync", "TextLabels=1"}));

    CVeskZipApp::OpenProfile();
    frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    // The old bar went with its frame, so the pointer is fetched again from the new one.
    bar = FindToolBar(frame, "ArchiveBrowserToolBar")->GetToolBar();
    EXPECT_EQ(ToolIds(bar), arranged);
    EXPECT_TRUE(bar->HasFlag(wxTB_TEXT));
    dialog = PressCustomize(frame, bar);
    ASSERT_NE(dialog, nullptr);
    Click(dialog->m_buttonReset, wxEVT_BUTTON);
    EXPECT_EQ(ToolIds(bar), kDefaultArchiveTools);
    EXPECT_FALSE(bar->HasFlag(wxTB_TEXT));
    EXPECT_FALSE(dialog->m_wndTextLabels->GetValue());
    // The rows must follow the reset too, including the two commands that were hidden before the
    // restart.
    for (unsigned i = 0; i < dialog->m_wndCommands->GetCount(); ++i)
        EXPECT_TRUE(dialog->m_wndCommands->IsChecked(i)) << i;
    CloseTestFrame(frame);
    CVeskZipApp::CloseProfile();
    ASSERT_TRUE(ReadSectionWithConfigParser(CVeskZipApp::GetProfilePath(), "ArchiveBrowserToolBar", keys));
    // A reset is stored as the full default texts; the keys are not removed from the group.
    EXPECT_EQ(keys, (std::vector<std::string>{"Order=Back,Forward,Bookmarks,AddBookmark,Drives,Sync,Extract",
                                              "Hidden=", "TextLabels=0"}));
    // Leaves the profile open again, as it was before the test first closed it.
    CVeskZipApp::OpenProfile();
}

TEST(Customize, DamagedGroupsGiveTheDefaultTools)
{
    CScratchHome home;
    // Hand-edited groups: ids no version knows, a command twice, nothing.
    home.Scratch().WriteFile(L"config/Vesk Systems/veskzip/profile.ini",
                             "[ArchiveBrowserToolBar]\nOrder=12778,12779,Unknown\nHidden=\nTextLabels=1\n"
                             "[FileBrowserToolBar]\nOrder=Back,Sync,Back\n"
                             "[ArchiveFinderToolBar]\nOrder=\nHidden=Find\n");
    // The profile is opened only after the file has been written, so that it takes in the damaged
    // groups.
    CVeskZipApp::OpenProfile();
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    for (const char* group : {"ArchiveBrowserToolBar", "FileBrowserToolBar", "ArchiveFinderToolBar"}) {
        CCustomToolBar* toolBar = FindToolBar(frame, group);
        ASSERT_NE(toolBar, nullptr);
        // One bad key costs the whole group: the first one also asks for labels, and these stay
        // off with the default tools.
        EXPECT_EQ(toolBar->GetState(), toolBar->GetDefaultState()) << group;
        EXPECT_FALSE(toolBar->GetToolBar()->HasFlag(wxTB_TEXT)) << group;
    }
    EXPECT_EQ(ToolIds(FindToolBar(frame, "ArchiveBrowserToolBar")->GetToolBar()), kDefaultArchiveTools);
    CloseTestFrame(frame);
}

namespace {

// The tool tips GTK shows at the moment, from the GTK that wx has loaded.
int VisibleToolTips()
{
    using ListToplevels = GList* (*)();
    using GetVisible = gboolean (*)(void*);
    using GetTypeHint = int (*)(void*);
    // RTLD_DEFAULT searches the libraries already loaded in the process, so the test does not have
    // to link to GTK. The static pointers are looked up once, on the first call.
    static const auto list = reinterpret_cast<ListToplevels>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static const auto visible = reinterpret_cast<GetVisible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    static const auto hint = reinterpret_cast<GetTypeHint>(dlsym(RTLD_DEFAULT, "gtk_window_get_type_hint"));
    if (!list || !visible || !hint) {
        ADD_FAILURE() << "GTK's window functions are not there";
        // With -1 neither a wait for more than zero tips nor a check for exactly zero can pass by
        // accident.
        return -1;
    }
    const int kTooltipHint = 10; // GDK_WINDOW_TYPE_HINT_TOOLTIP
    int count = 0;
    GList* windows = list();
    // The condition is the whole of visible and type: a tip window that GTK keeps hidden for later
    // use is not counted.
    for (GList* window = windows; window; window = window->next)
        count += visible(window->data) && hint(window->data) == kTooltipHint ? 1 : 0;
    // Frees the list nodes only; the windows belong to GTK.
    g_list_free(windows);
    return count;
}

// The middle of a tool on the screen: the GTK tool item with the tool's tip
// (wxGTK cannot tell where a tool is).
wxPoint ToolCentre(wxToolBar* bar, const char* tip)
{
    using GetChildren = GList* (*)(void*);
    using GetTip = gchar* (*)(void*);
    using GetWidth = int (*)(void*);
    using Translate = gboolean (*)(void*, void*, int, int, int*, int*);
    using GetToplevel = void* (*)(void*);
    using GetWindow = void* (*)(void*);
    using GetOrigin = int (*)(void*, int*, int*);
    const auto children = reinterpret_cast<GetChildren>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
    const auto tipText = reinterpret_cast<GetTip>(dlsym(RTLD_DEFAULT, "gtk_widget_get_tooltip_text"));
    const auto width = reinterpret_cast<GetWidth>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    const auto height = reinterpret_cast<GetWidth>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    const auto translate = reinterpret_cast<Translate>(dlsym(RTLD_DEFAULT, "gtk_widget_translate_coordinates"));
    const auto toplevel = reinterpret_cast<GetToplevel>(dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
    const auto window = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    const auto origin = reinterpret_cast<GetOrigin>(dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
    if (!children || !tipText || !width || !height || !translate || !toplevel || !window || !origin) {
        ADD_FAILURE() << "GTK's widget functions are not there";
        // The failure is recorded, and the caller goes on with the point 0,0.
        return wxPoint();
    }
    const auto containerType = reinterpret_cast<GType (*)()>(dlsym(RTLD_DEFAULT, "gtk_container_get_type"));
    wxPoint centre;
    bool bFound = false;
    // Walks down the widget tree from the bar with a stack instead of recursion. The first widget
    // with the tip ends the walk, so the tip must be unique within the bar.
    std::vector<void*> pending{bar->GetHandle()};
    while (!pending.empty() && !bFound) {
        void* widget = pending.back();
        pending.pop_back();
        // GTK returns a new string, or null for a widget without a tip. The null test has to come
        // before the comparison, and g_free accepts null.
        gchar* text = tipText(widget);
        if (text && std::string(text) == tip) {
            void* top = toplevel(widget);
            int x = 0, y = 0, left = 0, upper = 0;
            // Gives the middle of the tool within its top window; the window's own origin is added
            // after that. A tool of 40 by 30 at 100,50 in a window at 200,300 gives 120,65 and
            // then 320,365 on the screen.
            translate(widget, top, width(widget) / 2, height(widget) / 2, &x, &y);
            origin(window(top), &left, &upper);
            centre = wxPoint(left + x, upper + y);
            bFound = true;
        }
        g_free(text);
        // Only containers can be asked for children. Labels and images end their branch here.
        if (!g_type_check_instance_is_a(static_cast<GTypeInstance*>(widget), containerType()))
            continue;
        GList* items = children(widget);
        for (GList* item = items; item; item = item->next)
            pending.push_back(item->data);
        g_list_free(items);
    }
    EXPECT_TRUE(bFound) << "no tool with the tip " << tip;
    return centre;
}

} // namespace

// A tool's tip goes when its button is pressed, also while the command
// runs and after it (an extraction with its progress window).
TEST(ToolBarTips, ATipGoesWhenItsButtonIsClicked)
{
    CScratchHome home;
    const CString zip = home.Scratch() / L"a.zip";
    home.Scratch().WriteFile(L"content/readme.txt", "read me");
    // The archive lies beside the content folder, so it does not pack itself. Packing from inside
    // that folder puts readme.txt at the top of the archive, and so directly into dest when
    // extracted.
    ASSERT_EQ(RunCommandIn(home.Scratch() / L"content", {"zip", "-q", "-r", zip.ToUtf8(), "."}), 0);
    ASSERT_TRUE(CreateDirectoryW(home.Scratch() / L"dest"));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetArchiveTree()->SelectPath(zip));
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(home.Scratch() / L"dest"));
    wxToolBar* bar = frame->GetArchiveView()->m_wndDock->m_wndToolBar;
    // Runs the update handlers now instead of at the next idle time, so that Extract reflects the
    // two selections. A disabled button could not start the command.
    bar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(bar->GetToolEnabled(ID_ARCHIVE_EXTRACT));

    CScopedHost scope;
    wxUIActionSimulator mouse;
    const wxPoint extract = ToolCentre(bar, "Extract");
    // Comes from three pixels to the left, so that the pointer really moves over the tool even if
    // it was already at its centre.
    mouse.MouseMove(extract - wxPoint(3, 0));
    PumpEvents(50);
    mouse.MouseMove(extract);
    // The tip must be up before the click; otherwise finding none afterwards would prove nothing.
    EXPECT_TRUE(PumpUntil([] { return VisibleToolTips() > 0; }, 3000)) << "no tip came up";
    mouse.MouseClick();
    // The result of the wait is not used here, because the file is checked again below.
    PumpUntil([&] { return GetFileStatus(home.Scratch() / L"dest/readme.txt").bExists; }, 5000);
    // Pumps on after the extraction, so that a tip coming back late would still be seen.
    PumpEvents(300);
    EXPECT_TRUE(GetFileStatus(home.Scratch() / L"dest/readme.txt").bExists);
    EXPECT_EQ(VisibleToolTips(), 0);
    // The tips come back for the next hover.
    mouse.MouseMove(extract - wxPoint(3, 0));
    PumpEvents(300);
    mouse.MouseMove(extract);
    EXPECT_TRUE(PumpUntil([] { return VisibleToolTips() > 0; }, 3000)) << "no tip came up again";
    CloseTestFrame(frame);
}
