// The name and compression dialog: its lists, radios, password section and OK.
#include "veskzip/GuiTestSupport.h"

#include "veskzip/dialogs/NameAndLevel.h"
#include "veskzip/options/VeskZipOptions.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Copies the entries in list order, so an index into the result is also the selection index of the
// choice.
std::vector<std::string> Items(const wxChoice* choice)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        items.push_back(choice->GetString(i).ToStdString());
    return items;
}

// The dialog's answer is what the function, working on the dialog, gives.
class CAnswerWith : public wxExpectModalBase<CNameAndLevel>
{
public:
    explicit CAnswerWith(std::function<int(CNameAndLevel*)> answer) : m_fnAnswer(std::move(answer)) {}

protected:
    // Runs while the dialog exists, so the function can work its controls. The value it returns
    // ends the modal call as a button would.
    int OnInvoked(CNameAndLevel* dialog) const override { return m_fnAnswer(dialog); }

private:
    std::function<int(CNameAndLevel*)> m_fnAnswer;
};

// Runs the dialog with the preset; DoModal's result.
int RunDialog(CVeskZipOptions& options, CPackValues& values, const NAMEANDLEVELPRESET& preset,
        std::function<int(CNameAndLevel*)> answer)
{
    // The preset has to be set before DoModal. The result is 1 for OK and 0 for Cancel, not the
    // wxID value that the answer returns; -1 remains only if DoModal gave nothing back.
    CNameAndLevel dialog(nullptr, options, values);
    dialog.SetPreset(preset);
    int result = -1;
    wxTEST_DIALOG(result = dialog.DoModal(), CAnswerWith(std::move(answer)));
    return result;
}

// Both numbers are positions in the dialog's lists, not the values stored on OK. With bUseMethod
// set the method radio is already chosen, so OK is available at once.
NAMEANDLEVELPRESET MethodPreset(int method, int level)
{
    NAMEANDLEVELPRESET preset;
    preset.strArchiveName = L"docs";
    preset.nMethod = method;
    preset.nLevel = level;
    preset.bUseMethod = preset.bLevelEnabled = true;
    preset.bEncryptionAllowed = true;
    return preset;
}

} // namespace

TEST(NameAndLevel, LevelListsDefaultsAndThePpmdRelabel)
{
    CVeskZipOptions options;
    CPackValues values;
    struct ROW
    {
        int nMethod;
        std::size_t nItems;
        int nDefault;
        const char* defaultText;
    };
    // The default column is an index: method 4 lists the orders 2 to 16, so index 6 is order 8,
    // and method 2 starts at 1, so index 0 is level 1.
    const ROW rows[] = {{1, 10, 6, "6 - default"}, {2, 9, 0, "1"}, {3, 10, 5, "5 - default"}, {4, 15, 6, "8 - default"}};
    for (const ROW& row : rows) {
        // The preset level is the default index; OK stores the method and its default.
        EXPECT_EQ(RunDialog(options, values, MethodPreset(row.nMethod, row.nDefault),
                      [&](CNameAndLevel* d) {
                          EXPECT_EQ(Items(d->m_pLevel).size(), row.nItems) << row.nMethod;
                          EXPECT_EQ(d->m_pLevel->GetStringSelection().ToStdString(), row.defaultText);
                          EXPECT_TRUE(d->m_pLevel->IsEnabled());
                          EXPECT_TRUE(d->m_pOk->IsEnabled());
                          EXPECT_FALSE(d->IsPasswordSectionShown());
                          return wxID_OK;
                      }),
                  1);
        // Indexed by the method's list position, with the level itself as the value. The rows
        // start at method 1, so the 0 in front only fills its place.
        const int expected[] = {0, 6, 1, 5, 8};
        EXPECT_EQ(values.m_nPackLevel, expected[row.nMethod]) << row.nMethod;
    }

    // DEFLATE to PPMd: relabelled, refilled with orders 2 to 16, order 8 chosen.
    EXPECT_EQ(RunDialog(options, values, MethodPreset(1, 9),
                  [](CNameAndLevel* d) {
                      EXPECT_EQ(Items(d->m_pLevel)[0], "0 - store");
                      EXPECT_EQ(Items(d->m_pLevel)[9], "9 - best compression");
                      EXPECT_EQ(d->m_pLevel->GetSelection(), 9);
                      // Setting a selection from code sends no event, so the handler that a user's
                      // choice would trigger is called by hand.
                      d->m_pMethod->SetSelection(4);
                      d->OnMethodChange();
                      EXPECT_EQ(d->m_pLevelLabel->GetLabel(), wxS("Model order:"));
                      const std::vector<std::string> orders = Items(d->m_pLevel);
                      EXPECT_EQ(orders.front(), "2");
                      EXPECT_EQ(orders.back(), "16");
                      // The old index is not carried over: index 9 of the new list would be order
                      // 11, but the handler picks the default.
                      EXPECT_EQ(d->m_pLevel->GetStringSelection(), wxS("8 - default"));
                      // Store disables the level list; back to DEFLATE relabels.
                      d->m_pMethod->SetSelection(0);
                      d->OnMethodChange();
                      EXPECT_FALSE(d->m_pLevel->IsEnabled());
                      EXPECT_EQ(d->m_pLevelLabel->GetLabel(), wxS("Compression level:"));
                      // Returns to PPMd before OK, so that the values checked below come from a
                      // list that was refilled twice.
                      d->m_pMethod->SetSelection(4);
                      d->OnMethodChange();
                      EXPECT_TRUE(d->m_pLevel->IsEnabled());
                      return wxID_OK;
                  }),
              1);
    // What is stored is the method number of the ZIP format, 98 for PPMd, not the list position 4.
    // In the same way position 1, DEFLATE, is stored as 8.
    EXPECT_EQ(values.m_nPackMethod, 98);
    EXPECT_EQ(values.m_nPackLevel, 8);
    EXPECT_EQ(values.m_strNewArchiveName, CString(L"docs"));
}

// The preset names a method and a level but chooses neither radio, so the dialog opens with both
// lists disabled and OK blocked until one way of packing is picked.
TEST(NameAndLevel, WithoutAPresetRadioOkWaitsForOne)
{
    CVeskZipOptions options;
    for (const wchar_t* plan : {L"#01 Office", L"#02 Photos"})
        options.m_arrPlans.Add(plan);
    // A rule begins with the number of its plan, then comes the key up to the next "#", then the
    // setting up to "=". The rules of plan #02 surround none of #01 in order, so they have to be
    // picked by number, not by position.
    for (const wchar_t* rule : {L"#02JPG#0,0=1", L"#02DEFAULT#1,9=1", L"#01DOC#3,5=1"})
        options.m_arrPlanRules.Add(rule);
    CPackValues values;
    NAMEANDLEVELPRESET preset;
    preset.strArchiveName = L"a";
    preset.nMethod = 1;
    preset.nLevel = 6;
    EXPECT_EQ(RunDialog(options, values, preset,
                  [](CNameAndLevel* d) {
                      EXPECT_TRUE(d->m_pUseMethod->IsEnabled() && d->m_pUsePlan->IsEnabled());
                      EXPECT_FALSE(d->m_pUseMethod->GetValue() || d->m_pUsePlan->GetValue());
                      EXPECT_FALSE(d->m_pMethod->IsEnabled() || d->m_pLevel->IsEnabled() || d->m_pPlan->IsEnabled());
                      EXPECT_FALSE(d->m_pOk->IsEnabled());
                      EXPECT_FALSE(d->m_pName->IsEnabled());
                      EXPECT_FALSE(d->m_pSetPassword->IsEnabled());
                      // Setting the radio from code raises no event, so the handler is called to
                      // enable the plan list and OK.
                      d->m_pUsePlan->SetValue(true);
                      d->OnUsePlan();
                      EXPECT_TRUE(d->m_pOk->IsEnabled() && d->m_pPlan->IsEnabled());
                      EXPECT_FALSE(d->m_pMethod->IsEnabled());
                      d->m_pPlan->SetSelection(1);
                      return wxID_OK;
                  }),
              1);
    EXPECT_EQ(values.m_bPackUsePlan, 1);
    EXPECT_EQ(values.m_bPackUseMethod, 0);
    // Only the number in front of the plan's name is stored, not the text shown in the list.
    EXPECT_EQ(values.m_strPackPlan, CString(L"#02"));
    // OK also fills the map with the rules of the chosen plan: JPG and DEFAULT from #02, while DOC
    // belongs to #01 and is left out. The value for JPG is the part between "#" and "=".
    EXPECT_EQ(options.m_mapPlanMethods.GetCount(), 2);
    CString value;
    EXPECT_TRUE(options.m_mapPlanMethods.Lookup(L"JPG", value));
    EXPECT_EQ(value, CString(L"0,0"));
    // The method and level lists are read and stored all the same.
    EXPECT_EQ(values.m_nPackMethod, 8);
    EXPECT_EQ(values.m_nPackLevel, 6);
}

TEST(NameAndLevel, PasswordSectionRulesMessagesAndShowPassword)
{
    // Collects the messages the dialog would show, so that refused clicks do not block on a box
    // and can be compared afterwards.
    CScopedHost scope;
    CVeskZipOptions options;
    options.m_bEnableRulesForPasswords = 1;
    options.m_nRuleForPasswords = 3;
    CPackValues values;
    NAMEANDLEVELPRESET preset = MethodPreset(1, 6);
    preset.bAskEncryption = true;
    const int result = RunDialog(options, values, preset, [&](CNameAndLevel* d) {
        EXPECT_TRUE(d->m_pSetPassword->IsEnabled());
        d->OnSetPassword();
        EXPECT_TRUE(d->IsPasswordSectionShown());
        EXPECT_FALSE(d->m_pSetPassword->IsEnabled());
        EXPECT_TRUE(d->m_pEncryption->IsEnabled());
        // The filled circle is the masking character, and 0 means that the password is shown as
        // typed. Calling the handler again switches back.
        EXPECT_EQ(d->GetPasswordChar(), L'\u25CF');
        d->OnShowPassword();
        EXPECT_EQ(d->GetPasswordChar(), 0);
        d->OnShowPassword();
        EXPECT_EQ(d->GetPasswordChar(), L'\u25CF');

        // The verify mark follows the rule as the password is typed.
        d->m_pPassword->SetValue(wxS("abcdefghij1"));
        EXPECT_FALSE(d->IsPasswordRuleMet());
        EXPECT_FALSE(d->m_pVerifyMark->IsShown());
        d->m_pConfirm->SetValue(wxS("abcdefghij1"));
        // Both fields are equal, so the refusal comes from the rule alone: eleven characters with
        // letters and a digit, but no sign such as the "!" in the accepted password.
        EXPECT_FALSE(d->OnClickedOk());
        d->m_pPassword->SetValue(wxS(" abcdefg1! "));
        EXPECT_FALSE(d->IsPasswordRuleMet()); // nine after trimming
        d->m_pPassword->SetValue(wxS("abcdefgh1!"));
        EXPECT_TRUE(d->IsPasswordRuleMet());
        EXPECT_TRUE(d->m_pVerifyMark->IsShown());
        // Differs from the password only in case, which is enough to be refused. The rule is met
        // by now, so the message is the one about the confirmation.
        d->m_pConfirm->SetValue(wxS("ABCDEFGH1!"));
        EXPECT_FALSE(d->OnClickedOk());
        // The section's Cancel folds it away and forgets both fields.
        d->OnCancelPassword();
        EXPECT_FALSE(d->IsPasswordSectionShown());
        EXPECT_TRUE(d->m_pPassword->GetValue().empty() && d->m_pConfirm->GetValue().empty());
        EXPECT_TRUE(d->m_pSetPassword->IsEnabled());
        d->OnSetPassword();
        d->m_pPassword->SetValue(wxS("abcdefgh1!"));
        d->m_pConfirm->SetValue(wxS("abcdefgh1!"));
        d->m_pEncryption->SetSelection(3);
        return wxID_OK;
    });
    EXPECT_EQ(result, 1);
    // The two refused clicks give one message each, in the order they were made. The final OK with
    // matching fields adds none.
    ASSERT_EQ(scope.host.asked.size(), 2u);
    EXPECT_EQ(scope.host.asked[0].strText,
              CString(L"The password you entered does not match the established rule for checking passwords."));
    EXPECT_EQ(scope.host.asked[1].strText, CString(L"Password does not match the confirm password."));
    EXPECT_EQ(scope.host.asked[1].strCaption, CString(L"Vesk-ZIP Archiver"));
    EXPECT_EQ(values.m_bPackEncrypt, 1);
    EXPECT_EQ(values.m_strPackPassword, CString(L"abcdefgh1!"));
    EXPECT_EQ(values.m_nPackEncryption, 3);

    // Cancel writes nothing.
    CPackValues untouched;
    // The preset carries the name "docs", which OK would have stored, so an empty name afterwards
    // shows that nothing was written.
    EXPECT_EQ(RunDialog(options, untouched, preset, [](CNameAndLevel*) { return wxID_CANCEL; }), 0);
    EXPECT_TRUE(untouched.m_strNewArchiveName.IsEmpty());
}
