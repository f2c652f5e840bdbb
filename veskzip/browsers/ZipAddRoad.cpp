/*
 * Carries one file or folder into a zip archive, from the choice of settings to the closed
 * archive, and reports failures in message boxes. ChooseSettings must run before
 * GetNewArchivePath, which takes the typed name only if the dialog was shown. CreateArchive or
 * OpenArchive then prepares the packer, and Add packs the source with the settings from MakeIni.
 * CreateArchive remembers the new path so that Add can show it in the file browser. Unless the
 * tree refreshes with each item, the steps switch the frame's forced refresh on and off around
 * their work.
 */
#include "veskzip/browsers/ZipAddRoad.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/VeskDragDropTree.h"
#include "veskzip/dialogs/NameAndLevel.h"
#include "veskzip/dialogs/PackProgress.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/zip/CZipPacker.h"

#include <memory>
#include <sys/stat.h>
#include <wx/utils.h>

namespace {

void ShowError(const CString& text, const wchar_t* caption)
{
    GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

CString CannotCreateText(const CString& path)
{
    CString text;
    text.Format(L"Cannot create the archive %s.", path.GetString());
    return text;
}

} // namespace

CZipAddRoad::CZipAddRoad(CMainFrame& frame, CVeskDragDropTree& tree, CVeskDragDropTree* reportTree)
    : m_frame(frame), m_tree(tree), m_pReportTree(reportTree)
{
}

// One hook for the whole program, handed out by reference so that it can be assigned. It starts
// out empty, and Add then skips it.
std::function<void(CPackProgress*)>& CZipAddRoad::PackStartHook()
{
    static std::function<void(CPackProgress*)> hook;
    return hook;
}

// Returns false only when the dialog is cancelled. If no dialog is needed, the option rules are
// applied to the frame's settings directly and the work goes on.
bool CZipAddRoad::ChooseSettings(bool bCreation, const CString& name, bool bNameEditable)
{
    m_bDialogShown = IsNameDialogNeeded(m_frame, bCreation);
    if (!m_bDialogShown) {
        ApplyPackOptionRules(m_frame, m_frame);
        return true;
    }
    CNameAndLevel dialog(nullptr, m_frame, m_frame);
    dialog.SetPreset(GetNameAndLevelPreset(m_frame, name, bNameEditable));
    if (dialog.DoModal())
        return true;
    // A cancelled dialog must not leave a typed password in the frame for the next operation.
    m_frame.WipePackPassword();
    // The tree shows the item the drop or command worked on.
    if (CVeskDragDropTree* tree = m_pReportTree) {
        wxBusyCursor wait;
        tree->Freeze();
        if (tree->m_hTargetItem.IsOk()) {
            tree->SetItemDropHighlight(tree->m_hTargetItem, false);
            tree->SelectItem(tree->m_hTargetItem);
        }
        tree->Thaw();
    }
    return false;
}

CString CZipAddRoad::GetNewArchivePath(const CString& folder, const CString& source)
{
    // Trimmed first, since a folder given as "/a/b/" would otherwise have nothing after its last
    // slash to serve as a name.
    CString name = GetFileNamePart(CVeskDragDropTree::TrimTrailingSlashesOf(source));
    if (m_bDialogShown)
        name = m_frame.m_strNewArchiveName;
    const CString path = ::GetNewArchivePath(folder, GetArchiveTitle(name));
    // An empty result means failure and has already been reported, so the caller just stops.
    if (path.IsEmpty())
        ShowError(CannotCreateText(JoinPath(folder, name + L".zip")), L"Error Creating Archive");
    return path;
}

bool CZipAddRoad::CreateArchive(CZipPacker& packer, const CString& archivePath, const CString& source)
{
    // lstat looks at a link itself, not at its target, so even a dangling link at the archive path
    // counts as existing and leads to the question.
    struct stat archive {}, item {};
    const std::string native = NativePath(archivePath);
    const bool bExists = ::lstat(native.c_str(), &archive) == 0;
    // The new archive would overwrite the very item it is to hold.
    if (bExists && ::lstat(NativePath(source).c_str(), &item) == 0 && archive.st_dev == item.st_dev &&
        archive.st_ino == item.st_ino) {
        ShowError(CannotCreateText(archivePath) + L"\n\n(The archive would replace the item to be packed.)",
                  L"Error Creating Archive");
        return false;
    }
    if (bExists) {
        CString text = L"Replace the existent file:\n\n" + archivePath + L"\n";
        const FILESTATUS status = GetFileStatus(archivePath);
        if (status.bExists)
            text += FormatOfNumber64(status.qwSize) + L" bytes, " + FormatFileTime(status.nModified);
        text += L"\n\nwith the created archive?";
        // Anything but Yes returns false without an error message, as the user has decided.
        if (GetEngineHost().MessageBox(text, L"Confirm Replace", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }

    packer.SetWndArchiveTree(m_pReportTree);
    CVeskZipApp* app = GetVeskZipApp();
    const bool bRefreshEach = m_frame.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem != 0;
    // The flag is set just around the packer's call and cleared before the result is looked at, so
    // success and failure both leave it at 0.
    if (app)
        app->m_bCreatingArchive = 1;
    // The creation's report shows the new archive at once.
    if (!bRefreshEach)
        m_frame.ForceArchiveTreeRefresh(true);
    const bool bCreated = packer.CreateArchive(archivePath);
    if (app)
        app->m_bCreatingArchive = 0;
    if (!bRefreshEach)
        m_frame.ForceArchiveTreeRefresh(false);
    if (bCreated)
        m_strCreatedArchive = archivePath;
    if (!bCreated) {
        CString text = CannotCreateText(archivePath);
        if (!packer.GetDetailedErrorMessage().IsEmpty())
            text += L"\n\n" + packer.GetDetailedErrorMessage();
        ShowError(text, L"Error Creating Archive");
    }
    return bCreated;
}

// Failure is reported here, with the packer's details if there are any; the caller needs no
// message of its own.
bool CZipAddRoad::OpenArchive(CZipPacker& packer, const CString& archivePath)
{
    if (packer.OpenArchive(archivePath, false))
        return true;
    CString text = L"Cannot open the archive.";
    if (!packer.GetDetailedErrorMessage().IsEmpty())
        text += L"\n\n" + packer.GetDetailedErrorMessage();
    ShowError(text, L"Error Opening Archive");
    return false;
}

// Takes a snapshot of the frame's settings, so later changes there do not affect it. The snapshot
// holds the password too.
INIPACK CZipAddRoad::MakeIni(bool bFastAppend) const
{
    INIPACK ini;
    ini.bRefreshEachItem = m_frame.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem;
    ini.bFastAppend = bFastAppend ? 1 : 0;
    ini.bFilesWithoutPaths = m_frame.m_bPackFilesWithoutPaths;
    ini.bFoldersWithoutPaths = m_frame.m_bPackFoldersWithoutPaths;
    ini.bAskBeforeUpdating = m_frame.m_bAskBeforeUpdating;
    ini.nLevel = m_frame.m_nPackLevel;
    ini.nMethod = m_frame.m_nPackMethod;
    ini.bUseExtensionMap = m_frame.m_bPackUsePlan;
    ini.bEncrypt = m_frame.m_bPackEncrypt;
    ini.strPassword = m_frame.m_strPackPassword;
    ini.nEncryption = m_frame.m_nPackEncryption;
    return ini;
}

// Packs between fnBegin and fnEnd, then brings the trees up to date, closes the archive and
// reports at most one error. The result is true only if both the adding and the close succeeded;
// with bKeepOpen the close is left out and counts as good.
bool CZipAddRoad::Add(CZipPacker& packer, const INIPACK& ini, const CString& source, bool bFolder,
                      const CString& archiveFolder, bool bTreeSet, const RUNNING& running, bool bKeepOpen)
{
    auto dialog = std::make_unique<CPackProgress>();
    const HWND progress = dialog->GetSafeHwnd();
    packer.SetHandleDialogProgress(progress);
    if (!bTreeSet)
        packer.SetWndArchiveTree(m_pReportTree);
    packer.SetIni(ini);
    if (m_frame.m_bPackUsePlan)
        packer.SetMapExtensionToMethod(&m_frame.m_mapPlanMethods);
    INIPACK wiped = ini;
    WipeString(wiped.strPassword);

    const bool bRefreshEach = m_frame.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem != 0;
    // A folder refreshes the tree once at its end, a single file at once.
    if (!bRefreshEach)
        m_frame.ForceArchiveTreeRefresh(!bFolder);
    running.fnBegin(progress);
    // Runs once the operation has begun and the progress window exists, but before the first item
    // is packed.
    if (PackStartHook())
        PackStartHook()(dialog.get());
    bool bAdded;
    if (bFolder)
        bAdded = archiveFolder.IsEmpty() ? packer.AddFolderToArchive(source, source)
                                         : packer.AddFolderToArchiveFolder(source, source, archiveFolder);
    else
        bAdded = archiveFolder.IsEmpty() ? packer.AddFileToArchive(source)
                                         : packer.AddFileToArchiveFolder(source, archiveFolder);
    // Saved before CloseArchive uses the same packer, so that the message below tells why the
    // adding failed.
    const CString addError = packer.GetDetailedErrorMessage();
    const bool bAborted = packer.IsAborted();
    running.fnEnd();
    if (auto* archiveTree = dynamic_cast<CVeskArchiveTree*>(m_pReportTree))
        archiveTree->FinishAddReports();
    // A held archive has no directory on disk until its close, which tells the tree.
    if (bFolder && !bRefreshEach && !bKeepOpen) {
        m_frame.ForceArchiveTreeRefresh(true);
        if (m_pReportTree) {
            const CString last = m_frame.GetLastArchiveTreeUpdatePath();
            // SendMessage returns after the message is handled, so the pointer into the local
            // string stays valid; a posted message would outlive it.
            m_pReportTree->SendMessage(WM_ARCHIVETREE_UPDATE, 0, reinterpret_cast<LPARAM>(last.GetString()));
        }
    }
    // A new archive takes its name at the close, which reports it once more;
    // an archive kept open for the next items of a drop is closed by the drop.
    const bool bClosed = bKeepOpen || packer.CloseArchive();
    if (!bRefreshEach)
        m_frame.ForceArchiveTreeRefresh(false);
    dialog->Destroy();
    dialog.release(); // wx deletes the window once it is destroyed
    // The file browser shows the new archive where it lists its folder.
    CVeskFileTree* fileTree = m_frame.GetFileTree();
    if (fileTree && !m_strCreatedArchive.IsEmpty())
        fileTree->ShowNewFile(m_strCreatedArchive);

    CString text;
    // A user's abort and a declined replacement show no adding error, though the result is still
    // false. A failed close is reported only if no adding error was shown.
    if (!bAdded && !bAborted && addError != CZipPacker::kErrorNotReplaced) {
        text.Format(L"Cannot add %s to the archive %s.", source.GetString(), packer.GetArchivePath().GetString());
        if (!addError.IsEmpty())
            text += L"\n\n" + addError;
        ShowError(text, L"Error Adding to Archive");
    } else if (!bClosed) {
        ShowCloseError(packer);
    }
    return bAdded && bClosed;
}

void CZipAddRoad::ShowCloseError(const CZipPacker& packer)
{
    CString text;
    text.Format(L"Cannot write the archive %s.", packer.GetArchivePath().GetString());
    if (!packer.GetDetailedErrorMessage().IsEmpty())
        text += L"\n\n" + packer.GetDetailedErrorMessage();
    ShowError(text, L"Error Adding to Archive");
}

// Closes an archive that Add left open with bKeepOpen, once the last item of the drop is in. A
// write error that appears only at the close is reported here.
bool CZipAddRoad::CloseHeldArchive(CZipPacker& packer)
{
    if (packer.CloseArchive())
        return true;
    ShowCloseError(packer);
    return false;
}
