/*
 * Shows the progress of a split and keeps the elapsed time current without a timer message.
 * WindowProc takes WM_SPLIT_PROGRESS before the base class does and sends it through
 * OnSplitProgress, which refreshes the time when the second has changed.
 */
#include "veskzip/dialogs/SplitProgress.h"

#include "veskzipcore/common/Messages.h"

#include <chrono>

namespace {

std::uint32_t SteadyMilliseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cut to 32 bits wraps after about 49.7 days; callers should use only differences.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

// The base gets a copy because it is initialized first; moving the clock there would leave m_clock
// to fall back to the steady one. The tick message is 0, as progress messages drive the time.
CSplitProgress::CSplitProgress(CLOCK clock)
    : CProgressDialog(wxS("Splitting..."), WM_SPLIT_PROGRESS, 0, WM_SPLIT_STOP, clock),
      m_clock(clock ? std::move(clock) : CLOCK(SteadyMilliseconds))
{
}

LRESULT CSplitProgress::OnSplitProgress(WPARAM percent, LPARAM text)
{
    // Unsigned subtraction stays right across a wrap: start 4294967000 and now 704 give 1000 ms,
    // so 1 second.
    const std::uint32_t seconds = (m_clock() - m_dwStartTime) / 1000;
    if (static_cast<int>(seconds) != m_nElapsedSeconds)
        OnTick();
    return OnProgress(percent, text);
}

LRESULT CSplitProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SPLIT_PROGRESS)
        return OnSplitProgress(wParam, lParam);
    return CProgressDialog::WindowProc(message, wParam, lParam);
}
