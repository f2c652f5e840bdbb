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
        EXPECT_EQ(eocd.qwRecordSize, 44u);
        EXPECT_EQ(eocd.wVersionMadeBy, 45);
        EXPECT_EQ(eocd.wVersionNeeded, 45);
        EXPECT_EQ(eocd.qwEntriesTotal, c.entries);
        EXPECT_EQ(eocd.qwCDSize, c.size);
        EXPECT_EQ(eocd.qwCDOffset, c.offset);
        ZIP64LOCATOR locator;
        ASSERT_TRUE(ParseZip64Locator(out.data() + 56, locator));
        EXPECT_EQ(locator.qwEndRecordOffset, c.offset + c.size);
        EXPECT_EQ(locator.dwTotalDisks, 1u);
    }
}
