/*
 * Runs the dialog that shows a bookmark store as a folder tree beside a list and keeps the two in
 * step. The constructor only builds and wires the controls; ShowModal calls OnInitDialog, which
 * fills them from the members the caller has set by then. A tree selection fills the list, while
 * menu commands go through RunCommand. Renames and new folders end later, when the list's editor
 * reports back to OnListItemChanged, so the row and tree items involved are kept in members until
 * then. A suppress flag stops selections made by the code from refilling the list.
 */
#include "veskzip/bookmarks/BookmarksManager.h"

#include "platform/FileSystem.h"
#include "veskzip/bookmarks/VeskBookmarksList.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/common/HelpTopics.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

CBookmarksManager::CBookmarksManager(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxS("Bookmarks"), wxDefaultPosition, wxSize(720, 400),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"bookmarks.html", L"bookmarks-manager"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3D,
                                       wxS("MySplitter"));
    m_pSplitter->SetMinimumPaneSize(150);
    m_tree = new CVeskBookmarksTree(m_pSplitter, kIdTree);
    m_list = new CVeskBookmarksList(m_pSplitter, kIdList);
    m_tree->SetMinSize(wxSize(150, 120));
    m_list->SetMinSize(wxSize(150, 120));
    m_pSplitter->SplitVertically(m_tree, m_list);
    // When the dialog is resized the tree takes 40% of the change, the same share as the 2/5 sash
    // position set in OnInitDialog.
    m_pSplitter->SetSashGravity(0.4);
    top->Add(m_pSplitter, 1, wxEXPAND | wxALL, 8);
    top->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* close = new wxButton(this, kIdClose, wxS("&Close"));
    close->SetDefault();
    top->Add(close, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(top);
    SetMinSize(wxSize(440, 280));
    // Esc and the default action both end at the Close button, so they run its handler and save
    // the column widths too.
    SetEscapeId(kIdClose);
    SetAffirmativeId(kIdClose);

    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CBookmarksManager::OnTreeSelChanged, this);
    m_tree->Bind(wxEVT_CONTEXT_MENU, &CBookmarksManager::OnContextMenu, this);
    m_list->Bind(wxEVT_CONTEXT_MENU, &CBookmarksManager::OnContextMenu, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) { OnListDblClk(event.GetIndex()); });
    m_list->m_fnRenamed = [this](long row) { OnListItemChanged(row); };
    // The range also covers unused ids such as 12883; IsCommandEnabled answers false for those, so
    // RunCommand ignores them.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { RunCommand(event.GetId()); }, ID_BOOKMARKS_TREE_RENAME,
         ID_BOOKMARKS_LIST_CREATE_FOLDER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        SaveColumnWidths();
        if (IsModal())
            EndModal(wxID_OK);
        else
            Hide();
    }, kIdClose);
    // Enter and Esc in a label editor end the edit, never the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const bool bEditing = m_tree->GetEditControl() || m_list->GetEditControl();
        if (bEditing && (event.GetKeyCode() == WXK_ESCAPE || event.GetKeyCode() == WXK_RETURN ||
                         event.GetKeyCode() == WXK_NUMPAD_ENTER || event.ControlDown())) {
            // Without Skip the dialog does not act on the key, yet DoAllowNextEvent still lets it
            // reach the editor as a normal key event. Ctrl combinations take the same way while a
            // label is edited.
            event.DoAllowNextEvent();
            return;
        }
        event.Skip();
    });
}

CBookmarksManager::~CBookmarksManager()
{
    // Covers a dialog destroyed without its Close button; after a save by that button the flag
    // makes this call do nothing. The child windows still exist here, since the base class
    // destructor runs later.
    SaveColumnWidths();
}

int CBookmarksManager::ShowModal()
{
    // The base call blocks until the dialog ends, so the controls must be filled before it. Each
    // showing fills them anew.
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CBookmarksManager::OnInitDialog()
{
    SetTitle(wxString(m_strTitle.GetString()));
    Layout();
    // Layout has to run first, as the position comes from the splitter's actual width: 700 pixels
    // put the sash at 280.
    m_pSplitter->SetSashPosition(m_pSplitter->GetClientSize().x * 2 / 5);
    CentreOnParent();

    const int nKind = m_bFileBookmarks ? bookmarks::kFileStore : bookmarks::kArchiveStore;
    m_tree->m_nKind = nKind;
    m_tree->m_mover = bookmarks::CBookmarkMover(nKind);
    m_tree->ClearItems();
    // Filling the tree and selecting its root can raise selection events, and their handler would
    // fill the list before its columns are set up below.
    m_bSuppressSelChange = true;
    m_tree->FillRoot(m_strRootFolder);
    const wxTreeItemId root = m_tree->GetRootItem();
    if (root.IsOk()) {
        m_tree->SelectItem(root);
        if (!m_tree->IsExpanded(root)) {
            // wx does not expand an item that is not marked as having children, so the mark is set
            // first.
            if (!m_tree->ItemHasChildren(root))
                m_tree->SetItemHasChildren(root, true);
            m_tree->Expand(root);
        }
    }
    m_bSuppressSelChange = false;

    m_list->m_strColumnsSection = m_strColumnsSection;
    m_list->ClearAll();
    m_list->InsertColumn(0, wxS("Label"), wxLIST_FORMAT_LEFT, 150);
    m_list->InsertColumn(1, wxS("Path"), wxLIST_FORMAT_LEFT, 250);
    wxString widths = wxS("150 250");
    if (wxConfigBase* config = wxConfigBase::Get(false))
        widths = config->Read(wxString(m_strColumnsSection.GetString()) + wxS("/Width"), widths);
    // A width that cannot be read is 0.
    long first = 0, second = 0;
    // "150 250" gives 150 and 250; "120" alone gives 120 and 0, as nothing follows a space; "abc
    // 90" gives 0 and 90.
    const wxString rest = widths.Strip(wxString::both);
    if (!rest.BeforeFirst(L' ').ToLong(&first))
        first = 0;
    if (!rest.AfterFirst(L' ').Strip(wxString::both).ToLong(&second))
        second = 0;
    m_list->SetColumnWidth(0, static_cast<int>(first));
    m_list->SetColumnWidth(1, static_cast<int>(second));
    m_list->m_bShowFolders = true;
    m_list->InitImageList(nKind);
    m_list->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // The root's selection event was suppressed above, so the list is filled directly.
    m_list->FillBookmarkFolder(m_strRootFolder);

    m_tree->m_pList = m_list;
    m_tree->m_pTree = m_tree;
    m_list->m_pList = m_list;
    m_list->m_pTree = m_tree;
    // Lets the widths be saved once more after this showing.
    m_bColumnsSaved = false;
}

void CBookmarksManager::SaveColumnWidths()
{
    // Fewer than two columns means that OnInitDialog has not set the list up, so there are no
    // widths to keep.
    if (m_bColumnsSaved || m_strColumnsSection.IsEmpty() || m_list->GetColumnCount() < 2)
        return;
    m_bColumnsSaved = true;
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->Write(wxString(m_strColumnsSection.GetString()) + wxS("/Width"),
                      wxString::Format(wxS("%d %d"), m_list->GetColumnWidth(0), m_list->GetColumnWidth(1)));
        config->Flush();
    }
}

void CBookmarksManager::OnTreeSelChanged(wxTreeEvent& event)
{
    if (m_bSuppressSelChange || !event.GetItem().IsOk())
        return;
    const CString path = m_tree->GetItemPath(event.GetItem());
    if (!path.IsEmpty())
        m_list->FillBookmarkFolder(path);
}

// Rows are walked upwards, so with rows 2 and 5 selected the result is 5; with none selected it is
// -1.
long CBookmarksManager::LastSelectedRow() const
{
    long last = -1;
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        last = row;
    return last;
}

bool CBookmarksManager::IsCommandEnabled(int nId) const
{
    const wxTreeItemId selected = m_tree->GetSelection();
    const CString treePath = m_tree->GetItemPath(selected);
    // With no row selected this asks for record -1; a null answer disables the list commands.
    const CBookmarkItem* row = m_list->GetRecord(LastSelectedRow());
    switch (nId) {
    case ID_BOOKMARKS_TREE_RENAME:
    case ID_BOOKMARKS_TREE_DELETE:
        // The root stands for the store itself, so it can be neither renamed nor deleted here.
        return !treePath.IsEmpty() && treePath != m_strRootFolder;
    case ID_BOOKMARKS_TREE_CREATE_FOLDER:
        return !treePath.IsEmpty() && IsFolderPath(treePath);
    case ID_BOOKMARKS_LIST_RENAME:
    case ID_BOOKMARKS_LIST_DELETE:
        return row != nullptr;
    case ID_BOOKMARKS_LIST_CREATE_FOLDER:
        // The new folder is made inside the selected row's folder, so a bookmark row cannot take
        // one.
        return row && !row->m_bBookmark;
    default:
        return false;
    }
}

void CBookmarksManager::RunCommand(int nId)
{
    // This check is also what lets the cases below use the selected records without testing them
    // for null.
    if (!IsCommandEnabled(nId))
        return;
    const wxTreeItemId selected = m_tree->GetSelection();
    switch (nId) {
    case ID_BOOKMARKS_TREE_RENAME:
        m_tree->StartRename(selected);
        break;
    case ID_BOOKMARKS_TREE_DELETE:
        // An item whose path is not a folder on disk is deleted as a bookmark, even if its record
        // says folder.
        if (m_tree->GetRecord(selected)->m_bBookmark || !IsFolderPath(m_tree->GetItemPath(selected)))
            m_tree->DeleteBookmarkItem(selected);
        else
            m_tree->DeleteFolderItem(selected);
        break;
    case ID_BOOKMARKS_TREE_CREATE_FOLDER:
        m_tree->CreateNewFolder(selected);
        break;
    case ID_BOOKMARKS_LIST_RENAME: {
        // The row and its tree item are noted before the editor opens, because OnListItemChanged
        // needs them when the edit ends.
        m_nRenameRow = LastSelectedRow();
        const CString path = m_list->GetRecord(m_nRenameRow)->m_strFile;
        const wxTreeItemId item = m_tree->FindItemByPath(path);
        // The path is compared because the item found need not be the one asked for; without an
        // exact match the tree is left alone after the rename.
        m_hRenameTreeItem = item.IsOk() && m_tree->GetItemPath(item) == path ? item : wxTreeItemId();
        m_list->StartRename(m_nRenameRow);
        break;
    }
    case ID_BOOKMARKS_LIST_DELETE:
        DeleteSelectedRows();
        break;
    case ID_BOOKMARKS_LIST_CREATE_FOLDER:
        CreateFolderFromList();
        break;
    default:
        break;
    }
}

void CBookmarksManager::DeleteSelectedRows()
{
    // Each answer is asked in turn; a row that stays is deselected.
    long row = -1;
    // The search restarts at the top because deleting a row shifts those after it. Each pass
    // either removes a row or deselects it, so the loop ends.
    while ((row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1) {
        const CBookmarkItem* record = m_list->GetRecord(row);
        // Path and kind are copied because the record belongs to a row that is about to go.
        const CString path = record->m_strFile;
        const bool bBookmark = record->m_bBookmark;
        // The tree item is looked up while the file or folder still exists.
        const wxTreeItemId shown = m_tree->FindItemByPath(path);
        const bool bShown = shown.IsOk() && m_tree->GetItemPath(shown) == path;
        const bool bDeleted = bBookmark ? m_list->DeleteBookmarkRow(row) : m_list->DeleteFolderRow(row);
        if (!bDeleted) {
            m_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
            continue;
        }
        if (bShown) {
            // The parent must be fetched before Delete makes the item invalid. It then loses its
            // expand button if no child is left.
            const wxTreeItemId parent = m_tree->GetItemParent(shown);
            m_tree->Delete(shown);
            if (parent.IsOk() && m_tree->GetChildrenCount(parent, false) == 0)
                m_tree->SetItemHasChildren(parent, false);
        } else if (m_list->GetItemCount() == 0 && m_tree->GetSelection().IsOk()) {
            // The deleted entry had no item in the tree, so an emptied list is the sign that the
            // selected folder has nothing left to expand.
            m_tree->SetItemHasChildren(m_tree->GetSelection(), false);
        }
    }
}

void CBookmarksManager::CreateFolderFromList()
{
    const CString folder = m_list->GetRecord(LastSelectedRow())->m_strFile;
    m_hNewFolderParent = m_tree->FindItemByPath(folder);
    // A row of -1 tells OnListItemChanged that the next finished edit names a new folder and is
    // not a rename.
    m_nRenameRow = -1;
    m_list->m_bRenamed = false;
    m_bNewFolderCreated = m_list->CreateNewFolder(folder);
    if (!m_bNewFolderCreated || !m_hNewFolderParent.IsOk())
        return;
    if (m_tree->GetItemPath(m_hNewFolderParent) == folder) {
        // A selection event here would refill the list and lose the row being edited.
        m_bSuppressSelChange = true;
        m_hNewFolderItem = m_tree->InsertFolderItem(m_hNewFolderParent, m_list->m_strNewFolderPath);
        // The list keeps showing the new row under edit.
        m_tree->SelectItem(m_hNewFolderParent);
        m_bSuppressSelChange = false;
    }
}

void CBookmarksManager::OnListItemChanged(long row)
{
    // The flag is used up once, so an edit that changed nothing, or a second report of the same
    // edit, has no effect.
    if (!m_list->m_bRenamed)
        return;
    m_list->m_bRenamed = false;
    const CString path = m_list->m_strRenamedPath;
    if (m_nRenameRow >= 0 && row == m_nRenameRow && m_hRenameTreeItem.IsOk()) {
        if (CBookmarkItem* record = m_tree->GetRecord(m_hRenameTreeItem)) {
            const CBookmarkItem* renamed = m_list->GetRecord(row);
            record->m_strFile = path;
            // A folder's record holds its location in both fields; for a bookmark m_strPath stays
            // as it is.
            if (!record->m_bBookmark)
                record->m_strPath = path;
            record->m_strTitle = renamed ? renamed->m_strTitle : GetFileNamePart(path);
            m_tree->SetItemText(m_hRenameTreeItem, wxString(record->m_strTitle.GetString()));
            // The children of an expanded folder were loaded under its old path, so they are
            // refreshed.
            if (m_tree->IsExpanded(m_hRenameTreeItem))
                m_tree->RefreshItem(m_hRenameTreeItem);
        }
        m_hRenameTreeItem = wxTreeItemId();
    }
    if (m_nRenameRow == -1 && m_bNewFolderCreated) {
        m_bNewFolderCreated = false;
        if (m_hNewFolderItem.IsOk()) {
            if (CBookmarkItem* record = m_tree->GetRecord(m_hNewFolderItem)) {
                record->m_strFile = record->m_strPath = path;
                record->m_strTitle = GetFileNamePart(path);
                m_tree->SetItemText(m_hNewFolderItem, wxString(record->m_strTitle.GetString()));
            }
        }
        // Now that the edit is over, the list can show the folder that received the new one, which
        // the tree already has selected.
        if (m_hNewFolderParent.IsOk())
            m_list->FillBookmarkFolder(m_tree->GetItemPath(m_hNewFolderParent));
    }
}

void CBookmarksManager::OnListDblClk(long row)
{
    const CBookmarkItem* record = m_list->GetRecord(row);
    if (!record || record->m_bBookmark)
        return;
    // Copied because filling the list replaces the records that this path comes from.
    const CString folder = record->m_strFile;
    m_tree->SelectPath(folder);
    // Filled here as well, so the list shows the folder even when the tree's selection did not
    // change.
    m_list->FillBookmarkFolder(folder);
    m_list->SetFocus();
    if (m_list->GetItemCount() > 0)
        m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CBookmarksManager::OnContextMenu(wxContextMenuEvent& event)
{
    // The list's rows lie in an inner window of the list, which sends the request.
    const wxWindow* source = wxDynamicCast(event.GetEventObject(), wxWindow);
    const bool bList = source && (source == m_list || source->GetParent() == m_list);
    wxWindow* control = bList ? static_cast<wxWindow*>(m_list) : static_cast<wxWindow*>(m_tree);
    wxPoint point = event.GetPosition();
    // The default position means that the menu was asked for from the keyboard; the selection then
    // stays as it is.
    if (point != wxDefaultPosition) {
        const wxPoint client = control->ScreenToClient(point);
        if (bList) {
            // A row that is not selected yet becomes the only one, as a click makes it.
            const long row = m_list->RowAt(client);
            if (row >= 0 && !m_list->GetItemState(row, wxLIST_STATE_SELECTED)) {
                for (long other = -1; (other = m_list->GetNextItem(other, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
                    m_list->SetItemState(other, 0, wxLIST_STATE_SELECTED);
                m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            }
        } else {
            int flags = 0;
            const wxTreeItemId item = m_tree->HitTest(client, flags);
            // The commands work on the selection, so the item under the pointer is selected first,
            // which also fills the list with its folder.
            if (item.IsOk())
                m_tree->SelectItem(item);
        }
    }
    control->SetFocus();
    wxMenu menu;
    const int first = bList ? ID_BOOKMARKS_LIST_RENAME : ID_BOOKMARKS_TREE_RENAME;
    menu.Append(first, wxS("&Rename"));
    // Delete follows Rename by one in both id groups (12881 and 12882, 12886 and 12887), but the
    // tree's Create Folder is 12884 and so is named outright.
    menu.Append(first + 1, wxS("&Delete"));
    menu.Append(bList ? ID_BOOKMARKS_LIST_CREATE_FOLDER : ID_BOOKMARKS_TREE_CREATE_FOLDER, wxS("&Create Folder"));
    // This must come after the selection changes above, since the enabling depends on them.
    for (wxMenuItem* item : menu.GetMenuItems())
        item->Enable(IsCommandEnabled(item->GetId()));
    if (m_fnShowMenu)
        m_fnShowMenu(menu);
    else
        PopupMenu(&menu, point == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(point));
}
