// ZIP writer: creating and opening archives, the central directory held in
// memory, closing, the settings, the reports and the reading members.
#include "veskzipcore/zip/CZipPacker.h"

#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodEncoder.h"
#include "veskzipcore/zip/ZipNames.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"
#include "veskzipcore/zip/ZipRecordWriter.h"
#include "veskzipcore/zip/ZipUndoRecord.h"

#include "platform/SafePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text the last WM_ARCHIVETREE_UPDATE points to; it stays valid until the
// next report. All engines run on the one user-interface thread.
CString& LastArchiveTreeItem()
{
    static CString path;
    return path;
}

} // namespace

CZipPacker::CZipPacker()
    : CEngineProtocol(kPackKind), m_pDirectory(std::make_unique<CZipCentralDirectory>()),
      m_pEncoder(std::make_unique<CZipMethodEncoder>())
{
}

CZipPacker::~CZipPacker()
{
    CloseArchive();
    WipeZipPassword(m_ini.strPassword);
}

void CZipPacker::ResetOpenState()
{
    m_fileArchive.Close();
    m_fileUpdate.Close();
    m_created.Discard();
    m_fileReplaced.Close();
    m_bCreating = false;
    m_pOutput = nullptr;
    m_archiveDevice = 0;
    m_archiveInode = 0;
    m_qwEntries = 0;
    m_qwCDOffset = 0;
    m_qwPrefix = 0;
    m_comment.clear();
    m_pDirectory->Clear();
    m_bCDPending = 0;
    m_nWalkIndex = -1;
    m_bWalkFirst = false;
    m_bChangeOpen = false;
    m_bUndoWritten = false;
    m_bWriteFailed = false;
    m_strHeldTreeItem.Empty();
    ForgetNameIndex();
}

bool CZipPacker::CreateArchive(const CString& path)
{
    CloseArchive();
    ClearDetailedError();
    m_bRestored = false;
    const CString name = GetFileNamePart(path);
    const CString parent = GetParentPath(path);
    const std::shared_ptr<CSafeFolder> folder = SafeOpenFolder(parent.IsEmpty() ? CString(L".") : parent, CString());
    if (!folder || name.IsEmpty() || name == L"." || name == L"..")
        return Fail(kErrorOpeningFile);
    struct stat old{};
    const std::string native = name.ToUtf8();
    mode_t permissions = 0666;
    if (::fstatat(folder->GetDescriptor(), native.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a file is replaced: a folder, FIFO or device (or a link to
        // one) is refused, as the open refuses it. Another writer's archive
        // is replaced only once its lock is ours; a link is replaced itself,
        // never written through.
        struct stat named{};
        const bool bLinkToOther = S_ISLNK(old.st_mode) &&
                                  ::fstatat(folder->GetDescriptor(), native.c_str(), &named, 0) == 0 &&
                                  !S_ISREG(named.st_mode);
        if (bLinkToOther || (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)))
            return Fail(kErrorOpeningFile);
        if (S_ISREG(old.st_mode)) {
            const int fd = ::openat(folder->GetDescriptor(), native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return Fail(kErrorOpeningFile);
            m_fileReplaced = CFileHandle(fd);
            if (!m_fileReplaced.TryLockExclusive()) {
                m_fileReplaced.Close();
                return Fail(kErrorLocked);
            }
            permissions = old.st_mode & 0777;
        }
    }
    FILESTATUS status;
    if (!m_created.Create(folder, name, ".vesk-zip-", permissions) || !m_created.File().Stat(status)) {
        ResetOpenState();
        return Fail(kErrorOpeningFile);
    }
    // The umask does not narrow the bits of the file being replaced.
    if (m_fileReplaced.IsOpen())
        ::fchmod(m_created.File().GetDescriptor(), permissions);
    m_archiveDevice = status.device;
    m_archiveInode = status.inode;
    m_pOutput = &m_created.File();
    m_bCreating = true;
    m_strArchivePath = path;
    m_strTreeItem = path;
    UpdateArchiveTree(path);
    return true;
}

bool CZipPacker::NameCreatedArchive(bool ok)
{
    m_bCreating = false;
    // Nothing added: the empty archive.
    if (ok && m_pOutput->GetLength() == 0)
        ok = WriteArchiveEnd();
    if (!ok) {
        m_created.Discard();
        return false;
    }
    if (!m_created.Commit(true)) {
        const bool bFull = errno == ENOSPC || errno == EDQUOT || errno == EIO;
        return Fail(bFull ? kErrorWriting : kErrorNaming);
    }
    m_fileReplaced.Close();
    // A record beside the name belonged to the file just replaced.
    RemoveZipUndoRecord(m_strArchivePath);
    UpdateArchiveTree(m_strTreeItem);
    return true;
}

void CZipPacker::RemoveLeftoverTempArchive(const CString& archivePath)
{
    const CString temp = JoinPath(GetParentPath(archivePath), L"_$_~" + GetFileNamePart(archivePath));
    // Only a file of this account: another's, in a shared folder, is not ours to judge.
    struct stat st {};
    if (::lstat(NativePath(temp).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        DeleteFileW(temp);
}

bool CZipPacker::OpenArchive(const CString& path, bool bKeepPath)
{
    CloseArchive();
    ClearDetailedError();
    m_bRestored = false;
    if (!m_fileArchive.Open(path, CFileHandle::modeRead | CFileHandle::modeRegularOnly))
        return Fail(kErrorOpeningFile);
    if (!m_fileArchive.TryLockExclusive()) {
        ResetOpenState();
        return Fail(kErrorLocked);
    }
    // Under the lock: what a killed edit or change left behind.
    RemoveLeftoverTempArchive(path);
    if (ZipUndoRecordExists(path)) {
        CFileHandle update;
        FILESTATUS opened, status;
        CString refusal;
        ZIPUNDORESULT result = ZIPUNDORESULT::Failed;
        if (!IsZipUndoRecordOurs(path, m_fileArchive, refusal))
            result = ZIPUNDORESULT::Refused;
        else if (update.Open(path, CFileHandle::modeReadWrite | CFileHandle::modeRegularOnly) && update.Stat(status) &&
                 m_fileArchive.Stat(opened) && status.device == opened.device && status.inode == opened.inode)
            result = RestoreZipFromUndoRecord(path, update, &refusal);
        if (result == ZIPUNDORESULT::Refused) {
            ResetOpenState();
            return Fail(refusal);
        }
        if (result == ZIPUNDORESULT::Failed) {
            ResetOpenState();
            return Fail(kErrorRestoring);
        }
        m_bRestored = result == ZIPUNDORESULT::Restored;
    }
    FILESTATUS status;
    ZIPENDINFO info;
    const ZipEndSearch found = FindZipEndRecords(m_fileArchive, info);
    if (!m_fileArchive.Stat(status) || found == ZipEndSearch::ReadError) {
        ResetOpenState();
        return Fail(kErrorOpeningFile);
    }
    if (found != ZipEndSearch::Found || !ScanArchive(info)) {
        ResetOpenState();
        return Fail(kErrorStructure);
    }
    m_archiveDevice = status.device;
    m_archiveInode = status.inode;
    m_qwEntries = m_pDirectory->GetCount();
    m_qwCDOffset = info.qwCDOffset;
    m_qwPrefix = info.qwPrefix;
    // The comment follows the end record; a comment cut short by the end of
    // the file keeps what is there.
    const QWORD commentPos = info.qwEndRecordPos + ZIP_END_RECORD_SIZE;
    const QWORD commentLength = std::min<QWORD>(info.endRecord.wCommentLength, info.qwFileSize - commentPos);
    m_comment.assign(static_cast<std::size_t>(commentLength), '\0');
    if (commentLength &&
        m_fileArchive.ReadAt(m_comment.data(), m_comment.size(), commentPos) != static_cast<std::int64_t>(commentLength))
        m_comment.clear();
    if (!bKeepPath)
        m_strArchivePath = path;
    return true;
}

// Loads every central record into memory: the directory is read in blocks
// and each record must lie wholly within it. The records are counted to the
// directory's end (or to where no central header begins), as the reader
// counts them, whatever the end record says; entries whose data overlap are
// refused.
bool CZipPacker::ScanArchive(const ZIPENDINFO& info)
{
    m_pDirectory->Clear();
    const QWORD start = info.GetCDStartPos();
    const QWORD size = info.qwCDSize;
    // Two blocks: the largest record (46 + 3 x 65,535 bytes) always fits
    // behind a partly used block.
    std::vector<BYTE> buffer(2 * CZipCentralDirectory::kBlockSize);
    std::vector<ZIPDATARANGE> ranges;
    std::size_t have = 0, pos = 0;
    QWORD read = 0;
    for (;;) {
        // Refill when less than one block is left and more is to be read.
        if (read < size && have - pos < buffer.size() / 2) {
            std::memmove(buffer.data(), buffer.data() + pos, have - pos);
            have -= pos;
            pos = 0;
            const std::size_t want =
                static_cast<std::size_t>(std::min<QWORD>(buffer.size() - have, size - read));
            if (want && m_fileArchive.ReadAt(buffer.data() + have, want, start + read) != static_cast<std::int64_t>(want))
                return false;
            have += want;
            read += want;
        }
        if (have - pos < 4 || GetLittleEndian32Bit(buffer.data() + pos) != ZIP_CENTRAL_HEADER_SIGNATURE)
            break;
        ZIPCENTRALHEADER header;
        if (have - pos < ZIP_CENTRAL_HEADER_SIZE || !ParseCentralHeader(buffer.data() + pos, header))
            return false;
        const QWORD length = header.GetTotalSize();
        if (length > have - pos || !m_pDirectory->Append(buffer.data() + pos, static_cast<std::size_t>(length)))
            return false;
        ranges.push_back(GetZipDataRange(header, buffer.data() + pos + ZIP_CENTRAL_HEADER_SIZE + header.wNameLength,
                                         header.wExtraLength));
        pos += static_cast<std::size_t>(length);
    }
    CZipDataRanges all;
    all.Assign(std::move(ranges));
    return !all.AnyOverlap();
}

bool CZipPacker::WriteOutput(const void* data, std::size_t size, QWORD pos)
{
    if (m_pOutput && m_pOutput->WriteAt(data, size, pos))
        return true;
    m_bWriteFailed = true;
    return Fail(kErrorWriting);
}

bool CZipPacker::WriteArchiveEnd()
{
    if (!m_pOutput)
        return Fail(kErrorNotOpen);
    const QWORD start = m_qwCDOffset;
    const QWORD size = m_pDirectory->GetSize();
    std::vector<BYTE> end;
    BuildZipEndRecords(start, size, m_pDirectory->GetCount(), m_comment, end);
    // Old bytes behind the new end (a longer old directory or comment) are cut.
    if (!m_pDirectory->WriteTo(*m_pOutput, start) || !WriteOutput(end.data(), end.size(), start + size) ||
        !m_pOutput->SetLength(start + size + end.size())) {
        m_bWriteFailed = true;
        return Fail(kErrorWriting);
    }
    m_qwEntries = m_pDirectory->GetCount();
    m_bCDPending = 0;
    return true;
}

bool CZipPacker::BeginChange()
{
    if (!IsOpen())
        return Fail(kErrorNotOpen);
    // Appending where the stored offsets are not file positions would
    // misplace every new offset: archives with a prefix are not extended.
    if (m_qwPrefix != 0)
        return Fail(kErrorPrefix);
    if (!PrepareOutput())
        return false;
    if (m_bChangeOpen)
        return true;
    const std::int64_t length = m_pOutput->GetLength();
    if (length < 0)
        return Fail(kErrorOpeningFile);
    m_qwChangeCount = m_pDirectory->GetCount();
    m_qwChangeCDOffset = m_qwCDOffset;
    m_qwChangeSize = static_cast<QWORD>(length);
    m_bWriteFailed = false;
    // An empty file goes back to empty without a record, and an archive
    // being created has no name to leave a record beside: neither is seen
    // by anyone until it is complete.
    m_bUndoWritten = length > 0 && !m_bCreating;
    CString refusal;
    if (m_bUndoWritten && !WriteZipUndoRecord(m_strArchivePath, *m_pOutput, m_qwCDOffset, refusal))
        return Fail(refusal.IsEmpty() ? CString(kErrorUndoRecord) : refusal);
    m_bChangeOpen = true;
    return true;
}

void CZipPacker::RollbackChange()
{
    if (!m_bChangeOpen)
        return;
    m_bChangeOpen = false;
    bool restored;
    if (m_bUndoWritten)
        restored = RestoreZipFromUndoRecord(m_strArchivePath, *m_pOutput) == ZIPUNDORESULT::Restored;
    else if (m_bCreating)
        restored = m_pOutput->SetLength(m_qwChangeCDOffset); // the directory is written again at the close
    else
        restored = m_pOutput->SetLength(m_qwChangeSize);
    if (!restored) {
        // The record stays for the next open; nothing more is written now.
        ResetOpenState();
        SetDetailedError(kErrorRestoring);
        return;
    }
    m_pDirectory->Truncate(m_qwChangeCount);
    ForgetNameIndex();
    m_strHeldTreeItem.Empty();
    m_qwCDOffset = m_qwChangeCDOffset;
    m_qwEntries = m_qwChangeCount;
    m_bCDPending = m_bCreating ? 1 : 0;
    m_bWriteFailed = false;
}

bool CZipPacker::FinishChange()
{
    if (!m_bChangeOpen)
        return true;
    bool ok = !m_bWriteFailed && (!m_bCDPending || WriteArchiveEnd());
    // Durable before the record goes: a record removed first could leave
    // neither the old nor the new archive after a power loss.
    if (ok && !m_bCreating && !m_pOutput->FlushData())
        ok = Fail(kErrorWriting);
    if (!ok) {
        const CString text = GetDetailedErrorMessage();
        RollbackChange();
        if (IsOpen())
            SetDetailedError(text.IsEmpty() ? CString(kErrorWriting) : text);
        return false;
    }
    m_bChangeOpen = false;
    if (m_bUndoWritten)
        RemoveZipUndoRecord(m_strArchivePath);
    // The tree lists the archive only now that it is whole again.
    if (!m_strHeldTreeItem.IsEmpty()) {
        const CString item = m_strHeldTreeItem;
        m_strHeldTreeItem.Empty();
        UpdateArchiveTree(item);
    }
    return true;
}

bool CZipPacker::RunChange(const std::function<bool()>& work)
{
    if (!BeginChange())
        return false;
    const bool ok = work();
    const CString text = GetDetailedErrorMessage();
    // A held change stays open for the next add unless a write failed.
    if (m_bHoldChange && m_bChangeOpen && !m_bWriteFailed)
        return ok;
    if (!FinishChange())
        return false;
    SetDetailedError(text);
    return ok;
}

bool CZipPacker::CloseArchive()
{
    bool ok = true;
    if (m_bChangeOpen)
        ok = FinishChange();
    else if (m_bCDPending && m_pOutput)
        ok = WriteArchiveEnd();
    if (m_bCreating && !NameCreatedArchive(ok))
        ok = false;
    if (m_fileUpdate.IsOpen() && !m_fileUpdate.Close())
        ok = Fail(kErrorWriting);
    if (m_fileArchive.IsOpen())
        m_fileArchive.Close();
    ResetOpenState();
    return ok;
}

void CZipPacker::SetIni(const INIPACK& ini)
{
    WipeZipPassword(m_ini.strPassword);
    m_ini = ini;
    m_nMethod = ini.nMethod;
    m_nLevel = ini.nLevel;
}

void CZipPacker::SetWndArchiveTree(CWnd* pWnd)
{
    m_pWndArchiveTree = pWnd;
    m_hWndArchiveTree = pWnd ? pWnd->GetSafeHwnd() : nullptr;
}

void CZipPacker::SetMapExtensionToMethod(const CMapStringToString* pMap)
{
    m_mapExtensionToMethod.RemoveAll();
    if (!pMap)
        return;
    for (const auto& [key, value] : *pMap)
        m_mapExtensionToMethod.SetAt(key, value);
}

void CZipPacker::GetMethodForExtension(const CString& filePath, int& nMethod, int& nLevel) const
{
    nMethod = ZIP_METHOD_DEFLATE;
    nLevel = 6;
    // The extension of the file's name: a dot in a folder name is none.
    const CString name = GetFileNamePart(filePath);
    const int dot = name.ReverseFind(L'.');
    if (dot < 0)
        return;
    CString extension = name.Mid(dot + 1);
    extension.MakeUpper();
    CString value;
    if (!m_mapExtensionToMethod.Lookup(extension, value) && !m_mapExtensionToMethod.Lookup(L"DEFAULT", value))
        return;
    auto leadingNumber = [](const CString& text) {
        int n = 0;
        for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9' && n < 100000; ++i)
            n = n * 10 + (text[i] - L'0');
        return n;
    };
    const int comma = value.Find(L',');
    if (comma < 0) {
        nLevel = leadingNumber(value);
        return;
    }
    nLevel = leadingNumber(value.Mid(comma + 1));
    static const int kMethods[] = {ZIP_METHOD_STORE, ZIP_METHOD_DEFLATE, ZIP_METHOD_BZIP2, ZIP_METHOD_LZMA,
                                   ZIP_METHOD_PPMD};
    const CString digit = value.Left(comma);
    if (digit.GetLength() == 1 && digit[0] >= L'0' && digit[0] <= L'4')
        nMethod = kMethods[digit[0] - L'0'];
}

void CZipPacker::UpdateArchiveTree(const CString& path)
{
    // In the middle of a held change the archive on disk has no directory
    // yet: the tree would list a broken archive. It is told once the change
    // is finished, or now behind a directory written (not flushed) for it
    // when it is to follow each item.
    if (m_bChangeOpen && m_bHoldChange && m_hWndArchiveTree &&
        (!m_ini.bRefreshEachItem || (m_bCDPending && !WriteArchiveEnd()))) {
        m_strHeldTreeItem = path;
        return;
    }
    LastArchiveTreeItem() = path;
    if (m_hWndArchiveTree)
        ::SendMessage(m_hWndArchiveTree, WM_ARCHIVETREE_UPDATE, 0,
                      reinterpret_cast<LPARAM>(LastArchiveTreeItem().GetString()));
}

QWORD CZipPacker::GetNumRecords() const
{
    return m_pDirectory->GetCount();
}

bool CZipPacker::FindFile()
{
    m_nWalkIndex = -1;
    if (!IsOpen() || m_pDirectory->GetCount() == 0)
        return false;
    m_nWalkIndex = 0;
    m_bWalkFirst = true;
    return true;
}

bool CZipPacker::FindNextFileW()
{
    const std::int64_t count = static_cast<std::int64_t>(m_pDirectory->GetCount());
    if (m_nWalkIndex < 0 || m_nWalkIndex >= count)
        return false;
    if (m_bWalkFirst)
        m_bWalkFirst = false;
    else if (++m_nWalkIndex >= count)
        return false;
    return m_nWalkIndex + 1 < count;
}

bool CZipPacker::ReadCurrent(ZIPCENTRALHEADER& header, const BYTE*& variable) const
{
    return m_nWalkIndex >= 0 && m_pDirectory->GetHeader(static_cast<QWORD>(m_nWalkIndex), header, variable);
}

bool CZipPacker::GetFileShortInfo(ZIPFILESHORTINFO& record)
{
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrent(header, variable))
        return false;
    FillZipShortInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                     variable + header.wNameLength, record);
    return true;
}

bool CZipPacker::GetFileFullInfo(ZIPFILEFULLINFO& record)
{
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrent(header, variable))
        return false;
    FillZipFullInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                    variable + header.wNameLength, record);
    return true;
}

bool CZipPacker::FileExists(const CString& path)
{
    // The replacing way asks for every file of a selection: an index of the
    // lowered paths (equal exactly when CompareNoCase finds them equal)
    // keeps a selection from walking the directory once per file.
    if (!IsOpen())
        return false;
    const QWORD count = m_pDirectory->GetCount();
    if (m_qwIndexed > count)
        ForgetNameIndex();
    ZIPFILESHORTINFO record;
    for (; m_qwIndexed < count; ++m_qwIndexed) {
        m_nWalkIndex = static_cast<std::int64_t>(m_qwIndexed);
        if (!GetFileShortInfo(record))
            break;
        record.strPath.MakeLower();
        m_nameIndex.emplace(record.strPath.str(), m_qwIndexed);
    }
    CString wanted = path;
    wanted.MakeLower();
    const auto found = m_nameIndex.find(wanted.str());
    if (found == m_nameIndex.end()) {
        m_nWalkIndex = -1;
        return false;
    }
    m_nWalkIndex = static_cast<std::int64_t>(found->second);
    m_bWalkFirst = false;
    return true;
}

bool CZipPacker::FolderExists(const CString& path)
{
    CString folder = path;
    folder.TrimRight(L'/');
    if (folder.IsEmpty())
        return false;
    folder += L'/';
    ZIPFILESHORTINFO record;
    for (bool ok = FindFile(); ok;) {
        ok = FindNextFileW();
        if (!GetFileShortInfo(record))
            break;
        if (record.strPath.Left(folder.GetLength()) == folder)
            return true;
    }
    return false;
}
