#pragma once

#include <cstdint>

// How often a progress window forces a paint of its bar. A paint forced on
// GTK costs far more than the work of a small file: a batch that reports 0
// and 100 for each of thousands of files would mostly paint. The bar is
// painted at once at most every kInterval; a value set in between is
// painted by the engine's next pump of the event loop.
class CForcedPaintLimit
{
public:
    static constexpr std::uint32_t kInterval = 40; // milliseconds

    // now: milliseconds of a running clock that may wrap. True when a paint
    // may be forced now; it then counts as the last one.
    bool Allow(std::uint32_t now)
    {
        if (m_bPainted && now - m_dwLastPaint < kInterval)
            return false;
        m_bPainted = true;
        m_dwLastPaint = now;
        return true;
    }

private:
    bool m_bPainted = false;
    std::uint32_t m_dwLastPaint = 0;
};
