#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipdialogs/EngineDialog.h"

class CVeskZipOptions;
class wxButton;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

// "Add Plan" / "Edit Plan": one plan's name and rules, edited in the working
// plan lists. Ends with wxID_OK (the lists hold the plan as shown) or
// wxID_CANCEL (an added plan is taken out again).
class CEditPlan : public CEngineDialog
{
public:
    CEditPlan(wxWindow* parent, CVeskZipOptions& options);

    // Builds the dialog from m_strTitle, m_strPlan and m_bAddMode and runs it.
    int DoModal();

    enum
    {
        IDC_DEF_LEVEL = 1048,
        IDC_DEF_METHOD = 1050,
        IDC_PLAN_LABEL = 1151,
        IDC_EXTENSION = 1152,
        IDC_NUMBER = 1153,
        IDC_NAME = 1154,
        IDC_OK = 1158,
        IDC_CANCEL = 1159,
        IDC_RULES_LIST = 1160,
        IDC_ADD = 1161,
        IDC_EDIT = 1162,
        IDC_DELETE = 1163,
        IDC_CLEAR_ALL = 1164,
        IDC_APPLY_EXT = 1165,
        IDC_APPLY_DEF = 1166,
        IDC_EXT_METHOD = 1167,
        IDC_EXT_LEVEL = 1168,
        IDC_DEF_LEVEL_LABEL = 1169,
        IDC_EXT_LEVEL_LABEL = 1170,
    };

    wxListCtrl* m_wndRules = nullptr;
    CString m_strPlan;
    wxTextCtrl* m_wndName = nullptr;
    wxTextCtrl* m_wndNumber = nullptr;
    wxButton* m_btnClearAll = nullptr;
    wxButton* m_btnDelete = nullptr;
    wxButton* m_btnEdit = nullptr;
    wxChoice* m_wndDefMethod = nullptr;
    wxChoice* m_wndExtMethod = nullptr;
    wxChoice* m_wndDefLevel = nullptr;
    wxChoice* m_wndExtLevel = nullptr;
    wxTextCtrl* m_wndExtension = nullptr;
    wxStaticText* m_wndDefLevelLabel = nullptr;
    wxStaticText* m_wndExtLevelLabel = nullptr;
    int m_nDefMethod = -1;
    int m_nExtMethod = -1;
    wxButton* m_btnApplyDef = nullptr;
    wxButton* m_btnApplyExt = nullptr;
    int m_nEditRow = -1;
    BOOL m_bNewRow = FALSE;
    CString m_strTitle;
    BYTE m_bAddMode = 0;
    BYTE m_bListReady = 0;
    int m_nHelpContext = 0;

protected:
    void OnEscape() override { OnCancel(); }

private:
    void OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnClearAll();
    void OnApplyDefault();
    void OnApplyExtension();
    void OnSelEndOkMethod(bool bDefault);
    void OnChangeExtension();
    void OnItemChanged(wxListEvent& event);
    void OnItemChecked(wxListEvent& event);

    // The default or extension group: method and level lists, label, Apply.
    void EnableGroup(bool bDefault, bool bEnable);
    // Refills a level list for a method index; the label says "Order:" for PPMd.
    void FillLevelList(bool bDefault, int nMethod);
    // Selects the method by name and the level by its text in a group.
    void LoadGroup(bool bDefault, const CString& method, const CString& level);
    // The method name and level text a group shows.
    void ReadGroup(bool bDefault, CString& method, CString& level) const;
    // Clear All is offered while the list holds other rows than one.
    void UpdateClearAll();
    long GetSelectedRow() const;
    bool IsDefaultRow(long row) const;

    CVeskZipOptions& m_options;
};
