#include "veskzipcore/zip/ZipUndoRecord.h"

#include "veskzipcore/zip/ZipFormat.h"

#include "platform/LeftoverFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Record layout: magic, device, inode, old file size, tail start, tail
// length, CRC-32 of the tail, CRC-32 of the 52 bytes before it; the tail.
constexpr BYTE kMagic[8] = {'V', 'Z', 'U', 'N', 'D', 'O', '0', '1'};
constexpr std::size_t kHeaderSize = 56;
constexpr std::size_t kBlock = 256 * 1024;

struct UNDOHEADER
{
    QWORD qwDevice = 0;
    QWORD qwInode = 0;
    QWORD qwOldSize = 0;
    QWORD qwTailStart = 0;
    QWORD qwTailLength = 0;
    DWORD dwTailCRC = 0;
};

void BuildHeader(const UNDOHEADER& h, BYTE* p)
{
    std::memcpy(p, kMagic, sizeof kMagic);
    PutLittleEndian64Bit(p + 8, h.qwDevice);
    PutLittleEndian64Bit(p + 16, h.qwInode);
    PutLittleEndian64Bit(p + 24, h.qwOldSize);
    PutLittleEndian64Bit(p + 32, h.qwTailStart);
    PutLittleEndian64Bit(p + 40, h.qwTailLength);
    PutLittleEndian32Bit(p + 48, h.dwTailCRC);
    PutLittleEndian32Bit(p + 52, static_cast<DWORD>(::crc32(0L, p, 52)));
}

bool ParseHeader(const BYTE* p, UNDOHEADER& h)
{
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0 ||
        GetLittleEndian32Bit(p + 52) != static_cast<DWORD>(::crc32(0L, p, 52)))
        return false;
    h.qwDevice = GetLittleEndian64Bit(p + 8);
    h.qwInode = GetLittleEndian64Bit(p + 16);
    h.qwOldSize = GetLittleEndian64Bit(p + 24);
    h.qwTailStart = GetLittleEndian64Bit(p + 32);
    h.qwTailLength = GetLittleEndian64Bit(p + 40);
    h.dwTailCRC = GetLittleEndian32Bit(p + 48);
    return h.qwTailStart <= h.qwOldSize && h.qwOldSize - h.qwTailStart == h.qwTailLength;
}

// Copies length bytes from one file to another in blocks, with the CRC-32
// of what was copied (to may be null: only the CRC).
bool CopyRange(CFileHandle& from, QWORD fromPos, CFileHandle* to, QWORD toPos, QWORD length, DWORD& crc)
{
    std::vector<BYTE> buffer(static_cast<std::size_t>(std::min<QWORD>(length, kBlock)));
    uLong sum = ::crc32(0L, Z_NULL, 0);
    for (QWORD done = 0; done < length;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<QWORD>(length - done, buffer.size()));
        if (from.ReadAt(buffer.data(), piece, fromPos + done) != static_cast<std::int64_t>(piece) ||
            (to && !to->WriteAt(buffer.data(), piece, toPos + done)))
            return false;
        sum = ::crc32(sum, buffer.data(), static_cast<uInt>(piece));
        done += piece;
    }
    crc = static_cast<DWORD>(sum);
    return true;
}

CString RefusalText(const CString& path, const CString& why)
{
    return L"(The undo record " + path + L" " + why + L": it is left alone and the archive is not changed.)";
}

// What makes a file at the record's name not a record this account wrote
// for an archive of archiveOwner; empty when nothing does.
CString Distrust(const struct stat& st, uid_t archiveOwner)
{
    if (S_ISLNK(st.st_mode))
        return L"is a symbolic link";
    if (S_ISDIR(st.st_mode))
        return L"is a folder";
    if (!S_ISREG(st.st_mode))
        return L"is not a regular file";
    if (st.st_uid != ::geteuid())
        return L"was not written by this account";
    if (st.st_uid != archiveOwner)
        return L"does not belong to the owner of the archive";
    if ((st.st_mode & 07777) != 0600) {
        CString why;
        why.Format(L"has mode %04o, not 0600", static_cast<unsigned>(st.st_mode & 07777));
        return why;
    }
    if (st.st_nlink != 1)
        return L"has other names (hard links)";
    return CString();
}

enum class RECORDSTATE { Missing, Ours, Foreign };

// Opens the record for reading when it is ours; the checks are made on the
// open descriptor, so a name switched after them cannot slip in.
RECORDSTATE OpenOwnRecord(const CString& path, uid_t archiveOwner, CFileHandle& record, CString& refusal)
{
    const std::string native = NativePath(path);
    // Never blocks on a FIFO and never follows a link.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    CString why;
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return RECORDSTATE::Missing;
        if (::lstat(native.c_str(), &st) == 0)
            why = Distrust(st, archiveOwner);
        if (why.IsEmpty())
            why = L"cannot be read (" + CString::FromUtf8(std::strerror(error)) + L")";
    } else {
        record = CFileHandle(fd);
        why = ::fstat(fd, &st) == 0 ? Distrust(st, archiveOwner)
                                    : L"cannot be read (" + CString::FromUtf8(std::strerror(errno)) + L")";
    }
    if (why.IsEmpty())
        return RECORDSTATE::Ours;
    record.Close();
    refusal = RefusalText(path, why);
    return RECORDSTATE::Foreign;
}

bool ArchiveOwner(const CFileHandle& archive, uid_t& owner)
{
    struct stat st {};
    if (::fstat(archive.GetDescriptor(), &st) != 0)
        return false;
    owner = st.st_uid;
    return true;
}

} // namespace

bool ZipUndoRecordExists(const CString& archivePath)
{
    struct stat st {};
    return ::lstat(NativePath(GetZipUndoRecordPath(archivePath)).c_str(), &st) == 0;
}

bool IsZipUndoRecordOurs(const CString& archivePath, const CFileHandle& archive, CString& refusal)
{
    uid_t owner = 0;
    CFileHandle record;
    if (!ArchiveOwner(archive, owner)) {
        refusal = RefusalText(GetZipUndoRecordPath(archivePath), L"cannot be checked against the archive");
        return false;
    }
    return OpenOwnRecord(GetZipUndoRecordPath(archivePath), owner, record, refusal) != RECORDSTATE::Foreign;
}

CString GetZipUndoRecordPath(const CString& archivePath)
{
    return JoinPath(GetParentPath(archivePath), L".~" + GetFileNamePart(archivePath) + L".vesk-undo");
}

bool WriteZipUndoRecord(const CString& archivePath, CFileHandle& archive, QWORD tailStart, CString& refusal)
{
    refusal.Empty();
    FILESTATUS status;
    const std::int64_t length = archive.GetLength();
    if (length < 0 || static_cast<QWORD>(length) < tailStart || !archive.Stat(status))
        return false;
    const CString path = GetZipUndoRecordPath(archivePath);
    const std::string native = NativePath(path);
    NoteLeftoverFolder(GetParentPath(archivePath));
    // An older record of ours goes; anything else there refuses the change.
    struct stat old {};
    if (::lstat(native.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) || old.st_uid != ::geteuid()) {
            refusal = RefusalText(path, Distrust(old, old.st_uid));
            return false;
        }
        ::unlink(native.c_str());
    }
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            refusal = RefusalText(path, L"was made by another program meanwhile");
        return false;
    }
    CFileHandle record(fd);
    // Exactly 0600 whatever the umask: the next open trusts nothing else.
    if (::fchmod(fd, 0600) != 0) {
        record.Close();
        ::unlink(native.c_str());
        return false;
    }
    UNDOHEADER h;
    h.qwDevice = status.device;
    h.qwInode = status.inode;
    h.qwOldSize = static_cast<QWORD>(length);
    h.qwTailStart = tailStart;
    h.qwTailLength = h.qwOldSize - tailStart;
    BYTE header[kHeaderSize];
    bool ok = CopyRange(archive, tailStart, &record, kHeaderSize, h.qwTailLength, h.dwTailCRC);
    if (ok) {
        BuildHeader(h, header);
        // On the disk before the archive changes (a journalling file system
        // commits the new name with the data).
        ok = record.WriteAt(header, sizeof header, 0) && record.FlushData();
    }
    ok = record.Close() && ok;
    if (!ok) {
        DeleteFileW(path);
        return false;
    }
    return true;
}

// A removal lost to a power cut only costs the change: the next open puts
// the archive back as it was before it, which is complete too.
bool RemoveZipUndoRecord(const CString& archivePath)
{
    const std::string native = NativePath(GetZipUndoRecordPath(archivePath));
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (::unlink(native.c_str()) == 0 || errno == ENOENT);
}

ZIPUNDORESULT RestoreZipFromUndoRecord(const CString& archivePath, CFileHandle& archive, CString* refusal)
{
    const CString path = GetZipUndoRecordPath(archivePath);
    uid_t owner = 0;
    if (!ArchiveOwner(archive, owner))
        return ZIPUNDORESULT::Failed;
    CFileHandle record;
    CString text;
    switch (OpenOwnRecord(path, owner, record, text)) {
    case RECORDSTATE::Missing:
        return ZIPUNDORESULT::None;
    case RECORDSTATE::Foreign:
        if (refusal)
            *refusal = text;
        return ZIPUNDORESULT::Refused;
    case RECORDSTATE::Ours:
        break;
    }
    BYTE header[kHeaderSize];
    UNDOHEADER h;
    FILESTATUS status;
    DWORD crc = 0;
    // A record that is incomplete was cut off before the archive was touched;
    // one of another file (the archive was replaced meanwhile) is stale.
    const bool usable = record.ReadAt(header, sizeof header, 0) == static_cast<std::int64_t>(sizeof header) &&
                        ParseHeader(header, h) && record.GetLength() == static_cast<std::int64_t>(kHeaderSize + h.qwTailLength) &&
                        CopyRange(record, kHeaderSize, nullptr, 0, h.qwTailLength, crc) && crc == h.dwTailCRC;
    if (!archive.Stat(status))
        return ZIPUNDORESULT::Failed;
    if (!usable || status.device != h.qwDevice || status.inode != h.qwInode) {
        record.Close();
        return RemoveZipUndoRecord(archivePath) ? ZIPUNDORESULT::None : ZIPUNDORESULT::Failed;
    }
    // Cut first: on a full disk the new entries' space is what the old bytes need.
    if (!archive.SetLength(h.qwTailStart) ||
        !CopyRange(record, kHeaderSize, &archive, h.qwTailStart, h.qwTailLength, crc) ||
        !archive.SetLength(h.qwOldSize) || !archive.FlushData())
        return ZIPUNDORESULT::Failed;
    record.Close();
    return RemoveZipUndoRecord(archivePath) ? ZIPUNDORESULT::Restored : ZIPUNDORESULT::Failed;
}

ZIPUNDORESULT RestoreZipArchiveIfInterrupted(const CString& archivePath, CString* refusal)
{
    if (!ZipUndoRecordExists(archivePath))
        return ZIPUNDORESULT::None;
    CFileHandle archive;
    if (!archive.Open(archivePath, CFileHandle::modeReadWrite | CFileHandle::modeRegularOnly)) {
        // An archive this account cannot write is never restored; a record
        // beside it that is not ours is still named.
        CFileHandle reading;
        CString text;
        if (reading.Open(archivePath, CFileHandle::modeRead | CFileHandle::modeRegularOnly) &&
            !IsZipUndoRecordOurs(archivePath, reading, text)) {
            if (refusal)
                *refusal = text;
            return ZIPUNDORESULT::Refused;
        }
        return ZIPUNDORESULT::Failed;
    }
    if (!archive.TryLockExclusive())
        return ZIPUNDORESULT::None; // a live writer owns the record
    return RestoreZipFromUndoRecord(archivePath, archive, refusal);
}
