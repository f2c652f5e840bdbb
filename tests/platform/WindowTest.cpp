/*
 * Checks window messaging: a direct send, a post that waits for the pump, the pending-stop marks,
 * and handles that outlive their window. Small CWnd subclasses note what arrives, and the tests
 * compare those notes with the return values. The engine host test installs a scripted host, asks
 * it questions through GetEngineHost, and puts the previous host back at the end.
 */
#include "platform/EngineHost.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CRecorder : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        received.push_back({message, wParam});
        // A nonzero answer tells a delivered message from the 0 that SendMessage gives for a stale
        // or null handle.
        return 42;
    }
    std::vector<std::pair<UINT, WPARAM>> received;
};

} // namespace

TEST(WindowTest, SendIsSynchronousAndStaleHandlesAreNoOps)
{
    HWND stale;
    {
        CRecorder w;
        stale = w.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(stale));
        EXPECT_EQ(SendMessage(stale, WM_USER + 1, 7, 0), 42);
        ASSERT_EQ(w.received.size(), 1u);
        EXPECT_EQ(w.received[0].second, 7u);
    }
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_EQ(SendMessage(stale, WM_USER + 1, 7, 0), 0);
    EXPECT_FALSE(PostMessage(stale, WM_USER + 101, 0, 0));
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);

    // A new window never gets the old handle back.
    CRecorder fresh;
    EXPECT_NE(fresh.GetSafeHwnd(), stale);
}

TEST(WindowTest, PostQueuesUntilPumpedAndMarksStops)
{
    CRecorder w;
    EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), WM_USER + 5, 1, 0));
    EXPECT_TRUE(PostMessage(w.GetSafeHwnd(), WM_USER + 101, 0, 0)); // an unpack stop
    EXPECT_TRUE(w.received.empty());
    // A mark belongs to one message number: WM_USER + 101 is waiting, so asking for WM_USER + 104
    // finds nothing.
    EXPECT_FALSE(TakePendingStop(w.GetSafeHwnd(), WM_USER + 104));
    PumpMessages();
    ASSERT_EQ(w.received.size(), 2u);
    EXPECT_EQ(w.received[0].first, WM_USER + 5);
    EXPECT_EQ(w.received[1].first, WM_USER + 101);
    // Delivery by the pump leaves the mark in place; taking it clears it, so the second call is
    // false.
    EXPECT_TRUE(TakePendingStop(w.GetSafeHwnd(), WM_USER + 101));
    EXPECT_FALSE(TakePendingStop(w.GetSafeHwnd(), WM_USER + 101));

    int yields = 0;
    int wakes = 0;
    SetGuiMessageHooks([&] { ++yields; }, [&] { ++wakes; });
    PostMessage(w.GetSafeHwnd(), WM_USER + 6, 0, 0);
    PumpMessages();
    // The hooks capture the local counters by reference, so they are removed before those go out
    // of scope.
    SetGuiMessageHooks({}, {});
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(w.received.back().first, WM_USER + 6);
}

TEST(EngineHostTest, ScriptedHostAnswersFromQueuesThenSafeDefaults)
{
    CScriptedEngineHost host;
    IEngineHost* previous = SetEngineHost(&host);
    // Each queue holds one answer. The first question of a kind uses it up and the second gets the
    // default: REPLACE_NO, IDNO, or PASSWORD_CANCEL with the password cleared.
    host.replaceAnswers = {REPLACE_YESTOALL};
    host.boxAnswers = {IDYES};
    host.passwordAnswers = {{PASSWORD_OK, L"secret"}};

    REPLACEQUESTION q;
    q.strFileName = L"'a.txt'.";
    EXPECT_EQ(GetEngineHost().ConfirmReplace(q), REPLACE_YESTOALL);
    EXPECT_EQ(GetEngineHost().ConfirmReplace(q), REPLACE_NO);
    EXPECT_EQ(GetEngineHost().MessageBox(L"Interrupt the unpack?", L"Vesk-ZIP Archiver", MB_YESNO), IDYES);
    EXPECT_EQ(GetEngineHost().MessageBox(L"Interrupt the unpack?", L"Vesk-ZIP Archiver", MB_YESNO), IDNO);
    CString password;
    EXPECT_EQ(GetEngineHost().AskPassword(L"a.txt", password), PASSWORD_OK);
    EXPECT_EQ(password, L"secret");
    EXPECT_EQ(GetEngineHost().AskPassword(L"a.txt", password), PASSWORD_CANCEL);
    EXPECT_EQ(password, L"");
    // Two questions of each kind make six entries in the order asked, so index 2 is the first
    // message box.
    ASSERT_EQ(host.asked.size(), 6u);
    EXPECT_EQ(host.asked[0].replace.strFileName, L"'a.txt'.");
    EXPECT_EQ(host.asked[2].strCaption, L"Vesk-ZIP Archiver");

    std::unique_ptr<CWnd> progress = GetEngineHost().CreateCopyProgress();
    EXPECT_TRUE(IsWindow(host.hWndLastCopyProgress));
    // The text travels as a pointer in lParam, which works because the send finishes before the
    // call returns.
    SendMessage(progress->GetSafeHwnd(), WM_USER + 107, 50, reinterpret_cast<LPARAM>(L"inner.tar"));
    auto* recorder = static_cast<CScriptedEngineHost::CCopyProgressRecorder*>(progress.get());
    EXPECT_EQ(recorder->percents, std::vector<int>{50});
    EXPECT_EQ(recorder->texts, std::vector<CString>{L"inner.tar"});
    progress.reset();
    EXPECT_FALSE(IsWindow(host.hWndLastCopyProgress));

    SetEngineHost(previous);
}

TEST(WindowTest, SetWindowTextReachesTheTarget)
{
    class CTitled : public CWnd
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
        {
            if (message == WM_SETTEXT)
                title = reinterpret_cast<const wchar_t*>(lParam);
            return 0;
        }
        CString title;
    } w;
    // The handler returns 0, so the true result is not its answer passed on.
    EXPECT_TRUE(SetWindowText(w.GetSafeHwnd(), L"Pack Progress"));
    EXPECT_EQ(w.title, L"Pack Progress");
    EXPECT_FALSE(SetWindowText(nullptr, L"x"));
}
