// The frame's side of the bookmarks: the models behind the Bookmarks
// drop-downs, their icons, and the writing of a new bookmark file.
#include "veskzip/frame/MainFrame.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "veskzip/bookmarks/AddBookmark.h"
#include "veskzip/bookmarks/BookmarksManager.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/browsers/VeskDragDropTree.h"
#include "veskzip/frame/MainFrameIds.h"

#include <dirent.h>
#include <wx/msgdlg.h>

namespace {

// True when the folder holds anything besides "." and "..": stops at the first entry.
bool HasFolderEntries(const CString& folder)
{
    // The empty test comes first, so a bookmarks folder that is not set answers false and
    // AnyFolderEntry is not called for it.
    return !folder.IsEmpty() && CVeskDragDropTree::AnyFolderEntry(folder, [](int, const dirent&) { return true; });
}

// Checks the label and path, then sets the keys in the order given and
// writes the file atomically; a file of that name keeps its other lines.
bool WriteBookmark(const CString& folder, const CString& name, const wchar_t* section,
                   const std::vector<std::pair<const wchar_t*, CString>>& keys, CString& error)
{
    // The label becomes a file name: "Work" gives "Work.vkb" in the chosen folder. A "/" would
    // make it a path, so "a/b" is refused here, before any file is touched.
    if (name.IsEmpty() || name.FindOneOf(L"\r\n/") >= 0) {
        error = L"The bookmark label \"" + name + L"\" cannot be used: a label is not empty and holds no line break or \"/\".";
        return false;
    }
    // All values pass this check before the first one is set, so a refused path leaves an existing
    // bookmark file unchanged. A value in an INI file ends with its line, and a line break would
    // cut the path in two.
    for (const auto& key : keys) {
        if (!CIniFile::IsStorableValue(key.second)) {
            error = L"A path that holds a line break cannot be kept in a bookmark.";
            return false;
        }
    }
    CIniFile file(JoinPath(folder, name + L".vkb"));
    // The file is loaded before keys are set, as saving without its old content would drop the
    // other lines. From here each step runs only if those before it succeeded: one failed
    // SetString skips the remaining keys and the Save.
    bool bWritten = file.Load();
    for (const auto& key : keys)
        bWritten = bWritten && file.SetString(section, key.first, key.second);
    bWritten = bWritten && file.Save();
    if (!bWritten) {
        // The callers show this text as it is, so it names the full target path and adds the
        // file's own reason where there is one. On success the caller's error string stays
        // untouched.
        error = L"The bookmark cannot be written to \"" + file.GetPath() + L"\".";
        if (!file.GetLastError().IsEmpty())
            error += L"\n\n" + file.GetLastError();
    }
    return bWritten;
}

} // namespace

// OnShowPopupMenu calls this each time the drop-down opens, so the menu follows changes in the
// folder. Clear has to precede the load, or entries of the former load could stay in the model.
// The result does not depend on what the folder holds.
bool CMainFrame::ReloadArchiveBookmarks(const CString& folder)
{
    m_ArchiveBookmarks.Clear();
    m_ArchiveBookmarks.LoadArchiveBookmarks(folder, this);
    return true;
}

bool CMainFrame::ReloadFileBookmarks(const CString& folder)
{
    m_FileBookmarks.Clear();
    m_FileBookmarks.LoadFileBookmarks(folder, this);
    return true;
}

// The answer comes from the disk and not from the model, so it holds before the first reload too.
// Any entry counts, a subfolder or a foreign file as much as a bookmark.
bool CMainFrame::HasArchiveBookmarks() const
{
    return HasFolderEntries(m_strArchiveBookmarksFolder);
}

bool CMainFrame::HasFileBookmarks() const
{
    return HasFolderEntries(m_strFileBookmarksFolder);
}

// Mode 1 takes the icon of the path itself, mode 0 goes by the extension, and another mode gives
// -1, which MakeDynamicItem shows as an item without an icon.
int CMainFrame::GetBookmarkIconIndex(const CString& path, int nMode)
{
    if (nMode == 1)
        return CFileIconList::Get().GetPathIcon(path);
    if (nMode != 0)
        return -1;
    // Only the name's extension counts: the file itself is never looked at.
    const CString name = GetFileNamePart(path);
    const int dot = name.ReverseFind(L'.');
    // "/a/b.tar.gz" asks for the icon of "file.gz", and "README", where ReverseFind gives -1, for
    // that of plain "file".
    return CFileIconList::Get().GetFileIcon(L"file" + (dot < 0 ? CString() : name.Mid(dot)));
}

// Only the last extension goes: "/a/report.tar.gz" proposes "report.tar". The result is a proposal
// for the dialog; WriteBookmark checks the label that is finally chosen.
CString CMainFrame::ProposeBookmarkLabel(const CString& path)
{
    CString label = GetFileNamePart(path);
    const int dot = label.ReverseFind(L'.');
    // A hidden name (".config") keeps its only dot.
    if (dot > 0)
        label = label.Left(dot);
    return label;
}

bool CMainFrame::WriteFileBookmark(const CString& folder, const CString& name, const CString& path, CString& error)
{
    return WriteBookmark(folder, name, L"FileBookmark",
                         {{L"Type", IsFolderPath(path) ? L"1" : L"0"}, {L"Path", path}}, error);
}

bool CMainFrame::WriteArchiveBookmark(const CString& folder, const CString& name, const CString& path, int image,
                                      int folderImage, CString& error)
{
    // The disk decides the type: an existing file keeps Type 0 and Icon 1, an existing folder gets
    // Type 1 and Icon 0, and a path that does not exist, such as "/d/a.zip/docs", is taken for an
    // archive item.
    const FILESTATUS status = GetFileStatus(path);
    CString type = L"0", icon = L"1";
    if (!status.bExists) {
        // An item inside an archive: a folder or a file entry.
        type = L"2";
        // The disk cannot tell a folder entry from a file entry here, so the image from the tree
        // does. AddArchiveBookmark passes m_nFolderIconIndex for the comparison, which
        // InitBrowsers must have set before.
        icon = image == folderImage ? L"2" : L"3";
    } else if (status.bIsFolder) {
        type = L"1";
        icon = L"0";
    }
    return WriteBookmark(folder, name, L"ArchiveBookmark", {{L"Type", type}, {L"Icon", icon}, {L"Path", path}},
                         error);
}

void CMainFrame::AddFileBookmark(const CString& path)
{
    ADDBOOKMARK request{L"Add File Boookmark", m_strFileBookmarksFolder, ProposeBookmarkLabel(path), 2};
    // With no dialog function set, or when the dialog is cancelled, nothing is written. Only a
    // true result means that m_strNewBookmarkFolder and m_strNewBookmarkName hold the choice for
    // this request.
    if (!m_fnAddBookmarkDialog || !m_fnAddBookmarkDialog(*this, request))
        return;
    CString error;
    if (!WriteFileBookmark(m_strNewBookmarkFolder, m_strNewBookmarkName, path, error))
        wxMessageBox(wxString(error.GetString()), kTitle, wxOK | wxICON_ERROR, this);
}

void CMainFrame::AddArchiveBookmark(const CString& path, int image)
{
    ADDBOOKMARK request{L"Add Archive Boookmark", m_strArchiveBookmarksFolder, ProposeBookmarkLabel(path), 1};
    if (!m_fnAddBookmarkDialog || !m_fnAddBookmarkDialog(*this, request))
        return;
    CString error;
    if (!WriteArchiveBookmark(m_strNewBookmarkFolder, m_strNewBookmarkName, path, image, m_nFolderIconIndex, error))
        wxMessageBox(wxString(error.GetString()), kTitle, wxOK | wxICON_ERROR, this);
}

// Until this has run, AddFileBookmark and AddArchiveBookmark return without doing anything, as the
// dialog function is still empty.
void CMainFrame::SetUpBookmarkDialogs()
{
    m_fnAddBookmarkDialog = [](CMainFrame& frame, const ADDBOOKMARK& request) {
        CAddBookmark dialog(&frame);
        dialog.m_strTitle = request.strTitle;
        dialog.m_strRootFolder = request.strRootFolder;
        dialog.m_strLabel = request.strLabel;
        dialog.m_nKind = request.nHelpTopic;
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // The choice is copied into the frame because the dialog is a local that ends with this
        // call. After a cancel the two members keep their former values.
        frame.m_strNewBookmarkFolder = dialog.m_strChosenFolder;
        frame.m_strNewBookmarkName = dialog.m_strChosenLabel;
        return true;
    };
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenBookmarksManager(true); }, ID_TOOLS_FILE_BOOKMARKS_MANAGER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenBookmarksManager(false); }, ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER);
}

// The outcome of the dialog is not needed: the drop-downs reload their folder whenever they open,
// so changes made in the manager show up there without a refresh here.
void CMainFrame::OpenBookmarksManager(bool bFileBookmarks)
{
    if (IsOperationRunning())
        return;
    CBookmarksManager dialog(this);
    dialog.m_strTitle = bFileBookmarks ? L"File Boookmarks Manager" : L"Archive Boookmarks Manager";
    dialog.m_bFileBookmarks = bFileBookmarks ? 1 : 0;
    dialog.m_strRootFolder = bFileBookmarks ? m_strFileBookmarksFolder : m_strArchiveBookmarksFolder;
    dialog.m_strColumnsSection = bFileBookmarks ? L"FileBookmarksList_Columns" : L"ArchiveBookmarksList_Columns";
    dialog.m_nHelpKind = bFileBookmarks ? 2 : 1;
    dialog.ShowModal();
}
