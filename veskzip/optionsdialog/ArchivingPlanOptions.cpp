/*
 * Runs the page on which archiving plans are chosen, added, edited and deleted. It changes only
 * the working lists m_arrEditPlans and m_arrEditPlanRules, which OnInitDialog copies from the
 * options' real lists. The first three characters of a plan entry, "#NN", select its rules. After
 * each change the handlers refill the plan list and then the rules list, with m_nCurPlan as the
 * index of the plan shown and m_bListReady holding back check events while rows are being built.
 */
#include "veskzip/optionsdialog/ArchivingPlanOptions.h"

#include "veskzip/browsers/FileIconList.h"
#include "veskzip/optionsdialog/EditPlan.h"
#include "veskzip/options/PlanRules.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

// Keeps a reference to the options, which must therefore outlive the page.
CArchivingPlanOptions::CArchivingPlanOptions(wxWindow* parent, CVeskZipOptions& options)
    : wxPanel(parent), m_options(options)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Archiving plans"));
    // The controls are children of the static box, not of the page. Their events travel up through
    // the parents, so the page can still bind them by id below.
    wxWindow* box = group->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(box, 1151, wxS("Plan")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_wndPlans = new wxChoice(box, IDC_PLAN_LIST);
    row->Add(m_wndPlans, 1, wxALIGN_CENTER_VERTICAL);
    group->Add(row, 0, wxEXPAND | wxALL, 4);
    m_wndRules = new wxListCtrl(box, IDC_RULES_LIST, wxDefaultPosition, wxSize(-1, 220),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    group->Add(m_wndRules, 1, wxEXPAND | wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(box, IDC_ADD, wxS("Add")), 0, wxRIGHT, 6);
    m_btnEdit = new wxButton(box, IDC_EDIT, wxS("Edit"));
    buttons->Add(m_btnEdit, 0, wxRIGHT, 6);
    m_btnDelete = new wxButton(box, IDC_DELETE, wxS("Delete"));
    buttons->Add(m_btnDelete);
    group->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(group, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(wxEVT_BUTTON, &CArchivingPlanOptions::OnAdd, this, IDC_ADD);
    Bind(wxEVT_BUTTON, &CArchivingPlanOptions::OnEdit, this, IDC_EDIT);
    Bind(wxEVT_BUTTON, &CArchivingPlanOptions::OnDelete, this, IDC_DELETE);
    Bind(wxEVT_CHOICE, &CArchivingPlanOptions::OnSelEndOkPlan, this, IDC_PLAN_LIST);
    Bind(wxEVT_LIST_ITEM_CHECKED, &CArchivingPlanOptions::OnRuleChecked, this, IDC_RULES_LIST);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CArchivingPlanOptions::OnRuleChecked, this, IDC_RULES_LIST);
    // Comes last because it fills controls that must already exist.
    OnInitDialog();
}

// The column order must match AppendRuleRow, which writes the extension, method and level as
// columns 0, 1 and 2.
void CArchivingPlanOptions::SetUpRulesList(wxListCtrl* list)
{
    list->AppendColumn(wxS("Extension"), wxLIST_FORMAT_LEFT, 100);
    list->AppendColumn(wxS("Method"), wxLIST_FORMAT_LEFT, 110);
    list->AppendColumn(wxS("Level/Order"), wxLIST_FORMAT_RIGHT, 80);
    list->EnableCheckBoxes();
}

void CArchivingPlanOptions::AppendRuleRow(wxListCtrl* list, const PLANRULE& rule, bool bIcon)
{
    const long row = list->GetItemCount();
    // An index of -1 means that the row has no icon.
    int icon = -1;
    if (bIcon) {
        // The icon is looked up by file name, so "TXT" becomes "file.txt".
        CString name = L"file." + rule.strExtension;
        icon = CFileIconList::Get().GetFileIcon(name.MakeLower());
    }
    list->InsertItem(row, wxString(rule.strExtension.GetString()), icon);
    list->SetItem(row, 1, wxString(MethodNameFromDigit(rule.strMethod).GetString()));
    list->SetItem(row, 2, wxString(rule.strLevel.GetString()));
    // Setting a box can raise the same event as a click, so a caller that handles those events
    // must hold them back, as FillPlanList does with m_bListReady.
    list->CheckItem(row, rule.bOn);
}

void CArchivingPlanOptions::OnInitDialog()
{
    // The file-type icons are the program's one shared list, borrowed.
    m_wndRules->SetImageList(CFileIconList::Get().GetImageList(), wxIMAGE_LIST_SMALL);
    // Building the page starts the working lists afresh and drops whatever they held before.
    m_options.m_arrEditPlans = m_options.m_arrPlans;
    m_options.m_arrEditPlanRules = m_options.m_arrPlanRules;
    FillPlans();
    // The columns and check boxes must be in place before FillPlanList adds the first row.
    SetUpRulesList(m_wndRules);
    m_nCurPlan = 0;
    if (m_options.m_arrEditPlans.IsEmpty()) {
        m_btnEdit->Disable();
        m_btnDelete->Disable();
    } else {
        FillPlanList(0);
    }
}

// Index n of the control is entry n of m_arrEditPlans. Clearing also drops the selection, so a
// caller must select a plan again, normally through FillPlanList.
void CArchivingPlanOptions::FillPlans()
{
    m_wndPlans->Clear();
    for (const CString& plan : m_options.m_arrEditPlans)
        m_wndPlans->Append(wxString(plan.GetString()));
}

void CArchivingPlanOptions::FillPlanList(int nIndex)
{
    m_bListReady = FALSE;
    m_wndRules->DeleteAllItems();
    // The selection must be set first, as the prefix is read from the selected text. "#02 Fast"
    // gives "#02", which picks rules such as "#02EXE#0,0=1".
    m_wndPlans->SetSelection(nIndex);
    const CString prefix = CString(m_wndPlans->GetStringSelection().ToStdWstring()).Left(3);
    for (const CString& rule : m_options.m_arrEditPlanRules) {
        if (rule.Left(3) == prefix)
            AppendRuleRow(m_wndRules, ParsePlanRule(rule), true);
    }
    m_bListReady = TRUE;
}

void CArchivingPlanOptions::OnSelEndOkPlan(wxCommandEvent&)
{
    const int index = m_wndPlans->GetSelection();
    // Choosing the plan already shown does not rebuild its rows.
    if (index != m_nCurPlan)
        FillPlanList(index);
    m_nCurPlan = index;
}

void CArchivingPlanOptions::OnRuleChecked(wxListEvent& event)
{
    // Ignores the events raised while rows are being filled in or while the box is put back below.
    if (!m_bListReady)
        return;
    // Only the editor switches rules: put the box back.
    m_bListReady = FALSE;
    // The new state is the opposite of the event: a box just checked is unchecked, and the other
    // way round. Without the flag this call would set off the handler again and flip the box
    // endlessly.
    m_wndRules->CheckItem(event.GetIndex(), event.GetEventType() != wxEVT_LIST_ITEM_CHECKED);
    m_bListReady = TRUE;
}

void CArchivingPlanOptions::OnAdd(wxCommandEvent&)
{
    if (m_wndPlans->GetCount() >= static_cast<unsigned>(kMaxPlans)) {
        wxMessageBox(wxS("You cannot define more than 10 archiving plans."), wxS("Error Adding Plan"),
                     wxOK | wxICON_ERROR, this);
        return;
    }
    const int number = GetNewPlanNumber(m_options.m_arrEditPlans);
    const CString plan = FormatPlanEntry(number, L"New_plan_name");
    // The plan and one starting rule go into the working lists before the editor opens, since the
    // editor works on m_options. For number 4 the rule is "#04DEFAULT#1,0=1".
    m_options.m_arrEditPlans.Add(plan);
    m_options.m_arrEditPlanRules.Add(plan.Left(3) + L"DEFAULT#1,0=1");

    CEditPlan editor(this, m_options);
    editor.m_strTitle = L"Add Plan";
    editor.m_strPlan = plan;
    editor.m_bAddMode = 1;
    if (editor.DoModal() != wxID_OK)
        return;
    FillPlans();
    // The plan was added at the end, so the last index selects it.
    m_nCurPlan = static_cast<int>(m_wndPlans->GetCount()) - 1;
    FillPlanList(m_nCurPlan);
    // Both buttons are disabled while there are no plans, and now there is at least one.
    m_btnEdit->Enable();
    m_btnDelete->Enable();
}

void CArchivingPlanOptions::OnEdit(wxCommandEvent&)
{
    // Makes sure that the text read below belongs to the plan whose rules are shown.
    m_wndPlans->SetSelection(m_nCurPlan);
    CEditPlan editor(this, m_options);
    editor.m_strTitle = L"Edit Plan";
    editor.m_strPlan = CString(m_wndPlans->GetStringSelection().ToStdWstring());
    editor.m_bAddMode = 0;
    if (editor.DoModal() != wxID_OK)
        return;
    // Both lists are built again to show what the editor changed, at the same index as before.
    FillPlans();
    FillPlanList(m_nCurPlan);
}

void CArchivingPlanOptions::OnDelete(wxCommandEvent&)
{
    const CString plan = CString(m_wndPlans->GetStringSelection().ToStdWstring());
    if (wxMessageBox(wxString(L"Are you sure you want to delete '") + wxString(plan.GetString()) + wxS("' plan?"),
                     wxS("Confirm Plan Delete"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    RemovePlan(m_options.m_arrEditPlans, plan.Left(3));
    // Rules are matched by number alone, so any left behind would appear under a later plan that
    // was given the same number.
    RemovePlanRules(m_options.m_arrEditPlanRules, plan.Left(3));
    FillPlans();
    m_nCurPlan = 0;
    // With no plan left there is nothing to select, so the rows are cleared here instead of by
    // FillPlanList. Otherwise the first plan is shown.
    if (m_options.m_arrEditPlans.IsEmpty()) {
        m_wndRules->DeleteAllItems();
        m_btnEdit->Disable();
        m_btnDelete->Disable();
    } else {
        FillPlanList(0);
    }
}
