/*
 * Delivers window messages to live objects through one process-wide table from handle to CWnd. A
 * sent message calls the target's WindowProc at once; a posted one waits in a queue until a pump
 * hands it to the same send path. Stop messages are also noted in a separate set, so a caller can
 * see a stop without waiting for its delivery. One recursive lock guards the table, the queue, the
 * set and the GUI hooks, and it is released before handlers and hooks are called.
 */
#include "platform/Window.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

struct PostedMessage
{
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Registry
{
    // Recursive because the CWnd destructor calls ClearPendingStops, which locks again, while it
    // already holds the lock.
    std::recursive_mutex lock;
    std::unordered_map<HWND, CWnd*> targets;
    std::uintptr_t nextId = 0x1000;
    std::deque<PostedMessage> queue;
    std::set<std::pair<HWND, UINT>> pendingStops;
    std::function<void()> yield;
    std::function<void()> wake;
};

Registry& Reg()
{
    static Registry* r = new Registry; // lives to the end of the process
    return *r;
}

CWnd* Lookup(HWND hWnd)
{
    Registry& r = Reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto it = r.targets.find(hWnd);
    return it == r.targets.end() ? nullptr : it->second;
}

} // namespace

CWnd::CWnd()
{
    Registry& r = Reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    // Handles are never reused, so an old handle cannot reach a new window.
    m_hWnd = reinterpret_cast<HWND>(r.nextId);
    // The first window gets 0x1000, the next 0x1010; the start value keeps a handle from being
    // null.
    r.nextId += 0x10;
    r.targets[m_hWnd] = this;
}

CWnd::~CWnd()
{
    Registry& r = Reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    r.targets.erase(m_hWnd);
    ClearPendingStops(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

bool IsWindow(HWND hWnd)
{
    return hWnd && Lookup(hWnd) != nullptr;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handle is looked up at the moment of delivery, and Lookup has let go of the lock by the
    // time WindowProc runs, so a long handler does not block other threads' calls.
    CWnd* target = hWnd ? Lookup(hWnd) : nullptr;
    return target ? target->WindowProc(message, wParam, lParam) : 0;
}

bool SetWindowText(HWND hWnd, const wchar_t* text)
{
    if (!IsWindow(hWnd))
        return false;
    // The text pointer is passed on only because the send is synchronous; a posted message could
    // outlive the caller's buffer.
    SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
    return true;
}

bool IsStopMessage(UINT message)
{
    switch (message) {
    case WM_USER + 101: // WM_UNPACK_STOP
    case WM_USER + 104: // WM_PACK_STOP
    case WM_USER + 106: // WM_FIND_STOP
    case WM_USER + 108: // WM_COPY_STOP
    case WM_USER + 110: // WM_SPLIT_STOP
        return true;
    default:
        return false;
    }
}

bool PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Registry& r = Reg();
    std::function<void()> wake;
    {
        std::lock_guard<std::recursive_mutex> g(r.lock);
        if (!hWnd || r.targets.find(hWnd) == r.targets.end())
            return false;
        r.queue.push_back({hWnd, message, wParam, lParam});
        // The set holds one entry per window and message, so posting the same stop twice before it
        // is taken still counts as one.
        if (IsStopMessage(message))
            r.pendingStops.insert({hWnd, message});
        // Copied under the lock and called after it, so the hook may take its own locks or replace
        // the hooks.
        wake = r.wake;
    }
    if (wake)
        wake();
    return true;
}

bool TakePendingStop(HWND hWnd, UINT stopMessage)
{
    Registry& r = Reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    // Clears only the note; the queued message itself is still delivered by the pump.
    return r.pendingStops.erase({hWnd, stopMessage}) != 0;
}

void ClearPendingStops(HWND hWnd)
{
    Registry& r = Reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    for (auto it = r.pendingStops.begin(); it != r.pendingStops.end();) {
        if (it->first == hWnd)
            it = r.pendingStops.erase(it);
        else
            ++it;
    }
}

void PumpPostedMessages()
{
    Registry& r = Reg();
    // Only what was queued before this call: a handler that posts again does
    // not keep the pump running forever.
    std::deque<PostedMessage> batch;
    {
        std::lock_guard<std::recursive_mutex> g(r.lock);
        batch.swap(r.queue);
    }
    // A target destroyed since the post, even by an earlier handler of this batch, is no longer
    // found and its message is dropped.
    for (const PostedMessage& m : batch)
        SendMessage(m.hWnd, m.message, m.wParam, m.lParam);
}

void PumpMessages()
{
    std::function<void()> yield;
    {
        Registry& r = Reg();
        std::lock_guard<std::recursive_mutex> g(r.lock);
        yield = r.yield;
    }
    // Yield goes first so that what the GUI posts while handling its events, such as a stop, is
    // delivered in this same call.
    if (yield)
        yield();
    PumpPostedMessages();
}

void SetGuiMessageHooks(std::function<void()> yield, std::function<void()> wake)
{
    Registry& r = Reg();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    r.yield = std::move(yield);
    r.wake = std::move(wake);
}
