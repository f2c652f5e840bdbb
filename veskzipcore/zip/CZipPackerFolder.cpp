// ZIP writer: adding folders of the disk and folder entries.
#include "veskzipcore/zip/CZipPacker.h"

#include "platform/CTime.h"
#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipRecordWriter.h"

#include <ctime>

namespace {

CString WithoutSlashes(CString path)
{
    path.Replace(L'\\', L'/');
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
    if (!IsOpen() || m_qwPrefix != 0)
        return false;
    DWORD attributes = FILE_ATTRIBUTE_DIRECTORY;
    std::int64_t modified = static_cast<std::int64_t>(std::time(nullptr));
    if (!folderPath.IsEmpty()) {
        const FILESTATUS status = GetFileStatus(folderPath);
        if (!status.bExists || !status.bIsFolder)
            return false;
        attributes = status.dwAttributes & ~DWORD(FILE_ATTRIBUTE_REPARSE_POINT);
        modified = status.nModified;
    }
    const std::string name = entryPath.ToUtf8();
    if (name.size() < 2 || name.size() > 0xFFFF || !PrepareOutput())
        return false;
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
    if (!m_pOutput->WriteAt(bytes.data(), bytes.size(), offset)) {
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
        RestoreAfterFailure(offset);
        return false;
    }
    m_qwCDOffset = offset + bytes.size();
    m_strTreeItem = m_strArchivePath + L'/' + entryPath;
    return true;
}

bool CZipPacker::CreateFolder(const CString& folder, const CString& baseFolder, const CString& archiveFolder)
{
    const CString path = GetArchiveItemPath(baseFolder, folder, archiveFolder);
    if (path.IsEmpty() || !AddFolderEntry(path + L'/', folder))
        return false;
    if (m_ini.bRefreshEachItem)
        return WriteArchiveEnd();
    return true;
}

bool CZipPacker::CreateEmptyFolder(const CString& path)
{
    const CString clean = WithoutSlashes(path);
    return !clean.IsEmpty() && AddFolderEntry(clean + L'/', CString()) && WriteArchiveEnd();
}

bool CZipPacker::WalkFolderItems(const CString& folder, const CString& baseFolder, const CString& archiveFolder,
                                 bool bTop, bool bReplace, bool& bFailed)
{
    std::vector<FOLDERITEM> items;
    const bool listed = ListFolder(folder, items);
    if (!listed)
        bFailed = true;
    bool fileHere = false;
    for (const FOLDERITEM& item : items) {
        if (m_bAborted)
            return false;
        const CString path = JoinPath(folder, item.strName);
        const CString archivePath = GetArchiveItemPath(baseFolder, path, archiveFolder);
        if (item.bIsFolder) {
            // A folder entry that exists already is kept in the replacing way.
            if (!(bReplace && FolderExists(archivePath))) {
                if (!AddFolderEntry(archivePath + L'/', path) || (bReplace && !WriteArchiveEnd())) {
                    bFailed = true;
                    return false;
                }
            }
            if (!WalkFolderItems(path, baseFolder, archiveFolder, false, bReplace, bFailed))
                return false;
        } else if (item.bIsRegular) {
            fileHere = true;
            const FILESTATUS status = GetFileStatus(path);
            if (status.device == m_archiveDevice && status.inode == m_archiveInode)
                continue; // the archive itself
            if (bReplace) {
                if (!PackFile(path, archivePath))
                    bFailed = true;
            } else {
                const ADDRESULT result = FastPackFile(path, archivePath);
                if (result == ADDRESULT::Failed)
                    bFailed = true;
            }
        }
        // Links to folders, FIFOs, sockets and devices are not added.
    }
    if (m_bAborted)
        return false;
    if (bTop && !fileHere) {
        const CString archivePath = GetArchiveItemPath(baseFolder, folder, archiveFolder);
        if (!(bReplace && FolderExists(archivePath)) && !AddFolderEntry(archivePath + L'/', folder))
            bFailed = true;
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
    const FILESTATUS status = GetFileStatus(folder);
    const CString archivePath = GetArchiveItemPath(baseFolder, folder, archiveFolder);
    if (!status.bIsFolder || archivePath.IsEmpty())
        return false;
    const bool replace = !m_ini.bFastAppend && FolderExists(archivePath);
    bool failed = false;
    const bool walked = WalkFolderItems(folder, baseFolder, archiveFolder, true, replace, failed);
    // What was added stays: the directory is written also after a failure.
    const bool written = !m_bCDPending || WriteArchiveEnd();
    if (written)
        UpdateArchiveTree(m_strArchivePath + L'/' + archivePath + L'/');
    return walked && !failed && written && !m_bAborted;
}
