/*
 * Decodes the little-endian records of a ZIP archive, locates its central directory, interprets
 * extra fields and tests the data ranges of entries for overlap. FindZipEndRecords works backwards
 * from the end of the file and moves to the ZIP64 records when the plain end record is saturated.
 * ApplyCentralExtraField replaces saturated 32-bit values with their ZIP64 ones, and
 * GetZipDataRange uses it to make the ranges that CZipDataRanges compares. The parsers check
 * signatures, not lengths, so the caller must supply a complete fixed-size record.
 */
#include "veskzipcore/zip/ZipFormat.h"

#include <algorithm>
#include <vector>

// Needs 30 readable bytes at p; the name and then the extra field follow them in the archive. On a
// wrong signature h is left untouched.
bool ParseLocalHeader(const BYTE* p, ZIPLOCALHEADER& h)
{
    if (GetLittleEndian32Bit(p) != ZIP_LOCAL_HEADER_SIGNATURE)
        return false;
    h.wVersionNeeded = GetLittleEndian16Bit(p + 4);
    h.wFlags = GetLittleEndian16Bit(p + 6);
    h.wMethod = GetLittleEndian16Bit(p + 8);
    h.wTime = GetLittleEndian16Bit(p + 10);
    h.wDate = GetLittleEndian16Bit(p + 12);
    h.dwCRC32 = GetLittleEndian32Bit(p + 14);
    h.dwPackedSize = GetLittleEndian32Bit(p + 18);
    h.dwSize = GetLittleEndian32Bit(p + 22);
    h.wNameLength = GetLittleEndian16Bit(p + 26);
    h.wExtraLength = GetLittleEndian16Bit(p + 28);
    return true;
}

// Needs 46 readable bytes at p. The fields from wVersionNeeded to wExtraLength lie 2 bytes later
// than in the local header, because wVersionMadeBy comes first.
bool ParseCentralHeader(const BYTE* p, ZIPCENTRALHEADER& h)
{
    if (GetLittleEndian32Bit(p) != ZIP_CENTRAL_HEADER_SIGNATURE)
        return false;
    h.wVersionMadeBy = GetLittleEndian16Bit(p + 4);
    h.wVersionNeeded = GetLittleEndian16Bit(p + 6);
    h.wFlags = GetLittleEndian16Bit(p + 8);
    h.wMethod = GetLittleEndian16Bit(p + 10);
    h.wTime = GetLittleEndian16Bit(p + 12);
    h.wDate = GetLittleEndian16Bit(p + 14);
    h.dwCRC32 = GetLittleEndian32Bit(p + 16);
    h.dwPackedSize = GetLittleEndian32Bit(p + 20);
    h.dwSize = GetLittleEndian32Bit(p + 24);
    h.wNameLength = GetLittleEndian16Bit(p + 28);
    h.wExtraLength = GetLittleEndian16Bit(p + 30);
    h.wCommentLength = GetLittleEndian16Bit(p + 32);
    h.wDiskStart = GetLittleEndian16Bit(p + 34);
    h.wInternalAttributes = GetLittleEndian16Bit(p + 36);
    h.dwExternalAttributes = GetLittleEndian32Bit(p + 38);
    h.dwLocalHeaderOffset = GetLittleEndian32Bit(p + 42);
    return true;
}

bool ParseEndRecord(const BYTE* p, ZIPENDRECORD& r)
{
    if (GetLittleEndian32Bit(p) != ZIP_END_RECORD_SIGNATURE)
        return false;
    r.wThisDisk = GetLittleEndian16Bit(p + 4);
    r.wCDDisk = GetLittleEndian16Bit(p + 6);
    r.wEntriesThisDisk = GetLittleEndian16Bit(p + 8);
    r.wEntriesTotal = GetLittleEndian16Bit(p + 10);
    r.dwCDSize = GetLittleEndian32Bit(p + 12);
    r.dwCDOffset = GetLittleEndian32Bit(p + 16);
    r.wCommentLength = GetLittleEndian16Bit(p + 20);
    return true;
}

bool ParseZip64Locator(const BYTE* p, ZIP64LOCATOR& l)
{
    if (GetLittleEndian32Bit(p) != ZIP64_LOCATOR_SIGNATURE)
        return false;
    l.dwEndRecordDisk = GetLittleEndian32Bit(p + 4);
    l.qwEndRecordOffset = GetLittleEndian64Bit(p + 8);
    l.dwTotalDisks = GetLittleEndian32Bit(p + 16);
    return true;
}

// Fills r even when it returns false, unlike the parsers above, so r counts only on true. Besides
// the signature it demands an archive on a single disk: both disk numbers 0 and equal entry
// counts.
bool GetEOCD64(const BYTE* p, EOCD64& r)
{
    r.dwSignature = GetLittleEndian32Bit(p);
    r.qwRecordSize = GetLittleEndian64Bit(p + 4);
    r.wVersionMadeBy = GetLittleEndian16Bit(p + 12);
    r.wVersionNeeded = GetLittleEndian16Bit(p + 14);
    r.dwThisDisk = GetLittleEndian32Bit(p + 16);
    r.dwCDDisk = GetLittleEndian32Bit(p + 20);
    r.qwEntriesThisDisk = GetLittleEndian64Bit(p + 24);
    r.qwEntriesTotal = GetLittleEndian64Bit(p + 32);
    r.qwCDSize = GetLittleEndian64Bit(p + 40);
    r.qwCDOffset = GetLittleEndian64Bit(p + 48);
    return r.dwSignature == ZIP64_END_RECORD_SIGNATURE && r.dwThisDisk == 0 && r.dwCDDisk == 0 &&
           r.qwEntriesThisDisk == r.qwEntriesTotal;
}

namespace {

// A read that returns fewer bytes than asked for counts as a failure.
bool ReadExactly(CFileHandle& file, void* buffer, std::size_t size, QWORD offset)
{
    return file.ReadAt(buffer, size, offset) == static_cast<std::int64_t>(size);
}

// Reads the ZIP64 end record at pos; false when it cannot be read or is not valid.
bool ReadEOCD64At(CFileHandle& file, QWORD pos, QWORD limit, EOCD64& record)
{
    // The record must fit completely before limit, which is the locator's position. Testing pos >
    // limit first keeps the unsigned subtraction from wrapping.
    if (pos > limit || limit - pos < ZIP64_END_RECORD_SIZE)
        return false;
    BYTE raw[ZIP64_END_RECORD_SIZE];
    return ReadExactly(file, raw, sizeof raw, pos) && GetEOCD64(raw, record);
}

} // namespace

ZipEndSearch FindZipEndRecords(CFileHandle& file, ZIPENDINFO& info)
{
    // info is filled step by step from here on, so its values can be relied on only when the
    // result is Found.
    info = ZIPENDINFO();
    std::int64_t length = file.GetLength();
    if (length < 0)
        return ZipEndSearch::ReadError;
    const QWORD size = static_cast<QWORD>(length);
    info.qwFileSize = size;
    if (size < ZIP_END_RECORD_SIZE)
        return ZipEndSearch::Missing;

    // The end record lies within the last 22 + 65535 bytes: read them at once
    // and search backwards from the last possible position.
    const QWORD tail = std::min<QWORD>(size, ZIP_END_RECORD_SIZE + ZIP_MAX_COMMENT_LENGTH);
    const QWORD tailStart = size - tail;
    std::vector<BYTE> buffer(static_cast<std::size_t>(tail));
    if (!ReadExactly(file, buffer.data(), buffer.size(), tailStart))
        return ZipEndSearch::ReadError;
    std::size_t found = buffer.size();
    // i starts one above the last position where a whole end record fits and is lowered before
    // each pass, so position 0 is still tried. A 22-byte buffer starts with i = 1 and tests only
    // position 0.
    for (std::size_t i = buffer.size() - ZIP_END_RECORD_SIZE + 1; i-- > 0;) {
        if (buffer[i] == 0x50 && GetLittleEndian32Bit(&buffer[i]) == ZIP_END_RECORD_SIGNATURE) {
            found = i;
            break;
        }
    }
    if (found == buffer.size())
        return ZipEndSearch::Missing;
    info.qwEndRecordPos = tailStart + found;
    ParseEndRecord(&buffer[found], info.endRecord);
    const ZIPENDRECORD& end = info.endRecord;

    // The plain values are taken first; the ZIP64 record, if there is one, overwrites them below.
    info.qwEntries = end.wEntriesThisDisk;
    info.qwCDSize = end.dwCDSize;
    info.qwCDOffset = end.dwCDOffset;
    info.qwCDEndPos = info.qwEndRecordPos;

    bool zip64 = false;
    // The locator sits directly before the end record, so there must be room for it. Saturation
    // alone does not make the archive ZIP64: without the locator's signature the plain values
    // stand.
    if (end.IsSaturated() && info.qwEndRecordPos >= ZIP64_LOCATOR_SIZE) {
        BYTE raw[ZIP64_LOCATOR_SIZE];
        QWORD locatorPos = info.qwEndRecordPos - ZIP64_LOCATOR_SIZE;
        if (!ReadExactly(file, raw, sizeof raw, locatorPos))
            return ZipEndSearch::ReadError;
        ZIP64LOCATOR locator;
        if (ParseZip64Locator(raw, locator)) {
            zip64 = true;
            EOCD64 record;
            QWORD pos = locator.qwEndRecordOffset;
            bool ok = ReadEOCD64At(file, pos, locatorPos, record);
            if (!ok && locatorPos >= ZIP64_END_RECORD_SIZE) {
                // A self-extractor stub moves the record away from the stored
                // offset: it then sits right before the locator.
                pos = locatorPos - ZIP64_END_RECORD_SIZE;
                ok = ReadEOCD64At(file, pos, locatorPos, record);
            }
            // Once a locator has been found there is no falling back to the plain values, because
            // at least one of them is saturated.
            if (!ok)
                return ZipEndSearch::NotZip;
            info.bZip64 = true;
            info.qwZip64EndPos = pos;
            info.eocd64 = record;
            info.qwEntries = record.qwEntriesThisDisk;
            info.qwCDSize = record.qwCDSize;
            info.qwCDOffset = record.qwCDOffset;
            // In a ZIP64 archive the directory is measured up to the ZIP64 end record, not up to
            // the plain one.
            info.qwCDEndPos = pos;
        }
    }
    // For ZIP64 archives GetEOCD64 has already made the single-disk test on the wider fields.
    if (!zip64 && (end.wEntriesThisDisk != end.wEntriesTotal || end.wThisDisk != 0 || end.wCDDisk != 0))
        return ZipEndSearch::NotZip;

    // The central directory must end before the end records.
    if (info.qwCDOffset > info.qwCDEndPos || info.qwCDSize > info.qwCDEndPos - info.qwCDOffset)
        return ZipEndSearch::NotZip;
    // Counts the bytes in front of the archive that its stored offsets leave out. With the
    // directory ending at 10000, a size of 500 and a stored offset of 9000, the prefix is 500 and
    // the directory really starts at 9500. The test above keeps the subtraction from wrapping.
    info.qwPrefix = info.qwCDEndPos - info.qwCDOffset - info.qwCDSize;
    return ZipEndSearch::Found;
}

// Finds the first block with this id. data points into extra and is valid only as long as that
// buffer; on false, data and dataSize are unchanged.
bool FindExtraBlock(const BYTE* extra, std::size_t length, WORD id, const BYTE*& data, WORD& dataSize)
{
    std::size_t pos = 0;
    // pos cannot pass length, because each block size is tested against the rest, so the
    // subtraction does not wrap. With length 20, a block of size 16 at 0 just fits and moves pos
    // to 20, which ends the loop.
    while (length - pos >= 4) {
        WORD blockId = GetLittleEndian16Bit(extra + pos);
        WORD blockSize = GetLittleEndian16Bit(extra + pos + 2);
        if (blockSize > length - pos - 4)
            return false;
        if (blockId == id) {
            data = extra + pos + 4;
            dataSize = blockSize;
            return true;
        }
        pos += 4 + static_cast<std::size_t>(blockSize);
    }
    return false;
}

// Changes in record only what the extra field supplies. The caller must first set the 32-bit sizes
// and offset, which stay where no ZIP64 value replaces them, and dwMethod, which decides whether
// an AES block is looked at.
void ApplyCentralExtraField(const BYTE* extra, std::size_t length, const ZIPCENTRALHEADER& header,
                            ZIPFILEFULLINFO& record)
{
    std::size_t pos = 0;
    while (length - pos >= 4) {
        WORD id = GetLittleEndian16Bit(extra + pos);
        WORD size = GetLittleEndian16Bit(extra + pos + 2);
        if (size > length - pos - 4)
            break;
        const BYTE* data = extra + pos + 4;
        if (id == ZIP_EXTRA_ZIP64) {
            // ZIP64 values carry no labels: one is present for each saturated header field, in the
            // order size, packed size, offset. If only packed size and offset are saturated, they
            // are bytes 0 to 7 and 8 to 15. When fewer than 8 bytes remain, the field keeps its
            // value.
            std::size_t at = 0;
            auto take = [&](QWORD& field) {
                if (size - at >= 8) {
                    field = GetLittleEndian64Bit(data + at);
                    at += 8;
                }
            };
            if (header.dwSize == ZIP64_SATURATED_32)
                take(record.qwSize);
            if (header.dwPackedSize == ZIP64_SATURATED_32)
                take(record.qwPackedSize);
            if (header.dwLocalHeaderOffset == ZIP64_SATURATED_32)
                take(record.qwLocalHeaderOffset);
        } else if (id == ZIP_EXTRA_AES && record.dwMethod == ZIP_METHOD_AES && size == 7) {
            WORD version = GetLittleEndian16Bit(data);
            BYTE strength = data[4];
            if ((version == 1 || version == 2) && data[2] == 'A' && data[3] == 'E' && strength >= 1 &&
                strength <= 3) {
                // dwMethod keeps ZIP_METHOD_AES, and the entry's real compression method goes to
                // dwAesMethod. A block that fails the tests leaves both AES fields as they were.
                record.dwAesStrength = strength;
                record.dwAesMethod = GetLittleEndian16Bit(data + 5);
            }
        }
        pos += 4 + static_cast<std::size_t>(size);
    }
}

// The range covers the fixed local header and the packed data; the name and extra field between
// them are not counted. An entry at 100 with 50 packed bytes gives 100 to 180.
ZIPDATARANGE GetZipDataRange(const ZIPCENTRALHEADER& header, const BYTE* extra, std::size_t length)
{
    ZIPFILEFULLINFO values;
    values.qwPackedSize = header.dwPackedSize;
    values.qwLocalHeaderOffset = header.dwLocalHeaderOffset;
    ApplyCentralExtraField(extra, length, header, values);
    ZIPDATARANGE range;
    range.qwStart = values.qwLocalHeaderOffset;
    // Sums too large for 64 bits are held at the maximum. If they wrapped, the end would fall
    // below the start and an overlap would go unnoticed.
    const QWORD span = values.qwPackedSize > ~QWORD(0) - ZIP_LOCAL_HEADER_SIZE ? ~QWORD(0)
                                                                             : values.qwPackedSize + ZIP_LOCAL_HEADER_SIZE;
    range.qwEnd = range.qwStart > ~QWORD(0) - span ? ~QWORD(0) : range.qwStart + span;
    return range;
}

void CZipDataRanges::Assign(std::vector<ZIPDATARANGE> ranges)
{
    m_ranges = std::move(ranges);
    std::sort(m_ranges.begin(), m_ranges.end(),
              [](const ZIPDATARANGE& a, const ZIPDATARANGE& b) { return a.qwStart < b.qwStart; });
    m_maxEnd.resize(m_ranges.size());
    // m_maxEnd[i] is the largest end among ranges 0 to i, so a long early range is not hidden by
    // shorter ones after it: ends of 100, 40 and 60 give 100, 100 and 100. It must be rebuilt
    // whenever m_ranges changes.
    QWORD maxEnd = 0;
    for (std::size_t i = 0; i < m_ranges.size(); ++i)
        m_maxEnd[i] = maxEnd = std::max(maxEnd, m_ranges[i].qwEnd);
}

void CZipDataRanges::Clear()
{
    m_ranges.clear();
    m_maxEnd.clear();
}

bool CZipDataRanges::AnyOverlap() const
{
    // Comparing with the running maximum catches an overlap with any earlier range, not just the
    // direct neighbour. Ranges that merely touch, one ending at 100 and the next starting there,
    // do not overlap.
    for (std::size_t i = 1; i < m_ranges.size(); ++i)
        if (m_ranges[i].qwStart < m_maxEnd[i - 1])
            return true;
    return false;
}

// The set is expected to contain range itself, so a single entry with the same start is taken to
// be it. The remaining entries start either before or after it and are tested separately.
bool CZipDataRanges::Overlaps(const ZIPDATARANGE& range) const
{
    auto byStart = [](const ZIPDATARANGE& a, const ZIPDATARANGE& b) { return a.qwStart < b.qwStart; };
    const auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), range, byStart);
    const auto last = std::upper_bound(first, m_ranges.end(), range, byStart);
    if (last - first > 1)
        return true; // another record starts at the same place
    const std::size_t at = static_cast<std::size_t>(first - m_ranges.begin());
    if (at > 0 && m_maxEnd[at - 1] > range.qwStart)
        return true;
    // The nearest later start is enough, since the others lie further on. For a range from 100 to
    // 150, a next start of 149 overlaps and 150 does not.
    return last != m_ranges.end() && last->qwStart < range.qwEnd;
}

bool HasZip64Values(const BYTE* extra, std::size_t length, const ZIPCENTRALHEADER& header)
{
    // Eight bytes are needed for each saturated field, so a saturated size and offset need 16.
    // With none saturated the result is true even without a ZIP64 block.
    const std::size_t needed = 8 * ((header.dwSize == ZIP64_SATURATED_32 ? 1 : 0) +
                                    (header.dwPackedSize == ZIP64_SATURATED_32 ? 1 : 0) +
                                    (header.dwLocalHeaderOffset == ZIP64_SATURATED_32 ? 1 : 0));
    if (needed == 0)
        return true;
    const BYTE* data = nullptr;
    WORD size = 0;
    return FindExtraBlock(extra, length, ZIP_EXTRA_ZIP64, data, size) && size >= needed;
}

int GetAesVersion(const BYTE* extra, std::size_t length)
{
    const BYTE* data = nullptr;
    WORD size = 0;
    // The size test comes before the bytes are read, so a shorter block is never indexed. These
    // are the block tests of ApplyCentralExtraField, but the entry's method is not considered.
    if (!FindExtraBlock(extra, length, ZIP_EXTRA_AES, data, size) || size != 7 || data[2] != 'A' || data[3] != 'E' ||
        data[4] < 1 || data[4] > 3)
        return 0;
    const WORD version = GetLittleEndian16Bit(data);
    return version == 1 || version == 2 ? version : 0;
}

const wchar_t* GetCompressionMethod(DWORD method)
{
    // The method number is the index, so the order and the Reserved fillers must stay: 8 gives
    // DEFLATE and 14 gives LZMA.
    static const wchar_t* const kNames[] = {
        L"Store",           L"Shrunk",          L"Reduce (level 1)", L"Reduce (level 2)",
        L"Reduce (level 3)", L"Reduce (level 4)", L"Implode",          L"Tokenize",
        L"DEFLATE",         L"DEFLATE64",       L"IBM TERSE (old)",  L"Reserved",
        L"BZIP2",           L"Reserved",        L"LZMA",             L"Reserved",
        L"Reserved",        L"Reserved",        L"IBM TERSE (new)",  L"IBM LZ77 z Architecture (PFS)",
    };
    if (method < sizeof kNames / sizeof kNames[0])
        return kNames[method];
    if (method == 97)
        return L"WavPack";
    if (method == ZIP_METHOD_PPMD)
        return L"PPMd";
    return L"unknown";
}

CString FormatCompressionMethodText(const ZIPFILEFULLINFO& record)
{
    CString text;
    if (!(record.dwFlags & ZIP_FLAG_ENCRYPTED))
        return GetCompressionMethod(record.dwMethod);
    if (record.dwMethod == ZIP_METHOD_AES) {
        // Without a valid AES block there is no strength to show.
        if (record.dwAesStrength < 1 || record.dwAesStrength > 3)
            return GetCompressionMethod(record.dwMethod);
        // Strengths 1, 2 and 3 give 128, 192 and 256. With real method 8, strength 3 reads
        // "AES-256 DEFLATE".
        text.Format(L"AES-%d ", static_cast<int>((record.dwAesStrength + 1) * 64));
        return text + GetCompressionMethod(record.dwAesMethod);
    }
    return CString(L"Zip 2.0 ") + GetCompressionMethod(record.dwMethod);
}
