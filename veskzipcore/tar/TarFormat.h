#pragma once

// The tar format as every reader of tar data sees it (the tar reader, and the
// gzip, bzip2 and xz readers for a tar inside): field parsers, the mode and
// time of an entry, the header walk with GNU long names and pax headers, and
// the small file helpers the readers share.

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Collections.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/Records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

constexpr std::size_t TAR_RECORD_SIZE = 512;
// A GNU long name or link text is read up to this many bytes; the rest of
// its records are skipped.
constexpr std::size_t TAR_MAX_LONG_TEXT = 512;
// At most this much of one pax header is read; records beyond it are ignored.
// Headers up to the window's size are read through it; only the sparse maps
// of formats 0.0 and 0.1 make them larger.
constexpr std::size_t TAR_MAX_PAX_HEADER = 16 * 1024 * 1024;

// The digit's value for "0".."7"; 0xFFFFFFFF for any other byte.
VESKZIPCORE_API std::uint32_t OctCharToInt(BYTE c);
// At most width bytes: blanks are skipped wherever they stand; a NUL or any
// other byte that is not an octal digit ends the number.
VESKZIPCORE_API std::uint64_t OctStringToNumber(const BYTE* field, int width);
// A numeric field as tar writers store it: octal text, or base-256 (first
// byte's high bit set, two's complement when its 0x40 bit is set too). False
// when a base-256 value does not fit 63 bits.
VESKZIPCORE_API bool GetTarNumber(const BYTE* field, int width, std::int64_t& value);

// Ten characters: the type from "0pc3d5b7-9lBsDEF" by (mode >> 12) & 15,
// then rwx for owner, group and others with s/S, s/S and t/T for the
// set-user-id, set-group-id and sticky bits.
VESKZIPCORE_API CString GetTarFileModeText(std::uint64_t mode);
// The same from the 8-byte mode field.
VESKZIPCORE_API CString GetTarFileMode(const BYTE* modeField);
// The instant that many seconds after 1970-01-01 00:00:00 UTC.
VESKZIPCORE_API CTime GetTarFileTime(std::int64_t seconds);

// All 512 bytes are zero.
VESKZIPCORE_API bool IsEmptyRecord(const BYTE* record);
// Any of the 32 bytes is not zero.
VESKZIPCORE_API bool IsUName(const BYTE* field);
VESKZIPCORE_API bool IsGName(const BYTE* field);
// The stored checksum equals the sum of the record's bytes with the checksum
// field taken as blanks, summed as unsigned or (as some old writers did) as
// signed bytes.
VESKZIPCORE_API bool IsTarChecksumValid(const BYTE* record);

// Text fields: valid UTF-8 is UTF-8, anything else the ANSI code page
// (CP1252). Listing, matching and extraction targets all use this decoding.
VESKZIPCORE_API CString DecodeTarText(std::string_view bytes);
// The same into text, reusing its storage.
VESKZIPCORE_API void DecodeTarTextTo(std::string_view bytes, CString& text);

// Adds path and its ancestors (text before each "/") to the array, comparing
// ignoring case; true when the outermost folder was new.
VESKZIPCORE_API bool CheckFolder(CStringArray* folders, const CString& path);
// Opens a regular file for reading (never a FIFO, which would block, nor a
// folder) through OpenArchiveFile; false leaves the handle closed and the
// reader's detailed text in error: refusal's text for a path of another
// type, else fallback.
VESKZIPCORE_API bool OpenRegularFile(CFileHandle& file, const CString& path, CString& error,
                                     const wchar_t* fallback);
// Something (a file or a folder) is at the path.
VESKZIPCORE_API bool FileExists(const CString& path);
// Sets the last-write time (never through a symbolic link).
VESKZIPCORE_API bool SetFileTimeModified(const CString& path, const CTime& time);

// Records are emptied at the start of every read, so a failed read leaves an
// empty record: strings empty, flags and numbers 0, chTypeFlag a blank.
template <typename RECORD>
void EmptyShortInfo(RECORD& record)
{
    record = RECORD();
}
template <typename RECORD>
void EmptyFullInfo(RECORD& record)
{
    record = RECORD();
}

// One run of a sparse member's data: size stored bytes belong at offset in
// the file; the bytes between runs are holes.
struct TARSPARSECHUNK
{
    QWORD qwOffset = 0;
    QWORD qwSize = 0;
};

// One entry as its headers describe it, all meta headers ('L', 'K', pax 'x'
// and 'g') applied.
struct VESKZIPCORE_API TARENTRY
{
    QWORD qwFirstHeader = 0; // where the entry begins (its first meta header)
    QWORD qwHeader = 0;      // its ordinary header
    QWORD qwData = 0;        // its data (a sparse member's first stored run)
    QWORD qwSize = 0;        // the file's size (a sparse member's real size)
    QWORD qwPackedSize = 0;  // the records its data (and a sparse map) takes
    QWORD qwNext = 0;        // where the next entry begins
    // A sparse member: its stored data, one run after another from qwData,
    // belongs at the runs' offsets; the rest of the file is holes.
    bool bSparse = false;
    std::vector<TARSPARSECHUNK> sparseMap;
    // A sparse member whose map cannot be read: why (words that follow a
    // colon). Its data cannot be placed; the entries after it are read.
    CString strMapDamage;
    BYTE chTypeFlag = ' ';
    std::uint64_t nMode = 0;
    std::int64_t nModified = 0; // seconds since 1970 UTC
    CString strPath;            // "/" separators as stored; a folder ends with "/"
    CString strLink;
    CString strUser;
    CString strGroup;
    bool bIsFolder = false;

    // Every field as a new entry has it; the strings and the map keep their
    // storage for the next entry read into this one.
    void Clear()
    {
        qwFirstHeader = qwHeader = qwData = qwSize = qwPackedSize = qwNext = 0;
        bSparse = false;
        sparseMap.clear();
        strMapDamage.Empty();
        chTypeFlag = ' ';
        nMode = 0;
        nModified = 0;
        strPath.Empty();
        strLink.Empty();
        strUser.Empty();
        strGroup.Empty();
        bIsFolder = false;
    }

    // No data of its own: links (made as links by the extraction), devices
    // and FIFOs (written as empty files).
    bool HasNoData() const
    {
        return chTypeFlag == '1' || chTypeFlag == '2' || chTypeFlag == '3' || chTypeFlag == '4' ||
               chTypeFlag == '6';
    }
};

// Where a window's reads go while the archive file is still being written:
// the tar decoded from a compressed file, written to its copy as the walk
// reads it, so the headers come from the decoded blocks as they pass. The
// file the window is given is the copy, open for reading: what was written
// already is read back from it.
class ITarFeed
{
public:
    virtual ~ITarFeed() = default;
    // Up to size bytes at pos; fewer (or 0) only where the data ends, is
    // damaged or cannot be had, and the file then ends where the feed
    // stopped. -1 on a read error.
    virtual std::int64_t ReadAt(CFileHandle& file, BYTE* out, std::size_t size, QWORD pos) = 0;
};

// A read-only window over the archive file: records are served from one
// read of up to 1 MiB (the headers of many small entries at once). A read
// that lands away from the window (a walk past a large entry) takes 64 KiB
// only, so a walk past large entries reads little more than their headers;
// a read that continues the window takes the full 1 MiB. An entry's data
// that is already in the window is taken from there. Reads with explicit
// positions only, through the feed when one is set.
class VESKZIPCORE_API CTarReadWindow
{
public:
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    static constexpr std::size_t kJumpSize = 64 * 1024;

    void Reset() { m_nValid = 0; }
    // Null: the file is read directly.
    void SetFeed(ITarFeed* feed)
    {
        m_pFeed = feed;
        m_nValid = 0;
    }
    // size bytes at pos of the file (or the feed), past the window.
    std::int64_t ReadAt(CFileHandle& file, void* out, std::size_t size, QWORD pos)
    {
        return m_pFeed ? m_pFeed->ReadAt(file, static_cast<BYTE*>(out), size, pos) : file.ReadAt(out, size, pos);
    }
    // size bytes at pos (size <= kBlockSize), reading when they are not in
    // the window; null when fewer can be read there.
    const BYTE* Get(CFileHandle& file, QWORD pos, std::size_t size);
    // How many bytes at pos the window already holds (at most size), and where.
    std::size_t Peek(QWORD pos, std::size_t size, const BYTE*& data) const;

private:
    ITarFeed* m_pFeed = nullptr;
    std::vector<BYTE> m_buffer;
    QWORD m_qwStart = 0;
    std::size_t m_nValid = 0;
};

// How reading one entry ended.
enum class TARREAD {
    Entry,   // entry is filled
    End,     // an all-zero record, or the file ends exactly there
    Damaged, // a record cut off, a header whose checksum is wrong, a size or
             // offset that does not fit, an offset past the file's end, or
             // a sparse map that is cut off
};
// Reads the entry that begins at offset; on Damaged, reason says what failed
// (words that follow a colon: "the header at offset 3072 has a wrong checksum").
VESKZIPCORE_API TARREAD ReadTarEntry(CFileHandle& file, CTarReadWindow& window, QWORD offset, TARENTRY& entry,
                                     CString& reason);

// Fills a short record (TARFILESHORTINFO, or the gzip, bzip2 and xz short
// records for a tar inside) from an entry. A folder entry gets only its
// path, type and folder flag.
template <typename RECORD>
void FillTarShortInfo(const TARENTRY& entry, RECORD& record)
{
    SetRecordNameParts(record, entry.strPath, entry.bIsFolder);
    record.chTypeFlag = entry.chTypeFlag;
}

// Fills a full record: user, group, link, mode text, time and sizes too.
template <typename RECORD>
void FillTarFullInfo(const TARENTRY& entry, RECORD& record)
{
    FillTarShortInfo(entry, record);
    if (entry.bIsFolder)
        return;
    record.strUser = entry.strUser;
    record.strGroup = entry.strGroup;
    record.strLink = entry.strLink;
    record.strMode = GetTarFileModeText(entry.nMode);
    record.timeModified = GetTarFileTime(entry.nModified);
    record.qwSize = entry.qwSize;
    record.qwPackedSize = entry.qwPackedSize;
}
