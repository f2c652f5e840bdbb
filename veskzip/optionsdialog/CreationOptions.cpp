/*
 * Builds an options page of radio groups and choice lists, keeps their enabled states in step with
 * the user's clicks, and writes the result back when asked. The constructor creates the controls,
 * fills the method list, binds the handlers and ends with OnInitDialog, which loads the stored
 * values. From then on the handlers change only controls and the two fields m_nMethod and
 * m_nLevel; the options object is not written until SaveOptions runs. SaveOptions reads the
 * controls themselves, not those two fields, so what the page shows is what gets stored.
 */
#include "veskzip/optionsdialog/CreationOptions.h"

#include "veskzip/options/LevelLists.h"
#include "veskzip/optionsdialog/OptionPages.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace {


// wxRB_GROUP on the first button starts a new exclusive group, and the buttons created after it
// join that group until the next one with the flag. The order of calls therefore decides which
// buttons exclude each other.
wxRadioButton* AddRadio(wxStaticBoxSizer* box, int id, const wxChar* text, bool bFirst)
{
    auto* radio = new wxRadioButton(box->GetStaticBox(), id, text, wxDefaultPosition, wxDefaultSize,
                                    bFirst ? wxRB_GROUP : 0);
    box->Add(radio, 0, wxALL, 4);
    return radio;
}

} // namespace

CCreationOptions::CCreationOptions(wxWindow* parent, CVeskZipOptions& options) : wxPanel(parent), m_options(options)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* name = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Archive name"));
    AddRadio(name, IDC_FIRST_ITEM_NAME, wxS("First added item name"), true);
    AddRadio(name, IDC_ASK_BEFORE_CREATION, wxS("Ask before creation"), false);
    sizer->Add(name, 0, wxEXPAND | wxBOTTOM, 8);

    auto* method = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Compression method / Archiving plan"));
    wxWindow* methodBox = method->GetStaticBox();
    // Puts a radio button and its choice list side by side. Both rows and the "Ask before adding"
    // button after them form one exclusive group, because only the first row passes bFirst as
    // true.
    auto addRow = [&](int radioId, const wxChar* text, bool bFirst, int listId) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxRadioButton(methodBox, radioId, text, wxDefaultPosition, wxDefaultSize, bFirst ? wxRB_GROUP : 0),
                 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        auto* list = new wxChoice(methodBox, listId);
        row->Add(list, 1, wxALIGN_CENTER_VERTICAL);
        method->Add(row, 0, wxEXPAND | wxALL, 4);
        return list;
    };
    m_wndMethod = addRow(IDC_ALWAYS_USE_METHOD, wxS("Always use method"), true, IDC_METHOD_LIST);
    m_wndPlan = addRow(IDC_ALWAYS_USE_PLAN, wxS("Always use plan"), false, IDC_PLAN_LIST);
    AddRadio(method, IDC_ASK_METHOD, wxS("Ask before adding"), false);
    sizer->Add(method, 0, wxEXPAND | wxBOTTOM, 8);

    m_pLevelGroup = new wxStaticBox(this, IDC_LEVEL_GROUP, wxS("Compression level"));
    auto* level = new wxStaticBoxSizer(m_pLevelGroup, wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pAlwaysUseLevel = new wxRadioButton(m_pLevelGroup, IDC_ALWAYS_USE_LEVEL, wxS("Always use level"),
                                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    row->Add(m_pAlwaysUseLevel, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_wndLevel = new wxChoice(m_pLevelGroup, IDC_LEVEL_LIST);
    row->Add(m_wndLevel, 1, wxALIGN_CENTER_VERTICAL);
    level->Add(row, 0, wxEXPAND | wxALL, 4);
    m_pDefaultLevel = AddRadio(level, IDC_DEFAULT_LEVEL, wxS("Default compression"), false);
    m_pAskLevel = AddRadio(level, IDC_ASK_LEVEL, wxS("Ask before adding"), false);
    m_pNoLevel = CreateNoneRadio(m_pLevelGroup);
    sizer->Add(level, 0, wxEXPAND);
    SetSizer(sizer);

    // A list position is used directly as the method index: it is compared with methodStore and
    // methodPpmd and stored as the compression method. The order of the names must match those
    // values.
    for (const wchar_t* methodName : kCompressionMethodNames)
        m_wndMethod->Append(methodName);

    Bind(wxEVT_RADIOBUTTON, &CCreationOptions::OnAlwaysUseLevel, this, IDC_ALWAYS_USE_LEVEL);
    Bind(wxEVT_RADIOBUTTON, &CCreationOptions::OnDefaultLevel, this, IDC_DEFAULT_LEVEL);
    Bind(wxEVT_RADIOBUTTON, &CCreationOptions::OnAskLevel, this, IDC_ASK_LEVEL);
    Bind(wxEVT_RADIOBUTTON, &CCreationOptions::OnAlwaysUseMethod, this, IDC_ALWAYS_USE_METHOD);
    Bind(wxEVT_RADIOBUTTON, &CCreationOptions::OnAskMethod, this, IDC_ASK_METHOD);
    Bind(wxEVT_RADIOBUTTON, &CCreationOptions::OnAlwaysUsePlan, this, IDC_ALWAYS_USE_PLAN);
    Bind(wxEVT_CHOICE, &CCreationOptions::OnSelChangeMethod, this, IDC_METHOD_LIST);
    // Comes last because it selects entries in the method list, which has to be filled by then.
    OnInitDialog();
}

// Clearing the list also drops the selection, so the method's default is selected anew. A caller
// that wants a stored level must select it after this call, as OnInitDialog does.
void CCreationOptions::FillLevelCombo(int nMethod)
{
    LEVELLIST list = GetLevelList(nMethod);
    m_wndLevel->Clear();
    for (const CString& item : list.arrItems)
        m_wndLevel->Append(wxString(item.GetString()));
    m_wndLevel->SetSelection(list.nDefaultIndex);
}

// Leaves the level list alone. Callers set it separately, since it also depends on which of the
// three buttons is checked.
void CCreationOptions::EnableLevelButtons(bool bEnable)
{
    m_pAlwaysUseLevel->Enable(bEnable);
    m_pDefaultLevel->Enable(bEnable);
    m_pAskLevel->Enable(bEnable);
}

void CCreationOptions::SetLevelTexts(bool bOrder)
{
    m_pLevelGroup->SetLabel(bOrder ? wxS("Model order") : wxS("Compression level"));
    m_pAlwaysUseLevel->SetLabel(bOrder ? wxS("Always use order") : wxS("Always use level"));
    m_pDefaultLevel->SetLabel(bOrder ? wxS("Default order") : wxS("Default compression"));
}

// The order matters: the method decides the contents of the level list, the level is then selected
// in it, and the Store check at the end overrides what was enabled before.
void CCreationOptions::OnInitDialog()
{
    int plan = 0;
    // A plan is stored by its first three characters only. With "002" stored and "002 Docs" at
    // position 1, plan becomes 1; without a match it stays 0, the first entry.
    for (int i = 0; i < m_options.m_arrPlans.GetSize(); ++i) {
        m_wndPlan->Append(wxString(m_options.m_arrPlans[i].GetString()));
        if (m_options.m_bUsePlan && plan == 0 && m_options.m_arrPlans[i].Left(3) == m_options.m_strArchivingPlan)
            plan = i;
    }
    if (!m_options.m_arrPlans.IsEmpty())
        m_wndPlan->SetSelection(0);

    SetPageCheck(this, m_options.m_bAskBeforeCreation ? IDC_ASK_BEFORE_CREATION : IDC_FIRST_ITEM_NAME, true);

    // A fixed method takes precedence over a plan if both flags are set. The level controls are
    // usable only with a fixed method.
    const bool bFixedMethod = m_options.m_bUseMethod != 0;
    if (bFixedMethod) {
        SetPageCheck(this, IDC_ALWAYS_USE_METHOD, true);
        m_wndMethod->Enable();
        m_wndPlan->Disable();
    } else if (m_options.m_bUsePlan) {
        SetPageCheck(this, IDC_ALWAYS_USE_PLAN, true);
        m_wndPlan->Enable();
        m_wndMethod->Disable();
    } else {
        SetPageCheck(this, IDC_ASK_METHOD, true);
        m_wndMethod->SetSelection(0);
        if (!m_options.m_arrPlans.IsEmpty())
            m_wndPlan->SetSelection(0);
        m_wndMethod->Disable();
        m_wndPlan->Disable();
    }
    if (!bFixedMethod) {
        EnableLevelButtons(false);
        m_wndLevel->Disable();
    }

    // A stored method outside 0 to 4, such as the -1 that SaveOptions writes for "Ask before
    // adding", shows the first entry while m_nMethod keeps the stored number. OnAlwaysUseMethod
    // reads the list again when a fixed method is chosen.
    m_nMethod = m_options.m_nCompressionMethod;
    m_wndMethod->SetSelection(m_nMethod >= 0 && m_nMethod <= 4 ? m_nMethod : 0);
    if (m_nMethod == methodPpmd)
        SetLevelTexts(true);
    FillLevelCombo(m_nMethod);

    const int level = m_options.m_nCompressionLevel;
    // -1 and -2 are markers and not levels, so they bypass IndexFromLevel and go into m_nLevel
    // unchanged.
    if (level == -1 || level == -2) {
        m_nLevel = level;
        SetPageCheck(this, level == -1 ? IDC_DEFAULT_LEVEL : IDC_ASK_LEVEL, true);
        m_wndLevel->Disable();
    } else if (level >= 0 && level <= 16) {
        // The options hold a level, the list needs a position. If the position falls outside the
        // list, the default set by FillLevelCombo stays selected.
        m_nLevel = IndexFromLevel(m_nMethod, level);
        m_pAlwaysUseLevel->SetValue(true);
        if (m_nLevel >= 0 && m_nLevel < static_cast<int>(m_wndLevel->GetCount()))
            m_wndLevel->SetSelection(m_nLevel);
        m_wndLevel->Enable(bFixedMethod);
    } else {
        m_nLevel = IndexFromLevel(m_nMethod, level);
        m_pNoLevel->SetValue(true);
        m_wndLevel->Disable();
    }

    if (m_options.m_bUsePlan && !m_options.m_arrPlans.IsEmpty())
        m_wndPlan->SetSelection(plan);

    // Store has no level to choose, so this must follow the level branches above, which may have
    // enabled the list.
    if (m_nMethod == methodStore) {
        EnableLevelButtons(false);
        m_wndLevel->Disable();
    }
}

void CCreationOptions::OnAlwaysUseLevel(wxCommandEvent&)
{
    m_wndLevel->Enable();
    // The list keeps its selection while disabled, so the index is read back here to replace a -1
    // or -2.
    m_nLevel = m_wndLevel->GetSelection();
}

void CCreationOptions::OnDefaultLevel(wxCommandEvent&)
{
    m_wndLevel->Disable();
    m_nLevel = -1;
}

void CCreationOptions::OnAskLevel(wxCommandEvent&)
{
    m_wndLevel->Disable();
    m_nLevel = -2;
}

void CCreationOptions::OnAlwaysUseMethod(wxCommandEvent&)
{
    m_wndMethod->Enable();
    m_wndPlan->Disable();
    EnableLevelButtons(true);
    // The list opens only if "Always use level" is the checked button; the Store test below can
    // still close it.
    m_wndLevel->Enable(m_pAlwaysUseLevel->GetValue());
    m_nMethod = m_wndMethod->GetSelection();
    if (m_nMethod == methodStore) {
        EnableLevelButtons(false);
        m_wndLevel->Disable();
    }
}

void CCreationOptions::OnAskMethod(wxCommandEvent&)
{
    m_wndMethod->Disable();
    m_wndPlan->Disable();
    // With the method left open the level is left open too, and SaveOptions then stores -2 for it.
    m_pAskLevel->SetValue(true);
    EnableLevelButtons(false);
    m_wndLevel->Disable();
}

// The rules of a plan carry their own method and level, so both choices on this page are closed.
void CCreationOptions::OnAlwaysUsePlan(wxCommandEvent&)
{
    m_wndPlan->Enable();
    m_wndMethod->Disable();
    EnableLevelButtons(false);
    m_wndLevel->Disable();
}

// Compares the new selection with m_nMethod, which still holds the previous one, so that field may
// be updated only at the end. Going from PPMd to Store, for example, disables the level controls,
// restores the level texts and refills the list.
void CCreationOptions::OnSelChangeMethod(wxCommandEvent&)
{
    const int method = m_wndMethod->GetSelection();
    if (m_nMethod == methodStore && method != methodStore) {
        EnableLevelButtons(true);
        if (m_nLevel >= 0 && m_nLevel <= 14)
            m_wndLevel->Enable();
    }
    if (method == methodStore && m_nMethod != methodStore) {
        EnableLevelButtons(false);
        m_wndLevel->Disable();
    }
    if (method == methodPpmd && m_nMethod != methodPpmd)
        SetLevelTexts(true);
    if (method != methodPpmd && m_nMethod == methodPpmd)
        SetLevelTexts(false);
    // Picking the same method again skips the refill and so keeps the level the user had selected.
    if (method != m_nMethod)
        FillLevelCombo(method);
    m_nMethod = method;
}

void CCreationOptions::SaveOptions()
{
    m_options.m_bAskBeforeCreation = GetPageCheck(this, IDC_ASK_BEFORE_CREATION);
    // The list position is turned back into a level with the method's help, the reverse of the
    // step in OnInitDialog. If none of the three buttons is checked, the stored level stays
    // unchanged.
    if (m_pAlwaysUseLevel->GetValue())
        m_options.m_nCompressionLevel = LevelFromIndex(m_wndMethod->GetSelection(), m_wndLevel->GetSelection());
    else if (m_pDefaultLevel->GetValue())
        m_options.m_nCompressionLevel = -1;
    else if (m_pAskLevel->GetValue())
        m_options.m_nCompressionLevel = -2;

    if (GetPageCheck(this, IDC_ALWAYS_USE_METHOD)) {
        m_options.m_nCompressionMethod = m_wndMethod->GetSelection();
        m_options.m_bUseMethod = 1;
    } else {
        m_options.m_bUseMethod = 0;
    }

    if (GetPageCheck(this, IDC_ALWAYS_USE_PLAN)) {
        // An empty plan list leaves no plan: the map is empty then.
        m_options.m_strArchivingPlan = CString(m_wndPlan->GetStringSelection().ToStdWstring()).Left(3);
        m_options.m_bUsePlan = 1;
        // Takes the prefix stored just above, so it must follow that assignment.
        m_options.BuildPlanMap(m_options.m_strArchivingPlan);
    } else {
        // Five characters can never equal the three-character prefix that OnInitDialog compares,
        // so this text matches no plan.
        m_options.m_strArchivingPlan = L"Empty";
        m_options.m_bUsePlan = 0;
    }

    // Both use flags are 0 in this case. With a plan chosen instead, the earlier method number is
    // kept.
    if (GetPageCheck(this, IDC_ASK_METHOD))
        m_options.m_nCompressionMethod = -1;
}
