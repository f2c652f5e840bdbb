#pragma once

// What `7z l -slt` says of an archive's entries, as the reader's records
// would carry them, and the reader's own walk, for comparing the two.

#include "platform/CString.h"
#include "veskzipadd/veskzipadd.h"

#include <cstdint>
#include <string>
#include <vector>

struct LISTEDENTRY
{
    std::string path;
    bool folder = false;
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    std::uint32_t crc = 0;
    std::string attributes; // "A -rw-r--r--" as 7z shows it
    std::string method;
    std::uint32_t dosDateTime = 0; // Modified, local time, to DOS precision
    bool operator==(const LISTEDENTRY&) const = default;
};

// Runs `7z l -slt [-pPASSWORD] archive`; false when 7z fails.
bool ListWith7z(const CString& archive, std::vector<LISTEDENTRY>& entries, const std::string& password = {});
// Walks the open reader with the walk pattern, reading full records.
std::vector<LISTEDENTRY> ListWithReader(C7zUnpacker& reader);
// "RA -r--r--r--" from Windows attributes with the Unix mode in the high half.
std::string FormatAttributes(std::uint32_t attributes);
std::ostream& operator<<(std::ostream& out, const LISTEDENTRY& entry);
