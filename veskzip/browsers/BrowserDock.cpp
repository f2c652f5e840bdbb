/*
 * Turns a LAYOUT table into a working pane and hands its events to the derived class. The
 * constructor only stores the layout; BuildPane creates the tool bar, the drives combo and the
 * tree, so methods that use them need it to have run. Clicks and menu picks reach the derived
 * RunCommand through OnCommand, and update events ask its IsCommandEnabled. Each tool bar
 * arrangement is measured with the combo at its narrowest, and OnSize then gives the combo the
 * width left over.
 */
#include "veskzip/browsers/BrowserDock.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DrivesButton.h"
#include "veskzip/browsers/ToolImages.h"
#include "veskzip/browsers/VeskDragDropTree.h"
#include "veskzip/common/CustomToolBar.h"
#include "veskzip/common/ToolBarTooltips.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <memory>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

CBrowserDock::CBrowserDock(wxWindow* parent, int paneId, const LAYOUT& layout)
    : wxPanel(parent, paneId), m_layout(layout)
{
}

// Defined here, where CCustomToolBar is complete: the header only declares it, and the unique_ptr
// needs the full type to delete it.
CBrowserDock::~CBrowserDock() = default;

void CBrowserDock::BuildPane(const std::function<CVeskDragDropTree*()>& createTree)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* caption = new wxStaticText(this, wxID_ANY, wxString(m_layout.pszCaption));
    caption->SetFont(caption->GetFont().Bold());
    sizer->Add(caption, 0, wxLEFT | wxTOP | wxBOTTOM, 3);
    CreateToolBar();
    sizer->Add(m_wndToolBar, 0, wxEXPAND);
    m_pTree = createTree();
    m_pTree->SetWindowStyleFlag(m_pTree->GetWindowStyleFlag() | wxBORDER_THEME);
    // Room for the tree's scroll bars (GTK warns when they get less); the
    // splitter keeps the pane at least GetMinimumHeight high.
    m_pTree->SetMinSize(wxSize(-1, kTreeMinHeight));
    sizer->Add(m_pTree, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);

    // The ids are bound as one range, so a command must have an id from nBack up to nLastCommand
    // to be updated and run here.
    Bind(wxEVT_UPDATE_UI, &CBrowserDock::OnUpdateCommand, this, m_layout.nBack, m_layout.nLastCommand);
    Bind(wxEVT_MENU, &CBrowserDock::OnCommand, this, m_layout.nBack, m_layout.nLastCommand);
    Bind(wxEVT_TOOL_DROPDOWN, &CBrowserDock::OnHistoryDropDown, this, m_layout.nBack, m_layout.nForward);
    m_pTree->Bind(wxEVT_TREE_ITEM_MENU, &CBrowserDock::OnContextMenu, this);
    Bind(wxEVT_COMBOBOX, &CBrowserDock::OnDriveSelChange, this, m_layout.nDrives);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_pTree->SetFocus(); });
    Bind(wxEVT_SIZE, &CBrowserDock::OnSize, this);
}

// Null when the top-level window is not a CMainFrame, so callers test the result before using it.
CMainFrame* CBrowserDock::GetFrame() const
{
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(const_cast<CBrowserDock*>(this)));
}

// The first entry with the id counts; an unknown id gives an empty text. An entry without a line
// feed comes back whole, here and from ToolTip.
wxString CBrowserDock::StatusText(int nId) const
{
    for (std::size_t i = 0; i < m_layout.nTexts; ++i) {
        if (m_layout.pTexts[i].nId == nId)
            return wxString(m_layout.pTexts[i].pszText).BeforeFirst(wxS('\n'));
    }
    return wxString();
}

wxString CBrowserDock::ToolTip(int nId) const
{
    for (std::size_t i = 0; i < m_layout.nTexts; ++i) {
        if (m_layout.pTexts[i].nId == nId)
            return wxString(m_layout.pTexts[i].pszText).AfterLast(wxS('\n'));
    }
    return wxString();
}

void CBrowserDock::CreateToolBar()
{
    m_wndToolBar = new wxToolBar(this, m_layout.nToolBarId, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const wxSize size(16, 16);
    m_wndToolBar->SetToolBitmapSize(size);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    auto add = [&](int nId, const wxArtID& art, wxItemKind kind) {
        TOOLIMAGES images = GetToolImages(art, size, text);
        m_wndToolBar->AddTool(nId, ToolTip(nId), images.normal, images.disabled, kind, ToolTip(nId),
                              StatusText(nId));
    };
    add(m_layout.nBack, wxART_GO_BACK, wxITEM_DROPDOWN);
    add(m_layout.nForward, wxART_GO_FORWARD, wxITEM_DROPDOWN);
    add(m_layout.nBookmarks, wxART_HELP_BOOK, wxITEM_NORMAL);
    add(m_layout.nAddBookmark, wxART_ADD_BOOKMARK, wxITEM_NORMAL);
    m_pDrivesButton = new CDrivesButton(m_wndToolBar, m_layout.nDrives, kDrivesMinWidth);
    m_wndToolBar->AddControl(m_pDrivesButton, wxS("Drives"));
    add(m_layout.nSync, wxART_REDO, wxITEM_NORMAL);
    add(m_layout.nAction, m_layout.actionArt, wxITEM_NORMAL);
    m_nDrivesWidth = kDrivesMinWidth;
    m_pCustomToolBar = std::make_unique<CCustomToolBar>(
        m_wndToolBar, wxString(m_layout.pszCaption), wxString(m_layout.pszToolBarGroup),
        std::vector<TOOLDEF>{{m_layout.nBack, L"Back", 0},
                             {m_layout.nForward, L"Forward", 0},
                             {m_layout.nBookmarks, L"Bookmarks", 1},
                             {m_layout.nAddBookmark, L"AddBookmark", 1},
                             {m_layout.nDrives, L"Drives", 2},
                             {m_layout.nSync, L"Sync", 3},
                             {m_layout.nAction, m_layout.pszActionName, 4}});
    // The handler is in place before Restore, so an arrangement laid out during the restore is
    // measured too.
    m_pCustomToolBar->SetLaidOutHandler([this] { OnToolBarLaidOut(); });
    m_pCustomToolBar->Restore();
}

// The combo is shrunk before measuring, else an earlier widening would count in the minimum width.
// A best size of 300 pixels gives a minimum of 308.
void CBrowserDock::OnToolBarLaidOut()
{
    // The tool bar's padding and the overflow arrow's slot are not part of
    // its best size: keep a margin for them. The drives combo counts at its
    // narrowest; the next size event widens it again.
    m_pDrivesButton->SetMinSize(wxSize(kDrivesMinWidth, -1));
    m_pDrivesButton->SetSize(wxSize(kDrivesMinWidth, -1));
    m_nDrivesWidth = kDrivesMinWidth;
    m_wndToolBar->Realize();
    m_wndToolBar->InvalidateBestSize();
    m_nToolBarMinWidth = m_wndToolBar->GetBestSize().GetWidth() + kToolBarMargin;
    // While BuildPane is still creating the tool bar there is no sizer yet and nothing to lay out;
    // later the event leads to OnSize, which widens the combo again.
    if (GetSizer())
        SendSizeEvent();
}

int CBrowserDock::GetMinimumWidth() const
{
    return m_nToolBarMinWidth;
}

int CBrowserDock::GetMinimumHeight() const
{
    return GetSizer() ? GetSizer()->CalcMin().GetHeight() : 0;
}

// With a tool bar minimum of 300, a client width of 350 gives the combo 76 + 350 - 300 = 126
// pixels; 600 would give 376 and is cut to 240, and 280 would give 56 and is raised to 76.
void CBrowserDock::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The drives combo takes the room the tool bar has beyond its other tools.
    int width = std::clamp(kDrivesMinWidth + GetClientSize().GetWidth() - m_nToolBarMinWidth, kDrivesMinWidth,
                           kDrivesMaxWidth);
    // Spares the tool bar a new Realize on size events that leave the combo's width unchanged.
    if (width == m_nDrivesWidth)
        return;
    m_nDrivesWidth = width;
    m_pDrivesButton->SetMinSize(wxSize(width, -1));
    m_pDrivesButton->SetSize(wxSize(width, -1));
    m_wndToolBar->Realize();
    m_wndToolBar->InvalidateBestSize();
}

void CBrowserDock::FillDriveList()
{
    m_pDrivesButton->FillDriveList();
}

void CBrowserDock::OnDriveSelChange(wxCommandEvent&)
{
    SelectDriveRoot(m_pDrivesButton->GetSelectedRoot());
    Update();
}

// Searches only the direct children of the tree's root and takes the first whose path equals root
// exactly. Quick Access entries are passed over even when they carry the same path. Without a
// match the selection stays as it is.
void CBrowserDock::SelectDriveRoot(const CString& root)
{
    if (root.IsEmpty())
        return;
    wxTreeItemId top = m_pTree->GetRootItem();
    if (!top.IsOk())
        return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = m_pTree->GetFirstChild(top, cookie); item.IsOk();
         item = m_pTree->GetNextChild(top, cookie)) {
        const CVeskDragDropTree::CRootData* data = m_pTree->GetRootData(item);
        if (!data || data->m_nKind == CVeskDragDropTree::CRootData::kindQuickAccess || data->m_strRoot != root)
            continue;
        m_pTree->SelectItem(item);
        if (!m_pTree->IsExpanded(item) && m_pTree->ItemHasChildren(item))
            m_pTree->ReExpandItem(item);
        return;
    }
}

// Back names the entry before the current position and Forward the one after it. With 3 entries
// and position 0, Back would need entry -1 and keeps its plain tool tip, while Forward names entry
// 1.
void CBrowserDock::UpdateHistoryTips()
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    auto tip = [&](int nId, std::int64_t nPos, const wchar_t* pszFormat) {
        wxString text = ToolTip(nId);
        if (nPos >= 0 && nPos < GetHistoryCount(*frame)) {
            const CString& name = GetHistoryName(*frame, static_cast<std::size_t>(nPos));
            if (!name.IsEmpty())
                text = wxString::Format(pszFormat, wxString(name.GetString()));
        }
        // This runs with each update event of the Back button, so the tool bar is touched only
        // when a text has changed.
        if (m_wndToolBar->GetToolShortHelp(nId) != text) {
            m_wndToolBar->SetToolShortHelp(nId, text);
            ApplyToolBarTooltips(m_wndToolBar);
        }
    };
    tip(m_layout.nBack, GetHistoryPos(*frame) - 1, L"Back to %s");
    tip(m_layout.nForward, GetHistoryPos(*frame) + 1, L"Forward to %s");
}

void CBrowserDock::OnHistoryDropDown(wxCommandEvent& event)
{
    ShowFramePopup(event.GetId());
}

// The frame fills the menu for the button; nothing is shown when it declines or leaves the menu
// empty.
void CBrowserDock::ShowFramePopup(int nButtonId)
{
    CMainFrame* frame = GetFrame();
    wxMenu menu;
    if (!frame || !frame->OnShowPopupMenu(nButtonId, menu) || menu.GetMenuItemCount() == 0)
        return;
    // GTK menus have no tool tips: the path goes to the status bar.
    wxStatusBar* bar = frame->GetStatusBar();
    const wxString status = bar ? bar->GetStatusText(0) : wxString();
    menu.Bind(wxEVT_MENU_HIGHLIGHT, [&menu, bar](wxMenuEvent& highlight) {
        const wxMenuItem* item = menu.FindItem(highlight.GetMenuId());
        if (bar && item && !item->GetHelp().empty())
            bar->SetStatusText(item->GetHelp(), 0);
    });
    // The chosen id comes back here, never through the panes' own command
    // ranges, which the dynamic ids overlap.
    const int nId = m_wndToolBar->GetPopupMenuSelectionFromUser(menu, m_wndToolBar->ScreenToClient(wxGetMousePosition()));
    // Restored before the chosen item runs, so a status text set by that command is not
    // overwritten.
    if (bar)
        bar->SetStatusText(status, 0);
    if (nId != wxID_NONE)
        frame->OnHistoryOrBookmarkItem(nId);
    m_wndToolBar->Refresh();
}

// A false return leaves bAllowed untouched, so the caller must then decide by its own rules.
// Without a main frame Back and Forward are disabled.
bool CBrowserDock::IsNavigationAllowed(int nId, bool& bAllowed) const
{
    CMainFrame* frame = GetFrame();
    if (nId == m_layout.nBack) {
        bAllowed = frame && CMainFrame::CanHistoryBack(GetHistoryPos(*frame));
    } else if (nId == m_layout.nForward) {
        bAllowed = frame && CMainFrame::CanHistoryForward(GetHistoryPos(*frame),
                                                          static_cast<std::size_t>(GetHistoryCount(*frame)));
    } else if (nId == m_layout.nDrives) {
        bAllowed = true;
    } else {
        return false;
    }
    return true;
}

// True means the id was handled here, even when there is no frame to step or the popup stayed
// empty.
bool CBrowserDock::RunHistoryCommand(int nId)
{
    if (nId == m_layout.nBookmarks) {
        ShowFramePopup(nId);
        return true;
    }
    if (nId != m_layout.nBack && nId != m_layout.nForward)
        return false;
    if (CMainFrame* frame = GetFrame())
        HistoryStep(*frame, nId == m_layout.nBack);
    m_wndToolBar->Refresh();
    return true;
}

void CBrowserDock::OnUpdateCommand(wxUpdateUIEvent& event)
{
    // One call refreshes the tips of both history buttons, so the event of Back alone triggers it.
    if (event.GetId() == m_layout.nBack)
        UpdateHistoryTips();
    event.Enable(IsCommandEnabled(event.GetId()));
}

void CBrowserDock::OnCommand(wxCommandEvent& event)
{
    RunCommand(event.GetId());
}

void CBrowserDock::AppendCommand(wxMenu* menu, int nId, const wchar_t* pszText) const
{
    menu->Append(nId, pszText, StatusText(nId));
}

void CBrowserDock::AppendQuickAccessCommands(wxMenu* menu, bool bQuickAccessOn) const
{
    AppendCommand(menu, m_layout.nAddToQuickAccess, L"&Add to Quick access");
    AppendCommand(menu, m_layout.nRemoveFromQuickAccess, L"Re&move from Quick access");
    wxTreeItemId quick = m_pTree->GetQuickAccessItem();
    if (bQuickAccessOn && quick.IsOk()) {
        bool bBelowQuickAccess = false;
        // Climbs from the selection to the root. The Quick Access item itself counts as below it,
        // so there Remove stays in the menu and Add is destroyed.
        for (wxTreeItemId item = m_pTree->GetSelection(); item.IsOk(); item = m_pTree->GetItemParent(item))
            bBelowQuickAccess = bBelowQuickAccess || item == quick;
        menu->Destroy(bBelowQuickAccess ? m_layout.nAddToQuickAccess : m_layout.nRemoveFromQuickAccess);
    } else {
        menu->Destroy(m_layout.nAddToQuickAccess);
        menu->Destroy(m_layout.nRemoveFromQuickAccess);
    }
}

void CBrowserDock::OnContextMenu(wxTreeEvent& event)
{
    wxPoint point = event.GetPoint();
    // The clicked item becomes the selection before the menu is built, since CreateContextMenu
    // goes by the selected item.
    if (event.GetItem().IsOk() && point != wxDefaultPosition)
        m_pTree->SelectItem(event.GetItem());
    m_pTree->SetFocus();
    // PopupMenu does not take ownership, so the unique_ptr deletes the menu after it closes.
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    // Without a position the menu opens at the mouse pointer; otherwise the point goes from tree
    // to pane coordinates by way of the screen.
    if (point == wxDefaultPosition)
        PopupMenu(menu.get());
    else
        PopupMenu(menu.get(), ScreenToClient(m_pTree->ClientToScreen(point)));
}
