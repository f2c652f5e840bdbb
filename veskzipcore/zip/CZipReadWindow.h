#pragma once

#include "platform/FileSystem.h"
#include "platform/Types.h"

#include <cstddef>
#include <vector>

// A read-only window of up to 256 KiB over a file, for walking records one
// after the other with one read per block instead of one per record. Reads
// with explicit positions; the file's own position is never used.
class CZipReadWindow
{
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // Forgets the cached bytes (after the file changed or was reopened).
    void Reset()
    {
        m_qwStart = 0;
        m_nValid = 0;
    }

    // Points at size bytes of the file at pos, valid until the next call;
    // null when fewer than size bytes can be read there. size is at most
    // kBlockSize.
    const BYTE* Get(CFileHandle& file, QWORD pos, std::size_t size);

private:
    std::vector<BYTE> m_buffer;
    QWORD m_qwStart = 0;
    std::size_t m_nValid = 0;
};
