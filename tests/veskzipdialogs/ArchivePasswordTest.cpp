/*
 * Checks the question for an archive's password on two hosts: the wx one, which opens a real
 * CArchivePassword dialog, and the scripted one, which answers from a queue. In the dialog test a
 * CAnswer lambda types and presses on the dialog, whose return code then travels back through
 * AskArchivePassword. Both tests expect the same bargain: PASSWORD_OK comes with the typed text,
 * and a cancelled question leaves the caller's string empty.
 */
#include "DialogTestSupport.h"

#include "platform/EngineHost.h"
#include "veskzipdialogs/ArchivePassword.h"
#include "veskzipdialogs/WxEngineHost.h"

#include <gtest/gtest.h>

namespace {

class ArchivePasswordTest : public ::testing::Test
{
protected:
    // Until the wx host is installed the scripted host answers, and no dialog would open for
    // wxTEST_DIALOG to catch.
    void SetUp() override { InstallWxEngineHost(); }
    void TearDown() override { UninstallWxEngineHost(); }
};

using Dialog = CArchivePassword;

} // namespace

TEST_F(ArchivePasswordTest, OkHandsTheTypedPasswordBackCancelAndEscGiveZero)
{
    IEngineHost& host = GetEngineHost();
    // Old text in the string lets the checks tell an overwritten password from an untouched one.
    CString password = L"stale";
    int result = -1;
    const CString archive = L"/home/u/Downloads/headers & more_1.7z";
    // With -1, CAnswer returns the dialog's own return code, so the result depends on the button
    // pressed in the lambda.
    wxTEST_DIALOG(result = host.AskArchivePassword(password, archive), CAnswer<Dialog>(-1, [&archive](Dialog* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), L"Enter Password");
                      // The archive is named as it is ("&" no mnemonic).
                      ASSERT_NE(dialog->m_textArchive, nullptr);
                      EXPECT_EQ(dialog->m_textArchive->GetLabelText(), wxString(archive.GetString()));
                      EXPECT_TRUE(ShowsText(dialog, L"Password"));
                      EXPECT_EQ(TextOf(dialog, Dialog::IDC_ARCHIVEPASSWORD_EDIT), L"");
                      EXPECT_TRUE(dialog->m_editPassword->HasFlag(wxTE_PASSWORD));
                      dialog->m_editPassword->SetValue(L"geheim ü");
                      dialog->PressButton(Dialog::IDC_ARCHIVEPASSWORD_OK);
                  }));
    EXPECT_EQ(result, PASSWORD_OK);
    EXPECT_EQ(password, L"geheim ü");

    struct Case
    {
        const char* what;
        std::function<void(Dialog*)> answer;
    } cases[] = {
        {"Cancel button",
         [](Dialog* d) {
             // Something is typed before the cancel, so an empty result rules out both the typed
             // and the stale text.
             d->m_editPassword->SetValue(L"typed");
             d->PressButton(Dialog::IDC_ARCHIVEPASSWORD_CANCEL);
         }},
        {"Esc",
         [](Dialog* d) {
             d->m_editPassword->SetValue(L"typed");
             PressKey(*d, WXK_ESCAPE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        password = L"stale";
        wxTEST_DIALOG(result = host.AskArchivePassword(password), CAnswer<Dialog>(-1, c.answer));
        EXPECT_EQ(result, PASSWORD_CANCEL);
        EXPECT_TRUE(password.IsEmpty());
    }

    // Enter presses the default button, OK.
    wxTEST_DIALOG(result = host.AskArchivePassword(password), CAnswer<Dialog>(-1, [](Dialog* d) {
                      d->m_editPassword->SetValue(L"x");
                      PressKey(*d, WXK_RETURN);
                  }));
    EXPECT_EQ(result, PASSWORD_OK);
    EXPECT_EQ(password, L"x");
}

TEST(ScriptedArchivePassword, QueuedAnswersThenCancel)
{
    CScriptedEngineHost host;
    host.archivePasswordAnswers.push_back({PASSWORD_OK, L"abc"});
    // The queued text must not reach the caller, because the answer is not PASSWORD_OK.
    host.archivePasswordAnswers.push_back({PASSWORD_ESC, L"ignored"});
    CString password;
    EXPECT_EQ(host.AskArchivePassword(password), PASSWORD_OK);
    EXPECT_EQ(password, L"abc");
    EXPECT_EQ(host.AskArchivePassword(password), PASSWORD_CANCEL); // Esc counts as Cancel here
    EXPECT_TRUE(password.IsEmpty());
    EXPECT_EQ(host.AskArchivePassword(password), PASSWORD_CANCEL); // nothing queued
    // The third question found no answer queued, yet it is recorded like the others.
    ASSERT_EQ(host.asked.size(), 3u);
    EXPECT_EQ(host.asked[0].kind, CScriptedEngineHost::Asked::ArchivePassword);
}
