#pragma once

#include "platform/CString.h"
#include "platform/Collections.h"
#include "veskzipdialogs/EngineDialog.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

// The helper's "Name and Compression Settings": archive name and folder, a
// method with its level (PPMd: model order) or an archiving plan, and,
// folded away until "Set password", a password with its confirmation and
// the encryption method. F1 opens its help page. The caller fills the
// members before DoModal and reads them after it.
class CNameAndLevel : public CEngineDialog
{
public:
    enum : int {
        IDC_BROWSE = 201,
        IDC_SET_PASSWORD = 202,
        IDC_MARK = 203,
        IDC_SHOW_PASSWORD = 204,
        IDC_PASSWORD = 205,
        IDC_CONFIRM = 206,
        IDC_ENCRYPTION = 207,
        IDC_CANCEL_PASSWORD = 208,
        IDC_LEVEL_LABEL = 219,
        IDC_LEVEL = 1047,
        IDC_METHOD = 1049,
        IDC_NAME = 1086,
        IDC_FOLDER = 1087,
        IDC_RULE_MARK = 1148,
        IDC_PLAN = 1155,
        IDC_USE_METHOD = 1173,
        IDC_USE_PLAN = 1174,
    };

    CNameAndLevel();
    ~CNameAndLevel() override;
    // wxID_OK when confirmed (the results filled); any other result: cancelled.
    int DoModal();

    // Set by the caller.
    CString m_strName;
    CString m_strFolder;
    int m_nMethod = 0; // list position 0 to 4 on entry, ZIP method code after OK
    int m_nLevel = 0;  // list position on entry, level or model order after OK
    bool m_bNameEditable = true;
    bool m_bFolderEditable = true;
    bool m_bBrowseEnabled = true;
    bool m_bLevelEnabled = false;
    bool m_bUseMethod = false;
    bool m_bUsePlan = false;
    bool m_bSetPasswordAllowed = false;
    bool m_bEncryptionListEnabled = false;
    int m_nEncryption = 0; // 0 Zip 2.0, 1 AES-128, 2 AES-192, 3 AES-256
    bool m_bPasswordRules = false;
    int m_nPasswordRule = 0;
    CStringArray m_arrPlanEntries;
    CStringArray m_arrPlans;
    CString m_strPlanPrefix;

    // Given back.
    bool m_bEncrypt = false;
    CString m_strPasswordResult;
    CMapStringToString m_mapPlan;

    // The handlers, callable by tests while the dialog is up.
    void OnUseMethod();
    void OnUsePlan();
    void OnMethodChange();
    void OnSetPassword();
    void OnCancelPassword();
    void OnShowPassword();
    void OnPasswordChange();
    void OnBrowse();
    // False (a message shown, the dialog stays) when the password breaks the
    // rule or differs from its confirmation.
    bool OnOk();

    bool IsPasswordPartShown() const { return m_bExpanded; }
    bool IsRuleSatisfied() const { return m_bRuleSatisfied; }

    wxTextCtrl* m_editName = nullptr;
    wxTextCtrl* m_editFolder = nullptr;
    wxButton* m_buttonBrowse = nullptr;
    wxRadioButton* m_radioUseMethod = nullptr;
    wxRadioButton* m_radioUsePlan = nullptr;
    wxChoice* m_listMethod = nullptr;
    wxStaticText* m_labelLevel = nullptr;
    wxChoice* m_listLevel = nullptr;
    wxChoice* m_listPlan = nullptr;
    wxButton* m_buttonSetPassword = nullptr;
    wxButton* m_buttonOk = nullptr;
    wxCheckBox* m_checkShowPassword = nullptr;
    wxTextCtrl* m_editPassword = nullptr;
    wxTextCtrl* m_editConfirm = nullptr;
    wxChoice* m_listEncryption = nullptr;
    wxStaticBitmap* m_ruleMark = nullptr;

private:
    void OnInitDialog();
    void FillLevelList(int nMethod);
    void ShowPasswordPart(bool bShow);
    void UpdateOk();
    void WipeFields();

    wxPanel* m_pPasswordPart = nullptr;
    wxRadioButton* m_radioNone = nullptr;
    bool m_bExpanded = false;
    bool m_bShowPassword = false;
    bool m_bRuleSatisfied = false;
    bool m_bOkTaken = false;
    int m_nLastMethod = 0;
};
