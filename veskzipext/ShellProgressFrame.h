#pragma once

#include "platform/Window.h"

#include <memory>
#include <wx/event.h>
#include <wx/timer.h>

class CProgressDialog;

// The progress window of one command of the helper: "Unpack Progress" or
// "Pack Progress" without a parent, where Esc does nothing and only Stop
// interrupts, with the elapsed-time tick sent at once and then every second
// until the frame ends. The questions of the run belong to the window.
class CShellProgressFrame : public wxEvtHandler
{
public:
    enum class KIND { Unpack, Pack };
    explicit CShellProgressFrame(KIND kind);
    ~CShellProgressFrame() override;
    CShellProgressFrame(const CShellProgressFrame&) = delete;
    CShellProgressFrame& operator=(const CShellProgressFrame&) = delete;

    HWND GetWindow() const;
    CProgressDialog* GetDialog() const { return m_pDialog; }

private:
    void SendTick();

    UINT m_nTickMessage;
    CProgressDialog* m_pDialog = nullptr; // destroyed by wx after Destroy
    wxTimer m_timer;
};
