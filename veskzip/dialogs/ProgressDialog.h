#pragma once

#include "platform/CString.h"
#include "platform/Window.h"
#include "veskzipdialogs/EngineDialog.h"
#include "veskzipdialogs/ForcedPaintLimit.h"

#include <cstdint>
#include <functional>
#include <wx/gauge.h>
#include <wx/stattext.h>

// The modeless progress dialog of the browsers' extractions, adds and packs:
// the current item, a bar, the elapsed time and Stop. Engines send it their
// progress by handle, the tree that runs the operation the one-second tick.
// Stop, Esc and the close box only post the stop message to its own handle,
// where the engine's pump finds it; the dialog stays open.
// It is owned by the window in front when it opens (the frame) and is the
// window in front itself while shown: the engines' questions belong to it.
class CProgressDialog : public CEngineDialog, public CWnd
{
public:
    // Milliseconds of a running clock; the steady clock when empty.
    using CLOCK = std::function<std::uint32_t()>;

    // Control ids.
    enum : int { IDC_PROGRESS_ITEM = 1000, IDC_PROGRESS_BAR = 1001, IDC_PROGRESS_STOP = 1002,
                 IDC_PROGRESS_ELAPSED = 1023 };

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // What Stop does: posts the stop message to the dialog's own handle.
    void OnCancel();

    LRESULT OnProgress(WPARAM percent, LPARAM name);
    LRESULT OnTick();
    // False: Esc does nothing and only Stop interrupts (the file-manager helper's windows).
    bool m_bEscapeStops = true;

    wxGauge* m_progress = nullptr;
    std::uint32_t m_dwStartTime = 0;
    CString m_strElapsed;
    int m_nElapsedSeconds = -1;
    int m_nLastPercent = -1;

protected:
    CProgressDialog(const wxString& caption, UINT progressMessage, UINT tickMessage, UINT stopMessage, CLOCK clock);
    void OnEscape() override;

private:
    UINT m_nProgressMessage;
    UINT m_nTickMessage;
    UINT m_nStopMessage;
    CLOCK m_clock;
    CForcedPaintLimit m_paintLimit; // of the paints OnProgress forces
    wxStaticText* m_textItem = nullptr;
    wxStaticText* m_textElapsed = nullptr;
};
