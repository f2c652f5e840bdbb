/*
 * Lays out a ZIP file byte by byte in a string from plain field values, without checking that they
 * agree with each other. A test fills in the entries and archive settings, then calls Build, which
 * writes the local headers with their data, then the central directory, then the end records.
 * Build changes no member, so calling it again with the same fields gives the same bytes. The
 * static helpers append little-endian numbers and also serve to make extra-field bytes before
 * Build is called.
 */
#pragma once

// Small hand-made ZIP archives built from field values in the test, for the
// cases outside tools do not write (odd names, lying directories, extra-field
// blocks). Data bytes are not compressed: the reader under test never looks
// at them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FixtureEntry
{
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t versionMadeBy = 0x031E; // Unix, 3.0
    std::uint32_t dosDateTime = 0x52640000 | (5 << 11) | (6 << 5) | 4; // 2021-03-04 05:06:08
    // The checksum and both sizes are written as given and never worked out from data, so a test
    // that needs true values must set them itself.
    std::uint32_t crc = 0;
    // Goes into the central header only; the local header takes data.size() instead, so the two
    // disagree unless this is set to match.
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t externalAttributes = 0;
    std::string centralExtra;
    std::string data;
    // Any negative value means the true length, so 0 is a usable lie. The whole name is written
    // either way, and a reader that trusts a short length finds the rest of the name where the
    // extra field should begin.
    int nameLengthOverride = -1;      // lie in the central header's name length
    std::int64_t localOffsetOverride = -1;
};

struct FixtureArchive
{
    std::string prefix; // bytes in front, stored offsets left unchanged
    std::vector<FixtureEntry> entries;
    std::string comment;
    int countDelta = 0;            // added to both entry counts of the end record
    int totalCountDelta = 0;       // added to the total count only
    std::uint16_t thisDisk = 0;
    bool zip64 = false;            // ZIP64 end record and locator, end record saturated
    // Left unset, the true value is stored; an optional is used so that 0 can be an override too.
    std::optional<std::uint64_t> cdOffsetOverride;
    std::optional<std::uint64_t> cdSizeOverride;

    std::string Build() const
    {
        std::string out;
        // Filled in entry order, so offsets[i] belongs to entries[i] when the central directory is
        // written.
        std::vector<std::uint32_t> offsets;
        for (const FixtureEntry& e : entries) {
            offsets.push_back(static_cast<std::uint32_t>(out.size()));
            Put32(out, 0x04034B50);
            Put16(out, 20);
            Put16(out, e.flags);
            Put16(out, e.method);
            Put32(out, e.dosDateTime);
            Put32(out, e.crc);
            Put32(out, static_cast<std::uint32_t>(e.data.size()));
            Put32(out, e.size);
            Put16(out, static_cast<std::uint16_t>(e.name.size()));
            // No local extra field: centralExtra appears in the central header alone.
            Put16(out, 0);
            out += e.name;
            out += e.data;
        }
        const std::uint64_t cdOffset = out.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const FixtureEntry& e = entries[i];
            Put32(out, 0x02014B50);
            Put16(out, e.versionMadeBy);
            Put16(out, 20);
            Put16(out, e.flags);
            Put16(out, e.method);
            Put32(out, e.dosDateTime);
            Put32(out, e.crc);
            Put32(out, e.packedSize);
            Put32(out, e.size);
            Put16(out, static_cast<std::uint16_t>(e.nameLengthOverride >= 0 ? e.nameLengthOverride : e.name.size()));
            Put16(out, static_cast<std::uint16_t>(e.centralExtra.size()));
            Put16(out, 0);
            Put16(out, 0);
            Put16(out, 0);
            Put32(out, e.externalAttributes);
            Put32(out, e.localOffsetOverride >= 0 ? static_cast<std::uint32_t>(e.localOffsetOverride) : offsets[i]);
            out += e.name;
            out += e.centralExtra;
        }
        // Must be taken before the ZIP64 records are appended, or they would count as part of the
        // directory.
        const std::uint64_t cdSize = out.size() - cdOffset;
        const std::uint64_t storedOffset = cdOffsetOverride.value_or(cdOffset);
        const std::uint64_t storedSize = cdSizeOverride.value_or(cdSize);
        // A negative delta works through unsigned wraparound: 4 entries with -1 give 3, while 0
        // entries with -1 end up as 65535 in the 16-bit field.
        const std::uint64_t count = entries.size() + countDelta;
        if (zip64) {
            const std::uint64_t eocd64 = out.size();
            Put32(out, 0x06064B50);
            // The record's size leaves out its signature and this field itself: 56 - 12 = 44.
            Put64(out, 44);
            Put16(out, 45);
            Put16(out, 45);
            Put32(out, thisDisk);
            Put32(out, 0);
            Put64(out, count);
            Put64(out, count + totalCountDelta);
            Put64(out, storedSize);
            Put64(out, storedOffset);
            Put32(out, 0x07064B50);
            Put32(out, 0);
            // Like the other offsets, this is counted without the prefix.
            Put64(out, eocd64);
            Put32(out, 1);
        }
        Put32(out, 0x06054B50);
        Put16(out, zip64 ? 0 : thisDisk);
        Put16(out, 0);
        Put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
        Put16(out, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count + totalCountDelta));
        // Without zip64 only the low 32 bits are kept, so an override of 0x100000005 is stored as
        // 5.
        Put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(storedSize));
        Put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(storedOffset));
        Put16(out, static_cast<std::uint16_t>(comment.size()));
        out += comment;
        return prefix + out;
    }

    static void Put16(std::string& s, std::uint32_t v)
    {
        // Higher bits are dropped: 0x12345 is written as the bytes 45 23.
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    static void Put32(std::string& s, std::uint32_t v)
    {
        Put16(s, v & 0xFFFF);
        Put16(s, v >> 16);
    }
    static void Put64(std::string& s, std::uint64_t v)
    {
        Put32(s, static_cast<std::uint32_t>(v));
        Put32(s, static_cast<std::uint32_t>(v >> 32));
    }
    // One extra-field block.
    static std::string Block(std::uint16_t id, const std::string& data)
    {
        std::string s;
        Put16(s, id);
        Put16(s, static_cast<std::uint32_t>(data.size()));
        return s + data;
    }
    // An AES block's (0x9901) data: version, vendor, strength, real method.
    static std::string AesData(std::uint16_t version, const char* vendor, std::uint8_t strength, std::uint16_t method)
    {
        std::string s;
        Put16(s, version);
        // The vendor text must hold at least two characters. The result is 7 bytes with no header
        // of its own, so it goes through Block to become an extra field.
        s += vendor[0];
        s += vendor[1];
        s += static_cast<char>(strength);
        Put16(s, method);
        return s;
    }
};
