/*
 * Shows the item, percentage and elapsed time of a running job, driven by messages. The derived
 * dialog supplies three message numbers: WindowProc sends the progress and tick messages to
 * OnProgress and OnTick, and Stop posts the third. The dialog does no work itself and does not
 * close on Stop. The clock is passed in and serves both the elapsed time and the limit on
 * repaints.
 */
#include "veskzip/dialogs/ProgressDialog.h"

#include "veskzipdialogs/CopyProgress.h"

#include <chrono>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>

namespace {

std::uint32_t SteadyMilliseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps like a 32-bit tick count; differences stay right across the wrap.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

CProgressDialog::CProgressDialog(const wxString& caption, UINT progressMessage, UINT tickMessage, UINT stopMessage,
                                 CLOCK clock)
    : CEngineDialog(GetFrontWindow(), caption), m_nProgressMessage(progressMessage), m_nTickMessage(tickMessage),
      m_nStopMessage(stopMessage), m_clock(clock ? std::move(clock) : CLOCK(SteadyMilliseconds))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_textItem = new wxStaticText(this, IDC_PROGRESS_ITEM, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    top->Add(m_textItem, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_progress = new wxGauge(this, IDC_PROGRESS_BAR, 100);
    top->Add(m_progress, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_textElapsed = new wxStaticText(this, IDC_PROGRESS_ELAPSED, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    top->Add(m_textElapsed, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* stop = new wxButton(this, IDC_PROGRESS_STOP, wxS("&Stop"));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDC_PROGRESS_STOP);
    top->Add(stop, 0, wxALIGN_RIGHT | wxALL, 10);
    stop->SetDefault();
    FinishLayout(top);

    // Time counts from here, once the controls are built. The -1 values match no real report, so a
    // first report of 0 percent is still handled as a change.
    m_dwStartTime = m_clock();
    m_nElapsedSeconds = -1;
    m_nLastPercent = -1;
    m_progress->SetValue(0);
    Show();
    BecomeFrontWindow();
}

void CProgressDialog::OnEscape()
{
    if (m_bEscapeStops)
        OnCancel();
}

// Only posts the request, so the call returns at once and the window stays until its owner acts.
void CProgressDialog::OnCancel()
{
    PostMessage(m_nStopMessage, 0, 0);
}

LRESULT CProgressDialog::OnProgress(WPARAM percent, LPARAM name)
{
    // A gauge must never be set beyond its range.
    int value = static_cast<int>(percent > 100 ? 100 : percent);
    // Repeated reports of the same percentage cost no redraw. A new value is set each time, and
    // only the immediate repaint is held back by m_paintLimit.
    if (value != m_nLastPercent) {
        m_progress->SetValue(value);
        if (m_paintLimit.Allow(m_clock()))
            m_progress->Update();
        m_nLastPercent = value;
    }
    // A zero name keeps the current text. SetLabelText shows an "&" in a file name as it is, where
    // SetLabel would take it as a mnemonic.
    if (name)
        m_textItem->SetLabelText(wxString(reinterpret_cast<const wchar_t*>(name)));
    return 0;
}

LRESULT CProgressDialog::OnTick()
{
    // Unsigned subtraction survives the wrap: a start of 4294967000 and a clock of 1704 give 2000
    // ms, so 2 seconds.
    std::uint32_t seconds = (m_clock() - m_dwStartTime) / 1000;
    m_strElapsed = FormatElapsedTime(seconds);
    m_textElapsed->SetLabelText(wxString(m_strElapsed.GetString()));
    m_nElapsedSeconds = static_cast<int>(seconds);
    return 0;
}

// The message numbers are members set at construction, so they cannot be case labels of a switch.
// Messages not handled here return 0.
LRESULT CProgressDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == m_nProgressMessage)
        return OnProgress(wParam, lParam);
    if (message == m_nTickMessage)
        return OnTick();
    if (message == WM_SETTEXT && lParam) {
        // The engine names the window ("Pack Progress", "Copy Progress"),
        // once per entry: only a new title goes to the window manager.
        const wxString title(reinterpret_cast<const wchar_t*>(lParam));
        if (title != GetTitle())
            SetTitle(title);
        return 1;
    }
    return 0;
}
