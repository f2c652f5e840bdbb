/*
 * Loads a ZIP file whole and walks it from the back: the end record locates the central directory,
 * whose records give each entry's fields and the offset of its local header, which leads to the
 * stored bytes. A failed range or signature check ends the walk with false and leaves the entries
 * read so far in the vector.
 */
#include "support/RawZipEntry.h"

#include <fstream>
#include <iterator>

namespace {

// Builds a little-endian value of up to four bytes from the highest down: 50 4b 05 06 gives
// 0x06054b50. The caller makes sure that the bytes exist.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

} // namespace

bool ReadRawZipEntries(const std::string& path, std::vector<RawZipEntry>& entries)
{
    entries.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 22)
        return false;
    std::size_t eocd = std::string::npos;
    // Searches backwards because a comment may follow the 22-byte end record. The condition lowers
    // i before the body runs: with 100 bytes, i starts at 79 and the offsets tried are 78 down to
    // 0.
    for (std::size_t i = file.size() - 22 + 1; i-- > 0;) {
        if (Le(file, i, 4) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd == std::string::npos)
        return false;
    std::uint32_t count = Le(file, eocd + 10, 2);
    std::size_t pos = Le(file, eocd + 16, 4);
    for (std::uint32_t n = 0; n < count; ++n) {
        if (pos + 46 > file.size() || Le(file, pos, 4) != 0x02014b50)
            return false;
        RawZipEntry e;
        e.versionMadeBy = static_cast<std::uint16_t>(Le(file, pos + 4, 2));
        e.versionNeeded = static_cast<std::uint16_t>(Le(file, pos + 6, 2));
        e.flags = static_cast<std::uint16_t>(Le(file, pos + 8, 2));
        e.method = static_cast<std::uint16_t>(Le(file, pos + 10, 2));
        e.dosTime = static_cast<std::uint16_t>(Le(file, pos + 12, 2));
        e.dosDate = static_cast<std::uint16_t>(Le(file, pos + 14, 2));
        e.crc32 = Le(file, pos + 16, 4);
        e.packedSize = Le(file, pos + 20, 4);
        e.size = Le(file, pos + 24, 4);
        std::size_t nameLen = Le(file, pos + 28, 2);
        std::size_t extraLen = Le(file, pos + 30, 2);
        std::size_t commentLen = Le(file, pos + 32, 2);
        e.externalAttributes = Le(file, pos + 38, 4);
        e.localHeaderOffset = Le(file, pos + 42, 4);
        if (pos + 46 + nameLen + extraLen + commentLen > file.size())
            return false;
        e.name = file.substr(pos + 46, nameLen);
        e.centralExtra = file.substr(pos + 46 + nameLen, extraLen);
        pos += 46 + nameLen + extraLen + commentLen;

        std::size_t lh = e.localHeaderOffset;
        if (lh + 30 > file.size() || Le(file, lh, 4) != 0x04034b50)
            return false;
        // The local header has its own lengths, which may differ from the central ones. A
        // five-letter name, no extra field and lh 0 put the data at 35.
        std::size_t lNameLen = Le(file, lh + 26, 2);
        std::size_t lExtraLen = Le(file, lh + 28, 2);
        std::size_t dataAt = lh + 30 + lNameLen + lExtraLen;
        // The packed size is the central record's, since a local header may hold 0 when the sizes
        // follow the data.
        if (dataAt + e.packedSize > file.size())
            return false;
        e.localExtra = file.substr(lh + 30 + lNameLen, lExtraLen);
        e.data = file.substr(dataAt, e.packedSize);
        entries.push_back(std::move(e));
    }
    return true;
}
