#include "veskzipcore/zip/ZipLocalScan.h"

#include "veskzipcore/zip/CZipReadWindow.h"

#include <algorithm>

namespace {

constexpr DWORD kDescriptorSignature = 0x08074B50;
constexpr WORD kDosDirectoryAttribute = 0x10;

// An entry as its local header (and data descriptor) tell it.
struct LOCALENTRY
{
    ZIPLOCALHEADER header;
    std::string name;
    std::vector<BYTE> extra;
    bool bZip64 = false; // the local extra field holds a ZIP64 block
    QWORD qwDataPos = 0;
    QWORD qwPacked = 0;
    QWORD qwSize = 0;
    DWORD dwCRC32 = 0;
    QWORD qwEnd = 0; // behind its data (and descriptor)
};

// Takes the descriptor whose CRC field is at crc and whose sizes follow it,
// 4 or 8 bytes each; true when its packed size is the length of the data.
bool TakeDescriptor(const BYTE* crc, bool wide, QWORD length, LOCALENTRY& entry)
{
    const QWORD packed = wide ? GetLittleEndian64Bit(crc + 4) : GetLittleEndian32Bit(crc + 4);
    if (packed != length)
        return false;
    entry.dwCRC32 = GetLittleEndian32Bit(crc);
    entry.qwPacked = packed;
    entry.qwSize = wide ? GetLittleEndian64Bit(crc + 12) : GetLittleEndian32Bit(crc + 8);
    return true;
}

// The data of an entry with flag bit 3 ends at the first place c where a
// data descriptor records c - qwDataPos as the packed size: one that
// begins with its signature at c, or one without it that stands right
// before the next local or central header at c. The file is read once, in
// blocks of the window; each "PK" is tested with the bytes around it.
bool FindDataDescriptor(CFileHandle& file, CZipReadWindow& window, QWORD fileSize, LOCALENTRY& entry)
{
    constexpr QWORD kBehind = 20; // a wide descriptor without its signature before c
    constexpr QWORD kAhead = 24;  // a wide descriptor with its signature at c
    const QWORD data = entry.qwDataPos;
    QWORD c = data;
    while (fileSize - c >= 4) {
        const QWORD from = c - std::min(kBehind, c - data);
        const QWORD end = from + std::min<QWORD>(CZipReadWindow::kBlockSize, fileSize - from);
        const BYTE* block = window.Get(file, from, static_cast<std::size_t>(end - from));
        if (!block)
            return false;
        for (; end - c >= 4; ++c) {
            if (end - c < kAhead && end < fileSize)
                break; // read on with the bytes ahead of c
            const BYTE* at = block + (c - from);
            if (at[0] != 'P' || at[1] != 'K')
                continue;
            const DWORD signature = GetLittleEndian32Bit(at);
            const QWORD length = c - data;
            for (const bool wide : {entry.bZip64, !entry.bZip64}) {
                const QWORD size = wide ? 24 : 16; // with the signature
                if (signature == kDescriptorSignature) {
                    if (end - c >= size && TakeDescriptor(at + 4, wide, length, entry)) {
                        entry.qwEnd = c + size;
                        return true;
                    }
                } else if (signature == ZIP_LOCAL_HEADER_SIGNATURE || signature == ZIP_CENTRAL_HEADER_SIGNATURE) {
                    // Without its signature, right before the next header.
                    const QWORD bare = size - 4;
                    if (length >= bare && TakeDescriptor(at - bare, wide, length - bare, entry)) {
                        entry.qwEnd = c;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

// The central header of a complete entry at local header offset pos.
void AppendCentralRecord(const LOCALENTRY& entry, QWORD pos, std::vector<BYTE>& directory)
{
    const ZIPLOCALHEADER& h = entry.header;
    // The ZIP64 block of the central form holds only the values that do not
    // fit their fields, in this order.
    std::vector<QWORD> wide;
    const auto field = [&](QWORD value) {
        if (value < ZIP64_SATURATED_32)
            return static_cast<DWORD>(value);
        wide.push_back(value);
        return ZIP64_SATURATED_32;
    };
    const DWORD size = field(entry.qwSize);
    const DWORD packed = field(entry.qwPacked);
    const DWORD offset = field(pos);
    const std::size_t zip64Length = wide.empty() ? 0 : 4 + 8 * wide.size();

    // The local extra field's other blocks (the AES block among them), as
    // many as fit beside the ZIP64 block.
    std::vector<BYTE> extra;
    for (std::size_t at = 0; entry.extra.size() - at >= 4;) {
        const WORD id = GetLittleEndian16Bit(&entry.extra[at]);
        const std::size_t length = 4 + static_cast<std::size_t>(GetLittleEndian16Bit(&entry.extra[at + 2]));
        if (length > entry.extra.size() - at)
            break;
        if (id != ZIP_EXTRA_ZIP64 && extra.size() + length + zip64Length <= 0xFFFF)
            extra.insert(extra.end(), entry.extra.begin() + static_cast<std::ptrdiff_t>(at),
                         entry.extra.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    if (!wide.empty()) {
        BYTE block[4 + 3 * 8];
        PutLittleEndian16Bit(block, ZIP_EXTRA_ZIP64);
        PutLittleEndian16Bit(block + 2, static_cast<WORD>(8 * wide.size()));
        for (std::size_t i = 0; i < wide.size(); ++i)
            PutLittleEndian64Bit(block + 4 + 8 * i, wide[i]);
        extra.insert(extra.end(), block, block + zip64Length);
    }

    BYTE fixed[ZIP_CENTRAL_HEADER_SIZE] = {};
    PutLittleEndian32Bit(fixed, ZIP_CENTRAL_HEADER_SIGNATURE);
    // Made on an unknown host: the DOS host (0) with the version needed.
    PutLittleEndian16Bit(fixed + 4, static_cast<WORD>(h.wVersionNeeded & 0xFF));
    PutLittleEndian16Bit(fixed + 6, h.wVersionNeeded);
    PutLittleEndian16Bit(fixed + 8, h.wFlags);
    PutLittleEndian16Bit(fixed + 10, h.wMethod);
    PutLittleEndian16Bit(fixed + 12, h.wTime);
    PutLittleEndian16Bit(fixed + 14, h.wDate);
    PutLittleEndian32Bit(fixed + 16, entry.dwCRC32);
    PutLittleEndian32Bit(fixed + 20, packed);
    PutLittleEndian32Bit(fixed + 24, size);
    PutLittleEndian16Bit(fixed + 28, h.wNameLength);
    PutLittleEndian16Bit(fixed + 30, static_cast<WORD>(extra.size()));
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    PutLittleEndian32Bit(fixed + 38, folder ? kDosDirectoryAttribute : 0);
    PutLittleEndian32Bit(fixed + 42, offset);
    directory.insert(directory.end(), fixed, fixed + sizeof fixed);
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    directory.insert(directory.end(), extra.begin(), extra.end());
}

// The sizes a local header gives: its fields, or the ZIP64 block's values
// for the saturated ones (size first, then packed size), read as a central
// header's block is.
void TakeLocalSizes(LOCALENTRY& entry)
{
    const ZIPLOCALHEADER& h = entry.header;
    ZIPCENTRALHEADER fields;
    fields.dwSize = h.dwSize;
    fields.dwPackedSize = h.dwPackedSize;
    ZIPFILEFULLINFO values;
    values.qwSize = h.dwSize;
    values.qwPackedSize = h.dwPackedSize;
    ApplyCentralExtraField(entry.extra.data(), entry.extra.size(), fields, values);
    entry.dwCRC32 = h.dwCRC32;
    entry.qwSize = values.qwSize;
    entry.qwPacked = values.qwPackedSize;
    const BYTE* data = nullptr;
    WORD length = 0;
    entry.bZip64 = FindExtraBlock(entry.extra.data(), entry.extra.size(), ZIP_EXTRA_ZIP64, data, length);
}

} // namespace

bool ScanZipLocalHeaders(CFileHandle& file, CZipReadWindow& window, ZIPLOCALSCAN& scan)
{
    scan = ZIPLOCALSCAN();
    const std::int64_t length = file.GetLength();
    if (length < 4)
        return false;
    const QWORD fileSize = static_cast<QWORD>(length);
    QWORD pos = 0;
    for (;;) {
        scan.qwStopPos = pos;
        const QWORD left = fileSize - pos;
        if (left == 0) {
            scan.stop = ZipScanStop::FileEnd;
            return true;
        }
        const BYTE* p = window.Get(file, pos, static_cast<std::size_t>(std::min<QWORD>(left, 4)));
        if (!p)
            return false;
        const DWORD signature = left >= 4 ? GetLittleEndian32Bit(p) : 0;
        if (signature != ZIP_LOCAL_HEADER_SIGNATURE) {
            if (pos == 0)
                return false;
            if (left < 4)
                scan.stop = ZipScanStop::EndsInside;
            else if (signature == ZIP_CENTRAL_HEADER_SIGNATURE || signature == ZIP_DIGITAL_SIGNATURE_SIGNATURE ||
                     signature == ZIP64_END_RECORD_SIGNATURE || signature == ZIP_END_RECORD_SIGNATURE)
                scan.stop = ZipScanStop::CentralDirectory;
            else
                scan.stop = ZipScanStop::NoHeader;
            return true;
        }
        scan.stop = ZipScanStop::EndsInside;
        if (left < ZIP_LOCAL_HEADER_SIZE)
            return true;
        LOCALENTRY entry;
        p = window.Get(file, pos, ZIP_LOCAL_HEADER_SIZE);
        if (!p || !ParseLocalHeader(p, entry.header))
            return false;
        const ZIPLOCALHEADER& h = entry.header;
        const QWORD variable = static_cast<QWORD>(h.wNameLength) + h.wExtraLength;
        if (left - ZIP_LOCAL_HEADER_SIZE < variable)
            return true;
        p = window.Get(file, pos, static_cast<std::size_t>(ZIP_LOCAL_HEADER_SIZE + variable));
        if (!p)
            return false;
        entry.name.assign(reinterpret_cast<const char*>(p + ZIP_LOCAL_HEADER_SIZE), h.wNameLength);
        entry.extra.assign(p + ZIP_LOCAL_HEADER_SIZE + h.wNameLength, p + ZIP_LOCAL_HEADER_SIZE + variable);
        scan.strCutName = entry.name;
        scan.wCutFlags = h.wFlags;
        entry.qwDataPos = pos + ZIP_LOCAL_HEADER_SIZE + variable;
        TakeLocalSizes(entry);
        if (h.wFlags & ZIP_FLAG_DATA_DESCRIPTOR) {
            if (!FindDataDescriptor(file, window, fileSize, entry))
                return true;
        } else {
            if (entry.qwPacked > fileSize - entry.qwDataPos)
                return true;
            entry.qwEnd = entry.qwDataPos + entry.qwPacked;
        }
        scan.strCutName.clear();
        scan.wCutFlags = 0;
        scan.qwLastRecordPos = scan.directory.size();
        AppendCentralRecord(entry, pos, scan.directory);
        ++scan.qwEntries;
        pos = entry.qwEnd;
    }
}
