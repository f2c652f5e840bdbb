// ZIP writer: edits through the temporary archive - removing and renaming
// entries and folders, and replacing an entry by a new file.
#include "veskzipcore/zip/CZipPacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipNames.h"
#include "veskzipcore/zip/ZipRecordWriter.h"

#include "veskzipcore/common/EntryFileWriting.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr DWORD kDataDescriptorSignature = 0x08074B50;

// An archive path without a leading or trailing "/" ("/" is the only
// separator; a "\" is a character of a name).
CString CleanArchivePath(const CString& path)
{
    CString clean = path;
    clean.Trim(L'/');
    return clean;
}

// The length of the data descriptor behind an entry's data (flag bit 3):
// optional signature, CRC, then 4-byte sizes, or 8-byte sizes in a ZIP64
// entry. The form whose CRC and compressed size match the central record is
// taken.
std::size_t DataDescriptorLength(const BYTE* p, std::size_t available, const ZIPFILEFULLINFO& record)
{
    std::size_t at = 0;
    if (available >= 4 && GetLittleEndian32Bit(p) == kDataDescriptorSignature)
        at = 4;
    if (available < at + 12 || GetLittleEndian32Bit(p + at) != record.dwCRC32)
        return 0;
    if (GetLittleEndian32Bit(p + at + 4) == static_cast<DWORD>(record.qwPackedSize) &&
        record.qwPackedSize < ZIP64_SATURATED_32 && record.qwSize < ZIP64_SATURATED_32)
        return at + 12;
    if (available >= at + 20 && GetLittleEndian64Bit(p + at + 4) == record.qwPackedSize)
        return at + 20;
    return 0;
}

// Starts writing the temporary archive to the disk while the copy goes on,
// a window of this many bytes at a time, so that the flush before the swap
// finds little left to write.
constexpr QWORD kWritebackWindow = QWORD(8) << 20;

void StartWriteback(CFileHandle& file, QWORD from, QWORD to)
{
    const QWORD first = from / kWritebackWindow, last = to / kWritebackWindow;
    if (last > first)
        ::sync_file_range(file.GetDescriptor(), static_cast<off64_t>(first * kWritebackWindow),
                          static_cast<off64_t>((last - first) * kWritebackWindow), SYNC_FILE_RANGE_WRITE);
}

} // namespace

CString CZipPacker::GetTempArchivePath() const
{
    return JoinPath(GetParentPath(m_strArchivePath), L"_$_~" + GetFileNamePart(m_strArchivePath));
}

// Copies entry number index of the archive to target at qwPos: the local
// header (renamed when pNewName is set), its extra field, the data and a data
// descriptor; every length is checked against where the entries end.
bool CZipPacker::CopyEntry(QWORD index, const std::string* pNewName, CFileHandle& target, QWORD& qwPos,
                           CZipCentralDirectory& directory)
{
    ZIPCENTRALHEADER central;
    const BYTE* variable = nullptr;
    if (!m_pDirectory->GetHeader(index, central, variable))
        return Fail(kErrorStructure);
    ZIPFILEFULLINFO info;
    FillZipFullInfo(central, std::string_view(reinterpret_cast<const char*>(variable), central.wNameLength),
                    variable + central.wNameLength, info);
    CFileHandle& source = m_pOutput ? *m_pOutput : m_fileArchive;
    const QWORD limit = m_qwCDOffset; // the entries end where the directory begins
    BYTE fixed[ZIP_LOCAL_HEADER_SIZE];
    ZIPLOCALHEADER local;
    if (info.qwLocalHeaderOffset > limit || limit - info.qwLocalHeaderOffset < sizeof fixed ||
        source.ReadAt(fixed, sizeof fixed, info.qwLocalHeaderOffset) != static_cast<std::int64_t>(sizeof fixed) ||
        !ParseLocalHeader(fixed, local))
        return Fail(kErrorStructure);
    const QWORD nameStart = info.qwLocalHeaderOffset + sizeof fixed;
    const QWORD dataStart = nameStart + local.wNameLength + local.wExtraLength;
    if (dataStart > limit || info.qwPackedSize > limit - dataStart)
        return Fail(kErrorStructure);
    QWORD dataLength = info.qwPackedSize;
    if (local.wFlags & ZIP_FLAG_DATA_DESCRIPTOR) {
        BYTE descriptor[24];
        const std::size_t available =
            static_cast<std::size_t>(std::min<QWORD>(sizeof descriptor, limit - dataStart - dataLength));
        if (source.ReadAt(descriptor, available, dataStart + dataLength) != static_cast<std::int64_t>(available))
            return Fail(kErrorOpeningFile);
        dataLength += DataDescriptorLength(descriptor, available, info);
    }

    const QWORD newOffset = qwPos;
    std::vector<BYTE> head(fixed, fixed + sizeof fixed);
    QWORD copyFrom = nameStart; // the old name, extra field and data
    if (pNewName) {
        local.wNameLength = static_cast<WORD>(pNewName->size());
        local.wFlags |= ZIP_FLAG_UTF8;
        BuildLocalHeader(local, head.data());
        head.insert(head.end(), pNewName->begin(), pNewName->end());
        copyFrom = nameStart + GetLittleEndian16Bit(fixed + 26);
    }
    if (!target.WriteAt(head.data(), head.size(), qwPos))
        return Fail(kErrorTempArchive);
    qwPos += head.size();

    BeginEntryProgress(info.strPath);
    const QWORD total = dataStart + dataLength - copyFrom;
    for (QWORD done = 0; done < total;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<QWORD>(total - done, ZIP_CODER_BLOCK));
        // Inside the kernel where it can; a piece it fails is read and
        // written here, which also tells which side failed.
        std::int64_t got = m_bKernelCopy ? KernelCopyRange(source.GetDescriptor(), copyFrom + done,
                                                           target.GetDescriptor(), qwPos, piece)
                                         : -2;
        if (got == -2)
            m_bKernelCopy = false;
        if (got <= 0) {
            m_buffer.resize(ZIP_CODER_BLOCK);
            if (source.ReadAt(m_buffer.data(), piece, copyFrom + done) != static_cast<std::int64_t>(piece))
                return Fail(kErrorOpeningFile);
            if (!target.WriteAt(m_buffer.data(), piece, qwPos))
                return Fail(kErrorTempArchive);
            got = static_cast<std::int64_t>(piece);
        }
        StartWriteback(target, qwPos, qwPos + static_cast<QWORD>(got));
        done += static_cast<QWORD>(got);
        qwPos += static_cast<QWORD>(got);
        if (done < total) {
            UpdateProgress(done, total, CString());
            if (PumpAndCheck())
                return Fail(kErrorInterrupted);
        }
    }

    std::size_t length = 0;
    const BYTE* old = m_pDirectory->GetRecord(index, length);
    std::vector<BYTE> record;
    if (!old || !BuildMovedCentralRecord(old, info.qwSize, info.qwPackedSize, pNewName, newOffset, record) ||
        !directory.Append(record.data(), record.size()))
        return Fail(kErrorStructure);
    return true;
}

bool CZipPacker::RewriteArchive(const EDITRULE& rule, const std::function<bool()>& addAfter)
{
    if (!IsOpen())
        return Fail(kErrorNotOpen);
    if (m_qwPrefix != 0)
        return Fail(kErrorPrefix);
    // The archive on disk must be complete before it is copied.
    if (!FinishChange() || (m_bCDPending && !WriteArchiveEnd()))
        return false;
    const CString tempPath = GetTempArchivePath();
    CFileHandle temp;
    // The lock is ours: a temporary archive standing there is a killed
    // edit's leftover. Created exclusively and never through a link.
    RemoveLeftoverTempArchive(m_strArchivePath);
    if (!temp.Open(tempPath, CFileHandle::modeReadWrite | CFileHandle::modeExclusive | CFileHandle::modeNoFollow,
                   0600))
        return Fail(kErrorTempArchive);
    FILESTATUS original;
    CFileHandle& source = m_pOutput ? *m_pOutput : m_fileArchive;
    if (source.Stat(original))
        ::fchmod(temp.GetDescriptor(), original.mode & 07777);

    SetWindowText(m_hWndProgress, L"Copy Progress");
    m_bKernelCopy = true;
    auto directory = std::make_unique<CZipCentralDirectory>();
    QWORD pos = 0;
    bool ok = true;
    std::string newName;
    for (QWORD i = 0; ok && i < m_pDirectory->GetCount(); ++i) {
        ZIPCENTRALHEADER header;
        const BYTE* variable = nullptr;
        ok = m_pDirectory->GetHeader(i, header, variable);
        if (!ok)
            break;
        ZIPFILESHORTINFO info;
        FillZipShortInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength), info);
        newName.clear();
        if (!rule(info.strPath, newName))
            continue;
        ok = CopyEntry(i, newName.empty() ? nullptr : &newName, temp, pos, *directory);
    }
    if (!ok && !IsDetailedError())
        SetDetailedError(m_bAborted ? kErrorInterrupted : kErrorTempArchive);

    // Appending to the temporary archive: it becomes the output for a moment.
    CFileHandle* const savedOutput = m_pOutput;
    const QWORD savedCDOffset = m_qwCDOffset;
    std::swap(m_pDirectory, directory);
    m_pOutput = &temp;
    m_qwCDOffset = pos;
    // The temporary archive needs no undo record: it is the undo itself.
    m_bChangeOpen = true;
    m_bUndoWritten = false;
    if (ok && addAfter)
        ok = addAfter();
    ok = ok && WriteArchiveEnd();
    if (ok && !temp.Flush())
        ok = Fail(kErrorTempArchive);
    m_bChangeOpen = false;
    m_bWriteFailed = false;
    std::swap(m_pDirectory, directory);
    m_pOutput = savedOutput;
    m_qwCDOffset = savedCDOffset;
    m_bCDPending = 0;
    if (!temp.Close() && ok)
        ok = Fail(kErrorTempArchive);
    if (!ok) {
        if (!IsDetailedError())
            SetDetailedError(kErrorTempArchive);
        DeleteFileW(tempPath);
        return false;
    }

    // The swap: the complete, flushed temporary archive replaces the archive
    // in one rename.
    const CString path = m_strArchivePath;
    if (!MoveFileW(tempPath, path)) {
        DeleteFileW(tempPath);
        return Fail(kErrorReplacing);
    }
    FlushFolder(GetParentPath(path));
    return OpenArchive(path);
}

bool CZipPacker::RemoveFile(const CString& path)
{
    ClearDetailedError();
    m_bAborted = 0;
    const CString wanted = CleanArchivePath(path);
    if (wanted.IsEmpty() || !FileExists(wanted))
        return Fail(IsOpen() ? kErrorNotFound : kErrorNotOpen);
    return RewriteArchive([&](const CString& entry, std::string&) { return entry.CompareNoCase(wanted) != 0; },
                          nullptr);
}

bool CZipPacker::RemoveFolder(const CString& path)
{
    ClearDetailedError();
    m_bAborted = 0;
    const CString folder = CleanArchivePath(path) + L'/';
    if (folder.GetLength() < 2 || !FolderExists(folder))
        return Fail(IsOpen() ? kErrorNotFound : kErrorNotOpen);
    return RewriteArchive(
        [&](const CString& entry, std::string&) { return entry.Left(folder.GetLength()) != folder; }, nullptr);
}

bool CZipPacker::RenameFile(const CString& path, const CString& newPath)
{
    ClearDetailedError();
    m_bAborted = 0;
    const CString wanted = CleanArchivePath(path);
    const std::string name = CleanArchivePath(newPath).ToUtf8();
    if (name.empty() || name.size() > 0xFFFF)
        return Fail(kErrorEntryName);
    if (wanted.IsEmpty() || !FileExists(wanted))
        return Fail(IsOpen() ? kErrorNotFound : kErrorNotOpen);
    return RewriteArchive(
        [&](const CString& entry, std::string& newName) {
            if (entry.CompareNoCase(wanted) == 0)
                newName = name;
            return true;
        },
        nullptr);
}

bool CZipPacker::RenameFolder(const CString& path, const CString& newPath)
{
    ClearDetailedError();
    m_bAborted = 0;
    const CString folder = CleanArchivePath(path) + L'/';
    const CString target = CleanArchivePath(newPath) + L'/';
    if (target.GetLength() < 2)
        return Fail(kErrorEntryName);
    if (folder.GetLength() < 2 || !FolderExists(folder))
        return Fail(IsOpen() ? kErrorNotFound : kErrorNotOpen);
    bool tooLong = false;
    const bool ok = RewriteArchive(
        [&](const CString& entry, std::string& newName) {
            if (entry.Left(folder.GetLength()) == folder) {
                newName = (target + entry.Mid(folder.GetLength())).ToUtf8();
                if (newName.size() > 0xFFFF) {
                    tooLong = true;
                    newName.clear();
                }
            }
            return true;
        },
        nullptr);
    return ok && (!tooLong || Fail(kErrorEntryName));
}

int CZipPacker::AskUpdate(const ZIPFILEFULLINFO& existing, const CString& filePath)
{
    UPDATEQUESTION question;
    question.strMessage = L"This archive already contains a file named";
    const CString name = existing.strPath.Mid(existing.strPath.ReverseFind(L'/') + 1);
    question.strFileName = L"'" + name + L"'.";
    question.strExistingSize = L"size: " + FormatOfNumber64(existing.qwSize) + L" bytes";
    std::tm tm = DosDateTimeToTm(existing.dwDosDateTime);
    question.strExistingDate = L"modified: " + FormatTimeInUserLocale(tm, L"%x, %X");
    const FILESTATUS status = GetFileStatus(filePath);
    if (status.bExists) {
        question.strNewSize = L"size: " + FormatOfNumber64(status.qwSize) + L" bytes";
        const std::time_t t = static_cast<std::time_t>(status.nModified);
        std::tm local{};
        if (localtime_r(&t, &local))
            question.strNewDate = L"modified: " + FormatTimeInUserLocale(local, L"%x %X");
    }
    question.strNewPath = filePath;
    return GetEngineHost().ConfirmUpdate(question);
}

bool CZipPacker::PackFile(const CString& filePath, const CString& entryPath)
{
    CString wanted = entryPath;
    wanted.TrimLeft(L'/');
    if (!FileExists(wanted)) {
        // A new path is appended in place; a failure restores the archive.
        return AppendFile(filePath, wanted, !m_ini.bRefreshEachItem);
    }
    ZIPFILEFULLINFO existing;
    if (!GetFileFullInfo(existing))
        return Fail(kErrorStructure);
    if (m_ini.bAskBeforeUpdating && !m_bYesToAllUpdate) {
        switch (AskUpdate(existing, filePath)) {
        case REPLACE_YES: break;
        case REPLACE_YESTOALL: m_bYesToAllUpdate = 1; break;
        case REPLACE_CANCEL: m_bAborted = 1; return Fail(kErrorNotReplaced);
        default: return Fail(kErrorNotReplaced);
        }
    }
    // The new file is checked before the copy: a file that cannot be read
    // costs no rewrite.
    const FILESTATUS status = GetFileStatus(filePath);
    if (!status.bIsRegular && !status.bIsLink) // a link goes in as itself
        return Fail(status.bExists ? kErrorNotAFile : kErrorReadingFile);
    bool added = false;
    const bool ok = RewriteArchive([&](const CString& entry, std::string&) { return entry.CompareNoCase(wanted) != 0; },
                                   [&] {
                                       added = FastPackFile(filePath, wanted) == ADDRESULT::Added;
                                       return added;
                                   });
    if (ok && !m_ini.bRefreshEachItem)
        UpdateArchiveTree(m_strTreeItem);
    return ok && (added || Fail(kErrorNotAFile));
}
