#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test-side reader of ZIP fixtures made by outside tools: walks the central
// directory (no ZIP64) and returns each entry's header fields with its raw
// stored bytes (encryption header included), so that coders and ciphers can
// be checked against what real tools wrote.
struct RawZipEntry
{
    std::string name;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
    std::string centralExtra;
    std::string localExtra;
    std::string data; // the packedSize bytes after the local header
};

// False when the file cannot be read or is not a simple ZIP archive.
bool ReadRawZipEntries(const std::string& path, std::vector<RawZipEntry>& entries);
