#pragma once

#include "platform/Types.h"

#include <wx/panel.h>

class CVeskZipOptions;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;

// The "Encryption" page: whether added entries are encrypted, with which
// method, and the rule typed passwords must follow.
class CEncryptionOptions : public wxPanel
{
public:
    explicit CEncryptionOptions(wxWindow* parent);

    // Loads the page from the options and reads it back into them.
    void LoadOptions(const CVeskZipOptions& options);
    void SaveOptions(CVeskZipOptions& options);

    enum
    {
        IDC_METHOD_LIST = 1083,
        IDC_ENABLE_ENCRYPTION = 1118,
        IDC_ALWAYS_USE_METHOD = 1119,
        IDC_ASK_METHOD = 1120,
        IDC_USE_RULES = 1143,
        IDC_RULE_LITE = 1144,
        IDC_RULE_MIXED = 1145,
        IDC_RULE_STRONG = 1146,
        IDC_RULE_PARANOID = 1147,
    };

    wxChoice* m_wndMethod = nullptr;
    wxCheckBox* m_wndEnable = nullptr;
    BOOL m_bEnable = FALSE;
    wxCheckBox* m_wndUseRules = nullptr;
    BOOL m_bUseRules = FALSE;

private:
    void OnEnableEncryption(wxCommandEvent& event);
    void OnAlwaysUseMethod(wxCommandEvent& event);
    void OnAskMethod(wxCommandEvent& event);
    void OnUseRules(wxCommandEvent& event);
    void EnableRuleButtons(bool bEnable);
};
