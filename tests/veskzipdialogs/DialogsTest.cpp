/*
 * Tests the wx dialogs directly, without an engine host between them: what they show, and which
 * number each button, key or close box leaves as the return code. Most tests fill a question
 * struct, build the dialog from it without showing it modally, and read the controls by their ids.
 * ExpectResults then runs a table of actions, each on a new dialog, since an action leaves its
 * result behind. The copy progress tests differ: they feed a visible window with messages and a
 * clock held by the test, and look for the stop message it posts.
 */
#include "DialogTestSupport.h"

#include "platform/Window.h"
#include "support/TestSupport.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipdialogs/ConfirmReplace.h"
#include "veskzipdialogs/ConfirmUpdate.h"
#include "veskzipdialogs/CopyProgress.h"
#include "veskzipdialogs/DialogIds.h"
#include "veskzipdialogs/ForcedPaintLimit.h"
#include "veskzipdialogs/Password.h"
#include "veskzipdialogs/PasswordFiles.h"

#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/statbmp.h>

namespace {

// Sample question whose texts are all different, so a text placed in the wrong control fails its
// check. The path is left to the caller because the existing file's icon is fetched from it.
REPLACEQUESTION ReplaceQuestion(const CString& path)
{
    REPLACEQUESTION q;
    q.strMessage = L"This folder already contains a read-only file named";
    q.strFileName = L"'R&D notes.txt'.";
    q.strPath = path;
    q.strExistingSize = L"size: 1 234 bytes";
    q.strExistingDate = L"modified: 01/02/21, 03:04:05";
    q.strNewSize = L"size: 5 bytes";
    q.strNewDate = L"modified: 01/03/21, 10:00:00";
    return q;
}

// One row of a result table: act is done to the dialog and result is the return code it must
// leave; what names the row in a failure message.
struct KEYCASE
{
    const char* what;
    std::function<void(CEngineDialog&)> act;
    int result;
};

// Runs each case on a fresh dialog made by make and checks its result.
template <class MAKE>
void ExpectResults(MAKE make, const std::vector<KEYCASE>& cases)
{
    for (const KEYCASE& c : cases) {
        auto dialog = make();
        // -100 is not among the expected results, so an action that sets no return code fails here
        // instead of passing on a leftover value.
        dialog->SetReturnCode(-100);
        c.act(*dialog);
        EXPECT_EQ(dialog->GetReturnCode(), c.result) << c.what;
    }
}

KEYCASE Button(const char* what, int id, int result)
{
    // The id is captured by value because the lambda runs after this function has returned.
    return {what, [id](CEngineDialog& d) { d.PressButton(id); }, result};
}
KEYCASE Key(const char* what, int key, int result)
{
    return {what, [key](CEngineDialog& d) { PressKey(d, key); }, result};
}
KEYCASE CloseBox(int result)
{
    return {"close box", [](CEngineDialog& d) { d.Close(); }, result};
}

} // namespace

TEST(ConfirmReplaceTest, ShowsTheQuestionsTexts)
{
    CScratchFolder folder;
    // The scratch folder is new and holds no missing.txt, which the empty icon at the end of the
    // test relies on.
    CConfirmReplace dialog(nullptr, ReplaceQuestion(folder / L"missing.txt"));
    EXPECT_EQ(dialog.GetTitle(), L"Confirm File Replace");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_MESSAGE), L"This folder already contains a read-only file named");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_FILENAME), L"'R&D notes.txt'."); // "&" is no mnemonic here
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_EXISTING_SIZE), L"size: 1 234 bytes");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_EXISTING_DATE), L"modified: 01/02/21, 03:04:05");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_NEW_SIZE), L"size: 5 bytes");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_NEW_DATE), L"modified: 01/03/21, 10:00:00");
    EXPECT_TRUE(ShowsText(&dialog, L"Replace the existing file"));
    EXPECT_TRUE(ShowsText(&dialog, L"with file"));
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_YES), L"&Yes");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_YESTOALL), L"Yes To &All");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_NO), L"&No");
    EXPECT_EQ(TextOf(&dialog, IDC_CONFIRM_CANCEL), L"&Cancel");
    // No is the default button, so a careless Enter keeps the existing file; the next test checks
    // the same through the key, with result 3.
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(IDC_CONFIRM_NO));
    // No file at the path: its own icon cannot be fetched and stays empty.
    auto* existingIcon = dynamic_cast<wxStaticBitmap*>(dialog.FindWindow(IDC_CONFIRM_EXISTING_ICON));
    ASSERT_NE(existingIcon, nullptr);
    EXPECT_FALSE(existingIcon->GetBitmap().IsOk());
}

TEST(ConfirmReplaceTest, ButtonsAndKeysGiveTheirResults)
{
    // A maker instead of one shared dialog gives each row of the table a fresh object. Esc and the
    // close box must both equal Cancel, 4.
    auto make = [] { return std::make_unique<CConfirmReplace>(nullptr, ReplaceQuestion(L"/nonexistent/a.txt")); };
    ExpectResults(make, {Button("Yes", IDC_CONFIRM_YES, 1), Button("Yes To All", IDC_CONFIRM_YESTOALL, 2),
                         Button("No", IDC_CONFIRM_NO, 3), Button("Cancel", IDC_CONFIRM_CANCEL, 4),
                         Key("Esc", WXK_ESCAPE, 4), Key("Enter", WXK_RETURN, 3), CloseBox(4)});
}

TEST(ConfirmUpdateTest, ShowsTheUpdateQuestionAndEnterAnswersNo)
{
    UPDATEQUESTION q;
    q.strMessage = L"This archive already contains the file";
    q.strFileName = L"'docs/a.txt'.";
    q.strExistingSize = L"size: 10 bytes";
    q.strExistingDate = L"modified: 01/02/21, 03:04:05";
    q.strNewSize = L"size: 20 bytes";
    q.strNewDate = L"modified: 01/03/21, 03:04:05";
    q.strNewPath = L"/nonexistent/a.txt";
    // The question is captured by reference and outlives both the dialog and the table below,
    // which calls make once per row.
    auto make = [&q] { return std::make_unique<CConfirmUpdate>(nullptr, q); };
    auto dialog = make();
    EXPECT_EQ(dialog->GetTitle(), L"Confirm File Update");
    EXPECT_TRUE(ShowsText(dialog.get(), L"Update the existing file"));
    // The update dialog has the same control ids as the replace dialog, so the wording is what
    // tells the two apart.
    EXPECT_FALSE(ShowsText(dialog.get(), L"Replace the existing file"));
    EXPECT_EQ(TextOf(dialog.get(), IDC_CONFIRM_FILENAME), L"'docs/a.txt'.");
    EXPECT_EQ(TextOf(dialog.get(), IDC_CONFIRM_EXISTING_SIZE), L"size: 10 bytes");
    EXPECT_EQ(TextOf(dialog.get(), IDC_CONFIRM_NEW_DATE), L"modified: 01/03/21, 03:04:05");
    // The new file does not exist: its own icon (1012) stays empty.
    auto* newIcon = dynamic_cast<wxStaticBitmap*>(dialog->FindWindow(IDC_CONFIRM_NEW_ICON));
    ASSERT_NE(newIcon, nullptr);
    EXPECT_FALSE(newIcon->GetBitmap().IsOk());
    // The numbers match those of the replace dialog. The keypad's Enter is used here, so both
    // Enter keys are covered between the two tests.
    ExpectResults(make, {Button("Yes To All", IDC_CONFIRM_YESTOALL, 2), Key("Enter", WXK_NUMPAD_ENTER, 3),
                         Key("Esc", WXK_ESCAPE, 4)});
}

TEST(PasswordTest, OkKeepsThePasswordCancelAndEscDoNot)
{
    auto make = [] {
        auto dialog = std::make_unique<CPassword>(nullptr, L"docs/secret.txt");
        // The password is filled in before each action, so that a cancelled dialog has something
        // to discard. The letter outside ASCII and the space must come through unchanged.
        dialog->m_editPassword->SetValue(L"p\u00e4ss word");
        return dialog;
    };
    auto dialog = make();
    EXPECT_EQ(dialog->GetTitle(), L"Enter Password");
    EXPECT_EQ(TextOf(dialog.get(), IDC_PASSWORD_FILENAME), L"docs/secret.txt");
    EXPECT_FALSE(dialog->m_editFileName->IsEditable());
    EXPECT_TRUE(dialog->m_editPassword->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(ShowsText(dialog.get(), L"Enter password to decrypt the file"));
    EXPECT_TRUE(ShowsText(dialog.get(), L"Password"));
    EXPECT_EQ(TextOf(dialog.get(), IDC_PASSWORD_OK), L"&OK");
    EXPECT_EQ(TextOf(dialog.get(), IDC_PASSWORD_CANCEL), L"&Cancel");

    // Cancel and Esc are told apart here: the button gives 0, while Esc and the close box give 2.
    ExpectResults(make, {Button("OK", IDC_PASSWORD_OK, 1), Button("Cancel", IDC_PASSWORD_CANCEL, 0),
                         Key("Esc", WXK_ESCAPE, 2), Key("Enter", WXK_RETURN, 1), CloseBox(2)});
    // m_strPassword is the result the caller reads, separate from the edit control: OK fills it
    // from the edit, Cancel leaves it empty although the edit still had text.
    for (int id : {IDC_PASSWORD_OK, IDC_PASSWORD_CANCEL}) {
        auto d = make();
        d->PressButton(id);
        EXPECT_EQ(d->m_strPassword, id == IDC_PASSWORD_OK ? L"p\u00e4ss word" : L"");
    }
    auto esc = make();
    PressKey(*esc, WXK_ESCAPE);
    EXPECT_TRUE(esc->m_strPassword.IsEmpty());
}

TEST(PasswordFilesTest, ModeOneOffersYesSkipAndCancel)
{
    PASSWORDFILESQUESTION q;
    q.strFileName = L"'photo.jpg'";
    q.strSize = L"size: 2 048 bytes";
    q.strDate = L"modified: 01/02/21, 03:04:05";
    q.strPath = L"pics/photo.jpg";
    // Mode 1 is the form with three buttons; the next test compares it with mode 2.
    q.nMode = 1;
    auto make = [&q] { return std::make_unique<CPasswordFiles>(nullptr, q); };
    auto dialog = make();
    EXPECT_EQ(dialog->GetTitle(), L"Confirm Password");
    EXPECT_EQ(TextOf(dialog.get(), IDC_PWFILES_FILENAME), L"'photo.jpg'");
    EXPECT_EQ(TextOf(dialog.get(), IDC_PWFILES_SIZE), L"size: 2 048 bytes");
    EXPECT_EQ(TextOf(dialog.get(), IDC_PWFILES_DATE), L"modified: 01/02/21, 03:04:05");
    EXPECT_TRUE(ShowsText(dialog.get(), L"Incorrect password for the file"));
    EXPECT_TRUE(ShowsText(dialog.get(), L"Would you like to enter a new password?"));
    EXPECT_EQ(TextOf(dialog.get(), IDC_PWFILES_SKIP), L"&Skip");
    EXPECT_EQ(dialog->GetDefaultItem(), dialog->m_btnYes);
    // The numbers do not follow the order of the buttons: Skip is 3 and Cancel is 2. Esc and the
    // close box count as Cancel.
    ExpectResults(make, {Button("Yes", IDC_PWFILES_YES, 1), Button("Skip", IDC_PWFILES_SKIP, 3),
                         Button("Cancel", IDC_PWFILES_CANCEL, 2), Key("Esc", WXK_ESCAPE, 2),
                         Key("Enter", WXK_RETURN, 1), CloseBox(2)});
}

TEST(PasswordFilesTest, ModeTwoPutsYesWhereSkipStood)
{
    PASSWORDFILESQUESTION q;
    q.strFileName = L"'a.bin'";
    q.nMode = 1;
    // Both dialogs come from the same question and differ in nMode alone, so their sizes and
    // button places can be compared directly.
    CPasswordFiles batch(nullptr, q);
    q.nMode = 2;
    CPasswordFiles single(nullptr, q);

    EXPECT_TRUE(batch.m_btnSkip->IsShown());
    EXPECT_FALSE(single.m_btnSkip->IsShown());
    // Hiding the button is not enough: it must be disabled too, so that pressing it by id below
    // has no effect.
    EXPECT_FALSE(single.m_btnSkip->IsEnabled());
    EXPECT_EQ(single.GetSize(), batch.GetSize());
    // Yes takes over the exact rectangle of the hidden Skip, while the dialog keeps its size.
    EXPECT_EQ(single.m_btnYes->GetRect(), batch.m_btnSkip->GetRect());

    // The marker value shows that the press of the missing button changed nothing; Enter
    // afterwards must still give Yes, 1.
    single.SetReturnCode(-100);
    single.PressButton(IDC_PWFILES_SKIP); // not there
    EXPECT_EQ(single.GetReturnCode(), -100);
    PressKey(single, WXK_RETURN);
    EXPECT_EQ(single.GetReturnCode(), 1);
}

TEST(CopyProgressTest, ElapsedTimeText)
{
    EXPECT_EQ(FormatElapsedTime(0), L"Elapsed time: 0:00:00");
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds; minutes and seconds are
    // padded to two digits, hours are not.
    EXPECT_EQ(FormatElapsedTime(3725), L"Elapsed time: 1:02:05");
    // 360000 seconds are exactly 100 hours: the hours go on counting past a day and past two
    // digits.
    EXPECT_EQ(FormatElapsedTime(360000 + 59), L"Elapsed time: 100:00:59");
}

// The second paint is refused at the same clock value. 0xFFFFFFE0 plus 40 wraps to 0x00000008, so
// 0x00000007 is 39 ms later and refused, and 0x00000008 is allowed. From there 0x0000002F is again
// 39 ms and refused; 0x00000100 is 248 ms and allowed. A refused call must not restart the wait,
// or the fourth step would fail.
TEST(CopyProgressTest, ForcedPaintsComeAtMostEveryFortyMilliseconds)
{
    // (clock, paint allowed), in order; the clock wraps past 2^32.
    const std::pair<std::uint32_t, bool> steps[] = {
        {0xFFFFFFE0u, true}, {0xFFFFFFE0u, false}, {0x00000007u, false},
        {0x00000008u, true}, {0x0000002Fu, false}, {0x00000100u, true},
    };
    // One limit serves the whole table, because each answer depends on the last paint allowed
    // before it.
    CForcedPaintLimit limit;
    for (const auto& [now, allowed] : steps)
        EXPECT_EQ(limit.Allow(now), allowed) << std::hex << now;
}

TEST(CopyProgressTest, ShowsProgressAndPostsStopToItself)
{
    std::uint32_t now = 0xFFFFF000u; // the tick count wraps during the copy
    // The clock is handed in and reads the variable by reference, so the test moves time by
    // changing now. The start value is 4096 ms short of the wrap.
    CCopyProgress progress([&now] { return now; });
    EXPECT_TRUE(progress.IsShown());
    EXPECT_EQ(progress.GetTitle(), L"Copy Progress");
    EXPECT_EQ(progress.GetParent(), nullptr);
    EXPECT_EQ(TextOf(&progress, IDC_COPY_STOP), L"&Stop");
    HWND hWnd = progress.GetSafeHwnd();

    // Passes the wrap and adds 3725.999 seconds. The text must say 1:02:05, so the fraction is cut
    // off and not rounded.
    now += 3725 * 1000 + 999;
    // SendMessage returns after the window has handled the message, so the controls can be read at
    // once. The first parameter is the percentage, the second the item's name.
    EXPECT_EQ(SendMessage(hWnd, WM_COPY_PROGRESS, 42, reinterpret_cast<LPARAM>(L"inner.tar")), 0);
    EXPECT_EQ(TextOf(&progress, IDC_COPY_ELAPSED), L"Elapsed time: 1:02:05");
    EXPECT_EQ(TextOf(&progress, IDC_COPY_ITEM), L"inner.tar");
    EXPECT_EQ(progress.m_progressBar->GetValue(), 42);

    // More done than announced: the bar stays full, no text keeps the old one.
    now += 1;
    SendMessage(hWnd, WM_COPY_PROGRESS, 250, 0);
    EXPECT_EQ(progress.m_progressBar->GetValue(), 100);
    EXPECT_EQ(TextOf(&progress, IDC_COPY_ITEM), L"inner.tar");
    EXPECT_EQ(TextOf(&progress, IDC_COPY_ELAPSED), L"Elapsed time: 1:02:06");

    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"Stop", [&] { progress.PressButton(IDC_COPY_STOP); }},
        {"Esc", [&] { PressKey(progress, WXK_ESCAPE); }},
        {"close box", [&] { progress.Close(); }},
    };
    for (const auto& [what, stop] : stops) {
        // Nothing may be pending before the action; this also proves that the check at the end of
        // the previous round took its stop away.
        EXPECT_FALSE(TakePendingStop(hWnd, WM_COPY_STOP)) << what;
        stop();
        EXPECT_TRUE(TakePendingStop(hWnd, WM_COPY_STOP)) << what;
        // A stop is just a request: even the close box leaves the window up, and whoever runs the
        // copy decides when it goes.
        EXPECT_TRUE(progress.IsShown()) << what;
    }
    // Pumps while the window still exists, so that messages posted here are not left for a later
    // test.
    PumpPostedMessages();
}
