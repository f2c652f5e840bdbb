/*
 * Shows the progress of a copy in a modeless window driven by messages. The constructor builds it,
 * starts the clock, shows it and registers it as the front window. WindowProc then turns each
 * WM_COPY_PROGRESS into elapsed time, bar position and item text, while a stop request only posts
 * WM_COPY_STOP.
 */
#include "veskzipdialogs/CopyProgress.h"

#include "veskzipcore/common/Messages.h"
#include "veskzipdialogs/DialogIds.h"

#include <chrono>

#include <wx/sizer.h>
#include <wx/statline.h>

namespace {

// Elapsed seconds come from 32-bit milliseconds and stay below 4294968, so this value never
// matches one and the first message always writes the time.
constexpr std::uint32_t kNoSecond = 0xFFFFFFFFu;

std::uint32_t SteadyMilliseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps like a 32-bit tick count; differences stay right across the wrap.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

// Hours are not wrapped at 24. For example, 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 5,
// shown as 1:02:05.
CString FormatElapsedTime(std::uint32_t seconds)
{
    CString text;
    text.Format(L"Elapsed time: %d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
    return text;
}

// The owner is looked up before this window registers itself, so it cannot find itself.
CCopyProgress::CCopyProgress(CLOCK clock)
    : CEngineDialog(GetFrontWindow(), L"Copy Progress"), m_clock(clock ? std::move(clock) : CLOCK(SteadyMilliseconds))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_textItem = new wxStaticText(this, IDC_COPY_ITEM, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    top->Add(m_textItem, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_progressBar = new wxGauge(this, IDC_COPY_BAR, 100);
    top->Add(m_progressBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_textElapsed = new wxStaticText(this, IDC_COPY_ELAPSED, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    top->Add(m_textElapsed, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* stop = new wxButton(this, IDC_COPY_STOP, L"&Stop");
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEscape(); }, IDC_COPY_STOP);
    top->Add(stop, 0, wxALIGN_RIGHT | wxALL, 10);
    stop->SetDefault();
    FinishLayout(top);

    m_dwStartTime = m_clock();
    m_dwLastSecond = kNoSecond;
    m_progressBar->SetValue(0);
    Show();
    BecomeFrontWindow();
}

void CCopyProgress::OnEscape()
{
    PostMessage(WM_COPY_STOP, 0, 0);
}

LRESULT CCopyProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPY_PROGRESS)
        return 0;
    const std::uint32_t now = m_clock();
    // Unsigned subtraction survives the wrap: from 0xFFFFFF00 to 0x000002E8 is 1000 ms, thus 1
    // second.
    std::uint32_t elapsed = (now - m_dwStartTime) / 1000;
    if (elapsed != m_dwLastSecond) {
        m_strElapsedTime = FormatElapsedTime(elapsed);
        m_textElapsed->SetLabelText(wxString(m_strElapsedTime.GetString()));
        m_dwLastSecond = elapsed;
    }
    // The percent exceeds 100 when more was copied than announced.
    m_progressBar->SetValue(static_cast<int>(wParam > 100 ? 100 : wParam));
    // Update paints at once instead of waiting for the event loop; m_paintLimit decides how often
    // that is allowed.
    if (m_paintLimit.Allow(now))
        m_progressBar->Update();
    // A zero lParam keeps the item text already shown.
    if (lParam)
        m_textItem->SetLabelText(wxString(reinterpret_cast<const wchar_t*>(lParam)));
    return 0;
}
