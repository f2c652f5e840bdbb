#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/dialogs/EngineDialog.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

namespace {

// The upper-cased text after the last "." of the file name; empty without one.
CString GetUpperExtension(const CString& path)
{
    CString name = GetFileNamePart(path);
    int dot = name.ReverseFind(L'.');
    if (dot < 0)
        return CString();
    CString extension = name.Mid(dot + 1);
    extension.MakeUpper();
    return extension;
}

} // namespace

bool IsZipFamilyType(int type)
{
    return type == ARCHIVE_ZIP || type == ARCHIVE_JAR || type == ARCHIVE_XAP || type == ARCHIVE_CUSTOM_ZIP ||
           type == ARCHIVE_EXE_ZIP;
}

CVeskArchiveTree::CVeskArchiveTree()
{
    m_nPlaceholderImage = 0;
}

CVeskArchiveTree::~CVeskArchiveTree()
{
    m_unpackTimer.Stop();
    m_packTimer.Stop();
    // The image list is shared: take it out of the control, never destroy it.
    if (GetImageList())
        SetImageList(nullptr);
}

bool CVeskArchiveTree::Create(wxWindow* parent, wxWindowID id)
{
    if (!wxTreeCtrl::Create(parent, id, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_EDIT_LABELS |
                                wxTR_SINGLE | wxBORDER_NONE))
        return false;
    BindSharedHandlers();
    Bind(wxEVT_TREE_SEL_CHANGED, &CVeskArchiveTree::OnSelChanged, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CVeskArchiveTree::OnItemActivated, this);
    // Entries are renamed only through the editing commands.
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [](wxTreeEvent& event) { event.Veto(); });
    m_unpackTimer.SetOwner(this, static_cast<int>(kUnpackTimerId));
    m_packTimer.SetOwner(this, static_cast<int>(kPackTimerId));
    Bind(wxEVT_TIMER, &CVeskArchiveTree::OnTimer, this);
    return true;
}

void CVeskArchiveTree::ShowError(const CString& text, const CString& caption)
{
    // Owned by a progress window still shown, so it never hides beneath it.
    wxWindow* owner = CEngineDialog::GetFrontWindow();
    wxMessageBox(wxString(text.GetString()), wxString(caption.GetString()), wxOK | wxICON_ERROR,
                 owner ? owner : this);
}

// ---- archive types -------------------------------------------------------

bool CVeskArchiveTree::IsUserArchiveExtension(const CString& upperExtension) const
{
    for (int i = 0; i < m_arrCustomArchives.GetSize(); ++i) {
        const CString& entry = m_arrCustomArchives[i];
        int hash = entry.ReverseFind(L'#');
        CString pair = hash < 0 ? entry : entry.Mid(hash + 1);
        int equals = pair.ReverseFind(L'=');
        if (equals < 0)
            continue;
        CString key = pair.Left(equals);
        key.MakeUpper();
        if (key == upperExtension && pair.Mid(equals + 1) == L"1")
            return true;
    }
    return false;
}

int CVeskArchiveTree::ProbeSelfExtractingArchive(const CString& filePath) const
{
    for (int i = 0; i < m_arrArchiveTypes.GetSize(); ++i) {
        const CString& name = m_arrArchiveTypes[i];
        if (name == L"ZIP" || name == L"JAR" || name == L"XAP") {
            CZipUnpacker reader;
            if (reader.OpenArchive(filePath)) {
                reader.CloseArchive();
                return ARCHIVE_EXE_ZIP;
            }
        }
        // The cabinet, RAR and 7z probes join once their readers exist.
    }
    return ARCHIVE_NONE;
}

bool CVeskArchiveTree::IsArchiveExtension(const CString& filePath) const
{
    CString extension = GetUpperExtension(filePath);
    if (extension.IsEmpty())
        return false;
    for (int i = 0; i < m_arrArchiveTypes.GetSize(); ++i) {
        if (m_arrArchiveTypes[i] != extension)
            continue;
        if (extension != L"EXE" || ProbeSelfExtractingArchive(filePath) != ARCHIVE_NONE)
            return true;
    }
    return IsUserArchiveExtension(extension);
}

int CVeskArchiveTree::GetArchiveType(const CString& path) const
{
    CString current = path;
    while (!current.IsEmpty()) {
        FILESTATUS status = GetFileStatus(current);
        if (status.bExists) {
            if (status.bIsFolder || !IsArchiveExtension(current))
                return ARCHIVE_NONE;
            CString extension = GetUpperExtension(current);
            struct NAMECODE { const wchar_t* pszName; int nCode; };
            static const NAMECODE kBefore[] = {
                {L"ZIP", ARCHIVE_ZIP},  {L"CAB", ARCHIVE_CAB},    {L"JAR", ARCHIVE_JAR},   {L"RAR", ARCHIVE_RAR},
                {L"7Z", ARCHIVE_7Z},    {L"XAP", ARCHIVE_XAP},    {L"GZ", ARCHIVE_GZIP},   {L"GZIP", ARCHIVE_GZIP},
                {L"TGZ", ARCHIVE_GZIP}, {L"TAR", ARCHIVE_TAR},    {L"001", ARCHIVE_7Z_VOLUMES},
                {L"BZ", ARCHIVE_BZIP2}, {L"BZ2", ARCHIVE_BZIP2},  {L"BZIP2", ARCHIVE_BZIP2},
                {L"TBZ", ARCHIVE_BZIP2}, {L"TBZ2", ARCHIVE_BZIP2}, {L"ISO", ARCHIVE_ISO},
            };
            for (const NAMECODE& entry : kBefore) {
                if (extension == entry.pszName)
                    return entry.nCode;
            }
            if (IsUserArchiveExtension(extension))
                return ARCHIVE_CUSTOM_ZIP;
            if (extension == L"XZ" || extension == L"TXZ")
                return ARCHIVE_XZ;
            if (extension == L"EXE")
                return ProbeSelfExtractingArchive(current);
            return ARCHIVE_NONE;
        }
        int slash = current.ReverseFind(L'/');
        if (slash <= 0)
            return ARCHIVE_NONE;
        current = current.Left(slash);
    }
    return ARCHIVE_NONE;
}

CString CVeskArchiveTree::GetArchivePath(const CString& path) const
{
    CString current = path;
    while (!current.IsEmpty()) {
        FILESTATUS status = GetFileStatus(current);
        if (status.bExists && current[current.GetLength() - 1] != L'.') {
            if (!status.bIsFolder && IsArchiveExtension(current))
                return current;
            return CString();
        }
        int slash = current.ReverseFind(L'/');
        if (slash <= 0)
            return CString();
        current = current.Left(slash);
    }
    return CString();
}

// ---- roots -------------------------------------------------------------

bool CVeskArchiveTree::InitTree()
{
    DeleteAllItems();
    CFileIconList& icons = CFileIconList::Get();
    m_nFolderImage = icons.GetFolderIcon(false);
    m_nFolderOpenImage = icons.GetFolderIcon(true);
    wxImageList* images = icons.GetImageList();
    if (!images || images->GetImageCount() == 0)
        return false;
    SetImageList(images);
    if (!InsertDriveItems())
        return false;
    if (m_hFirstFixedDrive.IsOk())
        SelectItem(m_hFirstFixedDrive);
    return true;
}

bool CVeskArchiveTree::InsertDriveItems()
{
    CVeskZipApp* app = GetVeskZipApp();
    if (!app)
        return false;
    DeleteAllItems();
    m_hFirstFixedDrive = wxTreeItemId();
    m_hQuickAccessItem = wxTreeItemId();
    AddRoot(wxS("root"));
    std::vector<DRIVEROOT> drives;
    GetDriveRoots(drives);

    const CString& quickFolder = app->m_strArchiveQuickAccessFolder;
    if (app->m_bArchiveQuickAccess && !quickFolder.IsEmpty() && IsFolderPath(quickFolder)) {
        AppendQuickAccessRoot(quickFolder, m_nFolderImage, m_nFolderOpenImage);
        const bool bShowArchives = app->m_abQuickAccessShow[0] != 0;
        const bool bShowFolders = app->m_abQuickAccessShow[1] != 0;
        ListQuickAccessRoot(quickFolder, [&](const FOLDERITEM& link, bool bFolder) {
            return (bFolder && bShowFolders) ||
                   (!bFolder && bShowArchives && IsArchiveExtension(JoinPath(quickFolder, link.strName)));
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
    if (!item.IsOk() || item == GetRootItem() || IsPlaceholder(item))
        return CString();
    return BuildItemPath(item);
}

// ---- folder listing ------------------------------------------------------

wxTreeItemId CVeskArchiveTree::InsertFolderItem(const wxTreeItemId& parent, const CString& path,
                                                const wxTreeItemId& insertAfter)
{
    FILESTATUS status = GetFileStatus(path);
    if (!status.bExists)
        return wxTreeItemId();
    CFileIconList& icons = CFileIconList::Get();
    int image = status.bIsFolder ? m_nFolderImage : icons.GetFileIcon(path);
    int selected = status.bIsFolder ? m_nFolderOpenImage : image;
    wxString text(GetFileNamePart(path).GetString());
    if (parent == GetRootItem() && insertAfter.IsOk())
        return InsertItem(parent, insertAfter, text, image, selected);
    return AppendItem(parent, text, image, selected);
}

bool CVeskArchiveTree::HasSubfolders(const CString& folder) const
{
    return AnyFolderEntry(folder, [&](int dfd, const dirent& entry) {
        struct stat st {};
        bool bStat = entry.d_type == DT_DIR || ::fstatat(dfd, entry.d_name, &st, 0) == 0;
        bool bFolder = entry.d_type == DT_DIR || (bStat && S_ISDIR(st.st_mode));
        if (bFolder)
            return true;
        return bStat && S_ISREG(st.st_mode) &&
               IsArchiveExtension(JoinPath(folder, CString::FromUtf8(std::string(entry.d_name))));
    });
}

void CVeskArchiveTree::FillFolderItem(const wxTreeItemId& item, const CString& folder)
{
    CVeskZipApp* app = GetVeskZipApp();
    bool bTakeFolders = true;
    bool bTakeArchives = true;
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
        } else if (bTakeArchives && entry.bIsRegular && IsArchiveExtension(JoinPath(folder, entry.strName))) {
            archives.Add(entry.strName);
        }
    }
    wxBusyCursor wait;
    Freeze();
    folders.Sort();
    for (int i = 0; i < folders.GetSize(); ++i) {
        wxTreeItemId child = AppendItem(item, wxString(folders[i].GetString()), m_nFolderImage, m_nFolderOpenImage);
        if (HasSubfolders(JoinPath(folder, folders[i])))
            AppendPlaceholder(child);
    }
    archives.Sort();
    CFileIconList& icons = CFileIconList::Get();
    for (int i = 0; i < archives.GetSize(); ++i) {
        int image = icons.GetFileIcon(archives[i]);
        wxTreeItemId child = AppendItem(item, wxString(archives[i].GetString()), image, image);
        AppendPlaceholder(child);
    }
    Thaw();
}

CString CVeskArchiveTree::OpenErrorText(int type) const
{
    CString text = L"Cannot open the archive.";
    if (IsZipFamilyType(type) && m_pUnpacker && m_pUnpacker->IsDetailedError())
        text += L"\n\n" + m_pUnpacker->GetDetailedErrorMessage();
    return text;
}

void CVeskArchiveTree::ExpandItem(const wxTreeItemId& item)
{
    wxBusyCursor wait;
    Freeze();
    DeleteChildren(item);
    Thaw();
    CString path = GetItemPath(item);
    int type = GetArchiveType(path);
    if (IsZipFamilyType(type)) {
        ListZipArchive(item, path);
    } else if (type != ARCHIVE_NONE) {
        // The readers of the other formats are not part of the program yet.
        CVeskZipApp* app = GetVeskZipApp();
        if (!app || !app->m_bCreatingArchive)
            ShowError(L"Cannot open the archive.", L"Error Opening Archive");
    } else {
        FillFolderItem(item, path);
    }
}

// ---- selection text ----------------------------------------------------

CString CVeskArchiveTree::CountFolderObjects(const CString& folder) const
{
    std::vector<FOLDERITEM> entries;
    ListFolder(folder, entries);
    std::uint64_t objects = 0, archives = 0;
    for (const FOLDERITEM& entry : entries) {
        if (IsListedFolder(entry)) {
            ++objects;
        } else if (entry.bIsRegular && IsArchiveExtension(JoinPath(folder, entry.strName))) {
            ++objects;
            ++archives;
        }
    }
    CString text;
    text.Format(L"Objects: %s (including archives: %s)", FormatOfNumber64(objects).GetString(),
                FormatOfNumber64(archives).GetString());
    return text;
}

CString CVeskArchiveTree::GetItemInfoText(const CString& path) const
{
    int type = GetArchiveType(path);
    if (IsZipFamilyType(type)) {
        CVeskZipApp* app = GetVeskZipApp();
        return app && app->m_bCreatingArchive ? CString() : GetZipItemInfo(path);
    }
    if (type != ARCHIVE_NONE)
        return CString(); // the other formats' texts come with their readers
    return CountFolderObjects(path);
}

void CVeskArchiveTree::OnSelChanged(wxTreeEvent& event)
{
    CMainFrame* frame = GetFrame();
    wxTreeItemId item = event.GetItem();
    if (!frame || !item.IsOk() || IsPlaceholder(item))
        return;
    wxBusyCursor wait;
    CString path = GetItemPath(item);
    if (wxStatusBar* bar = frame->GetStatusBar())
        bar->SetStatusText(wxString(GetItemInfoText(path).GetString()), 0);
    if (frame->m_bRecordArchiveHistory)
        frame->AddArchiveHistory(path, GetItemImage(item), CString(GetItemText(item).ToStdWstring()));
}

void CVeskArchiveTree::OnItemActivated(wxTreeEvent&)
{
    // Double click and Enter open the entry; the item is neither expanded nor collapsed.
    OpenItem();
}

// ---- timers ------------------------------------------------------------

void CVeskArchiveTree::StartUnpackTimer(HWND progressWnd)
{
    m_hUnpackProgressWnd = progressWnd;
    m_nUnpackTimer = kUnpackTimerId;
    m_unpackTimer.Start(1000);
}

void CVeskArchiveTree::StopUnpackTimer()
{
    m_unpackTimer.Stop();
    m_nUnpackTimer = 0;
}

void CVeskArchiveTree::StartPackTimer(HWND progressWnd)
{
    m_hPackProgressWnd = progressWnd;
    m_nPackTimer = kPackTimerId;
    m_packTimer.Start(1000);
}

void CVeskArchiveTree::StopPackTimer()
{
    m_packTimer.Stop();
    m_nPackTimer = 0;
}

void CVeskArchiveTree::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == static_cast<int>(kUnpackTimerId) && m_nUnpackTimer)
        ::SendMessage(m_hUnpackProgressWnd, WM_UNPACK_TICK, 0, 0);
    else if (event.GetId() == static_cast<int>(kPackTimerId) && m_nPackTimer)
        ::SendMessage(m_hPackProgressWnd, WM_PACK_TICK, 0, 0);
}

LRESULT CVeskArchiveTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ARCHIVETREE_UPDATE)
        return OnArchiveTreeUpdate(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}
