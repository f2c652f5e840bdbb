/*
 * Fills and drives the file browser's tree straight from the disk. InitTree sets the shared icons
 * and has FillTopLevel add the roots; from there ExpandItem relists a folder through
 * FillFolderItem, and placeholder children stand for contents not yet listed. Item handles are
 * turned back into paths by GetItemPath, on which selection, opening and ShowNewFile rely. The
 * application object holds the Quick Access settings and drive records that the roots are made
 * from.
 */
#include "veskzip/filebrowser/VeskFileTree.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/common/DefaultProgram.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/Messages.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/utils.h>

CVeskFileTree::~CVeskFileTree()
{
    // Stopped first, so that no tick is sent to a tree that is being destroyed.
    m_packTimer.Stop();
    // The image list is shared: take it out of the control, never destroy it.
    if (GetImageList())
        SetImageList(nullptr);
}

bool CVeskFileTree::Create(wxWindow* parent, wxWindowID id)
{
    if (!wxTreeCtrl::Create(parent, id, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS |
                                wxTR_SINGLE | wxBORDER_NONE))
        return false;
    BindSharedHandlers();
    Bind(wxEVT_TREE_SEL_CHANGED, &CVeskFileTree::OnSelChanged, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CVeskFileTree::OnItemActivated, this);
    // Label editing starts only through the Rename command.
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
        // m_nEditKind is 0 while no rename is under way, so a click on a selected label cannot
        // open the editor.
        if (m_nEditKind == 0)
            event.Veto();
    });
    Bind(wxEVT_TREE_END_LABEL_EDIT, &CVeskFileTree::OnEndLabelEdit, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CVeskFileTree::OnBeginDrag, this);
    RegisterDropTarget();
    // The id given to the timer and the id in the Bind below must match, or the ticks never reach
    // OnPackTimer.
    m_packTimer.SetOwner(this, static_cast<int>(kPackTimerId));
    Bind(wxEVT_TIMER, &CVeskFileTree::OnPackTimer, this, static_cast<int>(kPackTimerId));
    return true;
}

// Returns a reference to one static function shared by all trees, so assigning to it changes how
// each of them opens files. An empty function makes OpenSelectedItem do nothing.
std::function<bool(const CString&, CString&)>& CVeskFileTree::OpenHook()
{
    static std::function<bool(const CString&, CString&)> hook = OpenWithDefaultProgram;
    return hook;
}

// ---- roots -------------------------------------------------------------

bool CVeskFileTree::InitTree()
{
    DeleteAllItems();
    wxImageList* images = CFileIconList::Get().GetImageList();
    CFileIconList::Get().GetFolderIcon(false);
    if (!images || images->GetImageCount() == 0)
        return false;
    // The icon list goes in before the items, whose image numbers are indexes into it.
    SetImageList(images);
    // Set before the roots are made, because HasSubItems reads it to decide whether a folder gets
    // an expand button.
    m_bShowFiles = true;
    if (!FillTopLevel())
        return false;
    if (m_hFirstFixedDrive.IsOk())
        SelectItem(m_hFirstFixedDrive);
    return true;
}

bool CVeskFileTree::FillTopLevel()
{
    CVeskZipApp* app = GetVeskZipApp();
    if (!app)
        return false;
    DeleteAllItems();
    // DeleteAllItems has made the old item handles invalid. The copy in the application object is
    // cleared with them, so a Quick Access root that is not added again leaves no stale handle.
    m_hFirstFixedDrive = wxTreeItemId();
    m_hQuickAccessItem = wxTreeItemId();
    app->m_hFileQuickAccessItem = wxTreeItemId();
    AddRoot(wxS("root"));
    std::vector<DRIVEROOT> drives;
    GetDriveRoots(drives);

    // Index 3 of the switches governs folders and index 2 files; FillFolderItem reads the same two
    // when the Quick Access root is expanded.
    const bool bShowFolders = app->m_abQuickAccessShow[3] != 0;
    const bool bShowQuickFiles = app->m_abQuickAccessShow[2] != 0;
    const CString& quickFolder = app->m_strFileQuickAccessFolder;
    // The Quick Access root appears only when it is switched on and its folder is set and is there
    // on disk.
    if (app->m_bFileQuickAccess && !quickFolder.IsEmpty() && IsFolderPath(quickFolder)) {
        int image = CFileIconList::Get().GetFolderIcon(false);
        AppendQuickAccessRoot(quickFolder, image, CFileIconList::Get().GetFolderIcon(true));
        app->m_hFileQuickAccessItem = m_hQuickAccessItem;
        ListQuickAccessRoot(quickFolder, [&](const FOLDERITEM&, bool bFolder) {
            return (bFolder && bShowFolders) || (!bFolder && bShowQuickFiles);
        });
    }

    InsertDriveRoots(drives, app->m_arrFileDrives);
    InsertLinkedRoots([](int& image, int& openImage) {
        image = CFileIconList::Get().GetFolderIcon(false);
        openImage = CFileIconList::Get().GetFolderIcon(true);
    });
    return true;
}

void CVeskFileTree::RefreshDriveItems()
{
    if (CVeskZipApp* app = GetVeskZipApp())
        RefreshDriveRecords(app->m_arrFileDrives, true);
}

bool CVeskFileTree::RemoveDriveItem(const CString& root)
{
    CVeskZipApp* app = GetVeskZipApp();
    return app && RemoveDriveRecord(app->m_arrFileDrives, root);
}

// ---- paths and listing -------------------------------------------------

void CVeskFileTree::ResolveQuickAccess(const CString& below, CString& base, CString& rest) const
{
    // Splits a path below the Quick Access root into a real folder and the remainder. For
    // "docs/a/b.txt" the slash is at 4, so the link is "docs"; if the map gives "/data/docs" for
    // it, base becomes "/data/docs" and rest "a/b.txt". With no entry in the map, base is the
    // Quick Access folder and rest keeps what the caller put in it.
    CVeskZipApp* app = GetVeskZipApp();
    bool bArchive = app->m_bUseArchiveQuickAccess != 0;
    const CString& folder = bArchive ? app->m_strArchiveQuickAccessFolder : app->m_strFileQuickAccessFolder;
    const CQuickAccessMap& map = bArchive ? app->m_mapArchiveQuickAccess : app->m_mapFileQuickAccess;
    base = folder;
    int slash = below.Find(L'/');
    CString link = slash < 0 ? below : below.Left(slash);
    CString target = CVeskZipApp::LookupQuickAccessLink(map, JoinPath(folder, link));
    if (!target.IsEmpty()) {
        // The link stands for its target.
        base = target;
        rest = slash < 0 ? CString() : below.Mid(slash + 1);
    }
}

CString CVeskFileTree::GetItemPath(const wxTreeItemId& item) const
{
    if (!item.IsOk() || item == GetRootItem())
        return CString();
    return BuildItemPath(item);
}

wxTreeItemId CVeskFileTree::InsertFolderItem(const wxTreeItemId& parent, const CString& path,
                                             const wxTreeItemId& insertAfter)
{
    FILESTATUS status = GetFileStatus(path);
    // A link whose target is missing still gets an item; a path with nothing at all gives an
    // invalid id, which the caller must test.
    if (!status.bExists && !status.bIsLink)
        return wxTreeItemId();
    CFileIconList& icons = CFileIconList::Get();
    int image = status.bIsFolder ? icons.GetFolderIcon(false) : icons.GetFileIcon(path);
    int selected = status.bIsFolder ? icons.GetFolderIcon(true) : image;
    wxString text(GetFileNamePart(path).GetString());
    // insertAfter counts only directly below the hidden root; at deeper levels the item is
    // appended at the end.
    if (parent == GetRootItem() && insertAfter.IsOk())
        return InsertItem(parent, insertAfter, text, image, selected);
    return AppendItem(parent, text, image, selected);
}

// Decides whether a folder deserves an expand button. With files shown, one entry of whatever kind
// is enough; otherwise it takes a folder or a link to one.
bool CVeskFileTree::HasSubItems(const CString& folder) const
{
    return AnyFolderEntry(folder, [&](int dfd, const dirent& entry) {
        if (m_bShowFiles)
            return true;
        bool bFolder = entry.d_type == DT_DIR;
        // A directory entry of a link does not tell its target's type, and some file systems
        // report no type at all. Only these two cases cost a stat, which follows the link; a
        // broken link fails it and does not count as a folder.
        if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
            struct stat st {};
            bFolder = ::fstatat(dfd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        return bFolder;
    });
}

// Appends one level of the listing below item without removing what is there, so the children must
// be cleared first, as ExpandItem does.
void CVeskFileTree::FillFolderItem(const wxTreeItemId& item, const CString& folder)
{
    CVeskZipApp* app = GetVeskZipApp();
    bool bTakeFolders = true;
    bool bTakeFiles = m_bShowFiles;
    if (item == m_hQuickAccessItem && app) {
        bTakeFolders = app->m_abQuickAccessShow[3] != 0;
        // Files below the Quick Access root need both the tree's own switch and the Quick Access
        // one.
        bTakeFiles = bTakeFiles && app->m_abQuickAccessShow[2] != 0;
    }
    std::vector<FOLDERITEM> entries;
    ListFolder(folder, entries);
    CSortStringArray folders, files;
    for (const FOLDERITEM& entry : entries) {
        if (IsListedFolder(entry)) {
            if (bTakeFolders)
                folders.Add(entry.strName);
        } else if (bTakeFiles) {
            files.Add(entry.strName);
        }
    }
    wxBusyCursor wait;
    // Freeze holds back repainting while the items go in and must be matched by the Thaw at the
    // end, so no return may come between them.
    Freeze();
    // Folders and files are sorted apart and folders go in first. ShowNewFile relies on this order
    // to find its place.
    folders.Sort();
    CFileIconList& icons = CFileIconList::Get();
    const int folderImage = icons.GetFolderIcon(false);
    const int folderOpenImage = icons.GetFolderIcon(true);
    for (int i = 0; i < folders.GetSize(); ++i) {
        const CString& name = folders[i];
        wxTreeItemId child = AppendItem(item, wxString(name.GetString()), folderImage, folderOpenImage);
        // The placeholder child brings up the expand button without listing the sub-folder; the
        // listing follows when the user expands it.
        if (HasSubItems(JoinPath(folder, name)))
            AppendPlaceholder(child);
    }
    files.Sort();
    for (int i = 0; i < files.GetSize(); ++i) {
        const CString& name = files[i];
        int image = icons.GetFileIcon(name);
        AppendItem(item, wxString(name.GetString()), image, image);
    }
    Thaw();
}

void CVeskFileTree::ExpandItem(const wxTreeItemId& item)
{
    wxBusyCursor wait;
    Freeze();
    // Drops the placeholder or the previous listing, so that the new one shows the disk as it is
    // now and no name appears twice.
    DeleteChildren(item);
    Thaw();
    FillFolderItem(item, GetItemPath(item));
}

void CVeskFileTree::ShowNewFile(const CString& path)
{
    const FILESTATUS status = GetFileStatus(path);
    if (!status.bExists || status.bIsFolder)
        return;
    const CString folder = GetParentPath(path);
    const CString name = GetFileNamePart(path);
    CFileIconList& icons = CFileIconList::Get();
    const int folderImage = icons.GetFolderIcon(false);
    // Only listed levels are walked: a folder may show under several roots
    // (its drive, a Quick Access link, a linked folder).
    std::vector<wxTreeItemId> pending{GetRootItem()};
    // Walks the tree with a stack instead of recursion. An item is pushed only if it is expanded
    // and lies above the new file, so closed branches are neither listed nor searched.
    while (!pending.empty()) {
        const wxTreeItemId parent = pending.back();
        pending.pop_back();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = GetFirstChild(parent, cookie); item.IsOk(); item = GetNextChild(parent, cookie)) {
            if (IsPlaceholder(item))
                continue;
            const CString itemPath = GetItemPath(item);
            if (itemPath == folder) {
                // A closed item needs no new child, since its expansion lists the folder again. It
                // only gets a placeholder if it had no children and so no button.
                if (!IsExpanded(item)) {
                    if (!ItemHasChildren(item))
                        AppendPlaceholder(item);
                    continue;
                }
                // Files follow the folders, in the listing's order.
                wxTreeItemId after;
                bool bListed = false;
                wxTreeItemIdValue childCookie;
                for (wxTreeItemId child = GetFirstChild(item, childCookie); child.IsOk();
                     child = GetNextChild(item, childCookie)) {
                    const CString text(GetItemText(child).ToStdWstring());
                    if (text == name)
                        bListed = true;
                    // Leaves after at the last child that is a folder or sorts no later than the
                    // name, ignoring case. With folder "docs" and files "a.txt" and "c.txt", a new
                    // "b.zip" goes after "a.txt". Folders are told by their icon, as the items
                    // hold no type.
                    if (GetItemImage(child) == folderImage || text.CompareNoCase(name) <= 0)
                        after = child;
                }
                // The name is already there, for instance because the folder was listed after the
                // file was made.
                if (bListed)
                    continue;
                const int image = icons.GetFileIcon(name);
                if (after.IsOk())
                    InsertItem(item, after, wxString(name.GetString()), image, image);
                else
                    InsertItem(item, 0, wxString(name.GetString()), image, image);
            } else if (IsExpanded(item) && path.GetLength() > itemPath.GetLength() &&
                       path.Left(itemPath.GetLength()) == itemPath &&
                       (itemPath.Right(1) == L"/" || path[itemPath.GetLength()] == L'/')) {
                // The separator test keeps out names that merely share a beginning: for
                // "/home/u/a.zip" the item "/home" is followed by "/" and is pushed, while "/hom"
                // is followed by "e" and is not. The root "/" ends in the separator itself and
                // needs the first alternative.
                pending.push_back(item);
            }
        }
    }
}

// ---- selection and opening ---------------------------------------------

void CVeskFileTree::OnSelChanged(wxTreeEvent& event)
{
    CMainFrame* frame = GetFrame();
    wxTreeItemId item = event.GetItem();
    // A placeholder stands for no path, so selecting it changes neither the status bar nor the
    // history.
    if (!frame || !item.IsOk() || IsPlaceholder(item))
        return;
    wxBusyCursor wait;
    CString path = GetItemPath(item);
    if (wxStatusBar* bar = frame->GetStatusBar())
        bar->SetStatusText(wxString(GetItemInfoText(path).GetString()), 0);
    if (frame->IsRecordingFileHistory())
        frame->AddFileHistory(path);
}

CString CVeskFileTree::GetItemInfoText(const CString& path) const
{
    return GetPathInfoText(path, m_bShowFiles);
}

void CVeskFileTree::OpenSelectedItem()
{
    CString path = GetItemPath(GetSelection());
    CString reason;
    // The hook runs last, after the tests for an empty path and an empty hook. Only its failure
    // goes on to the message, with the reason it left, if it left one.
    if (path.IsEmpty() || !OpenHook() || OpenHook()(path, reason))
        return;
    CString text;
    text.Format(L"Cannot open the file %s.", path.GetString());
    if (!reason.IsEmpty())
        text += L"\n\n" + reason;
    GetEngineHost().MessageBox(text, L"Error Opening File", MB_OK | MB_ICONERROR);
}

void CVeskFileTree::OnItemActivated(wxTreeEvent& event)
{
    // A folder opens in the tree; only a file goes to its default program.
    wxTreeItemId item = event.GetItem().IsOk() ? event.GetItem() : GetSelection();
    if (!item.IsOk() || IsPlaceholder(item))
        return;
    if (IsFolderPath(GetItemPath(item))) {
        // A folder without children stays as it is, since there is nothing to expand.
        if (IsExpanded(item))
            Collapse(item);
        else if (ItemHasChildren(item))
            Expand(item);
        return;
    }
    OpenSelectedItem();
}

// ---- timers ------------------------------------------------------------

void CVeskFileTree::StartPackTimer(HWND progressWnd)
{
    // The window and the id are stored before the timer starts, so the first tick finds both. The
    // window must stay valid until StopPackTimer.
    m_hPackProgressWnd = progressWnd;
    m_nPackTimer = kPackTimerId;
    m_packTimer.Start(1000);
}

void CVeskFileTree::StopPackTimer()
{
    m_packTimer.Stop();
    m_nPackTimer = 0;
    m_hPackProgressWnd = nullptr;
}

void CVeskFileTree::OnPackTimer(wxTimerEvent&)
{
    // A tick already queued when StopPackTimer ran finds m_nPackTimer at 0 and is dropped, so
    // nothing is sent to the cleared window handle.
    if (m_nPackTimer)
        ::SendMessage(m_hPackProgressWnd, WM_PACK_TICK, 0, 0);
}
