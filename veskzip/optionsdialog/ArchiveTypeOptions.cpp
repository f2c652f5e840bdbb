/*
 * Holds three pages of the Options dialog: the additional archive types, the user's custom
 * archives and the file associations. Each page shows a list with check boxes and passes their
 * states to free functions, which work out the new option lists or apply the associations. Rows
 * are matched to data purely by index, so a list and the array behind it must keep the same order
 * and length. The custom archive and association pages fill their checks on construction, while
 * the archive type page needs a call to LoadArchiveTypes.
 */
#include "veskzip/optionsdialog/ArchiveTypeOptions.h"

#include "veskzip/browsers/FileIconList.h"

#include "veskzip/options/ArchiveTypeRows.h"
#include "veskzip/options/FileAssociations.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

const wxChar* const kCaption = wxS("Vesk-ZIP Archiver");

wxString ToWx(const CString& text)
{
    return wxString(text.GetString());
}

// Entry n of the result is the box of row n, the order in which the load and save functions take
// the checks.
std::vector<bool> ListChecks(const wxCheckListBox* list)
{
    std::vector<bool> checks;
    for (unsigned row = 0; row < list->GetCount(); ++row)
        checks.push_back(list->IsChecked(row));
    return checks;
}

// Stacks the control over a 6-pixel gap. With the default proportion it takes the spare height of
// the page. The caller must hand the sizer to SetSizer, which makes the panel its owner.
wxSizer* PageSizer(wxWindow* control, int proportion = 1)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(control, proportion, wxEXPAND | wxBOTTOM, 6);
    return sizer;
}

} // namespace

CAddArchivesOptions::CAddArchivesOptions(wxWindow* parent) : wxPanel(parent)
{
    m_lstTypes = new wxCheckListBox(this, IDC_ARCHIVE_TYPES, wxDefaultPosition, wxSize(-1, 300));
    // The rows start unchecked and get their states from LoadArchiveTypes.
    for (const CString& row : GetAdditionalArchiveRows())
        m_lstTypes->Append(ToWx(row));
    SetSizer(PageSizer(m_lstTypes));
}

void CAddArchivesOptions::LoadArchiveTypes(const CVeskZipOptions& options)
{
    // The "::" selects the free function, which the member of the same name would otherwise hide.
    const std::vector<bool> checks = ::LoadArchiveTypes(options.m_arrEnabledArchiveTypes);
    // Both bounds are tested, so a difference in length leaves the surplus rows as they are.
    for (unsigned row = 0; row < m_lstTypes->GetCount() && row < checks.size(); ++row)
        m_lstTypes->Check(row, checks[row]);
}

void CAddArchivesOptions::CheckAssociatedTypes(const CStringArray& extensions,
                                               const std::vector<bool>& associationChecks)
{
    // The present boxes go in and come back changed in the same vector, so checks the user has
    // made but not yet saved are taken into account. The extensions and associationChecks run in
    // parallel, one check per extension.
    std::vector<bool> checks = ListChecks(m_lstTypes);
    CheckAssociatedArchiveTypes(extensions, associationChecks, checks);
    for (unsigned row = 0; row < m_lstTypes->GetCount() && row < checks.size(); ++row)
        m_lstTypes->Check(row, checks[row]);
}

bool CAddArchivesOptions::SaveArchiveTypes(CVeskZipOptions& options) const
{
    return ::SaveArchiveTypes(ListChecks(m_lstTypes), options.m_arrEnabledArchiveTypes,
                              options.m_arrDisabledArchiveTypes);
}

CCustomArchivesOptions::CCustomArchivesOptions(wxWindow* parent, const CVeskZipOptions& options) : wxPanel(parent)
{
    // The extended style allows several rows to be selected, which OnRemove handles in one go.
    m_lstArchives = new wxCheckListBox(this, IDC_CUSTOM_ARCHIVES, wxDefaultPosition, wxSize(-1, 220), 0, nullptr,
                                       wxLB_EXTENDED | wxLB_HSCROLL);
    auto* sizer = PageSizer(m_lstArchives);
    auto* fields = new wxFlexGridSizer(2, 4, 6);
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(this, wxID_ANY, wxS("Extension:")), 0, wxALIGN_CENTER_VERTICAL);
    m_edtExtension = new wxTextCtrl(this, IDC_CUSTOM_EXTENSION);
    fields->Add(m_edtExtension, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, wxS("Description (max 40):")), 0, wxALIGN_CENTER_VERTICAL);
    m_edtDescription = new wxTextCtrl(this, IDC_CUSTOM_DESCRIPTION);
    m_edtDescription->SetMaxLength(kMaxCustomDescription);
    fields->Add(m_edtDescription, 1, wxEXPAND);
    sizer->Add(fields, 0, wxEXPAND | wxBOTTOM, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_btnAdd = new wxButton(this, IDC_CUSTOM_ADD, wxS("Add"));
    // Stays disabled until OnFieldChanged finds text in both fields.
    m_btnAdd->Disable();
    buttons->Add(m_btnAdd, 0, wxRIGHT, 6);
    auto* remove =
        new wxBitmapButton(this, IDC_CUSTOM_REMOVE, wxArtProvider::GetBitmap(wxART_DELETE, wxART_BUTTON));
    remove->SetToolTip(wxS("Remove the selected items from the list."));
    buttons->Add(remove);
    sizer->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizer(sizer);

    for (const CString& entry : options.m_arrCustomArchives) {
        CUSTOMARCHIVE archive;
        if (!ParseCustomArchive(entry, archive)) {
            // An entry that cannot be parsed gets no row, but is set aside here and handed back on
            // saving so that it is not lost.
            m_arrUnlisted.Add(entry);
            continue;
        }
        // m_arrRows and the list grow together, so that row n of the list stays m_arrRows[n].
        // OnAdd and OnRemove keep to the same rule.
        m_arrRows.push_back(archive);
        m_lstArchives->Check(m_lstArchives->Append(ToWx(FormatCustomArchiveRow(archive))), archive.bInUse);
    }
    m_edtExtension->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFieldChanged(); });
    m_edtDescription->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFieldChanged(); });
    m_btnAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
}

CString CCustomArchivesOptions::Trimmed(const wxTextCtrl* field)
{
    CString text(field->GetValue().ToStdWstring());
    text.Trim();
    return text;
}

// Lengths are taken after trimming, so a field with nothing but spaces counts as 0 and keeps Add
// disabled.
void CCustomArchivesOptions::OnFieldChanged()
{
    m_nExtLength = Trimmed(m_edtExtension).GetLength();
    m_nDescLength = Trimmed(m_edtDescription).GetLength();
    m_btnAdd->Enable(m_nExtLength != 0 && m_nDescLength != 0);
}

void CCustomArchivesOptions::OnAdd()
{
    CUSTOMARCHIVE archive;
    archive.strExtension = Trimmed(m_edtExtension);
    archive.strDescription = Trimmed(m_edtDescription);
    CString message;
    // The new entry is tested against the rows now shown, including those added since the page
    // opened. On refusal the fields keep their text, so the user can correct it.
    if (!CheckNewCustomArchive(archive.strExtension, archive.strDescription, m_arrRows, message)) {
        wxMessageBox(ToWx(message), kCaption, wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    m_arrRows.push_back(archive);
    // The new row starts unchecked, and its box, not archive.bInUse, decides what is saved.
    m_lstArchives->Append(ToWx(FormatCustomArchiveRow(archive)));
    m_edtExtension->Clear();
    m_edtDescription->Clear();
    // With both fields empty, this resets the lengths to 0 and disables Add again.
    OnFieldChanged();
}

void CCustomArchivesOptions::OnRemove()
{
    wxArrayInt selected;
    m_lstArchives->GetSelections(selected);
    selected.Sort([](int* a, int* b) { return *b - *a; }); // from the last, so the indexes stay
    for (int row : selected) {
        m_lstArchives->Delete(static_cast<unsigned>(row));
        // With rows 1 and 3 selected, 3 goes first and 1 still names the same entry in both the
        // list and m_arrRows.
        m_arrRows.erase(m_arrRows.begin() + row);
    }
}

bool CCustomArchivesOptions::SaveCustomArchives(CVeskZipOptions& options) const
{
    // Works on a copy: bInUse in m_arrRows does not follow the user's clicks, so each flag is read
    // from its box at this point.
    std::vector<CUSTOMARCHIVE> rows = m_arrRows;
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row].bInUse = m_lstArchives->IsChecked(static_cast<unsigned>(row));
    return ::SaveCustomArchives(rows, m_arrUnlisted, options.m_arrCustomArchives);
}

CAddAssOptions::CAddAssOptions(wxWindow* parent, const CVeskZipOptions& options) : wxPanel(parent)
{
    // One column without a header, a check box and the file type's icon per
    // row; the icons are the program's shared list, borrowed.
    m_lstExtensions = new wxListCtrl(this, IDC_ASSOCIATIONS, wxDefaultPosition, wxSize(-1, 300),
                                     wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER);
    m_lstExtensions->EnableCheckBoxes(true);
    m_lstExtensions->SetImageList(CFileIconList::Get().GetImageList(), wxIMAGE_LIST_SMALL);
    m_lstExtensions->AppendColumn(wxString());
    SetSizer(PageSizer(m_lstExtensions));
    for (const CString& extension : options.m_arrArchiveExtensions) {
        CString current;
        // The result decides the check box, while current supplies the text in brackets. An
        // extension tied to another program is thus shown with that association but left
        // unchecked.
        const bool bOurs = GetExtensionAssociation(extension, current);
        const CString text = current.IsEmpty() ? L" " + extension + L"  (no association)"
                                               : L" " + extension + L"  (" + current + L")";
        // The icon is looked up by file name, so a name is made up from the extension: ".rar"
        // becomes "x.rar".
        const long row = m_lstExtensions->InsertItem(m_lstExtensions->GetItemCount(), ToWx(text),
                                                     CFileIconList::Get().GetFileIcon(L"x" + extension));
        if (bOurs) {
            m_lstExtensions->CheckItem(row, true);
            // ".rar" is stored as "rar". Without a dot Find gives -1, so Mid(0) keeps the whole
            // text.
            m_arrCheckedAtStart.Add(extension.Mid(extension.Find(L'.') + 1));
        }
    }
    // The width is fitted to the longest row, so this must follow the loop that adds the rows.
    m_lstExtensions->SetColumnWidth(0, wxLIST_AUTOSIZE);
}

// The constructor adds one row per entry of m_arrArchiveExtensions, so the result has that list's
// order.
std::vector<bool> CAddAssOptions::GetChecks() const
{
    std::vector<bool> checks;
    for (long row = 0; row < m_lstExtensions->GetItemCount(); ++row)
        checks.push_back(m_lstExtensions->IsItemChecked(row));
    return checks;
}

bool CAddAssOptions::ApplyAssociations(const CVeskZipOptions& options, CString& errors) const
{
    // Checks and extensions are paired by index, so m_arrArchiveExtensions must not have changed
    // since the page was built. The checks at opening serve to tell whether the set differs.
    return ::ApplyAssociations(options.m_arrArchiveExtensions, GetChecks(), m_arrCheckedAtStart, errors);
}
