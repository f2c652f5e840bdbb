/*
 * Builds ZIP end records and central directory records in memory and parses them back, so no
 * archive file is needed. Both tests run tables of inputs with the fields expected from them,
 * chosen around the limits where 32-bit and 16-bit fields give way to ZIP64. For moved records,
 * two helpers assemble the old record and its ZIP64 block, and the rebuilt record is then compared
 * field by field and by its extra bytes.
 */
#include "veskzipcore/zip/ZipRecordWriter.h"

#include <gtest/gtest.h>

// The thresholds of the ZIP64 end records include their bounds; the end
// record then points to them with saturated fields.
TEST(ZipRecordWriter, EndRecordsAndTheirZip64Thresholds)
{
    struct Case
    {
        QWORD offset, size, entries;
        bool zip64;
        DWORD offsetField, sizeField;
        WORD entriesField;
    };
    // The size and count fields saturate only by their own value, but the offset field does so
    // whenever ZIP64 records are written: 65535 entries at offset 100 give 0xFFFFFFFF there, while
    // size 10 stays 10.
    const Case cases[] = {
        {0xFFFFFFFEull, 10, 3, false, 0xFFFFFFFE, 10, 3},
        {0xFFFFFFFFull, 10, 3, true, 0xFFFFFFFF, 10, 3},
        {100, 0xFFFFFFFFull, 3, true, 0xFFFFFFFF, 0xFFFFFFFF, 3},
        {100, 10, 65534, false, 100, 10, 65534},
        {100, 10, 65535, true, 0xFFFFFFFF, 10, 0xFFFF},
        {0x123456789ull, 0x100000000ull, 70000, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<BYTE> out;
        BuildZipEndRecords(c.offset, c.size, c.entries, "hi", out);
        // The ZIP64 end record takes 56 bytes and its locator 20, before the 22-byte end record
        // and the two-byte comment: 100 bytes in all, or 24 without ZIP64.
        ASSERT_EQ(out.size(), (c.zip64 ? 76u : 0u) + 22u + 2u);
        const BYTE* end = out.data() + out.size() - 24;
        ZIPENDRECORD record;
        ASSERT_TRUE(ParseEndRecord(end, record));
        EXPECT_EQ(record.dwCDOffset, c.offsetField);
        EXPECT_EQ(record.dwCDSize, c.sizeField);
        EXPECT_EQ(record.wEntriesThisDisk, c.entriesField);
        EXPECT_EQ(record.wEntriesTotal, c.entriesField);
        EXPECT_EQ(record.wCommentLength, 2);
        EXPECT_EQ(end[22], 'h');
        if (!c.zip64)
            continue;
        EOCD64 eocd;
        ASSERT_TRUE(GetEOCD64(out.data(), eocd));
        // The record's size field leaves out the signature and itself, 12 bytes: 56 - 12 = 44.
        EXPECT_EQ(eocd.qwRecordSize, 44u);
        EXPECT_EQ(eocd.wVersionMadeBy, 45);
        EXPECT_EQ(eocd.wVersionNeeded, 45);
        EXPECT_EQ(eocd.qwEntriesTotal, c.entries);
        EXPECT_EQ(eocd.qwCDSize, c.size);
        EXPECT_EQ(eocd.qwCDOffset, c.offset);
        ZIP64LOCATOR locator;
        ASSERT_TRUE(ParseZip64Locator(out.data() + 56, locator));
        // The ZIP64 end record directly follows the central directory, so the last case expects
        // 0x123456789 + 0x100000000 = 0x223456789.
        EXPECT_EQ(locator.qwEndRecordOffset, c.offset + c.size);
        EXPECT_EQ(locator.dwTotalDisks, 1u);
    }
}

namespace {

// A central record with the given 32-bit fields, name "n", an extra field and
// comment "c".
std::vector<BYTE> Record(DWORD size, DWORD packed, DWORD offset, const std::vector<BYTE>& extra)
{
    ZIPCENTRALHEADER h;
    h.wVersionNeeded = 20;
    h.dwSize = size;
    h.dwPackedSize = packed;
    h.dwLocalHeaderOffset = offset;
    // The lengths must match the bytes appended below, since a parser finds the extra field and
    // the comment only through them.
    h.wNameLength = 1;
    h.wExtraLength = static_cast<WORD>(extra.size());
    h.wCommentLength = 1;
    std::vector<BYTE> out(ZIP_CENTRAL_HEADER_SIZE);
    BuildCentralHeader(h, out.data());
    out.push_back('n');
    out.insert(out.end(), extra.begin(), extra.end());
    out.push_back('c');
    return out;
}

// Makes a ZIP64 extra block of eight-byte values. They carry no tags, so callers must keep the
// order size, packed size, offset and give only those whose 32-bit field is saturated.
std::vector<BYTE> Zip64(std::initializer_list<QWORD> values)
{
    std::vector<BYTE> data;
    for (QWORD v : values) {
        BYTE b[8];
        PutLittleEndian64Bit(b, v);
        data.insert(data.end(), b, b + 8);
    }
    std::vector<BYTE> extra;
    AppendExtraBlock(extra, ZIP_EXTRA_ZIP64, data.data(), static_cast<WORD>(data.size()));
    return extra;
}

} // namespace

// A copied entry's record gets its new offset: in the 32-bit field, or in a
// ZIP64 slot that is made when the offset reaches 4 GiB.
TEST(ZipRecordWriter, MovedCentralRecords)
{
    const std::vector<BYTE> aes = {0x01, 0x99, 0x07, 0x00, 0x01, 0x00, 'A', 'E', 0x03, 0x08, 0x00};
    const QWORD big = 0x123456789ull;
    struct Case
    {
        const char* label;
        std::vector<BYTE> old;
        QWORD size, packed, offset;
        bool ok;
        DWORD offsetField;
        std::vector<BYTE> extra;
    };
    // A new ZIP64 block is expected in front of the blocks that are kept.
    std::vector<BYTE> zip64AndAes = Zip64({big});
    zip64AndAes.insert(zip64AndAes.end(), aes.begin(), aes.end());
    // In the dropped slot case the old block holds size and offset, as packed size 3 fits its
    // field. The new offset 64 fits too, so only the size remains.
    const Case cases[] = {
        {"small stays small", Record(5, 3, 100, aes), 5, 3, 200, true, 200, aes},
        {"offset beyond 4 GiB gains a slot", Record(5, 3, 100, aes), 5, 3, big, true, 0xFFFFFFFF, zip64AndAes},
        {"all three values", Record(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, Zip64({big + 1, big + 2, big + 3})), big + 1,
         big + 2, big, true, 0xFFFFFFFF, Zip64({big + 1, big + 2, big})},
        {"slot dropped below 4 GiB", Record(0xFFFFFFFF, 3, 0xFFFFFFFF, Zip64({big + 1, big + 3})), big + 1, 3, 64, true,
         64, Zip64({big + 1})},
        {"saturated without ZIP64 field", Record(5, 3, 0xFFFFFFFF, {}), 5, 3, 64, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<BYTE> out;
        // The null name keeps the old one.
        ASSERT_EQ(BuildMovedCentralRecord(c.old.data(), c.size, c.packed, nullptr, c.offset, out), c.ok);
        if (!c.ok)
            continue;
        ZIPCENTRALHEADER h;
        ASSERT_TRUE(ParseCentralHeader(out.data(), h));
        EXPECT_EQ(h.dwLocalHeaderOffset, c.offsetField);
        ASSERT_EQ(out.size(), h.GetTotalSize());
        // The extra field starts at 47, after 46 fixed bytes and the one-byte name.
        EXPECT_EQ(std::vector<BYTE>(out.begin() + 47, out.begin() + 47 + h.wExtraLength), c.extra);
        EXPECT_EQ(out.back(), 'c');
        EXPECT_EQ(h.wVersionNeeded, c.offset >= 0xFFFFFFFF ? 45 : 20);
    }

    // Renamed: the new name with flag bit 11.
    const std::string name = "a much longer name";
    std::vector<BYTE> out;
    // The 18-byte name replaces a one-byte name, so what follows it has to move.
    ASSERT_TRUE(BuildMovedCentralRecord(Record(5, 3, 0, {}).data(), 5, 3, &name, 7, out));
    ZIPCENTRALHEADER h;
    ASSERT_TRUE(ParseCentralHeader(out.data(), h));
    EXPECT_EQ(h.wFlags, ZIP_FLAG_UTF8);
    EXPECT_EQ(std::string(out.begin() + 46, out.begin() + 46 + h.wNameLength), name);
}
