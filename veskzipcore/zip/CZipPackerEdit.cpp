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
std::size_t DataDescriptorLength(const BYTE* p, std::size_t available, DWORD crc, QWORD packed, QWORD size)
{
    std::size_t at = 0;
    if (available >= 4 && GetLittleEndian32Bit(p) == kDataDescriptorSignature)
        at = 4;
    if (available < at + 12 || GetLittleEndian32Bit(p + at) != crc)
        return 0;
    if (GetLittleEndian32Bit(p + at + 4) == static_cast<DWORD>(packed) && packed < ZIP64_SATURATED_32 &&
        size < ZIP64_SATURATED_32)
        return at + 12;
    if (available >= at + 20 && GetLittleEndian64Bit(p + at + 4) == packed)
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

// Entries whose local headers lie at most this far apart have their headers
// read together: a read of the bytes between costs less than a read each.
constexpr QWORD kNearEntry = 8192;

// Bytes of the archive read ahead, so that the local headers of small entries
// lying close together take one read instead of one each.
class CReadAhead
{
public:
    CReadAhead(CFileHandle& file, QWORD limit) : m_file(file), m_limit(limit) {}

    // Whether size bytes at at were read last.
    bool Holds(QWORD at, std::size_t size) const
    {
        return at >= m_from && at - m_from <= m_length && m_length - (at - m_from) >= size;
    }

    // size bytes at at (all before the limit), from what was read last or
    // by reading at least size and at most ahead bytes from at; null when
    // they cannot be read.
    const BYTE* Read(QWORD at, std::size_t size, QWORD ahead)
    {
        if (Holds(at, size))
            return m_buffer.data() + (at - m_from);
        if (at > m_limit || m_limit - at < size)
            return nullptr;
        const std::size_t want =
            static_cast<std::size_t>(std::clamp<QWORD>(std::min<QWORD>(ahead, m_limit - at), size, ZIP_CODER_BLOCK));
        if (m_buffer.size() < want)
            m_buffer.resize(ZIP_CODER_BLOCK);
        m_length = 0;
        if (m_file.ReadAt(m_buffer.data(), want, at) != static_cast<std::int64_t>(want))
            return nullptr;
        m_from = at;
        m_length = want;
        return m_buffer.data();
    }

private:
    CFileHandle& m_file;
    const QWORD m_limit;
    std::vector<BYTE> m_buffer;
    QWORD m_from = 0;
    std::size_t m_length = 0;
};

} // namespace

CString CZipPacker::GetTempArchivePath() const
{
    return JoinPath(GetParentPath(m_strArchivePath), L"_$_~" + GetFileNamePart(m_strArchivePath));
}

bool CZipPacker::CopyKeptEntries(const EDITRULE& rule, CFileHandle& target, QWORD& qwPos,
                                 CZipCentralDirectory& directory)
{
    // The records the rule keeps, in the directory's order (small: an edit
    // may keep millions).
    struct KEPT
    {
        QWORD index;
        QWORD offset;
        QWORD packed;
        QWORD size;
        DWORD crc;
        int renamed; // into newNames, or -1
    };
    std::vector<KEPT> kept;
    kept.reserve(static_cast<std::size_t>(m_pDirectory->GetCount()));
    std::vector<std::string> newNames;
    std::string newName;
    ZIPFILEFULLINFO info;
    for (QWORD i = 0; i < m_pDirectory->GetCount(); ++i) {
        ZIPCENTRALHEADER header;
        const BYTE* variable = nullptr;
        if (!m_pDirectory->GetHeader(i, header, variable))
            return Fail(kErrorStructure);
        FillZipFullInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                        variable + header.wNameLength, info);
        newName.clear();
        if (!rule(info.strPath, newName))
            continue;
        int renamed = -1;
        if (!newName.empty()) {
            renamed = static_cast<int>(newNames.size());
            newNames.push_back(newName);
        }
        kept.push_back(KEPT{i, info.qwLocalHeaderOffset, info.qwPackedSize, info.qwSize, info.dwCRC32, renamed});
    }

    CFileHandle& source = m_pOutput ? *m_pOutput : m_fileArchive;
    const QWORD limit = m_qwCDOffset; // the entries end where the directory begins
    CReadAhead headers(source, limit);
    // The run of entries lying back to back in the archive that is copied
    // next, as one range: from..end in the archive, to qwPos in target.
    QWORD runFrom = 0, runEnd = 0;
    std::vector<std::pair<QWORD, QWORD>> marks;
    auto flushRun = [&] {
        const bool copied = runEnd == runFrom || CopyArchiveRange(runFrom, runEnd - runFrom, target, qwPos, marks);
        runFrom = runEnd = 0;
        marks.clear();
        return copied;
    };
    std::vector<BYTE> head;
    std::vector<BYTE> record;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const KEPT& entry = kept[k];
        const QWORD at = entry.offset;
        // Headers of small entries close behind this one come with its read.
        QWORD ahead = at + ZIP_LOCAL_HEADER_SIZE;
        for (std::size_t next = k + 1; !headers.Holds(at, ZIP_LOCAL_HEADER_SIZE) && next < kept.size(); ++next) {
            const QWORD following = kept[next].offset;
            if (following <= ahead - ZIP_LOCAL_HEADER_SIZE || following - (ahead - ZIP_LOCAL_HEADER_SIZE) > kNearEntry ||
                following + ZIP_LOCAL_HEADER_SIZE - at > ZIP_CODER_BLOCK)
                break;
            ahead = following + ZIP_LOCAL_HEADER_SIZE;
        }
        ZIPLOCALHEADER local;
        const BYTE* read = at <= limit ? headers.Read(at, ZIP_LOCAL_HEADER_SIZE, ahead - at) : nullptr;
        if (!read || !ParseLocalHeader(read, local))
            return Fail(kErrorStructure);
        BYTE fixed[ZIP_LOCAL_HEADER_SIZE];
        std::copy(read, read + ZIP_LOCAL_HEADER_SIZE, fixed);
        const WORD oldNameLength = local.wNameLength;
        const QWORD nameStart = at + ZIP_LOCAL_HEADER_SIZE;
        const QWORD dataStart = nameStart + local.wNameLength + local.wExtraLength;
        if (dataStart > limit || entry.packed > limit - dataStart)
            return Fail(kErrorStructure);
        QWORD end = dataStart + entry.packed;
        if ((local.wFlags & ZIP_FLAG_DATA_DESCRIPTOR) && end < limit) {
            const std::size_t available = static_cast<std::size_t>(std::min<QWORD>(24, limit - end));
            const BYTE* descriptor = headers.Read(end, available, available);
            if (!descriptor)
                return Fail(kErrorOpeningFile);
            end += DataDescriptorLength(descriptor, available, entry.crc, entry.packed, entry.size);
        }

        QWORD newOffset;
        const std::string* pNewName = entry.renamed < 0 ? nullptr : &newNames[static_cast<std::size_t>(entry.renamed)];
        if (!pNewName && runEnd != runFrom && at == runEnd) {
            // Back to back with the run: only its offset in the directory changes.
            newOffset = qwPos + (at - runFrom);
        } else {
            if (!flushRun())
                return false;
            newOffset = qwPos;
            runFrom = at;
            if (pNewName) {
                // A new local header and name; the extra field and data follow as they are.
                head.assign(fixed, fixed + sizeof fixed);
                local.wNameLength = static_cast<WORD>(pNewName->size());
                local.wFlags |= ZIP_FLAG_UTF8;
                BuildLocalHeader(local, head.data());
                head.insert(head.end(), pNewName->begin(), pNewName->end());
                if (!target.WriteAt(head.data(), head.size(), qwPos))
                    return Fail(kErrorTempArchive);
                qwPos += head.size();
                runFrom = nameStart + oldNameLength;
            }
        }
        runEnd = end;
        marks.emplace_back(at, entry.index);

        std::size_t length = 0;
        const BYTE* old = m_pDirectory->GetRecord(entry.index, length);
        if (!old || !BuildMovedCentralRecord(old, entry.size, entry.packed, pNewName, newOffset, record) ||
            !directory.Append(record.data(), record.size()))
            return Fail(kErrorStructure);
    }
    return flushRun();
}

// Copies length bytes of the archive from from to target at qwPos: inside
// the kernel where it can, in blocks with the progress between them.
bool CZipPacker::CopyArchiveRange(QWORD from, QWORD length, CFileHandle& target, QWORD& qwPos,
                                  const std::vector<std::pair<QWORD, QWORD>>& marks)
{
    CFileHandle& source = m_pOutput ? *m_pOutput : m_fileArchive;
    std::size_t mark = 0;
    bool announced = false;
    for (QWORD done = 0; done < length;) {
        // The entry this block starts in.
        const std::size_t before = mark;
        while (mark + 1 < marks.size() && marks[mark + 1].first <= from + done)
            ++mark;
        if (!marks.empty() && (!announced || mark != before)) {
            ZIPCENTRALHEADER header;
            const BYTE* variable = nullptr;
            ZIPFILESHORTINFO entry;
            if (m_pDirectory->GetHeader(marks[mark].second, header, variable))
                FillZipShortInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                                 variable + header.wNameLength, entry);
            BeginEntryProgress(entry.strPath);
            announced = true;
        }
        const std::size_t piece = static_cast<std::size_t>(std::min<QWORD>(length - done, ZIP_CODER_BLOCK));
        // A piece the kernel fails is read and written here, which also
        // tells which side failed.
        std::int64_t got = m_bKernelCopy ? KernelCopyRange(source.GetDescriptor(), from + done,
                                                           target.GetDescriptor(), qwPos, piece)
                                         : -2;
        if (got == -2)
            m_bKernelCopy = false;
        if (got <= 0) {
            m_buffer.resize(ZIP_CODER_BLOCK);
            if (source.ReadAt(m_buffer.data(), piece, from + done) != static_cast<std::int64_t>(piece))
                return Fail(kErrorOpeningFile);
            if (!target.WriteAt(m_buffer.data(), piece, qwPos))
                return Fail(kErrorTempArchive);
            got = static_cast<std::int64_t>(piece);
        }
        StartWriteback(target, qwPos, qwPos + static_cast<QWORD>(got));
        done += static_cast<QWORD>(got);
        qwPos += static_cast<QWORD>(got);
        if (done < length) {
            UpdateProgress(done, length, CString());
            if (PumpAndCheck())
                return Fail(kErrorInterrupted);
        }
    }
    return true;
}

bool CZipPacker::RewriteArchive(const EDITRULE& rule, const std::function<bool()>& addAfter)
{
    if (!IsOpen())
        return Fail(kErrorNotOpen);
    if (m_qwPrefix != 0)
        return Fail(kErrorPrefix);
    // A new archive takes its name before it is rewritten beside it.
    if (m_bCreating) {
        const CString path = m_strArchivePath;
        if (!CloseArchive() || !OpenArchive(path))
            return false;
    }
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
    bool ok = CopyKeptEntries(rule, temp, pos, *directory);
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
