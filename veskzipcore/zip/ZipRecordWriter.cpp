#include "veskzipcore/zip/ZipRecordWriter.h"

#include <algorithm>

void BuildLocalHeader(const ZIPLOCALHEADER& h, BYTE p[ZIP_LOCAL_HEADER_SIZE])
{
    PutLittleEndian32Bit(p, ZIP_LOCAL_HEADER_SIGNATURE);
    PutLittleEndian16Bit(p + 4, h.wVersionNeeded);
    PutLittleEndian16Bit(p + 6, h.wFlags);
    PutLittleEndian16Bit(p + 8, h.wMethod);
    PutLittleEndian16Bit(p + 10, h.wTime);
    PutLittleEndian16Bit(p + 12, h.wDate);
    PutLittleEndian32Bit(p + 14, h.dwCRC32);
    PutLittleEndian32Bit(p + 18, h.dwPackedSize);
    PutLittleEndian32Bit(p + 22, h.dwSize);
    PutLittleEndian16Bit(p + 26, h.wNameLength);
    PutLittleEndian16Bit(p + 28, h.wExtraLength);
}

void BuildCentralHeader(const ZIPCENTRALHEADER& h, BYTE p[ZIP_CENTRAL_HEADER_SIZE])
{
    PutLittleEndian32Bit(p, ZIP_CENTRAL_HEADER_SIGNATURE);
    PutLittleEndian16Bit(p + 4, h.wVersionMadeBy);
    PutLittleEndian16Bit(p + 6, h.wVersionNeeded);
    PutLittleEndian16Bit(p + 8, h.wFlags);
    PutLittleEndian16Bit(p + 10, h.wMethod);
    PutLittleEndian16Bit(p + 12, h.wTime);
    PutLittleEndian16Bit(p + 14, h.wDate);
    PutLittleEndian32Bit(p + 16, h.dwCRC32);
    PutLittleEndian32Bit(p + 20, h.dwPackedSize);
    PutLittleEndian32Bit(p + 24, h.dwSize);
    PutLittleEndian16Bit(p + 28, h.wNameLength);
    PutLittleEndian16Bit(p + 30, h.wExtraLength);
    PutLittleEndian16Bit(p + 32, h.wCommentLength);
    PutLittleEndian16Bit(p + 34, h.wDiskStart);
    PutLittleEndian16Bit(p + 36, h.wInternalAttributes);
    PutLittleEndian32Bit(p + 38, h.dwExternalAttributes);
    PutLittleEndian32Bit(p + 42, h.dwLocalHeaderOffset);
}

void AppendExtraBlock(std::vector<BYTE>& extra, WORD id, const BYTE* data, WORD size)
{
    BYTE head[4];
    PutLittleEndian16Bit(head, id);
    PutLittleEndian16Bit(head + 2, size);
    extra.insert(extra.end(), head, head + 4);
    extra.insert(extra.end(), data, data + size);
}

bool NeedsZip64EndRecords(QWORD qwCDOffset, QWORD qwCDSize, QWORD qwEntries)
{
    return qwCDOffset >= ZIP64_SATURATED_32 || qwCDSize >= ZIP64_SATURATED_32 || qwEntries >= ZIP64_SATURATED_16;
}

void BuildZipEndRecords(QWORD qwCDOffset, QWORD qwCDSize, QWORD qwEntries, std::string_view comment,
                        std::vector<BYTE>& out)
{
    constexpr WORD kZip64Version = 45;
    out.clear();
    const bool zip64 = NeedsZip64EndRecords(qwCDOffset, qwCDSize, qwEntries);
    if (zip64) {
        BYTE record[ZIP64_END_RECORD_SIZE] = {};
        PutLittleEndian32Bit(record, ZIP64_END_RECORD_SIGNATURE);
        PutLittleEndian64Bit(record + 4, ZIP64_END_RECORD_SIZE - 12);
        PutLittleEndian16Bit(record + 12, kZip64Version);
        PutLittleEndian16Bit(record + 14, kZip64Version);
        PutLittleEndian64Bit(record + 24, qwEntries);
        PutLittleEndian64Bit(record + 32, qwEntries);
        PutLittleEndian64Bit(record + 40, qwCDSize);
        PutLittleEndian64Bit(record + 48, qwCDOffset);
        // The ZIP64 end record follows the central directory directly.
        BYTE locator[ZIP64_LOCATOR_SIZE] = {};
        PutLittleEndian32Bit(locator, ZIP64_LOCATOR_SIGNATURE);
        PutLittleEndian64Bit(locator + 8, qwCDOffset + qwCDSize);
        PutLittleEndian32Bit(locator + 16, 1);
        out.insert(out.end(), record, record + sizeof record);
        out.insert(out.end(), locator, locator + sizeof locator);
    }
    const std::size_t commentLength = std::min<std::size_t>(comment.size(), ZIP_MAX_COMMENT_LENGTH);
    BYTE end[ZIP_END_RECORD_SIZE] = {};
    PutLittleEndian32Bit(end, ZIP_END_RECORD_SIGNATURE);
    const WORD entries = qwEntries >= ZIP64_SATURATED_16 ? ZIP64_SATURATED_16 : static_cast<WORD>(qwEntries);
    PutLittleEndian16Bit(end + 8, entries);
    PutLittleEndian16Bit(end + 10, entries);
    PutLittleEndian32Bit(end + 12, qwCDSize >= ZIP64_SATURATED_32 ? ZIP64_SATURATED_32 : static_cast<DWORD>(qwCDSize));
    PutLittleEndian32Bit(end + 16, zip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(qwCDOffset));
    PutLittleEndian16Bit(end + 20, static_cast<WORD>(commentLength));
    out.insert(out.end(), end, end + sizeof end);
    out.insert(out.end(), comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(commentLength));
}
