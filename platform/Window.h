#pragma once

#include "platform/PlatformExport.h"
#include "platform/Types.h"

#include <functional>

// Window handles and messages: a process-wide registry of live message
// targets. A handle of a target that is gone is a no-op for every call.
struct HWND__;
using HWND = HWND__*;

constexpr UINT WM_SETTEXT = 0x000C; // lParam: the new title (wide text, valid during the call)
constexpr UINT WM_USER = 0x0400;

// A message target. Registers itself on construction and unregisters on
// destruction, so a stale handle can never reach a destroyed object.
class VESK_PLATFORM_API CWnd
{
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Handles a message sent or posted to this target.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
};

VESK_PLATFORM_API bool IsWindow(HWND hWnd);
// Calls the target synchronously; 0 when the handle is not live.
VESK_PLATFORM_API LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the target. A stop message (see IsStopMessage) also
// sets the target's pending-stop bit that the engines' pumps read. False when
// the handle is not live.
VESK_PLATFORM_API bool PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sets a window's title (WM_SETTEXT); false when the handle is not live.
VESK_PLATFORM_API bool SetWindowText(HWND hWnd, const wchar_t* text);

// The stop messages of the progress dialogs (WM_USER + 101, 104, 106, 108, 110).
VESK_PLATFORM_API bool IsStopMessage(UINT message);
// True (and clears it) when a stop message of that kind was posted to the
// target since the last call.
VESK_PLATFORM_API bool TakePendingStop(HWND hWnd, UINT stopMessage);
VESK_PLATFORM_API void ClearPendingStops(HWND hWnd);

// The pump: runs the GUI's yield (when a GUI installed one), then delivers
// the queued posted messages. Engines call it between blocks of data.
VESK_PLATFORM_API void PumpMessages();

// The GUI installs these: yield processes its own event queue; wake is called
// after a message was posted so the GUI can deliver it soon (for example with
// CallAfter(PumpPostedMessages)). Empty functions remove them.
VESK_PLATFORM_API void SetGuiMessageHooks(std::function<void()> yield, std::function<void()> wake);
// Delivers the queued posted messages only.
VESK_PLATFORM_API void PumpPostedMessages();
