#include "veskzip/archivebrowser/ArchiveDock.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/DrivesButton.h"
#include "veskzip/frame/MainFrame.h"

#include <memory>
#include <wx/artprov.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

namespace {

struct TOOLTEXT
{
    int nId;
    const wchar_t* pszText; // status text, then "\n" and the tool tip
};

// The string table of the pane's commands.
const TOOLTEXT kToolTexts[] = {
    {ID_ARCHIVE_BACK, L"Back to previous history item\nBack"},
    {ID_ARCHIVE_FORWARD, L"Forward to next history item\nForward"},
    {ID_ARCHIVE_BOOKMARKS, L"Shows archive bookmarks\nBookmarks"},
    {ID_ARCHIVE_SYNC, L"Sync with File Browser\nSync"},
    {ID_ARCHIVE_ADD_BOOKMARK, L"Adds selected item to archive bookmarks\nAdd Bookmarks"},
    {ID_ARCHIVE_RENAME, L"Renames selected object\nPropertiess selected object\nRename"},
    {ID_ARCHIVE_DELETE, L"Deletes selected object\nDelete"},
    {ID_ARCHIVE_CREATE_FOLDER, L"Creates new empty folder\nCreate folder"},
    {ID_ARCHIVE_FIND, L"Find files in selected item\nFind files"},
    {ID_ARCHIVE_PROPERTIES, L"Shows properties\nProperties"},
    {ID_ARCHIVE_EMAIL, L"E-mail selected archive\nE-mail archive"},
    {ID_ARCHIVE_EXTRACT, L"Extract selected item to the selected File Browser folder\nExtract"},
    {ID_ARCHIVE_ADD_TO_QUICK_ACCESS, L"Adds selected objects to Quick access\nAdds to Quick access"},
    {ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS, L"Removes selected objects from Quick access\nRemoves from Quick access"},
};

wxString StatusText(int nId)
{
    for (const TOOLTEXT& text : kToolTexts) {
        if (text.nId == nId)
            return wxString(text.pszText).BeforeFirst(wxS('\n'));
    }
    return wxString();
}

wxString ToolTip(int nId)
{
    for (const TOOLTEXT& text : kToolTexts) {
        if (text.nId == nId)
            return wxString(text.pszText).AfterLast(wxS('\n'));
    }
    return wxString();
}

} // namespace

CArchiveDock::CArchiveDock(wxWindow* parent) : wxPanel(parent, kPaneId)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* caption = new wxStaticText(this, wxID_ANY, wxS("Archive Browser"));
    caption->SetFont(caption->GetFont().Bold());
    sizer->Add(caption, 0, wxLEFT | wxTOP | wxBOTTOM, 3);
    CreateToolBar();
    sizer->Add(m_wndToolBar, 0, wxEXPAND);
    m_wndTree = new CVeskArchiveTree();
    m_wndTree->Create(this);
    m_wndTree->SetWindowStyleFlag(m_wndTree->GetWindowStyleFlag() | wxBORDER_THEME);
    sizer->Add(m_wndTree, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);

    Bind(wxEVT_UPDATE_UI, &CArchiveDock::OnUpdateCommand, this, ID_ARCHIVE_BACK, ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS);
    Bind(wxEVT_MENU, &CArchiveDock::OnCommand, this, ID_ARCHIVE_BACK, ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS);
    Bind(wxEVT_TOOL_DROPDOWN, &CArchiveDock::OnHistoryDropDown, this, ID_ARCHIVE_BACK, ID_ARCHIVE_FORWARD);
    Bind(wxEVT_MENU, &CArchiveDock::OnHistoryItem, this, ID_ARCHIVE_HISTORY_FIRST, ID_ARCHIVE_HISTORY_LAST);
    m_wndTree->Bind(wxEVT_TREE_ITEM_MENU, &CArchiveDock::OnContextMenu, this);
    Bind(wxEVT_COMBOBOX, &CArchiveDock::OnDriveSelChange, this, ID_ARCHIVE_DRIVES);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_wndTree->SetFocus(); });
}

CMainFrame* CArchiveDock::GetFrame() const
{
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(const_cast<CArchiveDock*>(this)));
}

void CArchiveDock::CreateToolBar()
{
    m_wndToolBar = new wxToolBar(this, kToolBarId, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_wndToolBar->SetToolBitmapSize(wxSize(16, 16));
    auto art = [](const wxArtID& id) { return wxArtProvider::GetBitmapBundle(id, wxART_TOOLBAR, wxSize(16, 16)); };
    auto add = [this](int nId, const wxBitmapBundle& bitmap, wxItemKind kind) {
        m_wndToolBar->AddTool(nId, ToolTip(nId), bitmap, ToolTip(nId), kind);
        m_wndToolBar->SetToolLongHelp(nId, StatusText(nId));
    };
    add(ID_ARCHIVE_BACK, art(wxART_GO_BACK), wxITEM_DROPDOWN);
    add(ID_ARCHIVE_FORWARD, art(wxART_GO_FORWARD), wxITEM_DROPDOWN);
    m_wndToolBar->AddSeparator();
    add(ID_ARCHIVE_BOOKMARKS, art(wxART_HELP_BOOK), wxITEM_NORMAL);
    add(ID_ARCHIVE_ADD_BOOKMARK, art(wxART_ADD_BOOKMARK), wxITEM_NORMAL);
    m_wndToolBar->AddSeparator();
    m_pDrivesButton = new CDrivesButton(m_wndToolBar, ID_ARCHIVE_DRIVES, 180);
    m_wndToolBar->AddControl(m_pDrivesButton);
    m_wndToolBar->AddSeparator();
    add(ID_ARCHIVE_SYNC, art(wxART_REDO), wxITEM_NORMAL);
    m_wndToolBar->AddSeparator();
    add(ID_ARCHIVE_EXTRACT, art(wxART_FILE_SAVE), wxITEM_NORMAL);
    m_wndToolBar->Realize();
}

void CArchiveDock::FillDriveList()
{
    m_pDrivesButton->FillDriveList();
}

void CArchiveDock::OnDriveSelChange(wxCommandEvent&)
{
    SelectDriveRoot(m_pDrivesButton->GetSelectedRoot());
    Update();
}

void CArchiveDock::SelectDriveRoot(const CString& root)
{
    if (root.IsEmpty())
        return;
    wxTreeItemId top = m_wndTree->GetRootItem();
    if (!top.IsOk())
        return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = m_wndTree->GetFirstChild(top, cookie); item.IsOk();
         item = m_wndTree->GetNextChild(top, cookie)) {
        const CVeskArchiveTree::CRootData* data = m_wndTree->GetRootData(item);
        if (!data || data->m_nKind == CVeskArchiveTree::CRootData::kindQuickAccess || data->m_strRoot != root)
            continue;
        m_wndTree->SelectItem(item);
        if (!m_wndTree->IsExpanded(item) && m_wndTree->ItemHasChildren(item))
            m_wndTree->ReExpandItem(item);
        return;
    }
}

void CArchiveDock::UpdateHistoryTips()
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    auto tip = [&](int nId, std::int64_t nPos, const wchar_t* pszFormat) {
        wxString text = ToolTip(nId);
        if (nPos >= 0 && nPos < static_cast<std::int64_t>(frame->m_arrArchiveHistory.size())) {
            const CString& name = frame->m_arrArchiveHistory[static_cast<std::size_t>(nPos)]->m_strName;
            if (!name.IsEmpty())
                text = wxString::Format(pszFormat, wxString(name.GetString()));
        }
        if (m_wndToolBar->GetToolShortHelp(nId) != text)
            m_wndToolBar->SetToolShortHelp(nId, text);
    };
    tip(ID_ARCHIVE_BACK, frame->m_nArchiveHistoryPos - 1, L"Back to %s");
    tip(ID_ARCHIVE_FORWARD, frame->m_nArchiveHistoryPos + 1, L"Forward to %s");
}

void CArchiveDock::OnHistoryDropDown(wxCommandEvent& event)
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    const bool bBack = event.GetId() == ID_ARCHIVE_BACK;
    const std::int64_t count = static_cast<std::int64_t>(frame->m_arrArchiveHistory.size());
    wxMenu menu;
    m_arrMenuPositions.clear();
    for (std::int64_t pos = frame->m_nArchiveHistoryPos + (bBack ? -1 : 1);
         pos >= 0 && pos < count &&
         static_cast<int>(m_arrMenuPositions.size()) < frame->m_nArchiveHistoryStepsShown &&
         ID_ARCHIVE_HISTORY_FIRST + static_cast<int>(m_arrMenuPositions.size()) <= ID_ARCHIVE_HISTORY_LAST;
         pos += bBack ? -1 : 1) {
        const CArchiveHistory& entry = *frame->m_arrArchiveHistory[static_cast<std::size_t>(pos)];
        menu.Append(ID_ARCHIVE_HISTORY_FIRST + static_cast<int>(m_arrMenuPositions.size()),
                    wxString(entry.m_strPath.GetString()));
        m_arrMenuPositions.push_back(pos);
    }
    if (menu.GetMenuItemCount() == 0)
        return;
    m_wndToolBar->PopupMenu(&menu, m_wndToolBar->ScreenToClient(wxGetMousePosition()));
}

void CArchiveDock::OnHistoryItem(wxCommandEvent& event)
{
    std::size_t index = static_cast<std::size_t>(event.GetId() - ID_ARCHIVE_HISTORY_FIRST);
    CMainFrame* frame = GetFrame();
    if (frame && index < m_arrMenuPositions.size())
        frame->ArchiveHistoryGoTo(m_arrMenuPositions[index]);
    m_wndToolBar->Refresh();
}

wxMenu* CArchiveDock::CreateContextMenu() const
{
    auto* menu = new wxMenu();
    auto add = [menu](int nId, const wchar_t* pszText) { menu->Append(nId, pszText, StatusText(nId)); };
    add(ID_ARCHIVE_RENAME, L"&Rename");
    add(ID_ARCHIVE_DELETE, L"&Delete");
    add(ID_ARCHIVE_CREATE_FOLDER, L"&Create Folder");
    menu->AppendSeparator();
    add(ID_ARCHIVE_FIND, L"&Find");
    menu->AppendSeparator();
    add(ID_ARCHIVE_PROPERTIES, L"&Properties...");
    menu->AppendSeparator();
    add(ID_ARCHIVE_EMAIL, L"&E-mail Archive");
    menu->AppendSeparator();
    add(ID_ARCHIVE_ADD_TO_QUICK_ACCESS, L"&Add to Quick access");
    add(ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS, L"Re&move from Quick access");
    CVeskZipApp* app = GetVeskZipApp();
    wxTreeItemId quick = m_wndTree->GetQuickAccessItem();
    if (app && app->m_bArchiveQuickAccess && quick.IsOk()) {
        bool bBelowQuickAccess = false;
        for (wxTreeItemId item = m_wndTree->GetSelection(); item.IsOk(); item = m_wndTree->GetItemParent(item))
            bBelowQuickAccess = bBelowQuickAccess || item == quick;
        menu->Destroy(bBelowQuickAccess ? ID_ARCHIVE_ADD_TO_QUICK_ACCESS : ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS);
    } else {
        menu->Destroy(ID_ARCHIVE_ADD_TO_QUICK_ACCESS);
        menu->Destroy(ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS);
    }
    return menu;
}

void CArchiveDock::OnContextMenu(wxTreeEvent& event)
{
    wxPoint point = event.GetPoint();
    if (event.GetItem().IsOk() && point != wxDefaultPosition)
        m_wndTree->SelectItem(event.GetItem());
    m_wndTree->SetFocus();
    std::unique_ptr<wxMenu> menu(CreateContextMenu());
    if (point == wxDefaultPosition)
        PopupMenu(menu.get());
    else
        PopupMenu(menu.get(), ScreenToClient(m_wndTree->ClientToScreen(point)));
}
