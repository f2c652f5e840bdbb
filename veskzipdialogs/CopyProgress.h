#pragma once

#include "platform/CString.h"
#include "platform/Window.h"
#include "veskzipdialogs/DialogsExport.h"
#include "veskzipdialogs/EngineDialog.h"
#include "veskzipdialogs/ForcedPaintLimit.h"

#include <cstdint>
#include <functional>

#include <wx/gauge.h>
#include <wx/stattext.h>

// "Elapsed time: h:mm:ss" for a number of whole seconds.
VESKZIPDIALOGS_API CString FormatElapsedTime(std::uint32_t seconds);

// "Copy Progress": the modeless dialog a stream reader shows while it copies
// an inner tar. Created visible, owned by the window in front, and in front
// itself until it goes; the code that made it destroys it. It
// handles WM_COPY_PROGRESS (percent, text or 0); Stop, Esc and the close box
// post WM_COPY_STOP to its own handle and leave it open.
class VESKZIPDIALOGS_API CCopyProgress : public CEngineDialog, public CWnd
{
public:
    // Milliseconds of a running clock; the steady clock when empty.
    using CLOCK = std::function<std::uint32_t()>;

    explicit CCopyProgress(CLOCK clock = CLOCK());

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    wxGauge* m_progressBar = nullptr;
    std::uint32_t m_dwStartTime = 0;
    CString m_strElapsedTime;
    std::uint32_t m_dwLastSecond = 0;

protected:
    void OnEscape() override;

private:
    CLOCK m_clock;
    CForcedPaintLimit m_paintLimit;
    wxStaticText* m_textItem = nullptr;
    wxStaticText* m_textElapsed = nullptr;
};
