/*
 * Shows a running search as a small window with the current path and the elapsed time, and turns
 * Stop and Esc into a posted message. The constructor lays out the controls, takes the start time
 * and shows the window, so the clock counts from its creation. After that WM_FIND_PROGRESS
 * messages drive it; there is no timer, and the time moves only when one arrives.
 */
#include "veskzip/finder/FindProgress.h"

#include "veskzipcore/common/Messages.h"

#include <chrono>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

std::uint32_t SteadyMilliseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

// An empty clock is replaced by the steady one, so m_clock can be called without a test.
CFindProgress::CFindProgress(wxWindow* parent, CLOCK clock)
    : CEngineDialog(parent, wxS("Find")), m_clock(clock ? std::move(clock) : CLOCK(SteadyMilliseconds))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Processing:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_editPath = new wxTextCtrl(this, IDC_FIND_PROGRESS_PATH, wxString(), wxDefaultPosition, wxSize(420, -1),
                                wxTE_READONLY | wxBORDER_NONE);
    m_editPath->SetBackgroundColour(GetBackgroundColour());
    top->Add(m_editPath, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_textElapsed = new wxStaticText(this, IDC_FIND_PROGRESS_ELAPSED, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    top->Add(m_textElapsed, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* stop = new wxButton(this, IDC_FIND_PROGRESS_STOP, wxS("&Stop"));
    stop->SetDefault();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDC_FIND_PROGRESS_STOP);
    top->Add(stop, 0, wxALIGN_RIGHT | wxALL, 10);
    FinishLayout(top);
    m_dwStartTime = m_clock();
    // No elapsed second equals -1, so the first message writes the label even at 0 seconds.
    m_nLastSecond = -1;
    m_editPath->ChangeValue(wxString());
    Show();
    BecomeFrontWindow();
}

void CFindProgress::OnEscape()
{
    OnCancel();
}

void CFindProgress::OnCancel()
{
    // Posting only queues the request; the dialog stays open until its owner closes it.
    PostMessage(WM_FIND_STOP, 0, 0);
}

LRESULT CFindProgress::WindowProc(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_FIND_PROGRESS)
        return 0;
    // The unsigned subtraction survives a wrap of the 32-bit counter: from 4294967000 to 704 it
    // gives 1000 ms, thus 1 second.
    const std::uint32_t seconds = (m_clock() - m_dwStartTime) / 1000;
    // The label is rewritten only when the second changes, however often messages come. 3725
    // seconds show as 1:02:05.
    if (static_cast<int>(seconds) != m_nLastSecond) {
        m_textElapsed->SetLabelText(wxString::Format(wxS("Elapsed time: %d:%02d:%02d"), static_cast<int>(seconds / 3600),
                                                     static_cast<int>((seconds % 3600) / 60),
                                                     static_cast<int>(seconds % 60)));
        m_nLastSecond = static_cast<int>(seconds);
    }
    if (lParam)
        m_editPath->ChangeValue(wxString(reinterpret_cast<const wchar_t*>(lParam)));
    return 0;
}
