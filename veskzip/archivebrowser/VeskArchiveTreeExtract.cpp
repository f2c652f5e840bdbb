// Extraction from the archive tree: the reader slot, ExtractItem and the
// opening of an entry through the temporary folder.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "veskzip/dialogs/UnpackProgress.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <wx/msgdlg.h>

namespace {

// The fixed settings of an opened or dragged entry: no stored paths, no question.
INIUNPACK FixedUnpackSettings()
{
    // Both kinds of caller get the same values whatever the user's unpack settings are, so an
    // entry ends up directly in its destination folder and the reader does not stop for an
    // overwrite question.
    INIUNPACK ini;
    ini.bFilesWithoutPaths = 1;
    ini.bFoldersWithoutPaths = 1;
    ini.bArchivesWithoutPaths = 1;
    ini.bAskBeforeOverwriting = 0;
    return ini;
}

// Removes every execute bit of a regular file (never through a link).
void RemoveExecuteBits(const CString& path)
{
    struct stat st {};
    // A failed lookup, or anything other than a regular file, leaves the mode untouched. For a
    // regular file the 0666 mask keeps just the read and write bits, so 0755 becomes 0644.
    if (::fstatat(AT_FDCWD, NativePath(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    ::fchmodat(AT_FDCWD, NativePath(path).c_str(), st.st_mode & 0666, 0);
}

} // namespace

// One callable shared by all trees, empty until someone sets it through the returned reference.
// ExtractItem runs it once the progress dialog exists and before the first entry is unpacked;
// OpenItem does not use it.
std::function<void(CUnpackProgress*)>& CVeskArchiveTree::UnpackStartHook()
{
    static std::function<void(CUnpackProgress*)> hook;
    return hook;
}

// True from before ExtractItem or OpenItem opens the archive until its reader is closed again,
// error boxes included.
bool CVeskArchiveTree::IsBusy() const
{
    return m_bOperationRunning;
}

// Fills the reader slot that the Unpack methods work on, dropping a reader left from before. When
// the archive itself fails to open, the reader stays in the slot, so the caller has to call
// CloseUnpacker after a failure as well.
bool CVeskArchiveTree::OpenUnpacker(const CString& archivePath, int type)
{
    m_pUnpacker.reset();
    // Only the ZIP family has a reader so far; the other types open once theirs exist.
    if (!IsZipFamilyType(type))
        return false;
    m_pUnpacker = std::make_unique<CZipUnpacker>();
    return m_pUnpacker->OpenArchive(archivePath);
}

// Needs an open reader. Without one, or for a type outside the ZIP family, the answer is false,
// which then does not mean that the entry is a file.
bool CVeskArchiveTree::IsUnpackerFolder(const CString& entry, int type)
{
    return IsZipFamilyType(type) && m_pUnpacker && m_pUnpacker->IsFolder(entry);
}

// Does nothing on an empty slot, so it can follow a refused type or an earlier close.
void CVeskArchiveTree::CloseUnpacker(int)
{
    if (m_pUnpacker)
        m_pUnpacker->CloseArchive();
    m_pUnpacker.reset();
}

namespace {

// Run before each unpacking, because the reader keeps the window, tree and settings it was last
// given. A null tree means no tree is told about the written items, and a null dialog gives a null
// progress window.
void PrepareReader(CZipUnpacker& reader, CUnpackProgress* dialog, CWnd* reportTree, const INIUNPACK& ini)
{
    reader.SetHandleDialogProgress(dialog ? dialog->GetSafeHwnd() : nullptr);
    reader.SetWndFileTree(reportTree);
    reader.SetIni(ini);
}

} // namespace

// Unpacks with the user's settings from the frame and reports to m_pReportTree. OpenUnpacker must
// have succeeded first; false covers both a missing precondition and a failed unpacking.
bool CVeskArchiveTree::UnpackArchiveTo(const CString& destination, int type, CUnpackProgress* dialog)
{
    CMainFrame* frame = GetFrame();
    if (!IsZipFamilyType(type) || !m_pUnpacker || !frame)
        return false;
    PrepareReader(*m_pUnpacker, dialog, m_pReportTree, frame->m_iniUnpack);
    return m_pUnpacker->UnpackArchive(destination);
}

// The entry is the path inside the archive, without the archive path and its slash.
bool CVeskArchiveTree::UnpackFolderTo(const CString& entry, const CString& destination, int type,
                                      CUnpackProgress* dialog)
{
    CMainFrame* frame = GetFrame();
    if (!IsZipFamilyType(type) || !m_pUnpacker || !frame)
        return false;
    PrepareReader(*m_pUnpacker, dialog, m_pReportTree, frame->m_iniUnpack);
    return m_pUnpacker->UnpackFolder(entry, destination);
}

bool CVeskArchiveTree::UnpackFileTo(const CString& entry, const CString& destination, int type,
                                    CUnpackProgress* dialog)
{
    CMainFrame* frame = GetFrame();
    if (!IsZipFamilyType(type) || !m_pUnpacker || !frame)
        return false;
    PrepareReader(*m_pUnpacker, dialog, m_pReportTree, frame->m_iniUnpack);
    return m_pUnpacker->UnpackFile(entry, destination);
}

// Takes the fixed settings and no report tree, so unlike UnpackFolderTo it needs no frame and
// leaves the file tree uninformed.
bool CVeskArchiveTree::UnpackFolderForDrag(const CString& entry, const CString& destination, int type,
                                           CUnpackProgress* dialog)
{
    if (!IsZipFamilyType(type) || !m_pUnpacker)
        return false;
    PrepareReader(*m_pUnpacker, dialog, nullptr, FixedUnpackSettings());
    return m_pUnpacker->UnpackFolder(entry, destination);
}

// OpenItem also uses this one, to put a single file straight into the temporary folder.
bool CVeskArchiveTree::UnpackFileForDrag(const CString& entry, const CString& destination, int type,
                                         CUnpackProgress* dialog)
{
    if (!IsZipFamilyType(type) || !m_pUnpacker)
        return false;
    PrepareReader(*m_pUnpacker, dialog, nullptr, FixedUnpackSettings());
    return m_pUnpacker->UnpackFile(entry, destination);
}

// The path names the archive itself or something inside it, and that decides which of the three
// Unpack methods runs. Control goes from opening the reader through the dialog and the unpacking
// to the refresh, then the error text, and last the closing of the reader.
void CVeskArchiveTree::ExtractItem(const CString& path, const CString& destination, int type)
{
    CMainFrame* frame = GetFrame();
    // One operation at a time: the running one owns the reader slot.
    if (!frame || m_bOperationRunning || frame->m_bArchiveUnpackRunning)
        return;
    CString archivePath = GetArchivePath(path);
    if (archivePath.IsEmpty())
        return;
    // Each exit below has to clear this flag again, or the tree would refuse all later operations.
    m_bOperationRunning = true;
    if (!OpenUnpacker(archivePath, type)) {
        ShowError(OpenErrorText(type), L"Error Opening Archive");
        CloseUnpacker(type);
        m_bOperationRunning = false;
        return;
    }
    enum { kArchive, kFolder, kFile } what = kArchive;
    CString entry;
    if (path.CompareNoCase(archivePath) != 0) {
        // Skips the archive path and the slash after it: with "/d/a.zip" (8 characters),
        // "/d/a.zip/docs/x.txt" gives Mid(9), which is "docs/x.txt".
        entry = path.Mid(archivePath.GetLength() + 1);
        what = IsUnpackerFolder(entry, type) ? kFolder : kFile;
    }

    auto dialog = std::make_unique<CUnpackProgress>();
    StartUnpackTimer(dialog->GetSafeHwnd());
    // Without a refresh per item, the force flag is set at once for a single file. For a folder or
    // a whole archive it is held at 0, and one forced update follows after the unpacking.
    const bool bRefreshEach = frame->m_bRefreshFileBrowserTreeWithAddingOfEachItem != 0;
    if (!bRefreshEach)
        frame->m_bForceFileTreeRefresh = what == kFile ? 1 : 0;
    frame->m_bArchiveUnpackRunning = 1;
    m_hUnpackStopWnd = dialog->GetSafeHwnd();
    if (UnpackStartHook())
        UnpackStartHook()(dialog.get());

    bool bDone = false;
    switch (what) {
    case kArchive:
        bDone = UnpackArchiveTo(destination, type, dialog.get());
        break;
    case kFolder:
        bDone = UnpackFolderTo(entry, destination, type, dialog.get());
        break;
    case kFile:
        bDone = UnpackFileTo(entry, destination, type, dialog.get());
        break;
    }

    frame->m_bArchiveUnpackRunning = 0;
    if (what != kFile && !bRefreshEach) {
        frame->m_bForceFileTreeRefresh = 1;
        if (m_pReportTree && !frame->m_strLastFileTreeUpdatePath.IsEmpty()) {
            // The message carries a bare pointer, so a local copy keeps the text alive even if
            // handling the update changes the frame's string. SendMessage returns after the
            // handling, so the copy lives long enough.
            CString last = frame->m_strLastFileTreeUpdatePath;
            m_pReportTree->SendMessage(WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(last.GetString()));
        }
    }
    StopUnpackTimer();
    dialog->Destroy();
    dialog.release(); // wx deletes the window once it is destroyed

    if (!bDone) {
        CString text, caption;
        switch (what) {
        case kArchive:
            text.Format(L"Cannot unpack the archive %s.", archivePath.GetString());
            caption = L"Error Unpacking Archive";
            break;
        case kFolder:
            text.Format(L"Cannot unpack the folder %s.", entry.GetString());
            caption = L"Error Unpacking Folder";
            break;
        case kFile:
            text.Format(L"Cannot unpack the file %s.", entry.GetString());
            caption = L"Error Unpacking File";
            break;
        }
        // The details live in the reader, so they must be read before CloseUnpacker destroys it.
        if (IsZipFamilyType(type) && m_pUnpacker && m_pUnpacker->IsDetailedError())
            text += L"\n\n" + m_pUnpacker->GetDetailedErrorMessage();
        ShowError(text, caption);
    }
    CloseUnpacker(type);
    m_bOperationRunning = false;
}

// The cast gives null when the report tree is not a file tree, and the drop is then ignored. A
// running operation is refused later, by ExtractItem.
void CVeskArchiveTree::DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem)
{
    auto* fileTree = dynamic_cast<CVeskFileTree*>(m_pReportTree);
    if (!fileTree || !dragItem.IsOk() || !dropItem.IsOk())
        return;
    CString source = GetItemPath(dragItem);
    // The file tree gives the real folder of an item below its Quick Access root.
    CString destination = fileTree->GetItemPath(dropItem);
    if (source.IsEmpty() || destination.IsEmpty())
        return;
    ExtractItem(source, destination, GetArchiveType(source));
}

// Unpacks the selected file into the temporary folder and hands it to the file tree's open hook.
// The archive's own item and folders inside it are left alone.
void CVeskArchiveTree::OpenItem()
{
    CMainFrame* frame = GetFrame();
    if (!frame || !frame->m_bEnableDoubleClickToOpenAFileFromArchive || m_bOperationRunning ||
        frame->m_bArchiveUnpackRunning || frame->m_strTempFolder.IsEmpty())
        return;
    CString path = GetItemPath(GetSelection());
    int type = GetArchiveType(path);
    CString archivePath = GetArchivePath(path);
    if (archivePath.IsEmpty() || path.CompareNoCase(archivePath) == 0)
        return;
    CString entry = path.Mid(archivePath.GetLength() + 1);
    m_bOperationRunning = true;
    // The folder question needs an open reader, so the order of the two tests matters. Either
    // outcome ends quietly, and the slot is emptied because a reader may be in it.
    if (!OpenUnpacker(archivePath, type) || IsUnpackerFolder(entry, type)) {
        CloseUnpacker(type);
        m_bOperationRunning = false;
        return;
    }
    auto dialog = std::make_unique<CUnpackProgress>();
    StartUnpackTimer(dialog->GetSafeHwnd());
    frame->m_bArchiveUnpackRunning = 1;
    m_hUnpackStopWnd = dialog->GetSafeHwnd();
    const CString tempFolder = frame->m_strTempFolder;
    // Stored paths are dropped here, so "docs/x.txt" is written as "x.txt" directly in the
    // temporary folder. That is why the join below uses just the name part of the entry.
    bool bDone = UnpackFileForDrag(entry, tempFolder, type, dialog.get());
    // The file in the temporary folder: its name joined safely, never executable.
    CString written;
    if (bDone && SafeJoinPath(tempFolder, GetFileNamePart(entry), written)) {
        // Must come before the hook, so that the file has lost its execute bits by the time it is
        // opened.
        RemoveExecuteBits(written);
        if (CVeskFileTree::OpenHook())
            CVeskFileTree::OpenHook()(written);
    } else {
        // Also reached when the unpacking worked but the name could not be joined to the temporary
        // folder; the reader may then have no details to add.
        CString text;
        text.Format(L"Cannot unpack the file %s.", entry.GetString());
        if (IsZipFamilyType(type) && m_pUnpacker && m_pUnpacker->IsDetailedError())
            text += L"\n\n" + m_pUnpacker->GetDetailedErrorMessage();
        ShowError(text, L"Error Unpacking File");
    }
    frame->m_bArchiveUnpackRunning = 0;
    StopUnpackTimer();
    dialog->Destroy();
    dialog.release();
    CloseUnpacker(type);
    m_bOperationRunning = false;
}
