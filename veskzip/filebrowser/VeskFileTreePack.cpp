// File-browser items packed into ZIP archives of the archive browser: a drag
// onto the archive tree, or the pane's Create or Add.
#include "veskzip/filebrowser/VeskFileTree.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/ZipAddRoad.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/zip/CZipPacker.h"

#include <sys/stat.h>

// Builds two parallel arrays: the type id at index i belongs to the extension at index i. Both are
// cleared and extended together, because EditableTypeOf finds an index in one and uses it in the
// other. A format with several extensions gets one pair for each.
void CVeskFileTree::SetEditableTypes(const CArchiveFormats& formats)
{
    m_arrEditableTypes.RemoveAll();
    m_arrEditableTypeIds.clear();
    for (const ARCHIVEFORMAT* row : formats.GetFormatsWith(ARCHIVE_CAN_ADD)) {
        for (const CString& extension : row->straExtensions) {
            m_arrEditableTypes.Add(extension);
            m_arrEditableTypeIds.push_back(row->nType);
        }
    }
}

BOOL CVeskFileTree::IsEditableExtension(const CString& fileName) const
{
    return EditableTypeOf(fileName) != ARCHIVE_NONE;
}

// Looks up the text after the last dot, so "Docs.Zip" is searched as "ZIP" and "a.tar.gz" as "GZ".
// Only the name's side is uppercased here, so the stored extensions have to be uppercase to match.
// If two formats share an extension, the one added first wins.
int CVeskFileTree::EditableTypeOf(const CString& fileName) const
{
    const int dot = fileName.ReverseFind(L'.');
    if (dot < 0)
        return ARCHIVE_NONE;
    CString extension = fileName.Mid(dot + 1);
    extension.MakeUpper();
    for (int i = 0; i < m_arrEditableTypes.GetSize(); ++i)
        if (m_arrEditableTypes[i] == extension)
            return m_arrEditableTypeIds[static_cast<std::size_t>(i)];
    return ARCHIVE_NONE;
}

// Climbs from the path towards the root until something exists on disk. For "/home/u/a.zip/docs"
// the first stat fails, since a file has no children, and the next try finds "/home/u/a.zip".
CString CVeskFileTree::GetEditableArchivePath(const CString& path) const
{
    CString current = TrimTrailingSlashes(path);
    while (!current.IsEmpty()) {
        struct stat st {};
        // The first existing ancestor decides and the climb ends there: a regular file with an
        // editable extension is the answer, while a plain folder gives an empty string.
        if (::stat(NativePath(current).c_str(), &st) == 0)
            return S_ISREG(st.st_mode) && IsEditableExtension(GetFileNamePart(current)) ? current : CString();
        const int slash = current.ReverseFind(L'/');
        // Stops at a name without a slash and at a child of the root, so the loop cannot run on
        // with the same string.
        if (slash <= 0)
            break;
        current = current.Left(slash);
    }
    return CString();
}

int CVeskFileTree::GetEditableArchiveType(const CString& path) const
{
    const CString archive = GetEditableArchivePath(path);
    return archive.IsEmpty() ? ARCHIVE_NONE : EditableTypeOf(GetFileNamePart(archive));
}

void CVeskFileTree::DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem)
{
    if (!m_pReportTree)
        return;
    // The archive tree's own path of its item: a Quick Access item resolves
    // through the archive browser's links.
    PackIntoZipArchive(GetItemPath(dragItem), m_pReportTree->GetItemPath(dropItem));
}

void CVeskFileTree::PackIntoZipArchive(CString source, CString target)
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    // PackItem returns early in many places; wiping the password out here covers all of those
    // returns.
    PackItem(*frame, source, target);
    // A password given for this pack serves it only.
    frame->WipePackPassword();
}

void CVeskFileTree::PackItem(CMainFrame& frame, const CString& source, const CString& target)
{
    CVeskArchiveTree* archiveTree = frame.GetArchiveTree();
    // The frame and the archive tree track their operations separately, so both are asked. The
    // tree may be absent.
    if (frame.IsAnyOperationRunning() || (archiveTree && archiveTree->IsOperationRunning())) {
        CString text;
        text.Format(L"%s is not packed: another operation is running.", source.GetString());
        GetEngineHost().MessageBox(text, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
        return;
    }
    const FILESTATUS status = GetFileStatus(source);
    // A link whose target is missing still counts as found, because the link itself is there to be
    // packed.
    if (!status.bExists && !status.bIsLink) {
        CString text;
        text.Format(L"%s cannot be found.", source.GetString());
        GetEngineHost().MessageBox(text, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
        return;
    }
    // A link to a folder is not handed on as a folder.
    const bool bFolder = status.bIsFolder && !status.bIsLink;
    CZipAddRoad road(frame, *this, m_pReportTree);
    CZipAddRoad::RUNNING running;
    // These two callbacks must undo each other: the running flag, the progress window handle and
    // the timer set in fnBegin are reset in fnEnd. Both hold the frame by reference, so they must
    // not be called after it is gone.
    running.fnBegin = [this, &frame](HWND progress) {
        frame.SetFilePackRunning(true);
        m_hCopyProgressWnd = progress;
        StartPackTimer(progress);
    };
    running.fnEnd = [this, &frame] {
        frame.SetFilePackRunning(false);
        m_hCopyProgressWnd = nullptr;
        StopPackTimer();
    };

    if (GetEditableArchiveType(target) != ARCHIVE_NONE) {
        const CString archive = GetEditableArchivePath(target);
        // The settings are asked for before the archive is opened, so a refusal here returns with
        // the archive not yet touched.
        if (!road.ChooseSettings(false, GetFileNamePart(archive), false))
            return;
        CZipPacker packer;
        if (!CZipAddRoad::OpenArchive(packer, archive))
            return;
        const CString cleanTarget = TrimTrailingSlashes(target);
        // The part of the target below the archive becomes the folder inside it. With target
        // "/home/u/a.zip/docs" and the 13-character archive path "/home/u/a.zip", Mid(14) skips
        // the slash and leaves "docs". A drop on the archive itself gives an empty folder.
        const CString archiveFolder =
            cleanTarget.CompareNoCase(archive) == 0 ? CString() : cleanTarget.Mid(archive.GetLength() + 1);
        road.Add(packer, road.MakeIni(false), source, bFolder, archiveFolder, false, running);
        return;
    }

    // A new archive in a plain folder; any other target takes nothing.
    if (!IsFolderPath(target))
        return;
    const CString title = GetArchiveTitle(GetFileNamePart(TrimTrailingSlashes(source)));
    if (!road.ChooseSettings(true, title, frame.m_bAskBeforeCreation != 0))
        return;
    // The new archive's path depends on both the target folder and the source; an empty result
    // ends the pack before anything is created.
    const CString archive = road.GetNewArchivePath(target, source);
    if (archive.IsEmpty())
        return;
    CZipPacker packer;
    if (!road.CreateArchive(packer, archive, source))
        return;
    road.Add(packer, road.MakeIni(true), source, bFolder, CString(), true, running);
}
