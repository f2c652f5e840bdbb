/*
 * Shows the encryption settings on a page: a switch for encryption, a method choice, and optional
 * password rules. The constructor only builds the controls and binds the handlers, LoadOptions
 * fills them, and SaveOptions reads them back; no options object is kept between these calls. The
 * handlers open and close controls so that a part is usable only while the check box above it is
 * on. m_bEnable and m_bUseRules mirror the two check boxes and are flipped on each click, so they
 * must agree with them from loading on.
 */
#include "veskzip/optionsdialog/EncryptionOptions.h"

#include "veskzip/optionsdialog/OptionPages.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace {

// The position plus one is the stored rule number: rule 3 is kRuleButtons[2], the "Strong" button.
// ruleNames in the constructor must follow the same order.
const int kRuleButtons[] = {CEncryptionOptions::IDC_RULE_LITE, CEncryptionOptions::IDC_RULE_MIXED,
                            CEncryptionOptions::IDC_RULE_STRONG, CEncryptionOptions::IDC_RULE_PARANOID};

} // namespace

CEncryptionOptions::CEncryptionOptions(wxWindow* parent) : wxPanel(parent)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_wndEnable = new wxCheckBox(this, IDC_ENABLE_ENCRYPTION, wxS("Enable encryption"));
    // The margins of the other pages: flush with the page, 8 below a group.
    sizer->Add(m_wndEnable, 0, wxBOTTOM, 4);

    auto* method = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Encryption method"));
    wxWindow* methodBox = method->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxRadioButton(methodBox, IDC_ALWAYS_USE_METHOD, wxS("Always use method"), wxDefaultPosition,
                               wxDefaultSize, wxRB_GROUP),
             1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_wndMethod = new wxChoice(methodBox, IDC_METHOD_LIST);
    // The position in this list is the stored method number, 0 to 3, so entries may not be
    // reordered.
    for (const wxChar* name : {wxS("Zip 2.0"), wxS("AES-128"), wxS("AES-192"), wxS("AES-256")})
        m_wndMethod->Append(name);
    row->Add(m_wndMethod, 1, wxALIGN_CENTER_VERTICAL);
    method->Add(row, 0, wxEXPAND | wxALL, 4);
    method->Add(new wxRadioButton(methodBox, IDC_ASK_METHOD, wxS("Ask before adding")), 0, wxALL, 4);
    CreateNoneRadio(methodBox);
    sizer->Add(method, 0, wxEXPAND | wxBOTTOM, 8);

    m_wndUseRules = new wxCheckBox(this, IDC_USE_RULES, wxS("Use rules for passwords"));
    sizer->Add(m_wndUseRules, 0, wxBOTTOM, 4);
    auto* rules = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Rules for passwords"));
    wxWindow* rulesBox = rules->GetStaticBox();
    const wxChar* ruleNames[] = {wxS("Lite"), wxS("Mixed"), wxS("Strong"), wxS("Paranoid")};
    for (int i = 0; i < 4; ++i)
        rules->Add(new wxRadioButton(rulesBox, kRuleButtons[i], ruleNames[i], wxDefaultPosition, wxDefaultSize,
                                     i == 0 ? wxRB_GROUP : 0),
                   0, wxALL, 4);
    CreateNoneRadio(rulesBox);
    sizer->Add(rules, 0, wxEXPAND | wxBOTTOM, 8);
    SetSizer(sizer);

    Bind(wxEVT_CHECKBOX, &CEncryptionOptions::OnEnableEncryption, this, IDC_ENABLE_ENCRYPTION);
    Bind(wxEVT_RADIOBUTTON, &CEncryptionOptions::OnAlwaysUseMethod, this, IDC_ALWAYS_USE_METHOD);
    Bind(wxEVT_RADIOBUTTON, &CEncryptionOptions::OnAskMethod, this, IDC_ASK_METHOD);
    Bind(wxEVT_CHECKBOX, &CEncryptionOptions::OnUseRules, this, IDC_USE_RULES);
}

// FindWindow searches the children of child windows too, so it reaches the buttons inside the
// static box. The result is used without a test, so all four buttons must exist.
void CEncryptionOptions::EnableRuleButtons(bool bEnable)
{
    for (int id : kRuleButtons)
        FindWindow(id)->Enable(bEnable);
}

void CEncryptionOptions::LoadOptions(const CVeskZipOptions& options)
{
    const int method = options.m_nEncryptionMethod;
    // -1 stands for asking each time. The list still shows its first entry, ready for a switch to
    // a fixed method.
    if (method == -1) {
        SetPageCheck(this, IDC_ASK_METHOD, true);
        m_wndMethod->SetSelection(0);
        m_wndMethod->Disable();
    } else if (method >= 0 && method <= 3) {
        SetPageCheck(this, IDC_ALWAYS_USE_METHOD, true);
        m_wndMethod->SetSelection(method);
    } else if (options.m_bEnableEncryption) {
        // A method number outside -1 to 3 selects neither button. While both are off, SaveOptions
        // leaves the stored method as it is.
        SetPageCheck(this, IDC_ALWAYS_USE_METHOD, false);
        SetPageCheck(this, IDC_ASK_METHOD, false);
    } else {
        SetPageCheck(this, IDC_ALWAYS_USE_METHOD, true);
        m_wndMethod->SetSelection(wxNOT_FOUND);
    }

    m_bUseRules = options.m_bEnableRulesForPasswords ? TRUE : FALSE;
    m_wndUseRules->SetValue(m_bUseRules);
    // Rule numbers start at 1, and 0 is what SaveOptions writes when rules are off, so it selects
    // no button.
    if (options.m_nRuleForPasswords >= 1 && options.m_nRuleForPasswords <= 4)
        SetPageCheck(this, kRuleButtons[options.m_nRuleForPasswords - 1], true);
    else
        SetPageCheck(this, kRuleButtons[0], false);
    if (!m_bUseRules)
        EnableRuleButtons(false);

    m_bEnable = options.m_bEnableEncryption ? TRUE : FALSE;
    m_wndEnable->SetValue(m_bEnable);
    // Must come last: with encryption off it closes everything below the check box, whatever was
    // enabled above. The loaded values stay visible in the closed controls.
    if (!m_bEnable) {
        FindWindow(IDC_ALWAYS_USE_METHOD)->Disable();
        FindWindow(IDC_ASK_METHOD)->Disable();
        m_wndMethod->Disable();
        m_wndUseRules->Disable();
        EnableRuleButtons(false);
    }
}

void CEncryptionOptions::OnEnableEncryption(wxCommandEvent&)
{
    // The new state comes from flipping the member, and the check box is then set to it. SetValue
    // sends no event, so this does not call the handler again.
    m_bEnable = !m_bEnable;
    m_wndEnable->SetValue(m_bEnable);
    FindWindow(IDC_ALWAYS_USE_METHOD)->Enable(m_bEnable);
    FindWindow(IDC_ASK_METHOD)->Enable(m_bEnable);
    m_wndUseRules->Enable(m_bEnable);
    // Turning encryption on does not open everything: the method list stays closed while "Ask
    // before adding" is checked, and the rule buttons while rules are off.
    m_wndMethod->Enable(m_bEnable && !GetPageCheck(this, IDC_ASK_METHOD));
    EnableRuleButtons(m_bEnable && m_wndUseRules->GetValue());
}

void CEncryptionOptions::OnAlwaysUseMethod(wxCommandEvent&)
{
    m_wndMethod->Enable();
}

void CEncryptionOptions::OnAskMethod(wxCommandEvent&)
{
    m_wndMethod->Disable();
}

void CEncryptionOptions::OnUseRules(wxCommandEvent&)
{
    m_bUseRules = !m_bUseRules;
    m_wndUseRules->SetValue(m_bUseRules);
    EnableRuleButtons(m_bUseRules);
}

// Reads disabled controls as well, so the method is stored even when encryption is off.
void CEncryptionOptions::SaveOptions(CVeskZipOptions& options)
{
    options.m_bEnableEncryption = m_wndEnable->GetValue();
    if (GetPageCheck(this, IDC_ALWAYS_USE_METHOD))
        options.m_nEncryptionMethod = m_wndMethod->GetSelection();
    else if (GetPageCheck(this, IDC_ASK_METHOD))
        options.m_nEncryptionMethod = -1;
    options.m_bEnableRulesForPasswords = m_wndUseRules->GetValue();
    // Without rules the number is 0 and the buttons are not read, so the rule chosen earlier is
    // not remembered.
    if (!m_wndUseRules->GetValue()) {
        options.m_nRuleForPasswords = 0;
        return;
    }
    // Turns the checked button back into its number, so "Mixed" at position 1 gives 2. If no
    // button is checked, the stored rule stays.
    for (int i = 0; i < 4; ++i) {
        if (GetPageCheck(this, kRuleButtons[i]))
            options.m_nRuleForPasswords = i + 1;
    }
}
