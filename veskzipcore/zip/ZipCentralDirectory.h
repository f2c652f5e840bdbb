#pragma once

// The central directory held in memory while entries are appended (and while
// an archive is rewritten): complete central records, exactly as they stand
// in the file, in blocks of 256 KiB. A record never spans two blocks (the
// largest possible record, 46 + 3 x 65,535 bytes, fits one block), so the
// directory is written back with one write per block. An index gives each
// record's place, so that a record can be read or patched (a new offset) by
// its number without a walk. Internal to libveskzipcore.

#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/zip/ZipFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CZipCentralDirectory
{
public:
    static constexpr std::size_t kBlockSize = 262144;

    CZipCentralDirectory() = default;
    CZipCentralDirectory(const CZipCentralDirectory&) = delete;
    CZipCentralDirectory& operator=(const CZipCentralDirectory&) = delete;

    // Frees every block.
    void Clear();
    // Appends one complete record (fixed part, name, extra field, comment);
    // false when it is not a central header whose lengths match length.
    bool Append(const BYTE* record, std::size_t length);

    // Keeps the first count records (a change taken back).
    void Truncate(QWORD count);

    QWORD GetCount() const { return m_index.size(); }
    // Bytes of all records: the size of the central directory in the file.
    QWORD GetSize() const { return m_qwSize; }

    // Record number index: its bytes, valid until the next Append or Clear;
    // null when there is no such record.
    const BYTE* GetRecord(QWORD index, std::size_t& length) const;
    BYTE* GetRecordForUpdate(QWORD index, std::size_t& length);
    // Parsed fixed part and the name, extra field and comment that follow.
    bool GetHeader(QWORD index, ZIPCENTRALHEADER& header, const BYTE*& variable) const;

    // Writes the records, block after block, at file position pos; false on
    // a short write.
    bool WriteTo(CFileHandle& file, QWORD pos) const;

private:
    struct BLOCK
    {
        std::unique_ptr<BYTE[]> data;
        std::size_t used = 0;
    };
    struct PLACE
    {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };

    std::vector<BLOCK> m_blocks;
    std::vector<PLACE> m_index;
    QWORD m_qwSize = 0;
};
