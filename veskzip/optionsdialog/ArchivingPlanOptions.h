#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <wx/panel.h>

class CVeskZipOptions;
class wxButton;
class wxChoice;
class wxCommandEvent;
class wxListCtrl;
class wxListEvent;
struct PLANRULE;

// The "Archiving Plans" page: the plans of the working list and the rules
// of the one chosen. Rules are switched on and off only in the plan editor.
class CArchivingPlanOptions : public wxPanel
{
public:
    // Creates the page; the working plan lists become copies of the options' plans.
    CArchivingPlanOptions(wxWindow* parent, CVeskZipOptions& options);

    // Shows the rules of the plan at that index of the plan list.
    void FillPlanList(int nIndex);

    // A rules list: the three columns, a check box per row, whole-row selection.
    static void SetUpRulesList(wxListCtrl* list);
    // Appends a row for a rule (with the icon of its extension's file type when bIcon).
    static void AppendRuleRow(wxListCtrl* list, const PLANRULE& rule, bool bIcon);

    enum
    {
        IDC_DELETE = 3,
        IDC_EDIT = 1154,
        IDC_PLAN_LIST = 1155,
        IDC_RULES_LIST = 1156,
        IDC_ADD = 1157,
    };

    wxChoice* m_wndPlans = nullptr;
    wxListCtrl* m_wndRules = nullptr;
    int m_nCurPlan = 0;
    BOOL m_bListReady = FALSE;
    wxButton* m_btnDelete = nullptr;
    wxButton* m_btnEdit = nullptr;

private:
    void OnInitDialog();
    void OnAdd(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnSelEndOkPlan(wxCommandEvent& event);
    void OnRuleChecked(wxListEvent& event);
    void FillPlans();

    CVeskZipOptions& m_options;
};
