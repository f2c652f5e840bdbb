/*
 * Tests the wx engine host from the engine's side: questions asked through GetEngineHost() or
 * ApplyReplaceRule must open the right dialog, and its answer must come back as the engine's own
 * constants and strings. CAnswer stands in for the user, either by pressing a button on the dialog
 * or by returning a fixed code. The remaining tests cover what lies around the questions: posted
 * messages travelling through the wx event loop, the window that owns a question, and the return
 * to the scripted host after the uninstall.
 */
#include "DialogTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "veskzipcore/veskzipcore.h"
#include "veskzipdialogs/ConfirmReplace.h"
#include "veskzipdialogs/ConfirmUpdate.h"
#include "veskzipdialogs/CopyProgress.h"
#include "veskzipdialogs/DialogIds.h"
#include "veskzipdialogs/MessageBox.h"
#include "veskzipdialogs/Password.h"
#include "veskzipdialogs/PasswordFiles.h"
#include "veskzipdialogs/WxEngineHost.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

namespace {

// The installed host is shared by the whole process, so each test puts it in place and takes it
// away again; tests outside this fixture then find the scripted host.
class WxEngineHostTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallWxEngineHost(); }
    void TearDown() override { UninstallWxEngineHost(); }
};

// A window that notes the messages it receives and does nothing else, so a test can see when a
// posted message was delivered and how often.
class CRecorder : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        received.push_back(message);
        return 0;
    }
    std::vector<UINT> received;
};

} // namespace

TEST_F(WxEngineHostTest, ReplaceRuleAsksThroughTheReplaceDialog)
{
    CScratchFolder folder;
    CString target = folder.WriteFile(L"report.txt", std::string(2000, 'x'));
    // The attribute chooses the read-only wording of the question, and with it which of the
    // yes-to-all flags the answer sets.
    ASSERT_TRUE(SetFileAttributesW(target, FILE_ATTRIBUTE_READONLY));
    INIUNPACK ini;
    ini.bAskBeforeOverwriting = 1;
    INIYESTOALL yesToAll;
    BYTE aborted = 0;
    std::tm when{};
    // tm_year counts from 1900 and the month stays 0, so this is 1 January 2021 at midnight. The
    // -1 lets the library work out daylight saving time.
    when.tm_year = 121;
    when.tm_mday = 1;
    when.tm_isdst = -1;

    // Starts with a value the test does not expect, so Write must come from the call.
    REPLACEACTION action = REPLACEACTION::Skip;
    wxTEST_DIALOG(action = ApplyReplaceRule(target, L"report.txt", 1000, when, ini, yesToAll, aborted),
                  CAnswer<CConfirmReplace>(-1, [&](CConfirmReplace* dialog) {
                      EXPECT_EQ(TextOf(dialog, IDC_CONFIRM_MESSAGE),
                                L"This folder already contains a read-only file named");
                      EXPECT_EQ(TextOf(dialog, IDC_CONFIRM_FILENAME), L"'report.txt'.");
                      EXPECT_EQ(TextOf(dialog, IDC_CONFIRM_EXISTING_SIZE), L"size: 2 000 bytes");
                      EXPECT_EQ(TextOf(dialog, IDC_CONFIRM_NEW_SIZE), L"size: 1 000 bytes");
                      EXPECT_EQ(TextOf(dialog, IDC_CONFIRM_NEW_DATE), L"modified: 01/01/21, 00:00:00");
                      EXPECT_EQ(dialog->m_strPath, target);
                      dialog->PressButton(IDC_CONFIRM_YESTOALL);
                  }));
    EXPECT_EQ(action, REPLACEACTION::Write);
    // Yes To All is remembered for read-only files. The next call passes the same yesToAll for an
    // ordinary file and still has to ask.
    EXPECT_EQ(yesToAll.bYesToAllReadOnly, 1);
    EXPECT_EQ(aborted, 0);

    // Cancel (here by Esc) on an ordinary file aborts.
    CString other = folder.WriteFile(L"other.txt", "1");
    wxTEST_DIALOG(action = ApplyReplaceRule(other, L"other.txt", 1, when, ini, yesToAll, aborted),
                  CAnswer<CConfirmReplace>(-1, [](CConfirmReplace* dialog) { PressKey(*dialog, WXK_ESCAPE); }));
    // Cancel reports itself twice: as the action for this file and in aborted, which was still 0
    // after the first question.
    EXPECT_EQ(action, REPLACEACTION::Cancel);
    EXPECT_EQ(aborted, 1);
}

TEST_F(WxEngineHostTest, PasswordDialogsHandTheirAnswersBack)
{
    IEngineHost& host = GetEngineHost();
    // Confirms that the fixture's install took effect, so the answers below come from the wx host.
    ASSERT_NE(dynamic_cast<CWxEngineHost*>(&host), nullptr);

    CString password = L"stale";
    int result = -1;
    wxTEST_DIALOG(result = host.AskPassword(L"docs/a.txt", password),
                  CAnswer<CPassword>(-1, [](CPassword* dialog) {
                      EXPECT_EQ(TextOf(dialog, IDC_PASSWORD_FILENAME), L"docs/a.txt");
                      dialog->m_editPassword->SetValue(L"secret");
                      dialog->PressButton(IDC_PASSWORD_OK);
                  }));
    EXPECT_EQ(result, PASSWORD_OK);
    EXPECT_EQ(password, L"secret");

    // CAnswer returns PASSWORD_ESC itself here, without touching the dialog. The string still
    // holds "secret" from the question before, and the host must clear it.
    wxTEST_DIALOG(result = host.AskPassword(L"docs/a.txt", password), CAnswer<CPassword>(PASSWORD_ESC));
    EXPECT_EQ(result, PASSWORD_ESC);
    EXPECT_TRUE(password.IsEmpty());

    PASSWORDFILESQUESTION q;
    q.strFileName = L"'a.txt'";
    q.nMode = 2;
    wxTEST_DIALOG(result = host.ConfirmPasswordFiles(q), CAnswer<CPasswordFiles>(-1, [](CPasswordFiles* dialog) {
                      // The mode has to reach the dialog, since it decides which buttons are
                      // offered.
                      EXPECT_EQ(dialog->m_nMode, 2);
                      PressKey(*dialog, WXK_RETURN);
                  }));
    EXPECT_EQ(result, PASSWORDFILES_YES);

    UPDATEQUESTION u;
    u.strFileName = L"'a.txt'.";
    wxTEST_DIALOG(result = host.ConfirmUpdate(u), CAnswer<CConfirmUpdate>(REPLACE_NO));
    EXPECT_EQ(result, REPLACE_NO);
}

TEST_F(WxEngineHostTest, MessageBoxMapsStylesAndAnswers)
{
    IEngineHost& host = GetEngineHost();
    int result = -1;
    // The styles go in as Windows flags and arrive as wx flags; the answer makes the way back,
    // wxID_YES to IDYES.
    wxTEST_DIALOG(result = host.MessageBox(L"Interrupt the unpack?", L"Vesk-ZIP Archiver", MB_YESNO | MB_ICONQUESTION),
                  CAnswer<CMessageBox>(wxID_YES, [](CMessageBox* box) {
                      EXPECT_EQ(box->GetMessage(), L"Interrupt the unpack?");
                      EXPECT_EQ(box->GetTitle(), L"Vesk-ZIP Archiver");
                      EXPECT_EQ(box->GetMessageDialogStyle() & wxYES_NO, wxYES_NO);
                      EXPECT_TRUE(box->GetMessageDialogStyle() & wxICON_QUESTION);
                      // A short question still leaves the title bar room for the whole title.
                      box->Build();
                      // The 100 pixels on top of the title's text width leave space for what else
                      // a title bar holds.
                      EXPECT_GT(box->GetClientSize().GetWidth(), box->GetTextExtent(box->GetTitle()).GetWidth() + 100);
                  }));
    EXPECT_EQ(result, IDYES);
    // Naming the base class is enough for the expectation to catch the box. The three calls from
    // here on check the other answers: No, Cancel and OK.
    wxTEST_DIALOG(result = host.MessageBox(L"q", L"c", MB_YESNO), CAnswer<wxMessageDialogBase>(wxID_NO));
    EXPECT_EQ(result, IDNO);
    wxTEST_DIALOG(result = host.MessageBox(L"q", L"c", MB_OKCANCEL), CAnswer<wxMessageDialogBase>(wxID_CANCEL));
    EXPECT_EQ(result, IDCANCEL);
    wxTEST_DIALOG(result = host.MessageBox(L"q", L"c", MB_OK | MB_ICONERROR),
                  CAnswer<wxMessageDialogBase>(wxID_OK, [](wxMessageDialogBase* box) {
                      EXPECT_TRUE(box->GetMessageDialogStyle() & wxOK);
                      EXPECT_FALSE(box->GetMessageDialogStyle() & wxCANCEL);
                      EXPECT_TRUE(box->GetMessageDialogStyle() & wxICON_ERROR);
                  }));
    EXPECT_EQ(result, IDOK);
}

TEST_F(WxEngineHostTest, CopyProgressStopReachesTheEnginesPump)
{
    std::unique_ptr<CWnd> progress = GetEngineHost().CreateCopyProgress();
    // The host hands out a plain CWnd, which is what the engine works with; the cast is there to
    // reach the button.
    auto* dialog = dynamic_cast<CCopyProgress*>(progress.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    dialog->PressButton(IDC_COPY_STOP);
    EXPECT_TRUE(TakePendingStop(progress->GetSafeHwnd(), WM_COPY_STOP));
    // The window is destroyed before the pump on purpose: a message still under way to it must be
    // dropped without harm.
    progress.reset();
    PumpMessages(); // the stop's delivery finds the dialog gone
}

TEST_F(WxEngineHostTest, PostedMessagesArriveThroughTheWxLoop)
{
    CRecorder target;
    ASSERT_TRUE(PostMessage(target.GetSafeHwnd(), WM_USER + 5, 0, 0));
    // Posting must only queue the message. If it were delivered inside PostMessage, the window
    // would be called back in the middle of its caller's work.
    EXPECT_TRUE(target.received.empty());
    wxTheApp->ProcessPendingEvents(); // what the wx loop does when idle
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0], WM_USER + 5);
    PumpMessages(); // yields to wx without a running loop, delivers nothing new
    EXPECT_EQ(target.received.size(), 1u);
}

// Does without the fixture because installing and uninstalling are themselves what is tested.
TEST(WxEngineHostUninstallTest, RestoresTheScriptedHost)
{
    InstallWxEngineHost();
    UninstallWxEngineHost();
    EXPECT_EQ(dynamic_cast<CWxEngineHost*>(&GetEngineHost()), nullptr);
    // No dialog can appear now: the scripted default answers.
    REPLACEQUESTION q;
    // An unanswered replace question gets No from the scripted host, so no file is overwritten by
    // default.
    EXPECT_EQ(GetEngineHost().ConfirmReplace(q), REPLACE_NO);
}

TEST_F(WxEngineHostTest, QuestionsBelongToTheWindowInFront)
{
    auto* top = new wxFrame(nullptr, wxID_ANY, wxS("top"));
    top->Show();
    wxTheApp->SetTopWindow(top);
    wxWindow* owner = nullptr;
    // Asks a yes/no question, notes the parent of the box that appears and returns it; owner is
    // shared with the password and replace questions further down.
    auto box = [&] {
        wxTEST_DIALOG(GetEngineHost().MessageBox(L"Interrupt?", L"Question", MB_YESNO | MB_ICONQUESTION),
                      CAnswer<wxMessageDialogBase>(wxID_NO, [&](wxMessageDialogBase* dialog) { owner = dialog->GetParent(); }));
        return owner;
    };
    // No progress window: the top window owns the questions.
    EXPECT_EQ(box(), top);
    {
        // While a progress window shows, it owns them (and the top window owns it).
        std::unique_ptr<CWnd> progress = GetEngineHost().CreateCopyProgress();
        auto* copy = dynamic_cast<CCopyProgress*>(progress.get());
        ASSERT_NE(copy, nullptr);
        // The windows form a chain: the top window owns the progress window, which in turn owns
        // the box.
        EXPECT_EQ(copy->GetParent(), top);
        EXPECT_EQ(box(), copy);
        CString password;
        // The password and replace dialogs must find the same owner as the message box, so each is
        // asked once while the progress window shows.
        wxTEST_DIALOG(GetEngineHost().AskPassword(L"a.txt", password),
                      CAnswer<CPassword>(CPassword::RESULT_CANCEL,
                                         [&](CPassword* dialog) { owner = dialog->GetParent(); }));
        EXPECT_EQ(owner, copy);
        REPLACEQUESTION question;
        question.strFileName = L"'a.txt'.";
        wxTEST_DIALOG(GetEngineHost().ConfirmReplace(question),
                      CAnswer<CConfirmReplace>(REPLACE_NO, [&](CConfirmReplace* dialog) { owner = dialog->GetParent(); }));
        EXPECT_EQ(owner, copy);
        // A progress window on its way out owns nothing.
        copy->Hide();
        // The progress window still exists but is hidden; a question owned by it would hang on an
        // invisible window.
        EXPECT_EQ(box(), top);
    }
    EXPECT_EQ(box(), top);
    // The application forgets the frame before it is destroyed, so that no later question picks it
    // as its owner.
    wxTheApp->SetTopWindow(nullptr);
    // Destroy on a frame is put off until wx is idle. The loop below runs idle processing until
    // the frame has left the list of top-level windows, so the next test starts without it.
    top->Destroy();
    while (wxTopLevelWindows.Find(top))
        wxTheApp->ProcessIdle();
}
