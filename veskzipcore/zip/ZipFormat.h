#pragma once

// ZIP records as the reader and the writer meet them: signatures, fixed
// sizes, the parsed forms of the local, central, end, ZIP64 end and locator
// records, the search for the end records, the extra-field blocks and the
// method names. Internal to libveskzipcore (not in the umbrella header).

#include "veskzipcore/zip/ZipCoderTypes.h"
#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/common/Records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : DWORD {
    ZIP_LOCAL_HEADER_SIGNATURE = 0x04034B50,
    ZIP_CENTRAL_HEADER_SIGNATURE = 0x02014B50,
    ZIP_DIGITAL_SIGNATURE_SIGNATURE = 0x05054B50, // may follow the last central header
    ZIP_END_RECORD_SIGNATURE = 0x06054B50,
    ZIP64_END_RECORD_SIGNATURE = 0x06064B50,
    ZIP64_LOCATOR_SIGNATURE = 0x07064B50,
};

enum : std::size_t {
    ZIP_LOCAL_HEADER_SIZE = 30,
    ZIP_CENTRAL_HEADER_SIZE = 46,
    ZIP_END_RECORD_SIZE = 22,
    ZIP64_LOCATOR_SIZE = 20,
    ZIP64_END_RECORD_SIZE = 56,
    ZIP_MAX_COMMENT_LENGTH = 65535,
};

enum : WORD {
    ZIP_EXTRA_ZIP64 = 0x0001,
    ZIP_EXTRA_AES = 0x9901,
    ZIP_EXTRA_UNICODE_PATH = 0x7075,
};

enum : WORD {
    ZIP_FLAG_ENCRYPTED = 0x0001,
    ZIP_FLAG_DATA_DESCRIPTOR = 0x0008,
    ZIP_FLAG_STRONG_ENCRYPTION = 0x0040,
    ZIP_FLAG_UTF8 = 0x0800,
};

// The five methods the coders handle are in ZipCoderTypes.h.
enum : WORD {
    ZIP_METHOD_AES = 99,
};

// A 16-bit or 32-bit header field holding this value is continued in the
// ZIP64 records.
constexpr DWORD ZIP64_SATURATED_32 = 0xFFFFFFFF;
constexpr WORD ZIP64_SATURATED_16 = 0xFFFF;

inline WORD GetLittleEndian16Bit(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD GetLittleEndian32Bit(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline QWORD GetLittleEndian64Bit(const BYTE* p)
{
    return static_cast<QWORD>(GetLittleEndian32Bit(p)) | (static_cast<QWORD>(GetLittleEndian32Bit(p + 4)) << 32);
}
inline void PutLittleEndian16Bit(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutLittleEndian32Bit(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline void PutLittleEndian64Bit(BYTE* p, QWORD v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Local header, 30 bytes followed by the name and the extra field.
struct ZIPLOCALHEADER
{
    WORD wVersionNeeded = 0;
    WORD wFlags = 0;
    WORD wMethod = 0;
    WORD wTime = 0;
    WORD wDate = 0;
    DWORD dwCRC32 = 0;
    DWORD dwPackedSize = 0;
    DWORD dwSize = 0;
    WORD wNameLength = 0;
    WORD wExtraLength = 0;
};

// Central header, 46 bytes followed by the name, the extra field and the comment.
struct ZIPCENTRALHEADER
{
    WORD wVersionMadeBy = 0;
    WORD wVersionNeeded = 0;
    WORD wFlags = 0;
    WORD wMethod = 0;
    WORD wTime = 0;
    WORD wDate = 0;
    DWORD dwCRC32 = 0;
    DWORD dwPackedSize = 0;
    DWORD dwSize = 0;
    WORD wNameLength = 0;
    WORD wExtraLength = 0;
    WORD wCommentLength = 0;
    WORD wDiskStart = 0;
    WORD wInternalAttributes = 0;
    DWORD dwExternalAttributes = 0;
    DWORD dwLocalHeaderOffset = 0;

    // The whole record: fixed part, name, extra field and comment.
    QWORD GetTotalSize() const
    {
        return ZIP_CENTRAL_HEADER_SIZE + static_cast<QWORD>(wNameLength) + wExtraLength + wCommentLength;
    }
};

// End of central directory record, 22 bytes followed by the archive comment.
struct ZIPENDRECORD
{
    WORD wThisDisk = 0;
    WORD wCDDisk = 0;
    WORD wEntriesThisDisk = 0;
    WORD wEntriesTotal = 0;
    DWORD dwCDSize = 0;
    DWORD dwCDOffset = 0;
    WORD wCommentLength = 0;

    bool IsSaturated() const
    {
        return wEntriesThisDisk == ZIP64_SATURATED_16 || wEntriesTotal == ZIP64_SATURATED_16 ||
               dwCDSize == ZIP64_SATURATED_32 || dwCDOffset == ZIP64_SATURATED_32;
    }
};

// ZIP64 end of central directory locator, 20 bytes right before the end record.
struct ZIP64LOCATOR
{
    DWORD dwEndRecordDisk = 0;
    QWORD qwEndRecordOffset = 0;
    DWORD dwTotalDisks = 0;
};

// ZIP64 end of central directory record (its 56 fixed bytes).
struct EOCD64
{
    DWORD dwSignature = 0;
    QWORD qwRecordSize = 0; // size of the rest of the record (44)
    WORD wVersionMadeBy = 0;
    WORD wVersionNeeded = 0;
    DWORD dwThisDisk = 0;
    DWORD dwCDDisk = 0;
    QWORD qwEntriesThisDisk = 0;
    QWORD qwEntriesTotal = 0;
    QWORD qwCDSize = 0;
    QWORD qwCDOffset = 0;
};

// Each parser takes the record's fixed bytes (the sizes above) and returns
// false when the signature does not match; the others accept any content.
bool ParseLocalHeader(const BYTE* p, ZIPLOCALHEADER& header);
bool ParseCentralHeader(const BYTE* p, ZIPCENTRALHEADER& header);
bool ParseEndRecord(const BYTE* p, ZIPENDRECORD& record);
bool ParseZip64Locator(const BYTE* p, ZIP64LOCATOR& locator);
// Accepts the record only when the signature matches, both disk numbers are
// 0 and the two entry counts are equal.
bool GetEOCD64(const BYTE* p, EOCD64& record);

// What the search for the end records found in an archive file.
struct ZIPENDINFO
{
    QWORD qwFileSize = 0;
    QWORD qwEndRecordPos = 0; // file position of the end record
    ZIPENDRECORD endRecord;
    bool bZip64 = false;      // the trusted values come from the ZIP64 end record
    QWORD qwZip64EndPos = 0;  // file position of the ZIP64 end record (bZip64)
    EOCD64 eocd64;            // as read (bZip64)
    // The trusted values.
    QWORD qwEntries = 0;      // entries of the central directory on this disk
    QWORD qwCDSize = 0;
    QWORD qwCDOffset = 0;     // as stored, relative to the start of the ZIP data
    // Where the central directory ends: the ZIP64 end record, or the end
    // record when there is none. Offsets stored in the archive are relative to
    // the ZIP data, which begins qwPrefix bytes into the file (a
    // self-extractor stub): qwPrefix = qwCDEndPos - qwCDOffset - qwCDSize.
    QWORD qwCDEndPos = 0;
    QWORD qwPrefix = 0;

    QWORD GetCDStartPos() const { return qwPrefix + qwCDOffset; }
};

enum class ZipEndSearch {
    Found,
    Missing,   // no end record in the file's last bytes: no ZIP, or one cut short
    NotZip,    // no usable end record: the structure error
    ReadError, // the file could not be read
};

// Finds the end record in the last 22 + 65535 bytes of the file (the
// nearest to the end wins) and, when one of its fields is saturated and a
// ZIP64 locator precedes it, the ZIP64 end record. An end record with a
// saturated field but no locator is taken with its values as they stand (an
// archive of exactly 65535 entries written without ZIP64). Checks that the
// disk numbers are 0, the entry counts agree, and that the central directory
// ends before the end records without overflowing.
ZipEndSearch FindZipEndRecords(CFileHandle& file, ZIPENDINFO& info);

// The fields of the 0x0001 and 0x9901 extra blocks that the full record
// carries. Walks the blocks within the field; a block that does not fit ends
// the walk. ZIP64 values are taken only for the header fields that are
// saturated; the AES block only when the method is 99 and the block is valid.
void ApplyCentralExtraField(const BYTE* extra, std::size_t length, const ZIPCENTRALHEADER& header,
                            ZIPFILEFULLINFO& record);

// Where an entry's local header and data lie, as far as the central record
// alone tells: at least the 30 fixed bytes and the packed data from the
// stored offset (the name and extra field only add to it).
struct ZIPDATARANGE
{
    QWORD qwStart = 0;
    QWORD qwEnd = 0;
};
ZIPDATARANGE GetZipDataRange(const ZIPCENTRALHEADER& header, const BYTE* extra, std::size_t length);
// The data ranges of all entries of an archive, for the test whether one
// entry's data overlaps another's (several records pointing at one entry's
// data would let a small archive write without bound).
class CZipDataRanges
{
public:
    void Assign(std::vector<ZIPDATARANGE> ranges);
    void Clear();
    bool AnyOverlap() const;
    // True when another entry's range overlaps range (one of the assigned).
    bool Overlaps(const ZIPDATARANGE& range) const;

private:
    std::vector<ZIPDATARANGE> m_ranges; // by start
    std::vector<QWORD> m_maxEnd;        // the largest end of m_ranges[0..i]
};

// True when the ZIP64 block of the extra field holds a value for every
// saturated field of the header (size, packed size, local header offset).
bool HasZip64Values(const BYTE* extra, std::size_t length, const ZIPCENTRALHEADER& header);
// The version of a valid AES block (1 or 2); 0 when there is none.
int GetAesVersion(const BYTE* extra, std::size_t length);

// Finds a block of the extra field; false when there is none that fits.
bool FindExtraBlock(const BYTE* extra, std::size_t length, WORD id, const BYTE*& data, WORD& dataSize);

// The name of a compression method code: "Store", "DEFLATE", ... "unknown".
const wchar_t* GetCompressionMethod(DWORD method);

// The method part of an entry's information text: "AES-256 DEFLATE",
// "Zip 2.0 DEFLATE" (traditional encryption) or the method name.
CString FormatCompressionMethodText(const ZIPFILEFULLINFO& record);
