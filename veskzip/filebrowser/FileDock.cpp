#include "veskzip/filebrowser/FileDock.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DrivesButton.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"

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
    {ID_FILE_BACK, L"Back to previous history item\nBack"},
    {ID_FILE_FORWARD, L"Forward to next history item\nForward"},
    {ID_FILE_BOOKMARKS, L"Shows file bookmarks\nBookmarks"},
    {ID_FILE_SYNC, L"Sync with Archive Browser\nSync"},
    {ID_FILE_RENAME, L"Renames selected object\nPropertiess selected object\nRename"},
    {ID_FILE_DELETE, L"Deletes selected object\nDelete"},
    {ID_FILE_CREATE_FOLDER, L"Creates new empty folder\nCreate folder"},
    {ID_FILE_PROPERTIES, L"Shows properties\nProperties"},
    {ID_FILE_ADD_BOOKMARK, L"Adds selected item to file bookmarks\nAdd Bookmarks"},
    {ID_FILE_FIND, L"Find files in selected item\nFind files"},
    {ID_FILE_CREATE_OR_ADD,
     L"Create a archive (or add to an existing one) in the selected folder Archive Browser of the selected item\n"
     L"Create or Add"},
    {ID_FILE_ADD_TO_QUICK_ACCESS, L"Adds selected objects to Quick access\nAdds to Quick access"},
    {ID_FILE_REMOVE_FROM_QUICK_ACCESS, L"Removes selected objects from Quick access\nRemoves from Quick access"},
};

// The status text (before the first line feed) and the tool tip (after the last).
wxString StatusText(int nId)
{
    for (const TOOLTEXT& text : kToolTexts) {
        if (text.nId == nId) {
            wxString all(text.pszText);
            return all.BeforeFirst(wxS('\n'));
        }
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

CFileDock::CFileDock(wxWindow* parent) : wxPanel(parent, kPaneId)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* caption = new wxStaticText(this, wxID_ANY, wxS("File Browser"));
    caption->SetFont(caption->GetFont().Bold());
    sizer->Add(caption, 0, wxLEFT | wxTOP | wxBOTTOM, 3);
    CreateToolBar();
    sizer->Add(m_wndToolBar, 0, wxEXPAND);
    m_wndTree = new CVeskFileTree();
    m_wndTree->Create(this);
    m_wndTree->SetWindowStyleFlag(m_wndTree->GetWindowStyleFlag() | wxBORDER_THEME);
    sizer->Add(m_wndTree, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);
    for (const wchar_t* type : {L"ZIP", L"JAR", L"XAP"})
        m_wndTree->m_arrEditableTypes.Add(type);

    Bind(wxEVT_UPDATE_UI, &CFileDock::OnUpdateCommand, this, ID_FILE_BACK, ID_FILE_REMOVE_FROM_QUICK_ACCESS);
    Bind(wxEVT_MENU, &CFileDock::OnCommand, this, ID_FILE_BACK, ID_FILE_REMOVE_FROM_QUICK_ACCESS);
    Bind(wxEVT_TOOL_DROPDOWN, &CFileDock::OnHistoryDropDown, this, ID_FILE_BACK, ID_FILE_FORWARD);
    Bind(wxEVT_MENU, &CFileDock::OnHistoryItem, this, ID_FILE_HISTORY_FIRST, ID_FILE_HISTORY_LAST);
    m_wndTree->Bind(wxEVT_TREE_ITEM_MENU, &CFileDock::OnContextMenu, this);
    Bind(wxEVT_COMBOBOX, &CFileDock::OnDriveSelChange, this, ID_FILE_DRIVES);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { m_wndTree->SetFocus(); });
}

CMainFrame* CFileDock::GetFrame() const
{
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(const_cast<CFileDock*>(this)));
}

void CFileDock::CreateToolBar()
{
    m_wndToolBar = new wxToolBar(this, kToolBarId, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_wndToolBar->SetToolBitmapSize(wxSize(16, 16));
    auto art = [](const wxArtID& id) { return wxArtProvider::GetBitmapBundle(id, wxART_TOOLBAR, wxSize(16, 16)); };
    auto add = [this](int nId, const wxBitmapBundle& bitmap, wxItemKind kind) {
        m_wndToolBar->AddTool(nId, ToolTip(nId), bitmap, ToolTip(nId), kind);
        m_wndToolBar->SetToolLongHelp(nId, StatusText(nId));
    };
    add(ID_FILE_BACK, art(wxART_GO_BACK), wxITEM_DROPDOWN);
    add(ID_FILE_FORWARD, art(wxART_GO_FORWARD), wxITEM_DROPDOWN);
    m_wndToolBar->AddSeparator();
    add(ID_FILE_BOOKMARKS, art(wxART_HELP_BOOK), wxITEM_NORMAL);
    add(ID_FILE_ADD_BOOKMARK, art(wxART_ADD_BOOKMARK), wxITEM_NORMAL);
    m_wndToolBar->AddSeparator();
    m_pDrivesButton = new CDrivesButton(m_wndToolBar, ID_FILE_DRIVES, 180);
    m_wndToolBar->AddControl(m_pDrivesButton);
    m_wndToolBar->AddSeparator();
    add(ID_FILE_SYNC, art(wxART_REDO), wxITEM_NORMAL);
    m_wndToolBar->AddSeparator();
    add(ID_FILE_CREATE_OR_ADD, art(wxART_NEW), wxITEM_NORMAL);
    m_wndToolBar->Realize();
}

void CFileDock::FillDriveList()
{
    m_pDrivesButton->FillDriveList();
}

void CFileDock::OnDriveSelChange(wxCommandEvent&)
{
    SelectDriveRoot(m_pDrivesButton->GetSelectedRoot());
    Update();
}

void CFileDock::SelectDriveRoot(const CString& root)
{
    if (root.IsEmpty())
        return;
    wxTreeItemId top = m_wndTree->GetRootItem();
    if (!top.IsOk())
        return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = m_wndTree->GetFirstChild(top, cookie); item.IsOk();
         item = m_wndTree->GetNextChild(top, cookie)) {
        const CVeskFileTree::CRootData* data = m_wndTree->GetRootData(item);
        if (!data || data->m_nKind == CVeskFileTree::CRootData::kindQuickAccess || data->m_strRoot != root)
            continue;
        m_wndTree->SelectItem(item);
        if (!m_wndTree->IsExpanded(item) && m_wndTree->ItemHasChildren(item))
            m_wndTree->ReExpandItem(item);
        return;
    }
}

void CFileDock::UpdateHistoryTips()
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    auto tip = [&](int nId, std::int64_t nPos, const wchar_t* pszFormat) {
        wxString text = ToolTip(nId);
        if (nPos >= 0 && nPos < static_cast<std::int64_t>(frame->m_arrFileHistory.size())) {
            const CString& name = frame->m_arrFileHistory[static_cast<std::size_t>(nPos)]->m_strName;
            if (!name.IsEmpty())
                text = wxString::Format(pszFormat, wxString(name.GetString()));
        }
        if (m_wndToolBar->GetToolShortHelp(nId) != text)
            m_wndToolBar->SetToolShortHelp(nId, text);
    };
    tip(ID_FILE_BACK, frame->m_nFileHistoryPos - 1, L"Back to %s");
    tip(ID_FILE_FORWARD, frame->m_nFileHistoryPos + 1, L"Forward to %s");
}

void CFileDock::OnHistoryDropDown(wxCommandEvent& event)
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    const bool bBack = event.GetId() == ID_FILE_BACK;
    const std::int64_t count = static_cast<std::int64_t>(frame->m_arrFileHistory.size());
    wxMenu menu;
    m_arrMenuPositions.clear();
    for (std::int64_t pos = frame->m_nFileHistoryPos + (bBack ? -1 : 1);
         pos >= 0 && pos < count && static_cast<int>(m_arrMenuPositions.size()) < frame->m_nFileHistoryStepsShown &&
         ID_FILE_HISTORY_FIRST + static_cast<int>(m_arrMenuPositions.size()) <= ID_FILE_HISTORY_LAST;
         pos += bBack ? -1 : 1) {
        const CFileHistory& entry = *frame->m_arrFileHistory[static_cast<std::size_t>(pos)];
        menu.Append(ID_FILE_HISTORY_FIRST + static_cast<int>(m_arrMenuPositions.size()),
                    wxString(entry.m_strPath.GetString()));
        m_arrMenuPositions.push_back(pos);
    }
    if (menu.GetMenuItemCount() == 0)
        return;
    m_wndToolBar->PopupMenu(&menu, m_wndToolBar->ScreenToClient(wxGetMousePosition()));
}

void CFileDock::OnHistoryItem(wxCommandEvent& event)
{
    std::size_t index = static_cast<std::size_t>(event.GetId() - ID_FILE_HISTORY_FIRST);
    CMainFrame* frame = GetFrame();
    if (frame && index < m_arrMenuPositions.size())
        frame->FileHistoryGoTo(m_arrMenuPositions[index]);
    m_wndToolBar->Refresh();
}

wxMenu* CFileDock::CreateContextMenu() const
{
    auto* menu = new wxMenu(wxS("File"));
    menu->SetTitle(wxString());
    auto add = [menu](int nId, const wchar_t* pszText) { menu->Append(nId, pszText, StatusText(nId)); };
    add(ID_FILE_RENAME, L"&Rename");
    add(ID_FILE_DELETE, L"&Delete");
    add(ID_FILE_CREATE_FOLDER, L"&Create Folder");
    menu->AppendSeparator();
    add(ID_FILE_FIND, L"&Find");
    menu->AppendSeparator();
    add(ID_FILE_PROPERTIES, L"&Properties...");
    menu->AppendSeparator();
    add(ID_FILE_ADD_TO_QUICK_ACCESS, L"&Add to Quick access");
    add(ID_FILE_REMOVE_FROM_QUICK_ACCESS, L"Re&move from Quick access");
    CVeskZipApp* app = GetVeskZipApp();
    wxTreeItemId quick = m_wndTree->GetQuickAccessItem();
    if (app && app->m_bFileQuickAccess && quick.IsOk()) {
        bool bBelowQuickAccess = false;
        for (wxTreeItemId item = m_wndTree->GetSelection(); item.IsOk(); item = m_wndTree->GetItemParent(item))
            bBelowQuickAccess = bBelowQuickAccess || item == quick;
        menu->Destroy(bBelowQuickAccess ? ID_FILE_ADD_TO_QUICK_ACCESS : ID_FILE_REMOVE_FROM_QUICK_ACCESS);
    } else {
        menu->Destroy(ID_FILE_ADD_TO_QUICK_ACCESS);
        menu->Destroy(ID_FILE_REMOVE_FROM_QUICK_ACCESS);
    }
    return menu;
}

void CFileDock::OnContextMenu(wxTreeEvent& event)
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
