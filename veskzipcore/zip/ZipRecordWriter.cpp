/*
 * Lays out ZIP records as little-endian bytes, field by field, so the result does not depend on
 * struct padding or the machine's byte order. The header builders store the values they are given,
 * which means a caller has already put the saturated value in a field whose real number is in a
 * ZIP64 block. BuildMovedCentralRecord takes an existing record apart, replaces its offset and
 * ZIP64 block, and reassembles it with BuildCentralHeader and AppendExtraBlock. BuildZipEndRecords
 * makes what follows the last central record.
 */
#include "veskzipcore/zip/ZipRecordWriter.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

DWORD MakeZipExternalAttributes(mode_t mode)
{
    DWORD dos = 0;
    if (S_ISDIR(mode))
        dos |= 0x10;
    if (!(mode & S_IWUSR))
        dos |= 0x01;
    // A file of mode 0100644 gives 0x81A40000; a folder of mode 040555 gives 0x416D0011, with both
    // DOS bits set.
    return (static_cast<DWORD>(mode & 0xFFFF) << 16) | dos;
}

// Fills exactly the fixed part, the last field ending at byte 30. The name and extra field, whose
// lengths are stored here, must follow in that order.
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

// The stored size leaves out the 4 bytes of id and size. data must not point into extra, which may
// reallocate while it grows.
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
        // The size field does not count itself or the signature before it, 12 bytes in all.
        PutLittleEndian64Bit(record + 4, ZIP64_END_RECORD_SIZE - 12);
        PutLittleEndian16Bit(record + 12, kZip64Version);
        PutLittleEndian16Bit(record + 14, kZip64Version);
        // The entry count is stored twice, for this disk and for the whole archive, which are
        // equal in an archive of one disk. The disk numbers at 16 and 20 stay zero.
        PutLittleEndian64Bit(record + 24, qwEntries);
        PutLittleEndian64Bit(record + 32, qwEntries);
        PutLittleEndian64Bit(record + 40, qwCDSize);
        PutLittleEndian64Bit(record + 48, qwCDOffset);
        // The ZIP64 end record follows the central directory directly.
        BYTE locator[ZIP64_LOCATOR_SIZE] = {};
        PutLittleEndian32Bit(locator, ZIP64_LOCATOR_SIGNATURE);
        // Where the ZIP64 end record starts: a directory of 500 bytes at offset 1000 puts it at
        // 1500.
        PutLittleEndian64Bit(locator + 8, qwCDOffset + qwCDSize);
        PutLittleEndian32Bit(locator + 16, 1);
        out.insert(out.end(), record, record + sizeof record);
        out.insert(out.end(), locator, locator + sizeof locator);
    }
    // A longer comment is cut to what the 16-bit length field can tell; the same length then
    // limits the bytes appended.
    const std::size_t commentLength = std::min<std::size_t>(comment.size(), ZIP_MAX_COMMENT_LENGTH);
    BYTE end[ZIP_END_RECORD_SIZE] = {};
    PutLittleEndian32Bit(end, ZIP_END_RECORD_SIGNATURE);
    const WORD entries = qwEntries >= ZIP64_SATURATED_16 ? ZIP64_SATURATED_16 : static_cast<WORD>(qwEntries);
    PutLittleEndian16Bit(end + 8, entries);
    PutLittleEndian16Bit(end + 10, entries);
    PutLittleEndian32Bit(end + 12, qwCDSize >= ZIP64_SATURATED_32 ? ZIP64_SATURATED_32 : static_cast<DWORD>(qwCDSize));
    // Saturated whenever the ZIP64 records are present, even if the offset would fit: 70,000
    // entries at offset 1000 still give 0xFFFFFFFF here, and the real offset is in the ZIP64
    // record.
    PutLittleEndian32Bit(end + 16, zip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(qwCDOffset));
    PutLittleEndian16Bit(end + 20, static_cast<WORD>(commentLength));
    out.insert(out.end(), end, end + sizeof end);
    out.insert(out.end(), comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(commentLength));
}

// out is written only once nothing can fail, so it is unchanged when false is returned. Neither
// old nor *pNewName may lie in out, because both are still read while it is being filled.
bool BuildMovedCentralRecord(const BYTE* old, QWORD qwSize, QWORD qwPackedSize, const std::string* pNewName,
                             QWORD qwOffset, std::vector<BYTE>& out)
{
    ZIPCENTRALHEADER h;
    if (!ParseCentralHeader(old, h))
        return false;
    const BYTE* name = old + ZIP_CENTRAL_HEADER_SIZE;
    const BYTE* extra = name + h.wNameLength;
    // Found with the old extra length, before h.wExtraLength is changed below.
    const BYTE* comment = extra + h.wExtraLength;

    std::vector<BYTE> others;
    bool hadZip64 = false;
    std::size_t pos = 0;
    // Steps through the blocks, dropping each ZIP64 one and copying the rest whole. pos never
    // passes wExtraLength, as a block that claims more than is left ends the loop, so the unsigned
    // subtraction cannot wrap.
    while (h.wExtraLength - pos >= 4) {
        const WORD id = GetLittleEndian16Bit(extra + pos);
        const WORD size = GetLittleEndian16Bit(extra + pos + 2);
        if (size > h.wExtraLength - pos - 4)
            break;
        if (id == ZIP_EXTRA_ZIP64)
            hadZip64 = true;
        else
            others.insert(others.end(), extra + pos, extra + pos + 4 + size);
        pos += 4 + static_cast<std::size_t>(size);
    }
    others.insert(others.end(), extra + pos, extra + h.wExtraLength); // a broken tail stays as it was
    const bool sizeSat = h.dwSize == ZIP64_SATURATED_32;
    const bool packedSat = h.dwPackedSize == ZIP64_SATURATED_32;
    if ((sizeSat || packedSat || h.dwLocalHeaderOffset == ZIP64_SATURATED_32) && !hadZip64)
        return false; // the values the saturated fields stand for are unknown

    std::vector<BYTE> data;
    BYTE value[8];
    auto add = [&](QWORD v) {
        PutLittleEndian64Bit(value, v);
        data.insert(data.end(), value, value + 8);
    };
    // A ZIP64 block has slots only for saturated fields, in the fixed order size, packed size,
    // offset. The sizes stay saturated if they were; the offset is judged by its new value. A
    // saturated size moved to 5 GiB gives 16 bytes of data, and an entry with only its offset
    // saturated that moves below the limit gets no block at all.
    if (sizeSat)
        add(qwSize);
    if (packedSat)
        add(qwPackedSize);
    const bool offsetSat = qwOffset >= ZIP64_SATURATED_32;
    if (offsetSat)
        add(qwOffset);
    std::vector<BYTE> newExtra;
    if (!data.empty())
        AppendExtraBlock(newExtra, ZIP_EXTRA_ZIP64, data.data(), static_cast<WORD>(data.size()));
    newExtra.insert(newExtra.end(), others.begin(), others.end());
    // Can happen when a slot is added: 65,530 bytes of other blocks plus a 12-byte ZIP64 block
    // make 65,542, more than the 16-bit length holds.
    if (newExtra.size() > 0xFFFF)
        return false;

    h.dwLocalHeaderOffset = offsetSat ? ZIP64_SATURATED_32 : static_cast<DWORD>(qwOffset);
    h.wExtraLength = static_cast<WORD>(newExtra.size());
    // Only ever raised: an entry that already needs 51 keeps it.
    if (offsetSat && h.wVersionNeeded < 45)
        h.wVersionNeeded = 45;
    std::string_view newName(reinterpret_cast<const char*>(name), h.wNameLength);
    if (pNewName) {
        newName = *pNewName;
        h.wNameLength = static_cast<WORD>(pNewName->size());
        // The flag makes readers take the new name as UTF-8. A Unicode Path block kept from the
        // old name holds that name's CRC, so TakeUnicodePath normally passes over it.
        h.wFlags |= ZIP_FLAG_UTF8;
    }
    out.assign(ZIP_CENTRAL_HEADER_SIZE, 0);
    BuildCentralHeader(h, out.data());
    out.insert(out.end(), newName.begin(), newName.end());
    out.insert(out.end(), newExtra.begin(), newExtra.end());
    out.insert(out.end(), comment, comment + h.wCommentLength);
    return true;
}
