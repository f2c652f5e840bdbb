/*
 * Builds the result pane of a finder and runs its commands on the list of hits. A command id
 * coming from the tool bar or a drop-down is turned by RoleOf into a role, the index shared by the
 * layout's ids and the text table, and the enabling, the check marks and the running all work by
 * role. A search calls BeginSearch, then AddFoundItem for each hit, then EndSearch. The list rows
 * point at records held in m_arrResults, so rows must go before their records do. The two classes
 * at the end only supply the ids, captions and prompts.
 */
#include "veskzip/finder/FinderDock.h"

#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/ToolImages.h"
#include "veskzip/common/CustomToolBar.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/finder/VeskListFiles.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <unordered_set>
#include <wx/bmpbuttn.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

namespace {

// The two texts of one role. The table below is indexed by COMMAND, so its rows must keep the
// order of that enum; a row left out at the end would still compile.
struct COMMANDTEXT
{
    // Empty for the roles that are tool bar buttons. "&" marks the access key of the menu item.
    const wchar_t* pszMenu;
    // Status text and tool tip in one string, parted by a line feed. It is empty where the
    // constructor takes the prompt from the layout.
    const wchar_t* pszPrompt;
};

// Menu texts and prompts by role (the tool bar's prompts come from the layout where they differ).
const COMMANDTEXT kTexts[CFinderDock::CMD_COUNT] = {
    {L"", L""},
    {L"", L"Delete selected item\nDelete"},
    {L"", L"Remove all items\nClear All"},
    {L"", L"Sorts items\nSort"},
    {L"", L""},
    {L"Sort by &Name", L"Sorts items alphabetically by name\nSorts items alphabetically by name"},
    {L"Sort by &Folder", L"Sorts items by folder\nSorts items by folder"},
    {L"Sort by &Size", L"Sorts items by size\nSorts items by size"},
    {L"Sort by Da&te", L"Sorts items by date\nSorts items by date"},
    {L"Sort &Ascending", L"Sorts the selected column in ascending order\nSorts the selected column in ascending order"},
    {L"Sort &Descending",
     L"Sorts the selected column in descending order\nSorts the selected column in descending order"},
    {L"Show Column &Folder", L"Show Column Folder\nShow Column Folder"},
    {L"Show Column &Size", L"Show Column Size\nShow Column Size"},
    {L"Show Column &Date", L"Show Column Date\nShow Column Date"},
    {L"Show &Grid", L"Shows or hides gridlines around list items\nToggles grid"},
    {L"Select Full &Row", L"Highlights list item and its subitems\nHighlights the full row of the list"},
    {L"Show Selected &Always",
     L"Always shows the selected item, even if it does not have the focus\nAlways shows the selected item"},
};

// "Delete selected item\nDelete" gives "Delete selected item". A prompt without a line feed comes
// back whole.
wxString StatusPart(const wchar_t* prompt)
{
    return wxString(prompt).BeforeFirst(wxS('\n'));
}

// The same prompt gives "Delete" here. Without a line feed this too returns the whole text, so one
// text can serve as both.
wxString TipPart(const wchar_t* prompt)
{
    return wxString(prompt).AfterLast(wxS('\n'));
}

} // namespace

// The layout is copied before the body runs, as the menus made below read their ids from m_layout.
// Only the pointers of its texts are copied, so the texts must live as long as the pane; both
// derived classes pass literals.
CFinderDock::CFinderDock(wxWindow* parent, const LAYOUT& layout) : wxPanel(parent, wxID_ANY), m_layout(layout)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* captionRow = new wxBoxSizer(wxHORIZONTAL);
    auto* caption = new wxStaticText(this, wxID_ANY, wxString(layout.pszCaption));
    caption->SetFont(caption->GetFont().Bold());
    captionRow->Add(caption, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    auto* close = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_CLOSE, wxART_BUTTON),
                                     wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    close->SetToolTip(wxS("Close"));
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
    captionRow->Add(close, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(captionRow, 0, wxEXPAND | wxTOP | wxBOTTOM, 1);

    m_wndToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const wxSize size(16, 16);
    m_wndToolBar->SetToolBitmapSize(size);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    // Adds one button: the tip part serves as label and as tool tip, the status part as the long
    // help. The id comes from the role, so RoleOf finds the way back when the button is pressed.
    auto add = [&](COMMAND role, const wxArtID& art, wxItemKind kind, const wchar_t* prompt) {
        TOOLIMAGES images = GetToolImages(art, size, text);
        m_wndToolBar->AddTool(layout.ids[role], TipPart(prompt), images.normal, images.disabled, kind,
                              TipPart(prompt), StatusPart(prompt));
    };
    add(CMD_FIND_IN_BROWSER, wxART_FIND, wxITEM_NORMAL, layout.pszFindInBrowserPrompt);
    add(CMD_DELETE, wxART_DELETE, wxITEM_NORMAL, kTexts[CMD_DELETE].pszPrompt);
    add(CMD_CLEAR_ALL, wxART_CROSS_MARK, wxITEM_NORMAL, kTexts[CMD_CLEAR_ALL].pszPrompt);
    add(CMD_SORT, wxART_LIST_VIEW, wxITEM_DROPDOWN, kTexts[CMD_SORT].pszPrompt);
    add(CMD_VIEW, wxART_REPORT_VIEW, wxITEM_DROPDOWN, layout.pszViewPrompt);
    // The tool takes over the menu and deletes it, so none of these menus is kept here. The tools
    // must have been added first, as they are looked up by id.
    m_wndToolBar->SetDropdownMenu(layout.ids[CMD_SORT], CreateSortMenu());
    m_wndToolBar->SetDropdownMenu(layout.ids[CMD_VIEW], CreateViewMenu());
    m_pCustomToolBar = std::make_unique<CCustomToolBar>(
        m_wndToolBar, wxString(layout.pszCaption),
        layout.bArchive ? wxS("ArchiveFinderToolBar") : wxS("FileFinderToolBar"),
        std::vector<TOOLDEF>{{layout.ids[CMD_FIND_IN_BROWSER], L"Find", 0},
                             {layout.ids[CMD_DELETE], L"Delete", 1},
                             {layout.ids[CMD_CLEAR_ALL], L"ClearAll", 1},
                             {layout.ids[CMD_SORT], L"Sort", 2},
                             {layout.ids[CMD_VIEW], L"ViewSettings", 2}});
    m_pCustomToolBar->Restore();
    sizer->Add(m_wndToolBar, 0, wxEXPAND);

    m_wndList = new CVeskListFiles(this, layout.nListId, layout.pszProfileSection);
    m_wndList->InsertColumns();
    m_wndList->LoadColumnWidths();
    // A loaded width of 0 means a hidden column. Column 0, the name, cannot be hidden, so flag i
    // belongs to list column i + 1: flag 0 is the folder, flag 2 the date.
    for (int i = 0; i < 3; ++i)
        m_bColumnShown[i] = m_wndList->m_nWidths[i + 1] != 0;
    m_wndList->InitImageLists();
    m_wndList->ResetSortMarks();
    // The same state as BeginSearch sets: no sorting and no sort column until a search has brought
    // hits.
    m_wndList->m_bSortable = false;
    m_wndList->m_nSortColumn = -1;
    m_wndList->SetMinSize(wxSize(-1, 60));
    sizer->Add(m_wndList, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);

    // Bind takes one id range, but the ids of a pane have gaps and the ranges of the two panes
    // overlap. The file finder's run from 12829 to 12858 and so take in 12834 to 12838 of the
    // archive finder. Both handlers therefore ask RoleOf first and skip an id that is not the
    // pane's own.
    const int first = *std::min_element(std::begin(layout.ids), std::end(layout.ids));
    const int last = *std::max_element(std::begin(layout.ids), std::end(layout.ids));
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& event) {
             const int id = event.GetId();
             if (RoleOf(id) < 0) {
                 event.Skip();
                 return;
             }
             event.Enable(IsCommandEnabled(id));
             // Roles from CMD_SORT_NAME on are menu items; those before are plain buttons, which
             // have no check mark. The grid item is a normal item whose text changes instead, and
             // checking it would trip an assertion in wx.
             if (RoleOf(id) >= CMD_SORT_NAME) {
                 if (RoleOf(id) == CMD_GRID)
                     event.SetText(GetCommandText(id));
                 else
                     event.Check(IsCommandChecked(id));
             }
         },
         first, last);
    // wxEVT_TOOL is the same event type as wxEVT_MENU, so this one handler serves the buttons and
    // the picks from both drop-downs.
    Bind(wxEVT_TOOL,
         [this](wxCommandEvent& event) {
             if (RoleOf(event.GetId()) < 0) {
                 event.Skip();
                 return;
             }
             RunCommand(event.GetId());
         },
         first, last);
    // Focus given to the pane itself is passed on to the list, so that keys reach the rows.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_wndList->SetFocus(); });
}

// The list is a child window, destroyed later by the wxPanel base, so it can still be read here.
CFinderDock::~CFinderDock()
{
    m_wndList->SaveColumnWidths();
}

// Null when the top-level window is not a CMainFrame; FindInBrowser and OnClose test for this. The
// cast is needed because wxGetTopLevelParent takes a pointer to a non-const window.
CMainFrame* CFinderDock::GetFrame() const
{
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(const_cast<CFinderDock*>(this)));
}

// A plain search through the layout's ids. The result is -1 for an id of the other pane or of
// anything else, and callers must test for it before using it as an index.
int CFinderDock::RoleOf(int nId) const
{
    for (int i = 0; i < CMD_COUNT; ++i)
        if (m_layout.ids[i] == nId)
            return i;
    return -1;
}

bool CFinderDock::IsCommandEnabled(int nId) const
{
    const int role = RoleOf(nId);
    if (role < 0)
        return false;
    // Covers the first two roles, Find in browser and Delete, which act on selected rows. Moving
    // these in the enum would change which commands need a selection.
    if (role <= CMD_DELETE)
        return m_wndList->GetSelectedItemCount() > 0;
    // Clear All, the drop-downs and the sort commands need a row; the view
    // settings are always there.
    return role >= CMD_SHOW_FOLDER || m_wndList->GetItemCount() > 0;
}

bool CFinderDock::IsCommandChecked(int nId) const
{
    const int role = RoleOf(nId);
    switch (role) {
    case CMD_SORT_NAME:
    case CMD_SORT_FOLDER:
    case CMD_SORT_SIZE:
    case CMD_SORT_DATE:
        // The four sort roles follow the order of the list columns: CMD_SORT_SIZE less
        // CMD_SORT_NAME is 2, the size column. With a sort column of -1 none of them is checked.
        return m_wndList->m_nSortColumn == role - CMD_SORT_NAME;
    case CMD_SORT_ASCENDING:
        return m_wndList->m_bAscending;
    case CMD_SORT_DESCENDING:
        return !m_wndList->m_bAscending;
    case CMD_SHOW_FOLDER:
    case CMD_SHOW_SIZE:
    case CMD_SHOW_DATE:
        return m_bColumnShown[role - CMD_SHOW_FOLDER];
    case CMD_FULL_ROW:
        return m_bFullRow;
    case CMD_SELECTION_ALWAYS:
        return m_bSelectionAlways;
    default:
        return false;
    }
}

// The grid item names what a click will do, so its text depends on m_bGrid; the other roles have a
// fixed text. An unknown id gives an empty string.
wxString CFinderDock::GetCommandText(int nId) const
{
    const int role = RoleOf(nId);
    if (role == CMD_GRID)
        return m_bGrid ? wxS("Hide &Grid") : wxS("Show &Grid");
    return role < 0 ? wxString() : wxString(kTexts[role].pszMenu);
}

// The items are made unchecked; their marks come from the update handler in the constructor
// through IsCommandChecked. Both loops rely on the sort roles standing next to each other in the
// enum.
wxMenu* CFinderDock::CreateSortMenu() const
{
    auto* menu = new wxMenu;
    for (int role = CMD_SORT_NAME; role <= CMD_SORT_DATE; ++role)
        menu->AppendCheckItem(m_layout.ids[role], kTexts[role].pszMenu, StatusPart(kTexts[role].pszPrompt));
    menu->AppendSeparator();
    for (int role = CMD_SORT_ASCENDING; role <= CMD_SORT_DESCENDING; ++role)
        menu->AppendCheckItem(m_layout.ids[role], kTexts[role].pszMenu, StatusPart(kTexts[role].pszPrompt));
    return menu;
}

wxMenu* CFinderDock::CreateViewMenu() const
{
    auto* menu = new wxMenu;
    for (int role = CMD_SHOW_FOLDER; role <= CMD_SHOW_DATE; ++role)
        menu->AppendCheckItem(m_layout.ids[role], kTexts[role].pszMenu, StatusPart(kTexts[role].pszPrompt));
    menu->AppendSeparator();
    // The text is asked for rather than read from the table, so a menu made while the grid is on
    // says "Hide" at once.
    menu->Append(m_layout.ids[CMD_GRID], GetCommandText(m_layout.ids[CMD_GRID]),
                 StatusPart(kTexts[CMD_GRID].pszPrompt));
    menu->AppendCheckItem(m_layout.ids[CMD_FULL_ROW], kTexts[CMD_FULL_ROW].pszMenu,
                          StatusPart(kTexts[CMD_FULL_ROW].pszPrompt));
    menu->AppendCheckItem(m_layout.ids[CMD_SELECTION_ALWAYS], kTexts[CMD_SELECTION_ALWAYS].pszMenu,
                          StatusPart(kTexts[CMD_SELECTION_ALWAYS].pszPrompt));
    return menu;
}

// Enabling is tested again here, so a call from code obeys the same rule as a click: Delete
// without a selection does nothing.
void CFinderDock::RunCommand(int nId)
{
    const int role = RoleOf(nId);
    if (role < 0 || !IsCommandEnabled(nId))
        return;
    switch (role) {
    case CMD_FIND_IN_BROWSER:
        FindInBrowser();
        break;
    case CMD_DELETE:
        DeleteSelected();
        break;
    case CMD_CLEAR_ALL:
        ClearAll();
        break;
    case CMD_SORT:
    case CMD_VIEW:
        ShowDropDown(nId);
        break;
    case CMD_SORT_NAME:
    case CMD_SORT_FOLDER:
    case CMD_SORT_SIZE:
    case CMD_SORT_DATE: {
        const int column = role - CMD_SORT_NAME;
        // Choosing the current column again turns the direction; another column starts ascending.
        // With column 2 sorted ascending, Size asks for descending, while Name asks for column 0
        // ascending.
        m_wndList->Sort(column, m_wndList->m_nSortColumn == column ? !m_wndList->m_bAscending : true);
        break;
    }
    case CMD_SORT_ASCENDING:
    case CMD_SORT_DESCENDING:
        m_wndList->Sort(m_wndList->m_nSortColumn, role == CMD_SORT_ASCENDING);
        break;
    case CMD_SHOW_FOLDER:
    case CMD_SHOW_SIZE:
    case CMD_SHOW_DATE:
        ToggleColumn(role - CMD_SHOW_FOLDER);
        break;
    case CMD_GRID:
        m_bGrid = !m_bGrid;
        m_wndList->SetSingleStyle(wxLC_HRULES, m_bGrid);
        m_wndList->SetSingleStyle(wxLC_VRULES, m_bGrid);
        break;
    case CMD_FULL_ROW:
        // The list always highlights the whole row on GTK: only the state is kept.
        m_bFullRow = !m_bFullRow;
        break;
    case CMD_SELECTION_ALWAYS:
        m_bSelectionAlways = !m_bSelectionAlways;
        break;
    default:
        break;
    }
}

// Hiding sets the width to 0 and keeps the old one: a folder column of 150 is saved as 150 and
// gets 150 back. A column already hidden when the pane was made has no saved width, only 0, and so
// gets the default. nColumn counts from 0 for the folder, one less than the list's own column
// number.
void CFinderDock::ToggleColumn(int nColumn)
{
    const int column = nColumn + 1;
    if (m_bColumnShown[nColumn]) {
        m_nSavedWidth[nColumn] = m_wndList->GetColumnWidth(column);
        m_wndList->SetColumnWidth(column, 0);
    } else {
        const int width = m_nSavedWidth[nColumn] > 0 ? m_nSavedWidth[nColumn] : CVeskListFiles::kDefaultWidths[column];
        m_wndList->SetColumnWidth(column, width);
    }
    m_bColumnShown[nColumn] = !m_bColumnShown[nColumn];
    m_wndList->Refresh();
}

void CFinderDock::ShowDropDown(int nId)
{
    // A fresh menu for each showing. PopupMenu does not take it over, so the pointer here frees it
    // once the call returns.
    std::unique_ptr<wxMenu> menu(RoleOf(nId) == CMD_SORT ? CreateSortMenu() : CreateViewMenu());
    // Under the button: the tool bar's tools stand in one row of equal slots.
    const wxSize tool = m_wndToolBar->GetToolSize();
    const int separators = 2;
    const int pos = m_wndToolBar->GetToolPos(nId);
    const wxPoint corner(m_wndToolBar->GetMargins().x + (pos - separators) * tool.x + separators * m_wndToolBar->GetToolSeparation(),
                         m_wndToolBar->GetClientSize().y);
    m_wndToolBar->PopupMenu(menu.get(), corner);
}

// With several rows selected, the last one in list order is used. Without a selection or a frame
// it returns before the frame's mode is touched.
void CFinderDock::FindInBrowser()
{
    long last = -1;
    for (long row = m_wndList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_wndList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        last = row;
    CMainFrame* frame = GetFrame();
    if (last < 0 || !frame)
        return;
    const CFileInfo* record = m_wndList->GetRecord(last);
    // The mode has to be set before SelectPath and is switched off below on each path from here,
    // even when the browser's tree does not exist. Otherwise it would stay on for later selections
    // that have nothing to do with this record.
    frame->SetArchiveQuickAccessMode(record->bQuickAccess != 0);
    if (m_layout.bArchive) {
        if (CVeskArchiveTree* tree = frame->GetArchiveTree())
            tree->SelectPath(record->strPath);
    } else if (CVeskFileTree* tree = frame->GetFileTree()) {
        tree->SelectPath(record->strPath);
    }
    frame->SetArchiveQuickAccessMode(false);
}

// Sorts the records into those to go and those to stay, empties the list and fills it again. The
// found count is left alone.
void CFinderDock::DeleteSelected()
{
    // One pass over rows and records: the kept rows are put back in their order.
    std::unordered_set<const CFileInfo*> gone;
    std::vector<CFileInfo*> kept;
    const long count = m_wndList->GetItemCount();
    kept.reserve(static_cast<std::size_t>(count));
    for (long row = 0; row < count; ++row) {
        CFileInfo* record = m_wndList->GetRecord(row);
        if (m_wndList->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)
            gone.insert(record);
        else
            kept.push_back(record);
    }
    if (gone.empty())
        return;
    m_wndList->Freeze();
    m_wndList->DeleteAllItems();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The record lends its id to AddItem as the row number. If rows 1 and 3 of five unsorted
        // hits go, the records with ids 0, 2 and 4 are added as 0, 1 and 2, then get 0, 2 and 4
        // back. Without this, id 4 would ask for a place beyond the end of the shorter list.
        const int id = kept[i]->nId;
        kept[i]->nId = static_cast<int>(i); // each goes in at the end
        m_wndList->AddItem(kept[i]);
        kept[i]->nId = id;
    }
    m_wndList->Thaw();
    // Last, when no row points at these records any more. The set is searched by address, so the
    // order of m_arrResults, which sorting the list does not change, need not match the rows.
    std::erase_if(m_arrResults, [&gone](const std::unique_ptr<CFileInfo>& r) { return gone.count(r.get()) != 0; });
}

void CFinderDock::ClearAll()
{
    // Rows first: they hold plain pointers to the records freed on the next line.
    m_wndList->DeleteAllItems();
    m_arrResults.clear();
}

// Must come before the first AddFoundItem of a search, so that ids start at 0 again together with
// an empty list.
void CFinderDock::BeginSearch()
{
    m_nFoundCount = 0;
    ClearAll();
    m_wndList->Refresh();
    m_wndList->ResetSortMarks();
    m_wndList->m_bSortable = false;
    m_wndList->m_nSortColumn = -1;
}

void CFinderDock::EndSearch(int nCount)
{
    // With no hits the list stays unsortable, as BeginSearch left it.
    if (nCount >= 1)
        m_wndList->m_bSortable = true;
}

void CFinderDock::AddFoundItem(const CFileInfo& record)
{
    auto copy = std::make_unique<CFileInfo>(record);
    // Number and id are the count before this hit, so the first gets 0 and the third 2.
    copy->nNumber = copy->nId = m_nFoundCount++;
    // The list is given the address of the copy. It stays valid when the vector grows, since only
    // the owning pointers move and not the records.
    m_wndList->AddItem(copy.get());
    m_arrResults.push_back(std::move(copy));
}

// Goes through the frame's own show command, so that the frame's state follows, and only while the
// frame reports this finder as shown.
void CFinderDock::OnClose()
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    if (m_layout.bArchive ? frame->IsArchiveFinderShown() : frame->IsFileFinderShown()) {
        if (m_layout.bArchive)
            frame->OnShowArchiveFinder();
        else
            frame->OnShowFileFinder();
    }
}

// The ids are matched to roles by position alone, so they must stand in the order of COMMAND. One
// missing would leave a 0 at the end, which would also pull the lower bound of the bound id range
// down to 0. The leading true makes the base class use the archive tree and the archive finder's
// show command.
CFinderArchiveDock::CFinderArchiveDock(wxWindow* parent)
    : CFinderDock(parent, LAYOUT{true, L"Archive Finder", 22008, L"ArchiveFinder_Columns",
                                 {ID_ARCHIVEFINDER_FIND_IN_BROWSER, ID_ARCHIVEFINDER_DELETE,
                                  ID_ARCHIVEFINDER_CLEAR_ALL, ID_ARCHIVEFINDER_SORT, ID_ARCHIVEFINDER_VIEW,
                                  ID_ARCHIVEFINDER_SORT_NAME, ID_ARCHIVEFINDER_SORT_FOLDER,
                                  ID_ARCHIVEFINDER_SORT_SIZE, ID_ARCHIVEFINDER_SORT_DATE,
                                  ID_ARCHIVEFINDER_SORT_ASCENDING, ID_ARCHIVEFINDER_SORT_DESCENDING,
                                  ID_ARCHIVEFINDER_SHOW_FOLDER, ID_ARCHIVEFINDER_SHOW_SIZE,
                                  ID_ARCHIVEFINDER_SHOW_DATE, ID_ARCHIVEFINDER_GRID, ID_ARCHIVEFINDER_FULL_ROW,
                                  ID_ARCHIVEFINDER_SELECTION_ALWAYS},
                                 L"Find selected item in Archive Browser\nFind",
                                 L"Archive Finder view settings\nView Settings"})
{
}

// These ids follow the roles, not their numbers: the show-column ids from 12856 stand before the
// grid's 12852. Putting them in numeric order would give commands the wrong actions.
CFinderFileDock::CFinderFileDock(wxWindow* parent)
    : CFinderDock(parent, LAYOUT{false, L"File Finder", 22007, L"FileFinder_Columns",
                                 {ID_FILEFINDER_FIND_IN_BROWSER, ID_FILEFINDER_DELETE, ID_FILEFINDER_CLEAR_ALL,
                                  ID_FILEFINDER_SORT, ID_FILEFINDER_VIEW, ID_FILEFINDER_SORT_NAME,
                                  ID_FILEFINDER_SORT_FOLDER, ID_FILEFINDER_SORT_SIZE, ID_FILEFINDER_SORT_DATE,
                                  ID_FILEFINDER_SORT_ASCENDING, ID_FILEFINDER_SORT_DESCENDING,
                                  ID_FILEFINDER_SHOW_FOLDER, ID_FILEFINDER_SHOW_SIZE, ID_FILEFINDER_SHOW_DATE,
                                  ID_FILEFINDER_GRID, ID_FILEFINDER_FULL_ROW, ID_FILEFINDER_SELECTION_ALWAYS},
                                 L"Find selected item in File Browser\nFind",
                                 L"File Finder view settings\nView Settings"})
{
}
