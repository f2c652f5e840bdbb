#include "veskzipcore/zip/ZipUndoRecord.h"

#include "veskzipcore/zip/ZipFormat.h"

#include "platform/LeftoverFiles.h"

#include <algorithm>
#include <cstring>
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

} // namespace

CString GetZipUndoRecordPath(const CString& archivePath)
{
    return JoinPath(GetParentPath(archivePath), L".~" + GetFileNamePart(archivePath) + L".vesk-undo");
}

bool WriteZipUndoRecord(const CString& archivePath, CFileHandle& archive, QWORD tailStart)
{
    FILESTATUS status;
    const std::int64_t length = archive.GetLength();
    if (length < 0 || static_cast<QWORD>(length) < tailStart || !archive.Stat(status))
        return false;
    const CString path = GetZipUndoRecordPath(archivePath);
    NoteLeftoverFolder(GetParentPath(archivePath));
    DeleteFileW(path);
    CFileHandle record;
    if (!record.Open(path, CFileHandle::modeReadWrite | CFileHandle::modeExclusive | CFileHandle::modeNoFollow, 0600))
        return false;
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
    const CString path = GetZipUndoRecordPath(archivePath);
    return DeleteFileW(path) || !PathExists(path);
}

ZIPUNDORESULT RestoreZipFromUndoRecord(const CString& archivePath, CFileHandle& archive)
{
    const CString path = GetZipUndoRecordPath(archivePath);
    CFileHandle record;
    if (!record.Open(path, CFileHandle::modeRead | CFileHandle::modeNoFollow | CFileHandle::modeRegularOnly))
        return PathExists(path) ? ZIPUNDORESULT::Failed : ZIPUNDORESULT::None;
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

ZIPUNDORESULT RestoreZipArchiveIfInterrupted(const CString& archivePath)
{
    const CString path = GetZipUndoRecordPath(archivePath);
    if (!GetFileStatus(path).bExists && !GetFileStatus(path).bIsLink)
        return ZIPUNDORESULT::None;
    CFileHandle archive;
    if (!archive.Open(archivePath, CFileHandle::modeReadWrite | CFileHandle::modeRegularOnly))
        return ZIPUNDORESULT::Failed;
    if (!archive.TryLockExclusive())
        return ZIPUNDORESULT::None; // a live writer owns the record
    return RestoreZipFromUndoRecord(archivePath, archive);
}
