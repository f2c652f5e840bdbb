// The main menu, the frame's accelerators and the commands the frame runs
// itself: finder rows, visual styles, histories, panes, the home page, the
// help and the Customize window of the tool bars.
#include "veskzip/frame/MainFrame.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/common/CustomToolBar.h"
#include "veskzip/common/GtkThemeVariant.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/Customize.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrameIds.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"

#include <algorithm>
#include <wx/accel.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

// Builds the whole bar in one pass and only then calls BindMenuCommands and SetUpAccelerators. The
// items, the handlers and the keys are tied together by the command ids alone, so a new command
// needs its id in each place that is to serve it. The frame owns the bar once SetMenuBar has run,
// and the bar owns its menus.
void CMainFrame::CreateMenuBar()
{
    auto* menuBar = new wxMenuBar();

    auto* file = new wxMenu();
    file->Append(wxID_EXIT, wxS("E&xit"));
    menuBar->Append(file, wxS("&File"));

    auto* view = new wxMenu();
    auto* style = new wxMenu();
    // Radio items appended in a row form one group, so choosing a style clears the mark on the
    // others. A separator or plain item put between them would split the group in two.
    style->AppendRadioItem(ID_VIEW_APPLOOK_WINDOWS_7, wxS("Windows"));
    style->AppendRadioItem(ID_VIEW_APPLOOK_OFF_2007_BLUE, wxS("&Blue"));
    style->AppendRadioItem(ID_VIEW_APPLOOK_OFF_2007_BLACK, wxS("B&lack"));
    style->AppendRadioItem(ID_VIEW_APPLOOK_OFF_2007_SILVER, wxS("&Silver"));
    style->AppendRadioItem(ID_VIEW_APPLOOK_OFF_2007_AQUA, wxS("&Aqua"));
    view->AppendSubMenu(style, wxS("&Style"));
    // These two texts are only starting values: OnUpdateMenuCommand replaces them with a Show or
    // Hide wording that follows the finder's state.
    view->Append(ID_VIEW_SHOW_ARCHIVE_FINDER, wxS("Show &Archive Finder"));
    view->Append(ID_VIEW_SHOW_FILE_FINDER, wxS("Show &File Finder"));
    // GTK draws the keys after the tab itself, from names wx can read.
    auto* archiveHistory = new wxMenu();
    // The key named after the tab is also listed in SetUpAccelerators under the same id. Change
    // both together, or the menu will show a key other than the one in the table.
    archiveHistory->Append(ID_ARCHIVE_HISTORY_BACK, wxS("&Back\tCtrl+Left"));
    archiveHistory->Append(ID_ARCHIVE_HISTORY_FORWARD, wxS("&Forward\tCtrl+Right"));
    archiveHistory->Append(ID_ARCHIVE_HISTORY_CLEAR, wxS("&Clear History"));
    view->AppendSubMenu(archiveHistory, wxS("Archive Browser  History"));
    auto* fileHistory = new wxMenu();
    fileHistory->Append(ID_FILE_HISTORY_BACK, wxS("&Back\tAlt+Left"));
    fileHistory->Append(ID_FILE_HISTORY_FORWARD, wxS("&Forward\tAlt+Right"));
    fileHistory->Append(ID_FILE_HISTORY_CLEAR, wxS("&Clear History"));
    view->AppendSubMenu(fileHistory, wxS("File Browser History"));
    menuBar->Append(view, wxS("&View"));

    auto* tools = new wxMenu();
    auto* manage = new wxMenu();
    manage->Append(ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER, wxS("&Archive Bookmarks Manager..."));
    manage->Append(ID_TOOLS_FILE_BOOKMARKS_MANAGER, wxS("&File Bookmarks Manager..."));
    tools->AppendSubMenu(manage, wxS("Manage &Bookmarks"));
    tools->Append(ID_TOOLS_OPTIONS, wxS("&Options..."), wxS("Changes options"));
    tools->Append(ID_TOOLS_SPLIT_FILE, wxS("Split File..."), wxS("Split file into parts"));
    tools->Append(ID_TOOLS_MERGE_FILES, wxS("Merge Files..."), wxS("Merge files into a single file"));
    menuBar->Append(tools, wxS("&Tools"));

    auto* help = new wxMenu();
    help->Append(wxID_HELP, wxS("&Help Topics"));
    help->Append(ID_HELP_HOME_PAGE, wxS("Vesk-ZIP Archiver Home Page"));
    help->Append(wxID_ABOUT, wxS("&About Vesk-ZIP Archiver"));
    menuBar->Append(help, wxS("&Help"));

    SetMenuBar(menuBar);
    BindMenuCommands();
    SetUpAccelerators();
}

// Binds by id on the frame, so a menu item, an accelerator and a tool bar button that send the
// same id end in the same handler. ID_NEXT_PANE and ID_PREV_PANE have no item in the menus built
// above and are reached here through the F6 accelerators.
void CMainFrame::BindMenuCommands()
{
    // Close sends a close event first, so exit from the menu takes the same way out as the
    // window's own close button.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    Bind(wxEVT_MENU, [](wxCommandEvent&) {
        if (CVeskZipApp* app = GetVeskZipApp())
            app->OnAppAbout();
    }, wxID_ABOUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowHelpTopic(this, GetMainHelpTopic()); }, wxID_HELP);
    // One handler serves the whole id range, and the id itself is passed on as the chosen style. A
    // new style therefore needs an id between ID_VIEW_APPLOOK_FIRST and ID_VIEW_APPLOOK_LAST.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { OnApplicationLook(event.GetId()); }, ID_VIEW_APPLOOK_FIRST,
         ID_VIEW_APPLOOK_LAST);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnShowArchiveFinder(); }, ID_VIEW_SHOW_ARCHIVE_FINDER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnShowFileFinder(); }, ID_VIEW_SHOW_FILE_FINDER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ArchiveHistoryBack(); }, ID_ARCHIVE_HISTORY_BACK);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ArchiveHistoryForward(); }, ID_ARCHIVE_HISTORY_FORWARD);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ClearArchiveHistory(); }, ID_ARCHIVE_HISTORY_CLEAR);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { FileHistoryBack(); }, ID_FILE_HISTORY_BACK);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { FileHistoryForward(); }, ID_FILE_HISTORY_FORWARD);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ClearFileHistory(); }, ID_FILE_HISTORY_CLEAR);
    Bind(wxEVT_MENU, &CMainFrame::OnOptions, this, ID_TOOLS_OPTIONS);
    Bind(wxEVT_MENU, &CMainFrame::OnViewCustomize, this, ID_VIEW_CUSTOMIZE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSplitFile(); }, ID_TOOLS_SPLIT_FILE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMergeFiles(); }, ID_TOOLS_MERGE_FILES);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivateNextPane(true); }, ID_NEXT_PANE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ActivateNextPane(false); }, ID_PREV_PANE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        // The address is read again at each click, so a changed setting counts at once. An empty
        // address does nothing here; an error box appears only when the browser could not be
        // started.
        const CString address = GetHomePageAddress();
        if (!address.IsEmpty() && !wxLaunchDefaultBrowser(wxString(address.GetString())))
            wxMessageBox(wxString::Format(wxS("The home page \"%s\" cannot be opened."), wxString(address.GetString())),
                         kTitle, wxOK | wxICON_ERROR, this);
    }, ID_HELP_HOME_PAGE);

    // wx asks for the state of these items through update events, so no command has to refresh the
    // menu itself after it changes a history, a finder or a running split.
    for (int nId : {ID_VIEW_SHOW_ARCHIVE_FINDER, ID_VIEW_SHOW_FILE_FINDER, ID_ARCHIVE_HISTORY_BACK,
                    ID_ARCHIVE_HISTORY_FORWARD, ID_ARCHIVE_HISTORY_CLEAR, ID_FILE_HISTORY_BACK, ID_FILE_HISTORY_FORWARD,
                    ID_FILE_HISTORY_CLEAR, ID_HELP_HOME_PAGE, ID_TOOLS_SPLIT_FILE, ID_TOOLS_MERGE_FILES,
                    ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER, ID_TOOLS_FILE_BOOKMARKS_MANAGER})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateMenuCommand, this, nId);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateMenuCommand, this, ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST);
}

// Keys for commands that are bound in BindMenuCommands. F6 and Shift+F6 walk through the panes in
// opposite directions.
void CMainFrame::SetUpAccelerators()
{
    // The edit keys stay with the focused control; there is no document to
    // make, open or save.
    wxAcceleratorEntry entries[] = {
        {wxACCEL_CTRL, WXK_LEFT, ID_ARCHIVE_HISTORY_BACK},
        {wxACCEL_CTRL, WXK_RIGHT, ID_ARCHIVE_HISTORY_FORWARD},
        {wxACCEL_ALT, WXK_LEFT, ID_FILE_HISTORY_BACK},
        {wxACCEL_ALT, WXK_RIGHT, ID_FILE_HISTORY_FORWARD},
        {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},
        {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
    };
    // The count comes from the array itself, so a new entry needs no second edit.
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(sizeof(entries) / sizeof(entries[0])), entries));
}

// Derives the text, enabled state or mark of one item from the frame's current members. It runs
// often, whenever wx refreshes its controls, so it must stay cheap and must not change any state.
void CMainFrame::OnUpdateMenuCommand(wxUpdateUIEvent& event)
{
    const int nId = event.GetId();
    const bool bArchiveBack = CanHistoryBack(m_nArchiveHistoryPos);
    const bool bArchiveForward = CanHistoryForward(m_nArchiveHistoryPos, m_arrArchiveHistory.size());
    const bool bFileBack = CanHistoryBack(m_nFileHistoryPos);
    const bool bFileForward = CanHistoryForward(m_nFileHistoryPos, m_arrFileHistory.size());
    switch (nId) {
    case ID_VIEW_SHOW_ARCHIVE_FINDER:
        event.SetText(m_bArchiveFinderShown ? wxS("&Hide Archive Finder") : wxS("&Show Archive Finder"));
        break;
    case ID_VIEW_SHOW_FILE_FINDER:
        event.SetText(m_bFileFinderShown ? wxS("Hide &File Finder") : wxS("Show &File Finder"));
        break;
    case ID_ARCHIVE_HISTORY_BACK:
        event.Enable(bArchiveBack);
        break;
    case ID_ARCHIVE_HISTORY_FORWARD:
        event.Enable(bArchiveForward);
        break;
    case ID_ARCHIVE_HISTORY_CLEAR:
        // Clear stays enabled as long as there is a step to take in either direction, and is
        // greyed out when neither Back nor Forward could do anything.
        event.Enable(bArchiveBack || bArchiveForward);
        break;
    case ID_FILE_HISTORY_BACK:
        event.Enable(bFileBack);
        break;
    case ID_FILE_HISTORY_FORWARD:
        event.Enable(bFileForward);
        break;
    case ID_FILE_HISTORY_CLEAR:
        event.Enable(bFileBack || bFileForward);
        break;
    case ID_HELP_HOME_PAGE:
        // Uses the same trimmed address as the command, so the item is grey exactly when a click
        // would find nothing to open.
        event.Enable(!GetHomePageAddress().IsEmpty());
        break;
    case ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER:
        event.Enable(HasArchiveBookmarks());
        break;
    case ID_TOOLS_FILE_BOOKMARKS_MANAGER:
        event.Enable(HasFileBookmarks());
        break;
    case ID_TOOLS_SPLIT_FILE:
    case ID_TOOLS_MERGE_FILES:
        // One split or merge at a time: the frame holds one set of its state.
        event.Enable(!m_bSplitRunning);
        break;
    default:
        // The style ids were bound as a range, so they are told apart by a range test here instead
        // of one case each.
        if (nId >= ID_VIEW_APPLOOK_FIRST && nId <= ID_VIEW_APPLOOK_LAST) {
            const CVeskZipApp* app = GetVeskZipApp();
            // A radio item is only ever switched on: the others follow.
            if (app && app->m_nAppLook == nId)
                event.Check(true);
        }
        break;
    }
}

// Shows the finder when it is hidden and hides it when it is shown. The archive and the file side
// differ only in the members picked at the top, so a change to the steps below affects both.
void CMainFrame::ShowFinder(bool bArchive)
{
    CVeskSplitter* splitter = bArchive ? m_pSplitterArchive : m_pSplitterFile;
    // Either view may be null; the pane is then null too, and the steps that show and focus it are
    // skipped.
    wxWindow* pane = bArchive ? (m_pArchiveFinderView ? m_pArchiveFinderView->GetPane() : nullptr)
                              : (m_pFileFinderView ? m_pFileFinderView->GetPane() : nullptr);
    // A reference, so the flip below changes the frame's own flag, which OnUpdateMenuCommand reads
    // for the item's text.
    BYTE& bShown = bArchive ? m_bArchiveFinderShown : m_bFileFinderShown;
    if (splitter)
        splitter->TogglePane(1);
    // The flag is kept apart from the splitter's record of its hidden pane, so both have to be
    // toggled in the same call to stay in step.
    bShown = bShown ? 0 : 1;
    if (pane) {
        pane->Show(bShown != 0);
        // The focus goes to the finder only when it appears. When it goes away, TogglePane has
        // already handed the focus to the browser if the finder held it.
        if (bShown)
            pane->SetFocus();
    }
    if (wxWindow* browser = bArchive ? static_cast<wxWindow*>(m_pArchiveView) : static_cast<wxWindow*>(m_pFileView))
        browser->Refresh();
}

void CMainFrame::OnShowArchiveFinder()
{
    ShowFinder(true);
}

void CMainFrame::OnShowFileFinder()
{
    ShowFinder(false);
}

// Stores the style in the application, applies it, and writes it to the profile. The stored value
// is what OnUpdateMenuCommand compares with to mark the radio item.
void CMainFrame::OnApplicationLook(int nId)
{
    wxBusyCursor wait;
    if (CVeskZipApp* app = GetVeskZipApp())
        app->m_nAppLook = nId;
    // Of the styles only "Black" has a form on GTK: the theme's dark variant.
    UseDarkThemeVariant(nId == ID_VIEW_APPLOOK_OFF_2007_BLACK);
    Refresh();
    // Get(false) does not create a profile when there is none; the style then lasts only for this
    // run.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(wxS("/Workspace/ApplicationLook"), nId);
}

void CMainFrame::OnViewCustomize(wxCommandEvent& event)
{
    const std::vector<CCustomToolBar*> toolBars = CCustomToolBar::FindAll(this);
    // The window is made on first use and kept in the member, so later calls show the same one
    // again.
    if (!m_pCustomize)
        m_pCustomize = new CCustomize(this, toolBars);
    for (const CCustomToolBar* toolBar : toolBars) {
        // When the command came from a tool bar, the event's object is that bar, and it is
        // preselected in the window. From any other source nothing matches and the selection is
        // left alone.
        if (static_cast<wxObject*>(toolBar->GetToolBar()) == event.GetEventObject())
            m_pCustomize->SelectToolBar(toolBar);
    }
    m_pCustomize->Show();
    // The window may already be open behind others, where Show alone would change nothing visible.
    m_pCustomize->Raise();
}

// Returns an empty string both without a profile and without a saved address. Trimming makes a
// value of blanks count as empty too, which callers use as the sign that there is no home page.
CString CMainFrame::GetHomePageAddress()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return CString();
    CString address(config->Read(wxS("/Settings/HomePage"), wxString()).ToStdWstring());
    address.Trim();
    return address;
}

void CMainFrame::ActivateNextPane(bool bNext)
{
    // The shown panes in the order of the splitters: left above, left below,
    // right above, right below.
    std::vector<wxWindow*> panes;
    // Runs parallel to panes: the same index holds the window that takes the focus for that pane.
    // Both vectors must grow together, which is why only the lambda below adds to them.
    std::vector<wxWindow*> targets;
    auto add = [&](wxWindow* view, wxWindow* target) {
        if (view && view->IsShown() && target) {
            panes.push_back(view);
            targets.push_back(target);
        }
    };
    add(m_pArchiveView, GetArchiveTree());
    add(m_pArchiveFinderView, m_pArchiveFinderView ? m_pArchiveFinderView->GetPane() : nullptr);
    add(m_pFileView, GetFileTree());
    add(m_pFileFinderView, m_pFileFinderView ? m_pFileFinderView->GetPane() : nullptr);
    // Also keeps the modulo below from dividing by zero.
    if (panes.empty())
        return;
    // Without a focused pane the first (or, backwards, the last) pane comes next.
    std::size_t current = bNext ? panes.size() - 1 : 0;
    // The focus usually sits on a control deep inside a pane, so the search climbs the parents
    // until one is a listed pane. It ends at the frame or at a window without a parent, leaving
    // the starting value.
    for (wxWindow* focus = FindFocus(); focus && focus != this; focus = focus->GetParent()) {
        auto found = std::find(panes.begin(), panes.end(), focus);
        if (found != panes.end()) {
            current = static_cast<std::size_t>(found - panes.begin());
            break;
        }
    }
    // Wraps at both ends. With three panes and current 0, backwards gives (0 + 3 - 1) % 3 = 2, the
    // last one; adding the size first keeps the unsigned value from going below zero.
    const std::size_t next = bNext ? (current + 1) % panes.size() : (current + panes.size() - 1) % panes.size();
    targets[next]->SetFocus();
}
