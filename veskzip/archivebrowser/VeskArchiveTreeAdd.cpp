// Files and folders of other programs dropped on the archive tree: added to
// a ZIP archive, or packed into a new one in a plain folder.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/browsers/ZipAddRoad.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/zip/CZipPacker.h"

// Takes one dropped file or folder per call and adds it to the archive at the drop target, or
// packs it into a new archive when the target is a plain folder. In the second case the call with
// more false creates the archive and stores its path, and calls with more true follow it there.
// Additions to an existing archive go through a packer that OpenDropArchive keeps open across
// calls, so EndExternalDrop has to run before that archive is closed and the tree refreshed.
// ResetExternalDrop also forgets the new archive's path.
bool CVeskArchiveTree::DropExternalFile(const CString& path, const wxTreeItemId& target, bool more)
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return false;
    if (IsOperationRunning()) {
        CString text;
        text.Format(L"%s is not added: another operation is running.", path.GetString());
        GetEngineHost().MessageBox(text, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
        return false;
    }
    const CString targetPath = GetItemPath(target);
    const FILESTATUS status = GetFileStatus(path);
    // A link to a folder counts as no folder here, and neither does a path that does not exist.
    const bool bFolder = status.bExists && status.bIsFolder && !status.bIsLink;
    CZipAddRoad road(*frame, *this, m_pReportTree);
    CZipAddRoad::RUNNING running;
    // Whatever fnBegin sets, fnEnd has to undo: the frame's flag, the stop window and the timer.
    running.fnBegin = [this, frame](HWND progress) {
        frame->SetArchiveAddRunning(true);
        m_hPackStopWnd = progress;
        StartPackTimer(progress);
    };
    running.fnEnd = [this, frame] {
        frame->SetArchiveAddRunning(false);
        m_hPackStopWnd = nullptr;
        StopPackTimer();
    };

    CString archivePath;
    const bool bInArchive = GetFormats().FindFormat(targetPath, &archivePath) != nullptr;
    if (bInArchive) {
        // Only formats that can add files are written.
        if (!(GetOperations().GetAbilities(targetPath) & ARCHIVE_CAN_ADD))
            return false;
        if (!road.ChooseSettings(false, GetFileNamePart(archivePath), false))
            return false;
        CZipPacker* packer = OpenDropArchive(archivePath);
        if (!packer)
            return false;
        // The +1 skips the slash after the archive's name: with "/a/b.zip" (8 characters),
        // "/a/b.zip/docs" gives Mid(9), "docs". The archive itself gives an empty folder, its
        // root.
        const CString archiveFolder =
            targetPath.CompareNoCase(archivePath) == 0 ? CString() : targetPath.Mid(archivePath.GetLength() + 1);
        return road.Add(*packer, road.MakeIni(false), path, bFolder, archiveFolder, false, running, true);
    }

    if (!more) {
        // The first item creates the archive in the plain folder.
        m_strDropArchivePath.Empty();
        if (!IsFolderPath(targetPath))
            return false;
        const CString title = GetArchiveTitle(GetFileNamePart(TrimTrailingSlashes(path)));
        if (!road.ChooseSettings(true, title, frame->m_bAskBeforeCreation != 0))
            return false;
        const CString newPath = road.GetNewArchivePath(targetPath, path);
        if (newPath.IsEmpty())
            return false;
        CZipPacker packer;
        if (!road.CreateArchive(packer, newPath, path))
            return false;
        const bool bAdded = road.Add(packer, road.MakeIni(true), path, bFolder, CString(), true, running);
        // Stored even when Add failed, so the items that follow still find the archive created
        // here.
        m_strDropArchivePath = newPath;
        return bAdded;
    }

    // A later item goes into the archive the first one created.
    if (m_strDropArchivePath.IsEmpty())
        return false;
    if (!road.ChooseSettings(false, GetFileNamePart(m_strDropArchivePath), false))
        return false;
    CZipPacker* packer = OpenDropArchive(m_strDropArchivePath);
    if (!packer)
        return false;
    return road.Add(*packer, road.MakeIni(false), path, bFolder, CString(), false, running, true);
}

CZipPacker* CVeskArchiveTree::OpenDropArchive(const CString& archivePath)
{
    // Successive items for the same archive reuse the held packer; the tree keeps ownership of the
    // returned pointer.
    if (m_pDropPacker && m_strDropPackerPath == archivePath)
        return m_pDropPacker.get();
    // A drop that moves on to another archive closes the held one first, since there is one slot
    // for a packer.
    EndExternalDrop();
    auto packer = std::make_unique<CZipPacker>();
    if (!CZipAddRoad::OpenArchive(*packer, archivePath))
        return nullptr;
    packer->SetHoldChangeUntilClose(true);
    m_pDropPacker = std::move(packer);
    m_strDropPackerPath = archivePath;
    return m_pDropPacker.get();
}

void CVeskArchiveTree::ResetExternalDrop()
{
    EndExternalDrop();
    m_strDropArchivePath.Empty();
}

void CVeskArchiveTree::EndExternalDrop()
{
    if (!m_pDropPacker)
        return;
    // Moving the packer out empties the slot before the close, so a nested call made during the
    // close returns at the check above.
    const std::unique_ptr<CZipPacker> packer = std::move(m_pDropPacker);
    m_strDropPackerPath.Empty();
    // The close tells the tree of the last item: it lists the archive once, whole.
    CMainFrame* frame = GetFrame();
    if (frame)
        frame->ForceArchiveTreeRefresh(true);
    CZipAddRoad::CloseHeldArchive(*packer);
    if (frame)
        frame->ForceArchiveTreeRefresh(false);
    FinishAddReports();
}
