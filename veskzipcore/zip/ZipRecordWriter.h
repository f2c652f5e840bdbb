#pragma once

// The writing side of the ZIP records of ZipFormat.h: the fixed parts of the
// local and central headers, the extra-field blocks the writer makes and the
// end records. Internal to libveskzipcore.

#include "veskzipcore/zip/ZipFormat.h"

#include <string_view>
#include <vector>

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
