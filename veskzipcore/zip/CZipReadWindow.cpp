/*
 * Serves small reads at rising file positions from one cached block, refilled from the requested
 * position on a miss.
 */
#include "veskzipcore/zip/CZipReadWindow.h"

const BYTE* CZipReadWindow::Get(CFileHandle& file, QWORD pos, std::size_t size)
{
    if (size > kBlockSize)
        return nullptr;
    if (pos >= m_qwStart && pos - m_qwStart <= m_nValid && m_nValid - (pos - m_qwStart) >= size)
        return m_buffer.data() + (pos - m_qwStart);
    if (m_buffer.size() != kBlockSize)
        m_buffer.resize(kBlockSize);
    // Emptied before the read, so a failed one leaves no stale bytes to hit.
    m_nValid = 0;
    m_qwStart = pos;
    std::int64_t got = file.ReadAt(m_buffer.data(), kBlockSize, pos);
    if (got <= 0)
        return nullptr;
    m_nValid = static_cast<std::size_t>(got);
    return m_nValid >= size ? m_buffer.data() : nullptr;
}
