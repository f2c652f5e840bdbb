#pragma once

#include "platform/CString.h"
#include "veskzip/dialogs/NameAndLevelRules.h"

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxWindow;
class CVeskZipOptions;

// "Name and Compression Settings": the archive name, a method with its
// level (PPMd: model order) or an archiving plan, and, folded away until
// Set password, a password with its confirmation and the encryption method.
// It packs nothing: OK writes the choices into the working values. The
// password typed here is wiped when the dialog closes.
class CNameAndLevel : public wxDialog
{
public:
    static constexpr int kIdArchiveName = 1086;
    static constexpr int kIdSetPassword = 1113;
    static constexpr int kIdUseMethod = 1173;
    static constexpr int kIdMethod = 1049;
    static constexpr int kIdLevelLabel = 1151;
    static constexpr int kIdLevel = 1047;
    static constexpr int kIdUsePlan = 1174;
    static constexpr int kIdPlan = 1155;
    static constexpr int kIdPassword = 1114;
    static constexpr int kIdVerifyMark = 1148;
    static constexpr int kIdConfirm = 1115;
    static constexpr int kIdShowPassword = 1116;
    static constexpr int kIdEncryption = 1083;
    static constexpr int kIdCancelPassword = 1117;

    // options: the plans, the password rule and BuildPlanMap; values: the
    // working values OK writes.
    CNameAndLevel(wxWindow* parent, CVeskZipOptions& options, CPackValues& values);
    ~CNameAndLevel() override;

    // The presets, as the caller sets them.
    void SetPreset(const NAMEANDLEVELPRESET& preset) { m_preset = preset; }
    // 1 after OK (the working values written), 0 after Cancel.
    int DoModal();

    // The handlers, callable by tests while the dialog is up.
    // OK: false (the dialog stays, the message shown) when the password
    // breaks the rule or differs from its confirmation.
    bool OnClickedOk();
    void OnSetPassword();
    void OnCancelPassword();
    void OnShowPassword();
    void CheckPasswordRule();
    void OnMethodChange();
    void OnUseMethod();
    void OnUsePlan();

    bool IsPasswordSectionShown() const { return m_bExpanded; }
    bool IsPasswordRuleMet() const { return m_bPasswordRuleMet; }
    // The character the password fields show for each typed one; 0 while the
    // text shows plainly.
    wchar_t GetPasswordChar() const;

    wxTextCtrl* m_pName = nullptr;
    wxButton* m_pSetPassword = nullptr;
    wxRadioButton* m_pUseMethod = nullptr;
    wxChoice* m_pMethod = nullptr;
    wxStaticText* m_pLevelLabel = nullptr;
    wxChoice* m_pLevel = nullptr;
    wxRadioButton* m_pUsePlan = nullptr;
    wxChoice* m_pPlan = nullptr;
    wxButton* m_pOk = nullptr;
    wxTextCtrl* m_pPassword = nullptr;
    wxStaticBitmap* m_pVerifyMark = nullptr;
    wxTextCtrl* m_pConfirm = nullptr;
    wxCheckBox* m_pShowPassword = nullptr;
    wxChoice* m_pEncryption = nullptr;

private:
    void OnInitDialog();
    void FillLevelList(int nMethod);
    void CollapseDialog(bool bCollapse);
    void UpdateOkButton();
    void SetPasswordVisible(bool bVisible);
    void WipeFields();

    CVeskZipOptions& m_options;
    CPackValues& m_values;
    NAMEANDLEVELPRESET m_preset;
    wxWindow* m_pPasswordSection = nullptr;
    wxRadioButton* m_pNoChoice = nullptr;
    bool m_bExpanded = false;
    bool m_bShowPassword = false;
    bool m_bPasswordRuleMet = false;
    bool m_bOkTaken = false;
    int m_nPreviousMethod = 0;
};
