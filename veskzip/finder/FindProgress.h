#pragma once

#include "platform/Window.h"
#include "veskzipdialogs/EngineDialog.h"

#include <cstdint>
#include <functional>

class wxStaticText;
class wxTextCtrl;

// Control ids of the find progress dialog.
enum : int {
    IDC_FIND_PROGRESS_PATH = 1081,
    IDC_FIND_PROGRESS_ELAPSED = 1023,
    IDC_FIND_PROGRESS_STOP = 1002,
};

// "Find": the path being examined, the elapsed time and Stop. It takes
// WM_FIND_PROGRESS (lParam: the path, or 0); Stop, Esc and the close box
// post WM_FIND_STOP to its own handle and leave it open.
class CFindProgress : public CEngineDialog, public CWnd
{
public:
    using CLOCK = std::function<std::uint32_t()>;
    explicit CFindProgress(wxWindow* parent, CLOCK clock = CLOCK());

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCancel();

    wxTextCtrl* m_editPath = nullptr;
    wxStaticText* m_textElapsed = nullptr;
    std::uint32_t m_dwStartTime = 0;
    int m_nLastSecond = -1;

protected:
    void OnEscape() override;

private:
    CLOCK m_clock;
};
