/*
 * Passes a coder's data through the caller's callbacks and counts it on the way. The direction
 * decides which side is plain: an encoder's reads or a decoder's writes feed the CRC and the plain
 * total, the other side the packed total.
 */
#include "veskzipcore/zip/ZipCoderPipe.h"

#include <zlib.h>

#include <cstdlib>

namespace {

void* CoderAlloc(ISzAllocPtr, size_t size)
{
    return std::malloc(size);
}

void CoderFree(ISzAllocPtr, void* address)
{
    std::free(address);
}

DWORD UpdateCrc(DWORD crc, const BYTE* data, std::size_t size)
{
    return static_cast<DWORD>(::crc32(crc, data, static_cast<uInt>(size)));
}

} // namespace

const ISzAlloc g_zipCoderAlloc = {CoderAlloc, CoderFree};

std::ptrdiff_t CZipCoderPipe::ReadQuiet(BYTE* buffer, std::size_t size)
{
    if (size > ZIP_CODER_BLOCK)
        size = ZIP_CODER_BLOCK;
    std::ptrdiff_t got = m_streams.read ? m_streams.read(buffer, size) : 0;
    // A count above the size asked for is treated as a failed read, before it can reach the CRC or
    // the totals.
    if (got < 0 || static_cast<std::size_t>(got) > size)
        return -1;
    if (m_bPlainIsInput) {
        m_totals.dwCRC32 = UpdateCrc(m_totals.dwCRC32, buffer, static_cast<std::size_t>(got));
        m_totals.qwPlain += static_cast<QWORD>(got);
    } else {
        m_totals.qwPacked += static_cast<QWORD>(got);
    }
    return got;
}

bool CZipCoderPipe::Write(const BYTE* data, std::size_t size)
{
    if (size == 0)
        return true;
    // Totals and CRC are updated only after a successful write, so they never include a refused
    // block.
    if (!m_streams.write || !m_streams.write(data, size)) {
        Fail(ZIPCODERESULT::WriteError);
        return false;
    }
    if (m_bPlainIsInput) {
        m_totals.qwPacked += size;
    } else {
        m_totals.dwCRC32 = UpdateCrc(m_totals.dwCRC32, data, size);
        m_totals.qwPlain += size;
    }
    return true;
}

bool CZipCoderPipe::ProgressAt(QWORD qwPlain, QWORD qwPacked)
{
    // Without a callback the coding just goes on.
    if (m_streams.progress && !m_streams.progress(qwPlain, qwPacked)) {
        Fail(ZIPCODERESULT::Stopped);
        return false;
    }
    return true;
}
