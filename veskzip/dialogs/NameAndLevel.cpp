/*
 * Collects the name, the method with its level or the plan, and an optional password for the next
 * pack. The constructor builds the controls and binds their events; DoModal fills them from the
 * preset through OnInitDialog, shows the dialog and empties the password fields at the end. In
 * between, the handlers keep the level list, the enabled controls and the OK button in step with
 * the choices. OK gathers the controls into a NAMEANDLEVELCHOICE, which ApplyNameAndLevelChoice
 * checks and writes to the caller's CPackValues. SetPreset has to come before DoModal, because the
 * controls are filled from it there.
 */
#include "veskzip/dialogs/NameAndLevel.h"

#include "platform/EngineHost.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/PasswordEntry.h"
#include "veskzip/options/LevelLists.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Returns a copy of the typed text, so a caller that reads a password has to wipe the result
// itself.
CString TextOf(const wxTextCtrl* control)
{
    return CString(control->GetValue().ToStdWstring());
}

} // namespace

// The options and values are held by reference and must outlive the dialog.
CNameAndLevel::CNameAndLevel(wxWindow* parent, CVeskZipOptions& options, CPackValues& values)
    : wxDialog(parent, wxID_ANY, wxS("Name and Compression Settings")), m_options(options), m_values(values)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"name-and-compression"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, wxS("Archive name")), 0, wxALIGN_CENTER_VERTICAL);
    m_pName = new wxTextCtrl(this, kIdArchiveName);
    grid->Add(m_pName, 1, wxEXPAND);
    // GTK cannot clear a radio button: a hidden one of the group stands for
    // "neither method nor plan".
    m_pNoChoice = new wxRadioButton(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pNoChoice->Hide();
    // The two visible radio buttons join the hidden one's group by being created after it without
    // wxRB_GROUP, so the creation order matters.
    m_pUseMethod = new wxRadioButton(this, kIdUseMethod, wxS("Use method"));
    grid->Add(m_pUseMethod, 0, wxALIGN_CENTER_VERTICAL);
    m_pMethod = new wxChoice(this, kIdMethod);
    // The position in this list is the method index that GetLevelList and PackMethodFromIndex
    // take, so the names must keep their order.
    for (const wchar_t* name : kCompressionMethodNames)
        m_pMethod->Append(name);
    grid->Add(m_pMethod, 1, wxEXPAND);
    m_pLevelLabel = new wxStaticText(this, kIdLevelLabel, wxS("Compression level:"));
    grid->Add(m_pLevelLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_pLevel = new wxChoice(this, kIdLevel);
    grid->Add(m_pLevel, 1, wxEXPAND);
    m_pUsePlan = new wxRadioButton(this, kIdUsePlan, wxS("Use plan"));
    grid->Add(m_pUsePlan, 0, wxALIGN_CENTER_VERTICAL);
    m_pPlan = new wxChoice(this, kIdPlan);
    grid->Add(m_pPlan, 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pSetPassword = new wxButton(this, kIdSetPassword, wxS("Set password"));
    buttons->Add(m_pSetPassword);
    buttons->AddStretchSpacer();
    m_pOk = new wxButton(this, wxID_OK, wxS("OK"));
    buttons->Add(m_pOk, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Cancel")));
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // The password section, folded away until Set password.
    m_pPasswordSection = new wxPanel(this);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, m_pPasswordSection, wxS("Encryption"));
    // Controls inside the box are children of the static box itself, as wx advises.
    wxWindow* boxWindow = box->GetStaticBox();
    auto* fields = new wxFlexGridSizer(3, wxSize(8, 6));
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(boxWindow, wxID_ANY, wxS("Password")), 0, wxALIGN_CENTER_VERTICAL);
    m_pPassword = new wxTextCtrl(boxWindow, kIdPassword, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD);
    fields->Add(m_pPassword, 1, wxEXPAND);
    m_pVerifyMark = new wxStaticBitmap(boxWindow, kIdVerifyMark, wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_BUTTON));
    fields->Add(m_pVerifyMark, 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxStaticText(boxWindow, wxID_ANY, wxS("Confirm")), 0, wxALIGN_CENTER_VERTICAL);
    m_pConfirm = new wxTextCtrl(boxWindow, kIdConfirm, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD);
    fields->Add(m_pConfirm, 1, wxEXPAND);
    // Fills the third column of the Confirm row, where the Password row has the verify mark.
    fields->AddSpacer(0);
    box->Add(fields, 0, wxEXPAND | wxALL, 4);
    m_pShowPassword = new wxCheckBox(boxWindow, kIdShowPassword, wxS("Show password"));
    box->Add(m_pShowPassword, 0, wxALL, 4);
    auto* encryption = new wxBoxSizer(wxHORIZONTAL);
    encryption->Add(new wxStaticText(boxWindow, wxID_ANY, wxS("Encryption method")), 0,
                    wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_pEncryption = new wxChoice(boxWindow, kIdEncryption);
    // The position is stored as m_nPackEncryption, so AES-256 must stay at index 3.
    for (const wchar_t* name : {L"Zip 2.0", L"AES-128", L"AES-192", L"AES-256"})
        m_pEncryption->Append(name);
    encryption->Add(m_pEncryption, 1);
    encryption->AddStretchSpacer();
    encryption->Add(new wxButton(boxWindow, kIdCancelPassword, wxS("Cancel")));
    box->Add(encryption, 0, wxEXPAND | wxALL, 4);
    m_pPasswordSection->SetSizer(box);
    top->Add(m_pPasswordSection, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);

    // Without Skip the event does not reach the default OK handler of wxDialog, so a refused
    // password leaves the dialog open. EndModal is valid only inside a modal loop, hence the
    // IsModal test.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (OnClickedOk() && IsModal())
            EndModal(wxID_OK);
    }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetPassword(); }, kIdSetPassword);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelPassword(); }, kIdCancelPassword);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnShowPassword(); }, kIdShowPassword);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { CheckPasswordRule(); }, kIdPassword);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMethodChange(); }, kIdMethod);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnUseMethod(); }, kIdUseMethod);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnUsePlan(); }, kIdUsePlan);
}

CNameAndLevel::~CNameAndLevel()
{
    // The child controls still exist here, since wx deletes them in the base class destructor.
    WipeFields();
}

// ChangeValue sends no wxEVT_TEXT, so emptying the fields does not run CheckPasswordRule.
void CNameAndLevel::WipeFields()
{
    // wx keeps no copy we could reach; the fields are emptied at least.
    if (m_pPassword)
        m_pPassword->ChangeValue(wxString());
    if (m_pConfirm)
        m_pConfirm->ChangeValue(wxString());
}

int CNameAndLevel::DoModal()
{
    OnInitDialog();
    // Cleared for each run, so that an OK taken in an earlier run does not count for this one.
    m_bOkTaken = false;
    const int result = ShowModal();
    // A dialog answered without being shown (a test's hook) takes its OK here.
    const bool bOk = result == wxID_OK && (m_bOkTaken || OnClickedOk());
    // Comes after OnClickedOk, which still reads the password from these fields.
    WipeFields();
    return bOk ? 1 : 0;
}

// Loads the preset in a fixed order: lists first, then selections, then the enabled state, which
// depends on the selected method. The lists are rebuilt, so the dialog can be run again.
void CNameAndLevel::OnInitDialog()
{
    const NAMEANDLEVELPRESET& p = m_preset;
    m_pName->ChangeValue(p.strArchiveName.GetString());

    m_pPlan->Clear();
    int planIndex = 0;
    for (int i = 0; i < m_options.m_arrPlans.GetSize(); ++i) {
        const CString& plan = m_options.m_arrPlans[i];
        m_pPlan->Append(plan.GetString());
        // A plan is matched by its first three characters: "#02 name" matches a stored "#02".
        // Without a match the index stays 0, the first plan.
        if (m_options.m_bUsePlan && plan.Left(3) == m_options.m_strArchivingPlan)
            planIndex = i;
    }
    if (m_pPlan->GetCount())
        m_pPlan->SetSelection(0);
    m_pMethod->SetSelection(0);

    m_pUseMethod->Enable(true);
    m_pUsePlan->Enable(true);
    // Selecting the hidden button clears both visible ones. If the preset then sets neither, OK
    // stays disabled until the user picks one.
    m_pNoChoice->SetValue(true);

    // Must run before the preset level is selected, because it refills the list and picks the
    // method's default. A preset level beyond the list leaves that default in place.
    FillLevelList(p.nMethod);
    if (p.nMethod >= 1 && p.nMethod <= 4)
        m_pMethod->SetSelection(p.nMethod);
    if (p.nLevel >= 0 && p.nLevel < static_cast<int>(m_pLevel->GetCount()))
        m_pLevel->SetSelection(p.nLevel);

    m_pMethod->Enable(p.bUseMethod);
    if (p.bUseMethod) {
        if (p.nMethod >= 0 && p.nMethod <= 4)
            m_pMethod->SetSelection(p.nMethod);
        m_pUseMethod->SetValue(true);
    }
    // A level can be chosen only if the preset allows it and the method is not Store.
    m_pLevel->Enable(p.bLevelEnabled && m_pMethod->GetSelection() != methodStore);
    m_pName->Enable(p.bNameEditable);
    m_pPlan->Enable(p.bUsePlan);
    if (p.bUsePlan) {
        if (planIndex < static_cast<int>(m_pPlan->GetCount()))
            m_pPlan->SetSelection(planIndex);
        m_pUsePlan->SetValue(true);
    }
    m_pSetPassword->Enable(p.bEncryptionAllowed);
    m_pEncryption->SetSelection(p.nEncryption >= 0 && p.nEncryption <= 3 ? p.nEncryption : 0);
    m_pEncryption->Enable(p.bAskEncryption);

    m_pVerifyMark->Hide();
    m_bShowPassword = false;
    m_pShowPassword->SetValue(false);
    // Setting the check box from code sends no event, so the mask is applied here directly.
    SetPasswordVisible(false);
    CollapseDialog(true);
    // Taken after all selections are made: OnMethodChange compares against it to detect a real
    // change.
    m_nPreviousMethod = m_pMethod->GetSelection();
    UpdateOkButton();
}

// Rebuilds the level choices for a method index. With a negative default index nothing is
// selected, and OnClickedOk then passes -1 as the level.
void CNameAndLevel::FillLevelList(int nMethod)
{
    m_pLevel->Clear();
    const LEVELLIST list = GetLevelList(nMethod);
    for (const CString& item : list.arrItems)
        m_pLevel->Append(item.GetString());
    if (list.nDefaultIndex >= 0)
        m_pLevel->SetSelection(list.nDefaultIndex);
    m_pLevelLabel->SetLabel(nMethod == methodPpmd ? wxS("Model order:") : wxS("Compression level:"));
}

// Hides or shows the whole section through the sizer, then fits the dialog to what is left, so no
// gap remains.
void CNameAndLevel::CollapseDialog(bool bCollapse)
{
    m_bExpanded = !bCollapse;
    GetSizer()->Show(m_pPasswordSection, !bCollapse, true);
    Layout();
    GetSizer()->Fit(this);
}

void CNameAndLevel::UpdateOkButton()
{
    m_pOk->Enable(m_pUseMethod->GetValue() || m_pUsePlan->GetValue());
}

// The level follows the selected method again, since OnUsePlan had disabled it whatever the method
// was.
void CNameAndLevel::OnUseMethod()
{
    m_pMethod->Enable(true);
    m_pLevel->Enable(m_pMethod->GetSelection() != methodStore);
    m_nPreviousMethod = m_pMethod->GetSelection();
    m_pPlan->Enable(false);
    UpdateOkButton();
}

void CNameAndLevel::OnUsePlan()
{
    m_pPlan->Enable(true);
    m_pMethod->Enable(false);
    m_pLevel->Enable(false);
    UpdateOkButton();
}

// Compares the new selection with the last one. Going from Store (0) to index 1 enables the level
// if the preset index is below 15, refills the list with the new method's default and remembers 1.
// Picking the same method again keeps the chosen level.
void CNameAndLevel::OnMethodChange()
{
    const int previous = m_nPreviousMethod;
    const int method = m_pMethod->GetSelection();
    if (method != methodStore && previous == methodStore && m_preset.nLevel < 15)
        m_pLevel->Enable(true);
    if (method == methodStore && previous != methodStore)
        m_pLevel->Enable(false);
    if (method != previous)
        FillLevelList(method);
    m_nPreviousMethod = method;
}

void CNameAndLevel::OnSetPassword()
{
    CollapseDialog(false);
    m_pSetPassword->Enable(false);
    // The section must be shown first, as a hidden field cannot take the focus.
    m_pPassword->SetFocus();
}

// Clears the stored password and the encryption flag in the working values at once, without
// waiting for OK. The mark is hidden here because emptying the fields triggers no check.
void CNameAndLevel::OnCancelPassword()
{
    WipeString(m_values.m_strPackPassword);
    m_values.m_bPackEncrypt = 0;
    WipeFields();
    m_pVerifyMark->Hide();
    m_bPasswordRuleMet = false;
    CollapseDialog(true);
    m_pSetPassword->Enable(true);
}

// The flag is toggled and then copied to the box. After a click the box already has that state;
// after a direct call this brings it in step.
void CNameAndLevel::OnShowPassword()
{
    m_bShowPassword = !m_bShowPassword;
    m_pShowPassword->SetValue(m_bShowPassword);
    SetPasswordVisible(m_bShowPassword);
}

void CNameAndLevel::SetPasswordVisible(bool bVisible)
{
    for (wxTextCtrl* field : {m_pPassword, m_pConfirm})
        SetPasswordShown(field, bVisible);
}

// Asking one field is enough, as SetPasswordVisible switches both together.
wchar_t CNameAndLevel::GetPasswordChar() const
{
    return GetPasswordMaskChar(m_pPassword);
}

// Runs on each change of the password and only updates the mark; OK applies the rule again by
// itself. With rules off the mark stays hidden.
void CNameAndLevel::CheckPasswordRule()
{
    if (!m_options.m_bEnableRulesForPasswords)
        return;
    CString text = TextOf(m_pPassword);
    m_bPasswordRuleMet = ::IsPasswordRuleMet(m_options.m_nRuleForPasswords, text);
    WipeString(text);
    m_pVerifyMark->Show(m_bPasswordRuleMet);
    // The mark takes up room in the row when shown, so the section is laid out again.
    m_pPasswordSection->Layout();
}

// Takes a snapshot of the controls and hands it to ApplyNameAndLevelChoice, which decides whether
// it is accepted.
bool CNameAndLevel::OnClickedOk()
{
    NAMEANDLEVELCHOICE choice;
    choice.nMethod = m_pMethod->GetSelection();
    choice.nLevel = m_pLevel->GetSelection() == wxNOT_FOUND ? -1 : m_pLevel->GetSelection();
    choice.strName = TextOf(m_pName);
    choice.bUseMethod = m_pUseMethod->GetValue();
    choice.bUsePlan = m_pUsePlan->GetValue();
    if (m_pPlan->GetSelection() != wxNOT_FOUND)
        choice.strPlanText = CString(m_pPlan->GetStringSelection().ToStdWstring());
    // Comes from the preset, so any password text is ignored where encryption is not allowed.
    choice.bEncryptionAllowed = m_preset.bEncryptionAllowed;
    choice.strPassword = TextOf(m_pPassword);
    choice.strConfirm = TextOf(m_pConfirm);
    choice.nEncryption = m_pEncryption->GetSelection() == wxNOT_FOUND ? 0 : m_pEncryption->GetSelection();
    choice.bRulesOn = m_options.m_bEnableRulesForPasswords != 0;
    choice.nRule = m_options.m_nRuleForPasswords;
    CString message;
    const bool bDone = ApplyNameAndLevelChoice(choice, m_values, message);
    // Both copies are wiped before the result is looked at, so they are gone on failure too and do
    // not linger while the message box is open.
    WipeString(choice.strPassword);
    WipeString(choice.strConfirm);
    if (!bDone) {
        GetEngineHost().MessageBox(message, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
        return false;
    }
    // Needs m_strPackPlan, which ApplyNameAndLevelChoice has just written.
    if (choice.bUsePlan)
        m_options.BuildPlanMap(m_values.m_strPackPlan);
    // Tells DoModal that the values are already written, so it does not apply them a second time.
    m_bOkTaken = true;
    return true;
}
