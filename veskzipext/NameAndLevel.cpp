/*
 * The dialog trades values with its caller through public members: DoModal copies them into the
 * controls, shows the window, and OnOk copies the controls back. The constructor builds the
 * controls and binds each event to a handler; the handlers keep the lists, the OK button and the
 * foldable password part in step with the chosen radio button. The method and level members are
 * list positions on the way in and converted values on the way out, so a caller that runs DoModal
 * twice must set them again. Typed passwords are emptied from the fields when the dialog ends.
 */
#include "veskzipext/NameAndLevel.h"

#include "platform/EngineHost.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/NameAndLevelRules.h"
#include "veskzip/dialogs/PasswordEntry.h"
#include "veskzip/options/LevelLists.h"
#include "veskzip/options/PlanRules.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Returns a separate copy of the field's text, so a caller that reads a password field has a
// string of its own to wipe.
CString TextOf(const wxTextCtrl* edit)
{
    return CString(edit->GetValue().ToStdWstring());
}

} // namespace

CNameAndLevel::CNameAndLevel() : CEngineDialog(GetFrontWindow(), wxS("Name and Compression Settings"))
{
    BindHelpKey(this, [] { return HELPTOPIC{L"helper.html", L"name-and-compression"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, wxS("Archive name")), 0, wxALIGN_CENTER_VERTICAL);
    m_editName = new wxTextCtrl(this, IDC_NAME, wxString(), wxDefaultPosition, wxSize(300, -1));
    grid->Add(m_editName, 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, wxS("Folder")), 0, wxALIGN_CENTER_VERTICAL);
    m_editFolder = new wxTextCtrl(this, IDC_FOLDER);
    grid->Add(m_editFolder, 1, wxEXPAND);
    m_buttonBrowse = new wxButton(this, IDC_BROWSE, wxS("Browse..."));
    grid->Add(m_buttonBrowse);

    // GTK cannot clear a radio button: a hidden one of the group stands for
    // "neither method nor plan".
    m_radioNone = new wxRadioButton(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    // Hidden but still a member of the group: selecting it clears the two visible buttons, which
    // is how OnInitDialog starts with no choice made.
    m_radioNone->Hide();
    m_radioUseMethod = new wxRadioButton(this, IDC_USE_METHOD, wxS("Use method"));
    grid->Add(m_radioUseMethod, 0, wxALIGN_CENTER_VERTICAL);
    m_listMethod = new wxChoice(this, IDC_METHOD);
    // The position in this list is what GetLevelList, PackMethodFromIndex and LevelFromIndex
    // receive, so the order of the names must match what they expect.
    for (const wchar_t* name : kCompressionMethodNames)
        m_listMethod->Append(name);
    grid->Add(m_listMethod, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_labelLevel = new wxStaticText(this, IDC_LEVEL_LABEL, wxS("Compression level:"));
    grid->Add(m_labelLevel, 0, wxALIGN_CENTER_VERTICAL);
    m_listLevel = new wxChoice(this, IDC_LEVEL);
    grid->Add(m_listLevel, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_radioUsePlan = new wxRadioButton(this, IDC_USE_PLAN, wxS("Use plan"));
    grid->Add(m_radioUsePlan, 0, wxALIGN_CENTER_VERTICAL);
    m_listPlan = new wxChoice(this, IDC_PLAN);
    grid->Add(m_listPlan, 1, wxEXPAND);
    grid->AddSpacer(0);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonSetPassword = new wxButton(this, IDC_SET_PASSWORD, wxS("Set password"));
    buttons->Add(m_buttonSetPassword);
    buttons->AddStretchSpacer();
    m_buttonOk = new wxButton(this, wxID_OK, wxS("OK"));
    buttons->Add(m_buttonOk, 0, wxRIGHT, 6);
    buttons->Add(AddResultButton(wxID_CANCEL, wxS("Cancel"), wxID_CANCEL));
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // The encryption part, folded away until "Set password".
    m_pPasswordPart = new wxPanel(this, IDC_MARK);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, m_pPasswordPart, wxS("Encryption"));
    // The controls inside the frame take the static box as their parent, as wxWidgets recommends
    // for controls laid out by a static box sizer.
    wxWindow* boxWindow = box->GetStaticBox();
    auto* fields = new wxFlexGridSizer(3, wxSize(8, 6));
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(boxWindow, wxID_ANY, wxS("Password")), 0, wxALIGN_CENTER_VERTICAL);
    m_editPassword = new wxTextCtrl(boxWindow, IDC_PASSWORD, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    fields->Add(m_editPassword, 1, wxEXPAND);
    m_ruleMark = new wxStaticBitmap(boxWindow, IDC_RULE_MARK, wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_BUTTON));
    fields->Add(m_ruleMark, 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxStaticText(boxWindow, wxID_ANY, wxS("Confirm")), 0, wxALIGN_CENTER_VERTICAL);
    m_editConfirm = new wxTextCtrl(boxWindow, IDC_CONFIRM, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    fields->Add(m_editConfirm, 1, wxEXPAND);
    fields->AddSpacer(0);
    box->Add(fields, 0, wxEXPAND | wxALL, 4);
    m_checkShowPassword = new wxCheckBox(boxWindow, IDC_SHOW_PASSWORD, wxS("Show password"));
    box->Add(m_checkShowPassword, 0, wxALL, 4);
    auto* encryption = new wxBoxSizer(wxHORIZONTAL);
    encryption->Add(new wxStaticText(boxWindow, wxID_ANY, wxS("Encryption method")), 0,
                    wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_listEncryption = new wxChoice(boxWindow, IDC_ENCRYPTION);
    // The list position is stored directly as m_nEncryption, so this order must stay the one given
    // at that member: position 3 is AES-256.
    for (const wchar_t* name : {L"Zip 2.0", L"AES-128", L"AES-192", L"AES-256"})
        m_listEncryption->Append(name);
    encryption->Add(m_listEncryption, 1);
    encryption->AddStretchSpacer();
    encryption->Add(new wxButton(boxWindow, IDC_CANCEL_PASSWORD, wxS("Cancel")));
    box->Add(encryption, 0, wxEXPAND | wxALL, 4);
    m_pPasswordPart->SetSizer(box);
    top->Add(m_pPasswordPart, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    m_buttonOk->SetDefault();
    FinishLayout(top);

    // The dialog ends only when OnOk accepts the input; after a refusal it stays open with the
    // typed text in place.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (OnOk())
            Finish(wxID_OK);
    }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetPassword(); }, IDC_SET_PASSWORD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelPassword(); }, IDC_CANCEL_PASSWORD);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowPassword(); }, IDC_SHOW_PASSWORD);
    // Only the first password field is watched, because the rule looks at that text alone. The
    // confirmation is compared once, in OnOk.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnPasswordChange(); }, IDC_PASSWORD);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMethodChange(); }, IDC_METHOD);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnUseMethod(); }, IDC_USE_METHOD);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnUsePlan(); }, IDC_USE_PLAN);
}

// Covers a dialog destroyed without DoModal having reached its own wipe. The child controls still
// exist here, since the base class destroys them after this body has run.
CNameAndLevel::~CNameAndLevel()
{
    WipeFields();
}

// ChangeValue sends no text event, so emptying the fields does not run OnPasswordChange; a caller
// that needs the rule mark reset must do that itself.
void CNameAndLevel::WipeFields()
{
    if (m_editPassword)
        m_editPassword->ChangeValue(wxString());
    if (m_editConfirm)
        m_editConfirm->ChangeValue(wxString());
}

// The order matters: the controls are filled before the window shows, and the fields are wiped
// only after OnOk has had its last chance to read them. When the OK button has already run OnOk,
// m_bOkTaken keeps it from running twice. If the late OnOk refuses the password, the caller gets
// wxID_CANCEL.
int CNameAndLevel::DoModal()
{
    OnInitDialog();
    m_bOkTaken = false;
    const int result = ShowModal();
    // A dialog answered without being shown (a test's hook) takes its OK here.
    const bool bOk = result == wxID_OK && (m_bOkTaken || OnOk());
    WipeFields();
    return bOk ? wxID_OK : wxID_CANCEL;
}

// Puts the caller's members into the controls. Setting values from code raises no radio or choice
// events, so the handlers do not run and the enabled states have to be worked out here as well.
void CNameAndLevel::OnInitDialog()
{
    m_editName->ChangeValue(wxString(m_strName.GetString()));
    m_editFolder->ChangeValue(wxString(m_strFolder.GetString()));

    m_listPlan->Clear();
    // Stays 0 when no plan matches, which selects the first one. The loop does not stop at a
    // match, so among plans with the same first three characters the last wins.
    int planPosition = 0;
    for (int i = 0; i < m_arrPlans.GetSize(); ++i) {
        m_listPlan->Append(wxString(m_arrPlans[i].GetString()));
        if (m_bUsePlan && m_arrPlans[i].Left(3) == m_strPlanPrefix)
            planPosition = i;
    }
    if (m_listPlan->GetCount())
        m_listPlan->SetSelection(0);
    m_listMethod->SetSelection(0);
    m_radioNone->SetValue(true);

    // A position outside 0 to 4 falls back to 0: with m_nMethod at 7 the level list is filled for
    // position 0 and the method list stays on its first entry.
    const bool bMethodKnown = m_nMethod >= 0 && m_nMethod <= 4;
    FillLevelList(bMethodKnown ? m_nMethod : 0);
    // Position 0 is left out, so there the caller's level is ignored and the list keeps its
    // default. A level beyond the end of the filled list is ignored too: 9 in a list of six leaves
    // the default selected.
    if (m_nMethod >= 1 && m_nMethod <= 4) {
        m_listMethod->SetSelection(m_nMethod);
        if (m_nLevel >= 0 && m_nLevel < static_cast<int>(m_listLevel->GetCount()))
            m_listLevel->SetSelection(m_nLevel);
    }
    m_listMethod->Enable(m_bUseMethod);
    if (m_bUseMethod) {
        if (bMethodKnown)
            m_listMethod->SetSelection(m_nMethod);
        m_radioUseMethod->SetValue(true);
    }
    // OnMethodChange compares against this value, so it has to be taken after the method selection
    // is final.
    m_nLastMethod = m_listMethod->GetSelection();
    // methodStore is compared with the list position here, not with the ZIP method code that
    // m_nMethod holds after OK.
    m_listLevel->Enable(m_bLevelEnabled && m_listMethod->GetSelection() != methodStore);

    m_editName->Enable(m_bNameEditable);
    m_editFolder->Enable(m_bFolderEditable);
    m_buttonBrowse->Enable(m_bBrowseEnabled);
    m_listPlan->Enable(m_bUsePlan);
    // Runs after the method part, so with both flags set the plan's button is the one left
    // selected.
    if (m_bUsePlan) {
        if (planPosition < static_cast<int>(m_listPlan->GetCount()))
            m_listPlan->SetSelection(planPosition);
        m_radioUsePlan->SetValue(true);
    }

    m_buttonSetPassword->Enable(m_bSetPasswordAllowed);
    m_listEncryption->SetSelection(m_nEncryption >= 0 && m_nEncryption <= 3 ? m_nEncryption : 0);
    m_listEncryption->Enable(m_bEncryptionListEnabled);
    m_ruleMark->Hide();
    m_bShowPassword = false;
    m_checkShowPassword->SetValue(false);
    SetPasswordShown(m_editPassword, false);
    SetPasswordShown(m_editConfirm, false);
    ShowPasswordPart(false);
    // Comes last because it reads the radio buttons set above.
    UpdateOk();
}

// Clearing the list also drops its selection. A negative default index leaves nothing selected,
// and OnOk then reports level 0.
void CNameAndLevel::FillLevelList(int nMethod)
{
    m_listLevel->Clear();
    const LEVELLIST list = GetLevelList(nMethod);
    for (const CString& item : list.arrItems)
        m_listLevel->Append(wxString(item.GetString()));
    if (list.nDefaultIndex >= 0)
        m_listLevel->SetSelection(list.nDefaultIndex);
    m_labelLevel->SetLabel(nMethod == methodPpmd ? wxS("Model order:") : wxS("Compression level:"));
}

// Hiding the panel through the sizer also gives up its space; the new layout and fit then shrink
// or grow the whole window to what is visible.
void CNameAndLevel::ShowPasswordPart(bool bShow)
{
    m_bExpanded = bShow;
    GetSizer()->Show(m_pPasswordPart, bShow, true);
    Layout();
    GetSizer()->Fit(this);
}

// While the hidden button holds the selection both visible ones read false, so OK stays disabled
// until a method or a plan is chosen.
void CNameAndLevel::UpdateOk()
{
    m_buttonOk->Enable(m_radioUseMethod->GetValue() || m_radioUsePlan->GetValue());
}

// The level list is opened only if the selected method has levels to offer, and the remembered
// method is brought up to date for the next OnMethodChange.
void CNameAndLevel::OnUseMethod()
{
    m_listMethod->Enable(true);
    m_listLevel->Enable(m_listMethod->GetSelection() != methodStore);
    m_listPlan->Enable(false);
    m_nLastMethod = m_listMethod->GetSelection();
    UpdateOk();
}

// The method and level lists are disabled but keep their selections, so switching back restores
// them, and OnOk still converts them when a plan is used.
void CNameAndLevel::OnUsePlan()
{
    m_listPlan->Enable(true);
    m_listMethod->Enable(false);
    m_listLevel->Enable(false);
    UpdateOk();
}

// The level list is switched only when the choice enters or leaves methodStore. It is refilled
// only for a different method: going from position 2 to 3 selects the new default, while picking 2
// again keeps the level already chosen.
void CNameAndLevel::OnMethodChange()
{
    const int method = m_listMethod->GetSelection();
    if (method != methodStore && m_nLastMethod == methodStore)
        m_listLevel->Enable(true);
    if (method == methodStore && m_nLastMethod != methodStore)
        m_listLevel->Enable(false);
    if (method != m_nLastMethod)
        FillLevelList(method);
    else
        m_labelLevel->SetLabel(method == methodPpmd ? wxS("Model order:") : wxS("Compression level:"));
    m_nLastMethod = method;
}

// The part is shown before the focus moves, since a hidden field cannot take it. The button stays
// disabled until OnCancelPassword folds the part away.
void CNameAndLevel::OnSetPassword()
{
    ShowPasswordPart(true);
    m_buttonSetPassword->Enable(false);
    m_editPassword->SetFocus();
}

// Drops the stored result as well as the typed text, so a password accepted earlier does not
// survive. The mark and its flag are reset by hand because WipeFields raises no text event.
void CNameAndLevel::OnCancelPassword()
{
    m_bEncrypt = false;
    WipeString(m_strPasswordResult);
    WipeFields();
    m_ruleMark->Hide();
    m_bRuleSatisfied = false;
    ShowPasswordPart(false);
    m_buttonSetPassword->Enable(true);
}

// Flips the dialog's own flag and writes it to the check box instead of reading the box, so a
// direct call works the same as a click.
void CNameAndLevel::OnShowPassword()
{
    m_bShowPassword = !m_bShowPassword;
    m_checkShowPassword->SetValue(m_bShowPassword);
    SetPasswordShown(m_editPassword, m_bShowPassword);
    SetPasswordShown(m_editConfirm, m_bShowPassword);
}

// Without password rules the mark stays hidden, as OnInitDialog left it. Otherwise each edit tests
// the whole text, and the panel is laid out again because the mark takes space only while shown.
void CNameAndLevel::OnPasswordChange()
{
    if (!m_bPasswordRules)
        return;
    CString text = TextOf(m_editPassword);
    m_bRuleSatisfied = IsPasswordRuleMet(m_nPasswordRule, text);
    WipeString(text);
    m_ruleMark->Show(m_bRuleSatisfied);
    m_pPasswordPart->Layout();
}

// A cancelled file dialog leaves both fields as they were; a chosen file is split into its folder
// and its name.
void CNameAndLevel::OnBrowse()
{
    const CString folder = TextOf(m_editFolder);
    wxFileDialog browser(GetFrontWindow() ? GetFrontWindow() : this, wxS("Browse"), wxString(folder.GetString()),
                         m_editName->GetValue(), wxS("Zip Archives (*.zip)|*.zip|All Files (*.*)|*.*"), wxFD_OPEN);
    if (browser.ShowModal() != wxID_OK)
        return;
    m_editFolder->ChangeValue(browser.GetDirectory());
    m_editName->ChangeValue(browser.GetFilename());
}

// Name, folder, radio flags and plan are stored before the password is checked, so they change
// even on a refusal. Encryption flag, password result, method and level are then left alone, and
// the method and level members still hold list positions.
bool CNameAndLevel::OnOk()
{
    m_strName = TextOf(m_editName);
    m_strFolder = TextOf(m_editFolder);
    const int position = m_listMethod->GetSelection() == wxNOT_FOUND ? 0 : m_listMethod->GetSelection();
    const int level = m_listLevel->GetSelection();
    m_bUseMethod = m_radioUseMethod->GetValue();
    m_bUsePlan = m_radioUsePlan->GetValue();
    if (m_bUsePlan && m_listPlan->GetSelection() != wxNOT_FOUND) {
        // The same three characters that OnInitDialog compares, so the plan is found again if the
        // prefix is passed back in.
        m_strPlanPrefix = CString(m_listPlan->GetStringSelection().ToStdWstring()).Left(3);
        BuildPlanMethodMap(m_arrPlanEntries, m_strPlanPrefix, m_mapPlan);
    }
    CString password = TextOf(m_editPassword);
    CString confirm = TextOf(m_editConfirm);
    m_nEncryption = m_listEncryption->GetSelection() == wxNOT_FOUND ? 0 : m_listEncryption->GetSelection();
    const wchar_t* refusal = nullptr;
    // Two empty fields mean no encryption. One filled field is enough to enter the check: "abc"
    // with an empty confirmation is refused, by the rule if it fails, else by the comparison.
    if (m_bSetPasswordAllowed && !(password.IsEmpty() && confirm.IsEmpty())) {
        if (m_bPasswordRules && !IsPasswordRuleMet(m_nPasswordRule, password))
            refusal = L"The password you entered does not match the established rule for checking passwords.";
        else if (password != confirm)
            refusal = L"Password does not match the confirm password.";
        else {
            m_bEncrypt = true;
            WipeString(m_strPasswordResult);
            m_strPasswordResult = password;
        }
    } else {
        m_bEncrypt = false;
        WipeString(m_strPasswordResult);
    }
    // Both copies are wiped before the message box, which would otherwise keep them in memory
    // until the user answers.
    WipeString(password);
    WipeString(confirm);
    if (refusal) {
        GetEngineHost().MessageBox(refusal, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
        return false;
    }
    m_nMethod = PackMethodFromIndex(position);
    // Takes the list position, not m_nMethod, which the line above has just turned into a ZIP
    // method code.
    m_nLevel = level == wxNOT_FOUND ? 0 : LevelFromIndex(position, level);
    m_bOkTaken = true;
    return true;
}
