/*
 * Runs a modal dialog that edits one plan: its name and its rules, shown as rows of extension,
 * method and level. Opening it copies the rules with the plan's three-character prefix from the
 * options into the list control. Add and Edit load one of the two method groups, and Apply writes
 * that group back to a row; m_bNewRow and m_nEditRow tell Apply which row is meant. The rows are
 * the working copy, and OnOK turns them back into rules in the options. The plan and the title
 * must be set before DoModal, since the controls are filled from them.
 */
#include "veskzip/optionsdialog/EditPlan.h"

#include "veskzip/optionsdialog/ArchivingPlanOptions.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/options/LevelLists.h"
#include "veskzip/options/PlanRules.h"
#include "veskzip/options/VeskZipOptions.h"

#include <cwchar>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

CString ToCString(const wxString& text)
{
    return CString(text.ToStdWstring());
}

} // namespace

// Creates no controls: the control pointers stay null until DoModal builds the dialog.
CEditPlan::CEditPlan(wxWindow* parent, CVeskZipOptions& options)
    : CEngineDialog(parent, wxS("Edit Plan")), m_options(options)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"options.html", L"edit-plan"}; });
}

// Every call builds a full set of controls, so use a new object for each run.
int CEditPlan::DoModal()
{
    OnInitDialog();
    return ShowModal();
}

void CEditPlan::OnInitDialog()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* planRow = new wxBoxSizer(wxHORIZONTAL);
    planRow->Add(new wxStaticText(this, IDC_PLAN_LABEL, wxS("Plan")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_wndNumber = new wxTextCtrl(this, IDC_NUMBER, wxEmptyString, wxDefaultPosition, wxSize(GetCharWidth() * 6, -1));
    // The number is the key by which OnOK and OnCancel find the plan and its rules, so the user
    // may not change it.
    m_wndNumber->Disable();
    planRow->Add(m_wndNumber, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_wndName = new wxTextCtrl(this, IDC_NAME);
    planRow->Add(m_wndName, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(planRow, 0, wxEXPAND | wxALL, 8);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    m_wndRules = new wxListCtrl(this, IDC_RULES_LIST, wxDefaultPosition, wxSize(300, 200),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    listRow->Add(m_wndRules, 1, wxEXPAND | wxRIGHT, 6);
    auto* rowButtons = new wxBoxSizer(wxVERTICAL);
    rowButtons->Add(new wxButton(this, IDC_ADD, wxS("Add")), 0, wxEXPAND | wxBOTTOM, 4);
    m_btnEdit = new wxButton(this, IDC_EDIT, wxS("Edit"));
    rowButtons->Add(m_btnEdit, 0, wxEXPAND | wxBOTTOM, 4);
    m_btnDelete = new wxButton(this, IDC_DELETE, wxS("Delete"));
    rowButtons->Add(m_btnDelete, 0, wxEXPAND | wxBOTTOM, 4);
    m_btnClearAll = new wxButton(this, IDC_CLEAR_ALL, wxS("Clear All"));
    rowButtons->Add(m_btnClearAll, 0, wxEXPAND);
    listRow->Add(rowButtons);
    top->Add(listRow, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    // Builds either method group from the same code and stores its controls in the members for
    // that group. Only the extension group gets an extension field, so m_wndExtension is null
    // until the second call.
    auto makeGroup = [&](bool bDefault) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this, bDefault ? wxS("Default method") : wxS("Method for extension"));
        wxWindow* box = group->GetStaticBox();
        auto* grid = new wxFlexGridSizer(2, 4, 6);
        grid->AddGrowableCol(1);
        if (!bDefault) {
            grid->Add(new wxStaticText(box, wxID_ANY, wxS("Extension:")), 0, wxALIGN_CENTER_VERTICAL);
            m_wndExtension = new wxTextCtrl(box, IDC_EXTENSION);
            grid->Add(m_wndExtension, 1, wxEXPAND);
        }
        grid->Add(new wxStaticText(box, wxID_ANY, wxS("Method:")), 0, wxALIGN_CENTER_VERTICAL);
        auto* method = new wxChoice(box, bDefault ? IDC_DEF_METHOD : IDC_EXT_METHOD);
        for (const wchar_t* name : kCompressionMethodNames)
            method->Append(name);
        grid->Add(method, 1, wxEXPAND);
        auto* label = new wxStaticText(box, bDefault ? IDC_DEF_LEVEL_LABEL : IDC_EXT_LEVEL_LABEL, wxS("Level:"));
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        auto* level = new wxChoice(box, bDefault ? IDC_DEF_LEVEL : IDC_EXT_LEVEL);
        grid->Add(level, 1, wxEXPAND);
        group->Add(grid, 0, wxEXPAND | wxALL, 4);
        auto* apply = new wxButton(box, bDefault ? IDC_APPLY_DEF : IDC_APPLY_EXT, wxS("Apply"));
        group->Add(apply, 0, wxALIGN_RIGHT | wxALL, 4);
        (bDefault ? m_wndDefMethod : m_wndExtMethod) = method;
        (bDefault ? m_wndDefLevel : m_wndExtLevel) = level;
        (bDefault ? m_wndDefLevelLabel : m_wndExtLevelLabel) = label;
        (bDefault ? m_btnApplyDef : m_btnApplyExt) = apply;
        groups->Add(group, 1, wxEXPAND | (bDefault ? wxRIGHT : 0), 6);
    };
    makeGroup(true);
    makeGroup(false);
    top->Add(groups, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, IDC_OK, wxS("&OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, IDC_CANCEL, wxS("&Cancel")));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    // The handlers are bound to the dialog although some buttons and lists sit inside static
    // boxes. Command events travel up through the parent windows, and the ids tell them apart.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDC_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_EDIT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearAll(); }, IDC_CLEAR_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApplyDefault(); }, IDC_APPLY_DEF);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApplyExtension(); }, IDC_APPLY_EXT);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelEndOkMethod(true); }, IDC_DEF_METHOD);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelEndOkMethod(false); }, IDC_EXT_METHOD);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeExtension(); }, IDC_EXTENSION);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CEditPlan::OnItemChanged, this, IDC_RULES_LIST);
    Bind(wxEVT_LIST_ITEM_CHECKED, &CEditPlan::OnItemChecked, this, IDC_RULES_LIST);
    Bind(wxEVT_LIST_ITEM_UNCHECKED, &CEditPlan::OnItemChecked, this, IDC_RULES_LIST);

    CArchivingPlanOptions::SetUpRulesList(m_wndRules);
    // A plan text is three characters, a space and the name: "003 Texts" gives the number "003"
    // and, from position 4, the name "Texts".
    const CString prefix = m_strPlan.Left(3);
    m_wndNumber->ChangeValue(wxString(prefix.GetString()));
    m_wndName->ChangeValue(wxString(m_strPlan.Mid(4).GetString()));
    // Rules of all plans share one array, so only those with this plan's prefix become rows.
    // m_bListReady is still 0 here, which makes OnItemChecked ignore check marks set while the
    // rows are added.
    for (const CString& rule : m_options.m_arrEditPlanRules) {
        if (rule.Left(3) == prefix)
            CArchivingPlanOptions::AppendRuleRow(m_wndRules, ParsePlanRule(rule), false);
    }
    m_bListReady = 1;
    UpdateClearAll();
    m_btnEdit->Disable();
    m_btnDelete->Disable();
    // Both groups stay closed until Add or Edit says which row Apply is to write.
    EnableGroup(true, false);
    EnableGroup(false, false);
    m_nDefMethod = -1;
    m_bNewRow = FALSE;
    SetTitle(wxString(m_strTitle.GetString()));
    m_nHelpContext = m_strTitle == L"Add Plan" ? 389 : 388;
    FinishLayout(top);
}

// Opens the level list whatever the method is. To have it closed for Store, call FillLevelList or
// LoadGroup after this, as OnAdd and OnEdit do.
void CEditPlan::EnableGroup(bool bDefault, bool bEnable)
{
    if (!bDefault)
        m_wndExtension->Enable(bEnable);
    (bDefault ? m_wndDefMethod : m_wndExtMethod)->Enable(bEnable);
    (bDefault ? m_wndDefLevel : m_wndExtLevel)->Enable(bEnable);
    (bDefault ? m_btnApplyDef : m_btnApplyExt)->Enable(bEnable);
}

// Selects the method's default level. The level list is enabled only if the method list of the
// same group is, so refilling a closed group does not open it.
void CEditPlan::FillLevelList(bool bDefault, int nMethod)
{
    wxChoice* list = bDefault ? m_wndDefLevel : m_wndExtLevel;
    LEVELLIST levels = GetLevelList(nMethod);
    list->Clear();
    for (const CString& item : levels.arrItems)
        list->Append(wxString(item.GetString()));
    list->SetSelection(levels.nDefaultIndex);
    // Store has no levels.
    list->Enable(nMethod != methodStore && (bDefault ? m_wndDefMethod : m_wndExtMethod)->IsEnabled());
    (bDefault ? m_wndDefLevelLabel : m_wndExtLevelLabel)->SetLabel(nMethod == methodPpmd ? wxS("Order:") : wxS("Level:"));
}

void CEditPlan::LoadGroup(bool bDefault, const CString& method, const CString& level)
{
    const int index = MethodIndexFromName(method);
    (bDefault ? m_wndDefMethod : m_wndExtMethod)->SetSelection(index);
    FillLevelList(bDefault, index);
    wxChoice* list = bDefault ? m_wndDefLevel : m_wndExtLevel;
    // The level text is read as a decimal number from its leading digits, so "9" gives 9 and a
    // text without digits gives 0. If the resulting position is outside the list, the default from
    // FillLevelList stays.
    const int levelIndex = IndexFromLevel(index, static_cast<int>(std::wcstol(level.GetString(), nullptr, 10)));
    if (levelIndex >= 0 && levelIndex < static_cast<int>(list->GetCount()))
        list->SetSelection(levelIndex);
    (bDefault ? m_nDefMethod : m_nExtMethod) = index;
}

// Store is given the level text "0", because its level list does not count. For other methods
// LevelTextFromItem makes the row text from the selected entry.
void CEditPlan::ReadGroup(bool bDefault, CString& method, CString& level) const
{
    wxChoice* methods = bDefault ? m_wndDefMethod : m_wndExtMethod;
    wxChoice* levels = bDefault ? m_wndDefLevel : m_wndExtLevel;
    method = ToCString(methods->GetStringSelection());
    level = methods->GetSelection() == methodStore ? CString(L"0") : LevelTextFromItem(ToCString(levels->GetStringSelection()));
}

// A single remaining row is taken to be the default rule, which OnClearAll would keep anyway.
void CEditPlan::UpdateClearAll()
{
    m_btnClearAll->Enable(m_wndRules->GetItemCount() != 1);
}

// Returns -1 if no row is selected. The list allows one selected row at most, so the first match
// is the only one.
long CEditPlan::GetSelectedRow() const
{
    return m_wndRules->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// The default rule is known only by the text of its first column, in upper or lower case. Row -1
// gives false, so callers that need a real row must test for it themselves.
bool CEditPlan::IsDefaultRow(long row) const
{
    return row >= 0 && ToCString(m_wndRules->GetItemText(row)).MakeUpper() == L"DEFAULT";
}

// The default rule can be edited but not deleted.
void CEditPlan::OnItemChanged(wxListEvent& event)
{
    m_btnEdit->Enable();
    m_btnDelete->Enable(!IsDefaultRow(event.GetIndex()));
}

void CEditPlan::OnItemChecked(wxListEvent& event)
{
    if (!m_bListReady || !IsDefaultRow(event.GetIndex()))
        return;
    // The default rule is always in force.
    m_bListReady = 0;
    // Puts the check mark back to the state before the click: an uncheck event checks the row
    // again, and a check event unchecks it. CheckItem raises such an event itself, so m_bListReady
    // is 0 meanwhile to stop the handler from answering its own change.
    m_wndRules->CheckItem(event.GetIndex(), event.GetEventType() != wxEVT_LIST_ITEM_CHECKED);
    m_bListReady = 1;
}

// Adds no row yet; the group is only filled with starting values, and OnApplyExtension inserts the
// row. SetSelection sends no choice event, so the level list and m_nExtMethod are brought up to
// date here by hand.
void CEditPlan::OnAdd()
{
    m_bNewRow = TRUE;
    EnableGroup(false, true);
    EnableGroup(true, false);
    m_wndExtension->ChangeValue(wxS("New_Ext"));
    m_wndExtMethod->SetSelection(methodStore);
    FillLevelList(false, methodStore);
    m_nExtMethod = methodStore;
}

void CEditPlan::OnEdit()
{
    const long row = GetSelectedRow();
    if (row < 0)
        return;
    // Apply uses this remembered row and not the selection, which may move in the meantime.
    // OnDelete and OnClearAll reset it to -1, since removing rows shifts the numbers.
    m_nEditRow = static_cast<int>(row);
    // An Add not applied is given up: Apply changes this row.
    m_bNewRow = FALSE;
    const bool bDefault = IsDefaultRow(row);
    // The group must be open before LoadGroup, which enables the level list only if the method
    // list is enabled.
    EnableGroup(bDefault, true);
    EnableGroup(!bDefault, false);
    LoadGroup(bDefault, ToCString(m_wndRules->GetItemText(row, 1)), ToCString(m_wndRules->GetItemText(row, 2)));
    if (!bDefault)
        m_wndExtension->ChangeValue(m_wndRules->GetItemText(row));
}

void CEditPlan::OnSelEndOkMethod(bool bDefault)
{
    const int index = (bDefault ? m_wndDefMethod : m_wndExtMethod)->GetSelection();
    int& shown = bDefault ? m_nDefMethod : m_nExtMethod;
    // Picking the method already shown leaves the list alone, so the chosen level survives.
    if (index != shown)
        FillLevelList(bDefault, index);
    shown = index;
}

// Runs for typed text; ChangeValue, used by OnAdd and OnEdit, sends no text event. The name
// DEFAULT is refused in any case of letters, because IsDefaultRow would take such a row for the
// default rule.
void CEditPlan::OnChangeExtension()
{
    CString text = ToCString(m_wndExtension->GetValue());
    text.Trim();
    m_btnApplyExt->Enable(!text.IsEmpty() && CString(text).MakeUpper() != L"DEFAULT");
}

// Writes the method and level columns only, so the first column still marks the row as the
// default. Without a remembered row nothing happens.
void CEditPlan::OnApplyDefault()
{
    if (m_nEditRow < 0 || m_nEditRow >= m_wndRules->GetItemCount())
        return;
    CString method, level;
    ReadGroup(true, method, level);
    m_wndRules->SetItem(m_nEditRow, 1, wxString(method.GetString()));
    m_wndRules->SetItem(m_nEditRow, 2, wxString(level.GetString()));
    EnableGroup(true, false);
    UpdateClearAll();
}

// Checks the extension first and touches the list only when all checks pass. A refusal leaves the
// group open with its contents, so the user can correct the text and apply again.
void CEditPlan::OnApplyExtension()
{
    CString extension = ToCString(m_wndExtension->GetValue());
    // Rows are compared in upper case as well, so "txt" is refused if "TXT" is already there.
    extension.MakeUpper();
    auto refuse = [this](const wxChar* text) {
        wxMessageBox(text, wxS("Error Adding Extension"), wxOK | wxICON_ERROR, this);
        m_wndExtension->SetFocus();
    };
    // The extension becomes a key of the options file and is split at "#" and "=".
    if (!IsUsableRuleExtension(extension)) {
        refuse(wxS("The extension contains characters that cannot be used."));
        return;
    }
    for (long row = 0; row < m_wndRules->GetItemCount(); ++row) {
        // An edited row may keep its own extension, for example when only its level changes. For a
        // new row nothing is skipped, because m_nEditRow may still name a row from an earlier
        // edit.
        if (!m_bNewRow && row == m_nEditRow)
            continue;
        if (ToCString(m_wndRules->GetItemText(row)).MakeUpper() == extension) {
            refuse(wxS("This extension already exists. Specify a different extension."));
            return;
        }
    }
    CString method, level;
    ReadGroup(false, method, level);
    long row = m_nEditRow;
    if (m_bNewRow) {
        // The new row goes to the end, and InsertItem returns its index for the two columns set
        // below.
        row = m_wndRules->InsertItem(m_wndRules->GetItemCount(), wxString(extension.GetString()));
        m_bNewRow = FALSE;
    } else if (row < 0 || row >= m_wndRules->GetItemCount()) {
        return;
    } else {
        m_wndRules->SetItemText(row, wxString(extension.GetString()));
    }
    m_wndRules->SetItem(row, 1, wxString(method.GetString()));
    m_wndRules->SetItem(row, 2, wxString(level.GetString()));
    EnableGroup(false, false);
    if (IsShown())
        m_wndRules->EnsureVisible(m_wndRules->GetItemCount() - 1);
    UpdateClearAll();
}

void CEditPlan::OnDelete()
{
    const long row = GetSelectedRow();
    if (row >= 0 && !IsDefaultRow(row)) {
        m_wndRules->DeleteItem(row);
        // A pending edit could name the removed row.
        EnableGroup(true, false);
        EnableGroup(false, false);
        m_bNewRow = FALSE;
        m_nEditRow = -1;
    }
    // The selected row is gone, so both buttons wait for OnItemChanged to enable them with the
    // next selection.
    m_btnEdit->Disable();
    m_btnDelete->Disable();
    UpdateClearAll();
}

void CEditPlan::OnClearAll()
{
    // Goes from the last row to the first, so a deletion does not shift the rows still to be
    // visited. With DEFAULT in row 0 and two others, rows 2 and 1 are deleted and row 0 stays.
    for (long row = m_wndRules->GetItemCount() - 1; row >= 0; --row) {
        if (!IsDefaultRow(row))
            m_wndRules->DeleteItem(row);
    }
    EnableGroup(true, false);
    EnableGroup(false, false);
    m_bNewRow = FALSE;
    m_nEditRow = -1;
    UpdateClearAll();
    // The default rule can still be edited. If no row is selected, OnEdit returns without doing
    // anything.
    m_btnEdit->Enable();
    m_btnDelete->Disable();
}

// Stores the name and the rows of the list. Values changed in a group but not applied are not in
// the rows and are lost.
void CEditPlan::OnOK()
{
    const CString name = ToCString(m_wndName->GetValue());
    // The options file keeps no plan without a name, nor its rules.
    if (!IsUsablePlanName(name)) {
        wxMessageBox(wxS("The plan name cannot be empty."), wxS("Vesk-ZIP Archiver"), wxOK | wxICON_EXCLAMATION, this);
        m_wndName->SetFocus();
        return;
    }
    const CString prefix = ToCString(m_wndNumber->GetValue());
    // Replaces the entry with the same prefix in place, so the plan keeps its position. If there
    // is none, no entry is added.
    for (CString& plan : m_options.m_arrEditPlans) {
        if (plan.Left(3) == prefix) {
            plan = prefix + L" " + name;
            break;
        }
    }
    // The old rules must go before the rows are added, or each unchanged rule would be there
    // twice. The plan's rules end up at the end of the shared array, in row order.
    RemovePlanRules(m_options.m_arrEditPlanRules, prefix);
    for (long row = 0; row < m_wndRules->GetItemCount(); ++row) {
        PLANRULE rule;
        rule.strExtension = ToCString(m_wndRules->GetItemText(row));
        // The list shows method names, while a rule holds the method as a digit.
        rule.strMethod = MethodDigitFromName(ToCString(m_wndRules->GetItemText(row, 1)));
        rule.strLevel = ToCString(m_wndRules->GetItemText(row, 2));
        rule.bOn = m_wndRules->IsItemChecked(row);
        m_options.m_arrEditPlanRules.Add(FormatPlanRule(prefix, rule));
    }
    Finish(wxID_OK);
}

// The lists are not written before OnOK, so a cancelled edit has nothing to undo. In add mode the
// entry with this prefix, and its rules, are taken out. Escape comes here too.
void CEditPlan::OnCancel()
{
    if (m_bAddMode) {
        const CString prefix = ToCString(m_wndNumber->GetValue());
        RemovePlan(m_options.m_arrEditPlans, prefix);
        RemovePlanRules(m_options.m_arrEditPlanRules, prefix);
    }
    Finish(wxID_CANCEL);
}
