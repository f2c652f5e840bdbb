#pragma once

// Sparse members: the map that says where a file's stored data belongs, in
// the three forms GNU tar writes: the old GNU header (type 'S', the map in
// the header and in extension records behind it), pax keys (formats 0.0 and
// 0.1) and a map in front of the data (pax format 1.0). Internal to
// libveskzipcore.

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/tar/TarFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A map never holds more runs than this: a bound on the memory that a map
// with a damaged count can take.
constexpr std::size_t TAR_MAX_SPARSE_CHUNKS = std::size_t(4) << 20;

// A decimal number; a fraction (as in mtime) ends it. False for no digit or
// a value past 63 bits.
bool ParseTarDecimal(std::string_view text, std::int64_t& value, bool allowNegative);

// The GNU.sparse keys of one pax header.
struct TARSPARSEKEYS
{
    bool bBad = false;    // a value that is no number, or an offset without its size
    bool bChunks = false; // GNU.sparse.offset/numbytes (0.0) or GNU.sparse.map (0.1)
    bool bPendingOffset = false;
    bool bRealSize = false;
    bool bName = false;
    bool bNumBlocks = false;
    std::int64_t nRealSize = 0;
    std::int64_t nMajor = -1, nMinor = -1;
    std::int64_t nNumBlocks = 0;
    std::string name; // GNU.sparse.name: the member's real name
    std::vector<TARSPARSECHUNK> chunks;

    // The map lies in front of the data (format 1.0).
    bool IsMapInData() const { return nMajor == 1 && nMinor == 0; }
    // The map is in the keys (formats 0.0 and 0.1).
    bool IsMapInKeys() const { return !IsMapInData() && (bChunks || bNumBlocks || bPendingOffset || bBad); }
};

// Takes one pax record; false when the key is not a GNU.sparse key.
bool ParsePaxSparseKey(std::string_view key, std::string_view value, TARSPARSEKEYS& keys);

// For a sparse member (an old GNU header of type 'S', or pax sparse keys):
// reads and checks its map and sets the entry's map, real size, data start
// and next entry. header is the member's own 512 bytes; entry has its header
// position, data start and next entry for size stored bytes. A map cut off
// by the file's end is damage (reason says why); a map that is there but
// cannot be read or is not valid fails the member alone (strMapDamage says
// why; the next entry stays where the header puts it); an entry that is not
// sparse is left as it is.
TARREAD ReadSparseMap(CFileHandle& file, CTarReadWindow& window, const BYTE* header, bool bGnuHeader,
                      const TARSPARSEKEYS& keys, QWORD size, TARENTRY& entry, CString& reason);
