/*
 * Fills the archive browser's tree level by level and answers for the selected item. After Create,
 * InitTree fetches the icons and InsertDriveItems puts the Quick Access, drive and linked roots
 * below a hidden root. Items that can be opened carry a placeholder child until ExpandItem
 * replaces it with the real level, read from an archive or from a folder on disk. The path built
 * from an item decides which of the two applies, both for listing and for the status text. A timer
 * passes ticks to the progress window while files are being packed.
 */
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/zip/CZipPacker.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

CVeskArchiveTree::CVeskArchiveTree() : m_pOperations(std::make_unique<CArchiveOperations>(this))
{
    m_nPlaceholderImage = 0;
}

CVeskArchiveTree::~CVeskArchiveTree()
{
    // Stopped first, so that no further tick is raised while the rest is taken down.
    m_packTimer.Stop();
    // A drop cut short still leaves its archive whole; no tree is told.
    if (m_pDropPacker) {
        m_pDropPacker->SetWndArchiveTree(nullptr);
        m_pDropPacker->CloseArchive();
    }
    // The image list is shared: take it out of the control, never destroy it.
    if (GetImageList())
        SetImageList(nullptr);
}

bool CVeskArchiveTree::Create(wxWindow* parent, wxWindowID id)
{
    // The root is hidden because the tree shows several top-level items side by side, and wx
    // allows just one root. The label editing events bound below need wxTR_EDIT_LABELS.
    if (!wxTreeCtrl::Create(parent, id, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS |
                                wxTR_SINGLE | wxBORDER_NONE))
        return false;
    BindSharedHandlers();
    Bind(wxEVT_TREE_SEL_CHANGED, &CVeskArchiveTree::OnSelChanged, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CVeskArchiveTree::OnItemActivated, this);
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CVeskArchiveTree::OnBeginLabelEdit, this);
    Bind(wxEVT_TREE_END_LABEL_EDIT, &CVeskArchiveTree::OnEndLabelEdit, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CVeskArchiveTree::OnBeginDrag, this);
    RegisterDropTarget();
    // The timer's events reach OnTimer only with this tree as owner. The binding names no id, so
    // OnTimer checks the id itself.
    m_packTimer.SetOwner(this, static_cast<int>(kPackTimerId));
    Bind(wxEVT_TIMER, &CVeskArchiveTree::OnTimer, this);
    return true;
}

// The table belongs to the operations object, so the tree and its archive work go by the same
// formats.
CArchiveFormats& CVeskArchiveTree::GetFormats()
{
    return m_pOperations->GetFormats();
}

const CArchiveFormats& CVeskArchiveTree::GetFormats() const
{
    return m_pOperations->GetFormats();
}

// ---- roots -------------------------------------------------------------

bool CVeskArchiveTree::InitTree()
{
    DeleteAllItems();
    CFileIconList& icons = CFileIconList::Get();
    // Both indexes are needed by InsertDriveItems and by every later folder item, so they are
    // fetched before any item is made.
    m_nFolderImage = icons.GetFolderIcon(false);
    m_nFolderOpenImage = icons.GetFolderIcon(true);
    wxImageList* images = icons.GetImageList();
    if (!images || images->GetImageCount() == 0)
        return false;
    SetImageList(images);
    if (!InsertDriveItems())
        return false;
    // Without a fixed drive nothing is selected, and the tree still counts as built.
    if (m_hFirstFixedDrive.IsOk())
        SelectItem(m_hFirstFixedDrive);
    return true;
}

bool CVeskArchiveTree::InsertDriveItems()
{
    CVeskZipApp* app = GetVeskZipApp();
    if (!app)
        return false;
    // Repeated here although InitTree has cleared the tree, since this method can also be called
    // by itself to rebuild the roots.
    DeleteAllItems();
    // Deleting the items made both ids stale; they stay invalid unless the roots are inserted
    // again.
    m_hFirstFixedDrive = wxTreeItemId();
    m_hQuickAccessItem = wxTreeItemId();
    AddRoot(wxS("root"));
    std::vector<DRIVEROOT> drives;
    GetDriveRoots(drives);

    const CString& quickFolder = app->m_strArchiveQuickAccessFolder;
    // Quick Access comes first, ahead of the drives, and is left out when it is switched off, has
    // no folder set or the folder is not there.
    if (app->m_bArchiveQuickAccess && !quickFolder.IsEmpty() && IsFolderPath(quickFolder)) {
        AppendQuickAccessRoot(quickFolder, m_nFolderImage, m_nFolderOpenImage);
        const bool bShowArchives = app->m_abQuickAccessShow[0] != 0;
        const bool bShowFolders = app->m_abQuickAccessShow[1] != 0;
        ListQuickAccessRoot(quickFolder, [&](const FOLDERITEM& link, bool bFolder) {
            return (bFolder && bShowFolders) ||
                   (!bFolder && bShowArchives && GetFormats().IsArchiveExtension(JoinPath(quickFolder, link.strName)));
        });
    }

    InsertDriveRoots(drives, app->m_arrArchiveDrives);
    InsertLinkedRoots([this](int& image, int& openImage) {
        image = m_nFolderImage;
        openImage = m_nFolderOpenImage;
    });
    return true;
}

void CVeskArchiveTree::RefreshDriveItems()
{
    if (CVeskZipApp* app = GetVeskZipApp())
        RefreshDriveRecords(app->m_arrArchiveDrives, false);
}

bool CVeskArchiveTree::RemoveDriveItem(const CString& root)
{
    CVeskZipApp* app = GetVeskZipApp();
    return app && RemoveDriveRecord(app->m_arrArchiveDrives, root);
}

// ---- paths -------------------------------------------------------------

void CVeskArchiveTree::ResolveQuickAccess(const CString& below, CString& base, CString& rest) const
{
    // For "Work/docs/a.zip" the link is "Work" and rest becomes "docs/a.zip"; for "Work" alone
    // rest becomes empty. When the link has no known target, base and rest keep the values the
    // caller gave them.
    CVeskZipApp* app = GetVeskZipApp();
    // A link stands for its target.
    int slash = below.Find(L'/');
    CString link = slash < 0 ? below : below.Left(slash);
    CString target = CVeskZipApp::LookupQuickAccessLink(app->m_mapArchiveQuickAccess,
                                                        JoinPath(app->m_strArchiveQuickAccessFolder, link));
    if (!target.IsEmpty()) {
        base = target;
        rest = slash < 0 ? CString() : below.Mid(slash + 1);
    }
}

CString CVeskArchiveTree::GetItemPath(const wxTreeItemId& item) const
{
    // The hidden root and placeholders stand for nothing on disk or in an archive, so they have no
    // path.
    if (!item.IsOk() || item == GetRootItem() || IsPlaceholder(item))
        return CString();
    return BuildItemPath(item);
}

// ---- folder listing ------------------------------------------------------

wxTreeItemId CVeskArchiveTree::InsertFolderItem(const wxTreeItemId& parent, const CString& path,
                                                const wxTreeItemId& insertAfter)
{
    // A path that no longer exists gives an invalid id and inserts nothing, so callers have to
    // check the result.
    FILESTATUS status = GetFileStatus(path);
    if (!status.bExists)
        return wxTreeItemId();
    CFileIconList& icons = CFileIconList::Get();
    int image = status.bIsFolder ? m_nFolderImage : icons.GetFileIcon(path);
    int selected = status.bIsFolder ? m_nFolderOpenImage : image;
    wxString text(GetFileNamePart(path).GetString());
    // The position counts only among the top-level items; below any other parent the new item goes
    // to the end. No placeholder is added here, so a caller that wants the item to be expandable
    // has to append one.
    if (parent == GetRootItem() && insertAfter.IsOk())
        return InsertItem(parent, insertAfter, text, image, selected);
    return AppendItem(parent, text, image, selected);
}

// Answers whether a folder deserves an expand button, so archive files count as well as folders.
bool CVeskArchiveTree::HasSubfolders(const CString& folder) const
{
    return AnyFolderEntry(folder, [&](int dfd, const dirent& entry) {
        struct stat st {};
        // An entry already reported as a folder needs no stat. For the others, flag 0 follows
        // symbolic links, so a link to a folder counts as a folder, while a dangling link fails
        // the stat and counts as nothing.
        bool bStat = entry.d_type == DT_DIR || ::fstatat(dfd, entry.d_name, &st, 0) == 0;
        bool bFolder = entry.d_type == DT_DIR || (bStat && S_ISDIR(st.st_mode));
        if (bFolder)
            return true;
        return bStat && S_ISREG(st.st_mode) &&
               GetFormats().IsArchiveExtension(JoinPath(folder, CString::FromUtf8(std::string(entry.d_name))));
    });
}

// Only appends: the item's old children have to be gone already, as ExpandItem sees to, or names
// would appear twice.
void CVeskArchiveTree::FillFolderItem(const wxTreeItemId& item, const CString& folder)
{
    CVeskZipApp* app = GetVeskZipApp();
    bool bTakeFolders = true;
    bool bTakeArchives = true;
    // The two display switches apply to the Quick Access root itself; folders further down list
    // both kinds.
    if (item == m_hQuickAccessItem && app) {
        bTakeFolders = app->m_abQuickAccessShow[1] != 0;
        bTakeArchives = app->m_abQuickAccessShow[0] != 0;
    }
    std::vector<FOLDERITEM> entries;
    ListFolder(folder, entries);
    CSortStringArray folders, archives;
    for (const FOLDERITEM& entry : entries) {
        if (IsListedFolder(entry)) {
            if (bTakeFolders)
                folders.Add(entry.strName);
        } else if (bTakeArchives && entry.bIsRegular &&
                   GetFormats().IsArchiveExtension(JoinPath(folder, entry.strName))) {
            archives.Add(entry.strName);
        }
    }
    wxBusyCursor wait;
    // Holds back repainting until Thaw; a return added between the two would leave the tree
    // frozen.
    Freeze();
    folders.Sort();
    for (int i = 0; i < folders.GetSize(); ++i) {
        wxTreeItemId child = AppendItem(item, wxString(folders[i].GetString()), m_nFolderImage, m_nFolderOpenImage);
        // A look one level down decides on the expand button, so a folder with nothing to list
        // gets none.
        if (HasSubfolders(JoinPath(folder, folders[i])))
            AppendPlaceholder(child);
    }
    archives.Sort();
    CFileIconList& icons = CFileIconList::Get();
    for (int i = 0; i < archives.GetSize(); ++i) {
        int image = icons.GetFileIcon(archives[i]);
        wxTreeItemId child = AppendItem(item, wxString(archives[i].GetString()), image, image);
        // Added without opening the archive, which would be slow for a folder full of them; an
        // empty or damaged one is noticed when it is expanded.
        AppendPlaceholder(child);
    }
    Thaw();
}

void CVeskArchiveTree::ExpandItem(const wxTreeItemId& item)
{
    wxBusyCursor wait;
    Freeze();
    // Removes the placeholder or the previous listing, so each expansion reads the level afresh.
    DeleteChildren(item);
    Thaw();
    CString path = GetItemPath(item);
    // The path alone decides: an item for which a format is found is listed through the archive
    // reader, anything else as a folder on disk.
    if (GetFormats().FindFormat(path))
        ListArchiveItem(item, path);
    else
        FillFolderItem(item, path);
}

// ---- selection text ----------------------------------------------------

CString CVeskArchiveTree::CountFolderObjects(const CString& folder) const
{
    // An archive counts in both numbers and other files in neither: 2 folders, 3 archives and 4
    // text files give 5 objects, including 3 archives.
    std::vector<FOLDERITEM> entries;
    ListFolder(folder, entries);
    std::uint64_t objects = 0, archives = 0;
    for (const FOLDERITEM& entry : entries) {
        if (IsListedFolder(entry)) {
            ++objects;
        } else if (entry.bIsRegular && GetFormats().IsArchiveExtension(JoinPath(folder, entry.strName))) {
            ++objects;
            ++archives;
        }
    }
    CString text;
    // The formatted numbers are temporaries that live until the end of this statement, long enough
    // for Format to read their text.
    text.Format(L"Objects: %s (including archives: %s)", FormatOfNumber64(objects).GetString(),
                FormatOfNumber64(archives).GetString());
    return text;
}

CString CVeskArchiveTree::GetItemInfoText(const CString& path) const
{
    if (GetFormats().FindFormat(path))
        return m_pOperations->GetItemInfo(path);
    return CountFolderObjects(path);
}

void CVeskArchiveTree::OnSelChanged(wxTreeEvent& event)
{
    CMainFrame* frame = GetFrame();
    wxTreeItemId item = event.GetItem();
    if (!frame || !item.IsOk() || IsPlaceholder(item))
        return;
    // Finding the text may mean opening an archive or reading a whole folder, hence the wait
    // cursor.
    wxBusyCursor wait;
    CString path = GetItemPath(item);
    if (wxStatusBar* bar = frame->GetStatusBar())
        bar->SetStatusText(wxString(GetItemInfoText(path).GetString()), 0);
    // History is added only while the frame is recording it.
    if (frame->IsRecordingArchiveHistory())
        frame->AddArchiveHistory(path, GetItemImage(item));
}

// The event is not skipped, so it counts as handled here.
void CVeskArchiveTree::OnItemActivated(wxTreeEvent&)
{
    // Double click and Enter open the entry; the item is neither expanded nor collapsed.
    OpenItem();
}

// ---- timers ------------------------------------------------------------

void CVeskArchiveTree::StartPackTimer(HWND progressWnd)
{
    // The window and the id are set before the start because OnTimer relies on both.
    m_hPackProgressWnd = progressWnd;
    m_nPackTimer = kPackTimerId;
    m_packTimer.Start(1000);
}

void CVeskArchiveTree::StopPackTimer()
{
    m_packTimer.Stop();
    // The window handle stays stored, so this zero is what makes OnTimer drop a tick that was
    // still waiting when the timer stopped.
    m_nPackTimer = 0;
}

void CVeskArchiveTree::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == static_cast<int>(kPackTimerId) && m_nPackTimer)
        ::SendMessage(m_hPackProgressWnd, WM_PACK_TICK, 0, 0);
}

LRESULT CVeskArchiveTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reports on a running add arrive as this message; everything else goes on to the base class.
    if (message == WM_ARCHIVETREE_UPDATE)
        return OnArchiveTreeUpdate(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}
