#pragma once

// Cabinets built byte by byte from the published format: the header with its
// set fields, the folder and file tables, and stored data blocks (a block
// may be split between two cabinets: its first part has uncompressed size 0).

#include <cstdint>
#include <string>
#include <vector>

struct CABFILEBYTES
{
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t offset = 0; // in its folder's uncompressed data
    std::uint16_t folder = 0; // 0xFFFD from previous, 0xFFFE to next, 0xFFFF both
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint16_t attributes = 0x20;
};

struct CABBLOCKBYTES
{
    std::string data;
    std::uint16_t uncompressed = 0; // 0: the block continues in the next cabinet
};

struct CABFOLDERBYTES
{
    std::vector<CABBLOCKBYTES> blocks;
};

struct CABINETBYTES
{
    std::string prevName, prevDisk, nextName, nextDisk;
    std::uint16_t setId = 0x5ca1;
    std::uint16_t index = 0;
    std::vector<CABFOLDERBYTES> folders;
    std::vector<CABFILEBYTES> files;

    std::string Build() const
    {
        auto u16 = [](std::string& out, std::uint32_t v) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>(v >> 8 & 0xFF);
        };
        auto u32 = [&](std::string& out, std::uint32_t v) {
            u16(out, v & 0xFFFF);
            u16(out, v >> 16);
        };
        std::uint16_t flags = 0;
        std::string strings;
        if (!prevName.empty()) {
            flags |= 1;
            strings += prevName + '\0' + prevDisk + '\0';
        }
        if (!nextName.empty()) {
            flags |= 2;
            strings += nextName + '\0' + nextDisk + '\0';
        }
        const std::uint32_t foldersAt = 36 + static_cast<std::uint32_t>(strings.size());
        const std::uint32_t filesAt = foldersAt + 8 * static_cast<std::uint32_t>(folders.size());
        std::string fileTable;
        for (const CABFILEBYTES& f : files) {
            u32(fileTable, f.size);
            u32(fileTable, f.offset);
            u16(fileTable, f.folder);
            u16(fileTable, f.date);
            u16(fileTable, f.time);
            u16(fileTable, f.attributes);
            fileTable += f.name + '\0';
        }
        std::uint32_t dataAt = filesAt + static_cast<std::uint32_t>(fileTable.size());
        std::string folderTable, data;
        for (const CABFOLDERBYTES& folder : folders) {
            u32(folderTable, dataAt + static_cast<std::uint32_t>(data.size()));
            u16(folderTable, static_cast<std::uint32_t>(folder.blocks.size()));
            u16(folderTable, 0); // stored
            for (const CABBLOCKBYTES& block : folder.blocks) {
                u32(data, 0); // no checksum
                u16(data, static_cast<std::uint32_t>(block.data.size()));
                u16(data, block.uncompressed);
                data += block.data;
            }
        }
        std::string out = "MSCF";
        u32(out, 0);
        u32(out, dataAt + static_cast<std::uint32_t>(data.size()));
        u32(out, 0);
        u32(out, filesAt);
        u32(out, 0);
        out += '\x03';
        out += '\x01';
        u16(out, static_cast<std::uint32_t>(folders.size()));
        u16(out, static_cast<std::uint32_t>(files.size()));
        u16(out, flags);
        u16(out, setId);
        u16(out, index);
        return out + strings + folderTable + fileTable + data;
    }
};
