#pragma once

// The writing side of the ZIP records of ZipFormat.h: the fixed parts of the
// local and central headers, the extra-field blocks the writer makes and the
// end records. Internal to libveskzipcore.

#include "veskzipcore/zip/ZipFormat.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The version-made-by field of every record the writer makes: host 3 (Unix,
// so readers take the mode from the external attributes and "\" as a
// character of a name) and 6.3, the highest version its records need.
constexpr WORD ZIP_VERSION_MADE_BY = (3 << 8) | 63;

// The external attributes of an entry made from a file of this system: its
// whole mode (type and permission bits) in the high half, and the DOS bits
// in the low half: 0x10 for a folder, 0x01 when the owner has no write bit.
DWORD MakeZipExternalAttributes(mode_t mode);

// Stores the 30 (46) fixed bytes of a header, signature included.
void BuildLocalHeader(const ZIPLOCALHEADER& header, BYTE out[ZIP_LOCAL_HEADER_SIZE]);
void BuildCentralHeader(const ZIPCENTRALHEADER& header, BYTE out[ZIP_CENTRAL_HEADER_SIZE]);

// Appends an extra-field block (id, data size, data).
void AppendExtraBlock(std::vector<BYTE>& extra, WORD id, const BYTE* data, WORD size);

// Whether a central directory needs the ZIP64 end record and locator: its
// offset or size reaches 0xFFFFFFFF, or it holds 65,535 entries or more
// (each bound included).
bool NeedsZip64EndRecords(QWORD qwCDOffset, QWORD qwCDSize, QWORD qwEntries);

// The records that follow a central directory of qwEntries records and
// qwCDSize bytes stored at qwCDOffset (which is also the file position: the
// writer makes no prefix): the ZIP64 end record and locator when needed,
// then the end record with the archive comment.
void BuildZipEndRecords(QWORD qwCDOffset, QWORD qwCDSize, QWORD qwEntries, std::string_view comment,
                        std::vector<BYTE>& out);

// The central record of an entry copied to qwOffset (old: a complete record;
// qwSize and qwPackedSize: its real sizes), renamed to *pNewName with flag
// bit 11 set when pNewName is given. The ZIP64 field is built anew, so an
// offset at or beyond 4 GiB gets its slot (and version needed 45); other
// extra blocks and the comment stay. False when a saturated field has no
// ZIP64 field to stand for it, or the extra field would grow too long.
bool BuildMovedCentralRecord(const BYTE* old, QWORD qwSize, QWORD qwPackedSize, const std::string* pNewName,
                             QWORD qwOffset, std::vector<BYTE>& out);
