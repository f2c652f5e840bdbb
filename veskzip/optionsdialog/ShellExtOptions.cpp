/*
 * Fills a panel of check boxes from the options and the registration state, then tells whether the
 * registration must be redone and writes the switches back. Handlers copy the three single boxes
 * into members, while the list rows are read from the control whenever GetSwitches runs. Changes
 * are judged against a snapshot that the constructor takes as its last step.
 */
#include "veskzip/optionsdialog/ShellExtOptions.h"

#include "veskzip/options/ShellExtensionSwitches.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

CShellExtOptions::CShellExtOptions(wxWindow* parent, const CVeskZipOptions& options) : wxPanel(parent)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Shell extension"));
    wxWindow* box = group->GetStaticBox();
    m_chkActivate =
        new wxCheckBox(box, IDC_ACTIVATE_SHELL_EXTENSION, wxS("Activate Vesk-ZIP Archiver shell extension"));
    group->Add(m_chkActivate, 0, wxALL, 4);
    group->Add(new wxStaticText(box, wxID_ANY, wxS("Context menu items:")), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    m_lstItems = new wxCheckListBox(box, IDC_SHELL_MENU_ITEMS, wxDefaultPosition, wxSize(-1, 200));
    group->Add(m_lstItems, 1, wxEXPAND | wxALL, 4);
    m_chkCascaded = new wxCheckBox(box, IDC_CASCADED_MENU, wxS("Cascaded menu"));
    group->Add(m_chkCascaded, 0, wxALL, 4);
    m_chkShowIcons = new wxCheckBox(box, IDC_SHOW_ICONS, wxS("Show icons"));
    group->Add(m_chkShowIcons, 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(group, 1, wxEXPAND);
    SetSizer(sizer);

    const std::vector<bool> rows = LoadShellMenuRows(options);
    for (std::size_t row = 0; row < GetShellMenuRows().size(); ++row) {
        const int item = m_lstItems->Append(GetShellMenuRows()[row].pszText);
        // A row past the end of the loaded vector starts unchecked.
        m_lstItems->Check(static_cast<unsigned>(item), row < rows.size() && rows[row]);
    }
    m_bCascaded = options.m_bCascadedMenu != 0;
    // SetValue sends no wxEVT_CHECKBOX, so the member is set directly and not through the handler.
    m_chkCascaded->SetValue(m_bCascaded);
    m_bShowIcons = options.m_bShowIcons != 0;
    m_chkShowIcons->SetValue(m_bShowIcons);

    m_bWasRegistered = IsShellExtensionRegistered() ? 1 : 0;
    m_bActivate = m_bWasRegistered != 0;
    m_chkActivate->SetValue(m_bActivate);
    m_lstItems->Enable(m_bActivate);
    m_chkCascaded->Enable(m_bActivate);
    m_chkShowIcons->Enable(m_bActivate);

    m_chkActivate->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnActivate(); });
    m_chkCascaded->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bCascaded = m_chkCascaded->GetValue(); });
    m_chkShowIcons->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bShowIcons = m_chkShowIcons->GetValue(); });
    // GetSwitches reads the list and both members, so this must come after they are filled;
    // otherwise untouched switches would compare as changed.
    m_switchesAtStart = GetSwitches();
}

// The row states come first, then cascaded, then icons; SaveOptions relies on those two being
// last.
std::vector<bool> CShellExtOptions::GetSwitches() const
{
    std::vector<bool> switches;
    for (unsigned row = 0; row < m_lstItems->GetCount(); ++row)
        switches.push_back(m_lstItems->IsChecked(row));
    switches.push_back(m_bCascaded);
    switches.push_back(m_bShowIcons);
    return switches;
}

bool CShellExtOptions::IsRegistrationDue() const
{
    // Edited switches count only while the box is ticked; a box cleared since opening is already
    // caught by the first test.
    return IsActivationChanged() || (m_bActivate && GetSwitches() != m_switchesAtStart);
}

void CShellExtOptions::OnActivate()
{
    m_bActivate = m_chkActivate->GetValue();
    m_lstItems->Enable(m_bActivate);
    m_chkCascaded->Enable(m_bActivate);
    m_chkShowIcons->Enable(m_bActivate);
}

void CShellExtOptions::SaveOptions(CVeskZipOptions& options) const
{
    std::vector<bool> rows = GetSwitches();
    // Drops the two trailing values, so nine rows give eleven switches, cut back to nine.
    rows.resize(m_lstItems->GetCount());
    StoreShellExtensionSwitches(options, rows, m_bCascaded, m_bShowIcons);
}
