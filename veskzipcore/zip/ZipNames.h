#pragma once

// Entry names: the stored bytes decoded to text with "/" separators, and the
// records' name parts. Internal to libveskzipcore.

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/zip/ZipFormat.h"

#include <string_view>

// True when no byte is 0x80 or above (the empty name included).
bool is_ascii(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// True when the name is to be read as UTF-8: flagged, or not all ASCII and
// well-formed UTF-8.
bool is_utf8(std::string_view bytes, WORD flags);

// Decodes a stored name: flag bit 11 set, UTF-8; all ASCII, the ANSI code
// page (CP1252); well-formed UTF-8, UTF-8; otherwise the OEM code page
// (CP437). The name ends at its first NUL byte. Names written by DOS and
// Windows hosts may use "\" as separator: it becomes "/". No length limit.
CString DecodeZipEntryName(std::string_view bytes, WORD flags, WORD versionMadeBy);

// Fills the name parts and flags of a short or full record from a central
// header, its name bytes and its extra field (null: none). The path is
// that of a Unicode Path block (0x7075, version 1) whose CRC-32 matches the
// name bytes, else the name decoded. A folder entry: a name ending in "/",
// or a DOS or Windows host's entry (host 0, 11, 14) with the folder
// attribute 0x10 and no data, whose path then gets the "/".
void FillZipShortInfo(const ZIPCENTRALHEADER& header, std::string_view name, const BYTE* extra,
                      ZIPFILESHORTINFO& record);
// Also the numbers of the header and its extra field (ZIP64, AES).
void FillZipFullInfo(const ZIPCENTRALHEADER& header, std::string_view name, const BYTE* extra,
                     ZIPFILEFULLINFO& record);
