/*
 * Keeps central records as raw bytes in fixed blocks, with an index of block, offset and length
 * for access by number. Append, Truncate and Clear keep the index, the used counts and the total
 * size in step; WriteTo relies on those counts to write the blocks without gaps.
 */
#include "veskzipcore/zip/ZipCentralDirectory.h"

#include <cstring>

void CZipCentralDirectory::Clear()
{
    m_blocks.clear();
    m_index.clear();
    m_qwSize = 0;
}

bool CZipCentralDirectory::Append(const BYTE* record, std::size_t length)
{
    ZIPCENTRALHEADER header;
    if (length < ZIP_CENTRAL_HEADER_SIZE || !ParseCentralHeader(record, header) || header.GetTotalSize() != length)
        return false;
    // A record that doesn't fit starts a new block and the rest of the old one stays unused. With
    // 262,100 bytes used, 44 are free, too few for even a bare record of 46.
    if (m_blocks.empty() || kBlockSize - m_blocks.back().used < length) {
        BLOCK block;
        block.data = std::make_unique<BYTE[]>(kBlockSize);
        m_blocks.push_back(std::move(block));
    }
    BLOCK& block = m_blocks.back();
    std::memcpy(block.data.get() + block.used, record, length);
    m_index.push_back({static_cast<std::uint32_t>(m_blocks.size() - 1), static_cast<std::uint32_t>(block.used),
                       static_cast<std::uint32_t>(length)});
    block.used += length;
    m_qwSize += length;
    return true;
}

void CZipCentralDirectory::Truncate(QWORD count)
{
    if (count >= m_index.size())
        return;
    if (count == 0) {
        Clear();
        return;
    }
    m_index.resize(static_cast<std::size_t>(count));
    const PLACE& last = m_index.back();
    // Blocks behind the last kept record are freed. If that record lies in block 1 at offset 300
    // with length 60, two blocks remain and the second has 360 bytes used, where the next Append
    // goes on.
    m_blocks.resize(last.block + 1);
    m_blocks.back().used = last.offset + last.length;
    m_qwSize = 0;
    for (const BLOCK& block : m_blocks)
        m_qwSize += block.used;
}

const BYTE* CZipCentralDirectory::GetRecord(QWORD index, std::size_t& length) const
{
    if (index >= m_index.size())
        return nullptr;
    const PLACE& place = m_index[static_cast<std::size_t>(index)];
    length = place.length;
    return m_blocks[place.block].data.get() + place.offset;
}

BYTE* CZipCentralDirectory::GetRecordForUpdate(QWORD index, std::size_t& length)
{
    // The cast is sound because this object is not const. A patch must leave the record's length
    // as it is, since the index and the block layout depend on it.
    return const_cast<BYTE*>(static_cast<const CZipCentralDirectory*>(this)->GetRecord(index, length));
}

bool CZipCentralDirectory::GetHeader(QWORD index, ZIPCENTRALHEADER& header, const BYTE*& variable) const
{
    std::size_t length = 0;
    const BYTE* record = GetRecord(index, length);
    if (!record || !ParseCentralHeader(record, header))
        return false;
    variable = record + ZIP_CENTRAL_HEADER_SIZE;
    return true;
}

bool CZipCentralDirectory::WriteTo(CFileHandle& file, QWORD pos) const
{
    for (const BLOCK& block : m_blocks) {
        if (!file.WriteAt(block.data.get(), block.used, pos))
            return false;
        pos += block.used;
    }
    return true;
}
