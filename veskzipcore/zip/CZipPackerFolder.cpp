// ZIP writer: adding folders of the disk and folder entries.
#include "veskzipcore/zip/CZipPacker.h"

#include "platform/CTime.h"
#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipRecordWriter.h"
#include "veskzipcore/zip/ZipUndoRecord.h"

#include <ctime>
#include <sys/stat.h>

namespace {

// "/" is the only separator: a "\" is a character of a name.
CString WithoutSlashes(CString path)
{
    path.Trim(L'/');
    return path;
}

} // namespace

CString CZipPacker::GetArchiveItemPath(const CString& baseFolder, const CString& item,
                                       const CString& archiveFolder) const
{
    const CString base = WithoutSlashes(baseFolder);
    const CString path = WithoutSlashes(item);
    CString result;
    if (m_ini.bFoldersWithoutPaths) {
        // The base folder's own name and the item's path below it.
        const CString name = base.Mid(base.ReverseFind(L'/') + 1);
        result = name + path.Mid(base.GetLength());
    } else {
        result = path;
    }
    const CString folder = WithoutSlashes(archiveFolder);
    if (!folder.IsEmpty())
        result = folder + L'/' + result;
    return WithoutSlashes(result);
}

bool CZipPacker::AddFolderEntry(const CString& entryPath, const CString& folderPath)
{
    if (!BeginChange())
        return false;
    DWORD attributes;
    std::int64_t modified;
    if (!folderPath.IsEmpty()) {
        // A link to a folder is never a folder entry (it goes in as a link).
        const FILESTATUS status = GetFileStatus(folderPath);
        if (!status.bExists || !status.bIsFolder || status.bIsLink)
            return Fail(kErrorNotAFile);
        attributes = MakeZipExternalAttributes(status.mode);
        modified = status.nModified;
    } else {
        // A new empty folder: the mode a folder made now gets, the time now.
        attributes = MakeZipExternalAttributes(S_IFDIR | (0777 & ~GetProcessUmask()));
        modified = static_cast<std::int64_t>(std::time(nullptr));
    }
    const std::string name = entryPath.ToUtf8();
    if (name.size() < 2 || name.size() > 0xFFFF)
        return Fail(kErrorEntryName);
    const DWORD dosDateTime = TimeToDosDateTime(modified);
    const QWORD offset = m_qwCDOffset;
    const bool offsetZip64 = offset >= ZIP64_SATURATED_32;

    ZIPLOCALHEADER local;
    local.wVersionNeeded = offsetZip64 ? 45 : 20;
    local.wFlags = ZIP_FLAG_UTF8;
    local.wTime = static_cast<WORD>(dosDateTime);
    local.wDate = static_cast<WORD>(dosDateTime >> 16);
    local.wNameLength = static_cast<WORD>(name.size());
    std::vector<BYTE> bytes(ZIP_LOCAL_HEADER_SIZE);
    BuildLocalHeader(local, bytes.data());
    bytes.insert(bytes.end(), name.begin(), name.end());
    m_bCDPending = 1;
    if (!WriteOutput(bytes.data(), bytes.size(), offset)) {
        RestoreAfterFailure(offset);
        return false;
    }

    std::vector<BYTE> extra;
    if (offsetZip64) {
        BYTE value[8];
        PutLittleEndian64Bit(value, offset);
        AppendExtraBlock(extra, ZIP_EXTRA_ZIP64, value, sizeof value);
    }
    ZIPCENTRALHEADER central;
    central.wVersionMadeBy = ZIP_VERSION_MADE_BY;
    central.wVersionNeeded = local.wVersionNeeded;
    central.wFlags = local.wFlags;
    central.wTime = local.wTime;
    central.wDate = local.wDate;
    central.wNameLength = local.wNameLength;
    central.wExtraLength = static_cast<WORD>(extra.size());
    central.dwExternalAttributes = attributes;
    central.dwLocalHeaderOffset = offsetZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(offset);
    std::vector<BYTE> record(ZIP_CENTRAL_HEADER_SIZE);
    BuildCentralHeader(central, record.data());
    record.insert(record.end(), name.begin(), name.end());
    record.insert(record.end(), extra.begin(), extra.end());
    if (!m_pDirectory->Append(record.data(), record.size())) {
        Fail(kErrorEntryName);
        RestoreAfterFailure(offset);
        return false;
    }
    m_qwCDOffset = offset + bytes.size();
    m_strTreeItem = m_strArchivePath + L'/' + entryPath;
    return true;
}

bool CZipPacker::CreateFolder(const CString& folder, const CString& baseFolder, const CString& archiveFolder)
{
    ClearDetailedError();
    const CString path = GetArchiveItemPath(baseFolder, folder, archiveFolder);
    if (path.IsEmpty())
        return Fail(kErrorEntryName);
    return RunChange([&] { return AddFolderEntry(path + L'/', folder); });
}

bool CZipPacker::CreateEmptyFolder(const CString& path)
{
    ClearDetailedError();
    const CString clean = WithoutSlashes(path);
    if (clean.IsEmpty())
        return Fail(kErrorEntryName);
    return RunChange([&] { return AddFolderEntry(clean + L'/', CString()); });
}

void CZipPacker::NoteItemFailure(bool& bFailed)
{
    bFailed = true;
    if (m_strFirstItemError.IsEmpty())
        m_strFirstItemError = GetDetailedErrorMessage();
}

bool CZipPacker::WalkFolderItems(const CString& folder, const CString& baseFolder, const CString& archiveFolder,
                                 bool bTop, bool bReplace, bool& bFailed)
{
    const bool parallel = m_pParallel && !bReplace;
    std::vector<FOLDERITEM> items;
    if (!ListFolder(folder, items)) {
        SetDetailedError(kErrorReadingFile);
        if (parallel) {
            if (!ParallelAddFailure(kErrorReadingFile))
                return false;
        } else {
            NoteItemFailure(bFailed);
        }
    }
    bool fileHere = false;
    // A failed item does not end the walk; a write to the archive that fails
    // does. The directory is written when the walk ends (the undo record
    // stands for the old one meanwhile), except in the replacing way, whose
    // files are each a change of their own.
    auto itemDone = [&](bool added) {
        if (!added)
            NoteItemFailure(bFailed);
        return !m_bWriteFailed;
    };
    auto addFolderEntry = [&](const CString& archivePath, const CString& path) {
        if (parallel)
            return ParallelAddFolder(archivePath + L'/', path);
        if (AddFolderEntry(archivePath + L'/', path) && (!bReplace || WriteArchiveEnd()))
            return true;
        NoteItemFailure(bFailed);
        return false;
    };
    for (const FOLDERITEM& item : items) {
        if (m_bAborted)
            return false;
        const CString path = JoinPath(folder, item.strName);
        const CString archivePath = GetArchiveItemPath(baseFolder, path, archiveFolder);
        if (item.bIsFolder) {
            // A folder entry that exists already is kept in the replacing way.
            if (!(bReplace && FolderExists(archivePath)) && !addFolderEntry(archivePath, path))
                return false;
            if (!WalkFolderItems(path, baseFolder, archiveFolder, false, bReplace, bFailed))
                return false;
        } else if (item.bIsRegular || item.bIsLink) {
            // A symbolic link, to a file, a folder or nothing, goes in as
            // itself and is never followed.
            fileHere = true;
            // The archive itself, and its undo record, are not added (the
            // fast way finds the archive when it opens the file).
            if (path == GetZipUndoRecordPath(m_strArchivePath))
                continue;
            if (bReplace && !item.bIsLink) {
                const FILESTATUS status = GetFileStatus(path);
                if (status.device == m_archiveDevice && status.inode == m_archiveInode)
                    continue;
            }
            if (parallel) {
                if (!ParallelAddFile(path, archivePath, item.bIsLink ? 0 : item.qwSize))
                    return false;
                continue;
            }
            const bool added = bReplace ? PackFile(path, archivePath) : FastPackFile(path, archivePath) != ADDRESULT::Failed;
            if (!itemDone(added))
                return false;
        }
        // FIFOs, sockets and devices are not added.
    }
    if (m_bAborted)
        return false;
    if (bTop && !fileHere) {
        const CString archivePath = GetArchiveItemPath(baseFolder, folder, archiveFolder);
        if (!(bReplace && FolderExists(archivePath)) && !addFolderEntry(archivePath, folder))
            return false;
    }
    return true;
}

bool CZipPacker::AddFolderToArchive(const CString& folder, const CString& baseFolder)
{
    return AddFolderToArchiveFolder(folder, baseFolder, CString());
}

bool CZipPacker::AddFolderToArchiveFolder(const CString& folder, const CString& baseFolder,
                                          const CString& archiveFolder)
{
    m_bAborted = 0;
    ClearDetailedError();
    m_strFirstItemError.Empty();
    const FILESTATUS status = GetFileStatus(folder);
    const CString archivePath = GetArchiveItemPath(baseFolder, folder, archiveFolder);
    // A linked folder named directly is stored as a link, never entered.
    if (status.bIsLink)
        return AddFileAt(folder, archivePath);
    if (!status.bIsFolder)
        return Fail(kErrorNotAFile);
    if (archivePath.IsEmpty())
        return Fail(kErrorEntryName);
    const bool replace = !m_ini.bFastAppend && FolderExists(archivePath);
    bool failed = false;
    bool walked = false;
    // What was added stays when single items fail or the user stops; a
    // write to the archive that fails takes the whole add back.
    const bool changed = RunChange([&] {
        walked = replace ? WalkFolderItems(folder, baseFolder, archiveFolder, true, true, failed)
                         : WalkInParallel(folder, baseFolder, archiveFolder, failed);
        return !m_bWriteFailed;
    });
    if (!changed)
        return false;
    UpdateArchiveTree(m_strArchivePath + L'/' + archivePath + L'/');
    if (m_bAborted)
        return Fail(kErrorInterrupted);
    if (!walked || failed) {
        SetDetailedError(m_strFirstItemError.IsEmpty() ? CString(kErrorWriting) : m_strFirstItemError);
        return false;
    }
    return true;
}
