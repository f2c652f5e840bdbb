#pragma once

// Small disc images built byte by byte for the cases no outside tool makes:
// UDF files with long or embedded descriptors or several extents, ISO 9660
// files in several extents, and damaged structures.
#include <cstdint>
#include <string>
#include <vector>

namespace isotest {

// One file or folder of a UDF image.
struct UDFNODE
{
    enum ALLOC { Short = 0, Long = 1, Embedded = 3 };
    std::string name;
    bool isFolder = false;
    bool hidden = false;
    std::string data;
    ALLOC alloc = Short;
    int extents = 1;            // a file's data split into this many extents, laid out in reverse order
    std::uint64_t size = ~0ull; // information length to record, when not the data's
    bool loopToRoot = false;    // a folder whose identifier points back at the root
    std::uint32_t shift = 0;    // added to the blocks the allocation descriptors name
    bool otherEntryType = false; // the file entry records a file as a folder or a folder as a file
    std::vector<UDFNODE> children;
};

struct UDFOPTIONS
{
    std::uint32_t sectorSize = 2048;
    int mapType = 1;
    bool badPadding = false;      // non-zero padding after the first identifier
    int anchorChecksumDelta = 0;  // added to the anchor's tag checksum
};

std::string BuildUdfImage(const UDFNODE& root, const UDFOPTIONS& options = {});

// One directory record of an ISO 9660 image.
struct ISORECORD
{
    std::string name; // as recorded ("A.TXT;1")
    bool isFolder = false;
    std::uint8_t flags = 0;           // more flag bits (0x80 multi-extent, 0x01 hidden)
    std::string data;                 // a file's data, placed in its own blocks
    std::uint32_t extent = 0;         // when set: the extent to record instead of placing data
    std::uint32_t size = 0xFFFFFFFF;  // when not all ones: the data length to record
    std::vector<ISORECORD> children;  // a folder's records
    bool loopToRoot = false;          // a folder whose extent is the root's
};

// A 2048-byte-block image: PVD at block 16, terminator at 17, the root at 18.
std::string BuildIsoImage(const std::vector<ISORECORD>& root);

} // namespace isotest
