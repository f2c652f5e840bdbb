/*
 * Shows search hits as rows with check boxes, returns the locations of the ticked ones, and offers
 * a folder dialog for extracting them. CFoundFiles fills its list in the constructor, follows the
 * ticks to enable the button, and gathers the paths just before it closes. The list borrows both
 * the caller's records and the dialog's configuration object, so their lifetimes matter.
 * CExtractFromFound wraps the base folder dialog with the state of one extra check box.
 */
#include "veskzipext/FoundFiles.h"

#include "platform/FileSystem.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/finder/VeskListFiles.h"

#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/sstream.h>
#include <wx/statline.h>

CFoundFiles::CFoundFiles(const std::vector<std::unique_ptr<CFileInfo>>& found, const CString& profilePath)
    : wxDialog(CEngineDialog::GetFrontWindow(), wxID_ANY, wxS("Found Files"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_strProfilePath(profilePath)
{
    if (profilePath.IsEmpty()) {
        // A configuration read from an empty stream has no file behind it. The other constructor,
        // given an empty file name, would choose a default file for the user instead.
        wxStringInputStream empty(wxString{});
        m_profile = std::make_unique<wxFileConfig>(empty);
    } else {
        m_profile = std::make_unique<wxFileConfig>(wxS("veskzipext"), wxS("Vesk Systems"),
                                                   wxString(profilePath.GetString()), wxString(),
                                                   wxCONFIG_USE_LOCAL_FILE);
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new CVeskListFiles(this, IDC_LIST, kProfileSection);
    m_list->SetMinSize(wxSize(640, 240));
    // The profile and the columns have to be in place before LoadColumnWidths, which otherwise has
    // nothing to read from or to apply the widths to.
    m_list->m_pProfile = m_profile.get();
    m_list->InsertColumns();
    m_list->LoadColumnWidths();
    m_list->EnableCheckBoxes(true);
    m_list->InitImageLists();
    m_list->ResetSortMarks();
    // Rows keep the order of the hits; the headers sort once all are in.
    m_list->m_bSortable = false;
    for (const auto& record : found)
        m_list->AddItem(record.get());
    m_list->m_bSortable = true;
    // Bound after the rows are added: UpdateExtract uses m_buttonExtract, which is still null
    // while the list is being filled.
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent&) { UpdateExtract(); });
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent&) { UpdateExtract(); });
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonExtract = new wxButton(this, IDC_EXTRACT, wxS("&Extract"));
    m_buttonExtract->Disable();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExtract(); }, IDC_EXTRACT);
    buttons->Add(m_buttonExtract, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, IDC_CLOSE, wxS("&Close")));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_CANCEL); }, IDC_CLOSE);
    // This class derives from wxDialog directly, so Esc and the close box are routed to the Close
    // button, whose handler ends the run with wxID_CANCEL.
    SetEscapeId(IDC_CLOSE);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    // The fitted size becomes the lower limit: the user can enlarge the dialog but not shrink it
    // until controls are cut off.
    SetMinSize(GetSize());
    Centre();
}

CFoundFiles::~CFoundFiles()
{
    // The list is a child window that the wxDialog base destroys after this class's members, so it
    // outlives m_profile. Clearing the pointer keeps it from reaching a deleted configuration.
    m_list->m_pProfile = nullptr;
}

int CFoundFiles::DoModal()
{
    // Results of an earlier run are dropped first, so a cancelled run leaves both empty.
    m_strFirstLocation.Empty();
    m_arrLocations.RemoveAll();
    return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

void CFoundFiles::UpdateExtract()
{
    bool bTicked = false;
    // Looks at the rows afresh on each change instead of keeping a count, and stops at the first
    // tick.
    for (long row = 0; row < m_list->GetItemCount() && !bTicked; ++row)
        bTicked = m_list->IsItemChecked(row);
    m_buttonExtract->Enable(bTicked);
}

void CFoundFiles::OnExtract()
{
    m_arrLocations.RemoveAll();
    for (long row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->IsItemChecked(row))
            m_arrLocations.Add(m_list->GetRecord(row)->strPath);
    // With rows 1 and 2 of 0 to 2 ticked, this is the location of row 1. The test avoids GetAt(0)
    // on an empty array.
    m_strFirstLocation = m_arrLocations.IsEmpty() ? CString() : m_arrLocations.GetAt(0);
    // The profile's folder is made on the first save; wx reports a file it cannot write.
    if (!m_strProfilePath.IsEmpty())
        CVeskBookmarksTree::CreateFolderPath(GetParentPath(m_strProfilePath));
    // Comes after the folder is made, since a file cannot be created in a folder that does not
    // exist.
    m_list->SaveColumnWidths();
    Finish(wxID_OK);
}

void CFoundFiles::Finish(int result)
{
    // EndModal is valid only inside a modal loop; wx asserts when it is called outside one.
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

CExtractFromFound::CExtractFromFound() : CExtractTo(wxS("Extract each file to separate folder"), IDC_SEPARATE) {}

// Loads the check box before the base dialog runs and reads it back only after OK, so a cancel
// keeps m_bSeparate. The base DoModal is not virtual: called through a CExtractTo pointer or
// reference, it would run without these steps.
int CExtractFromFound::DoModal()
{
    m_checkOption->SetValue(m_bSeparate);
    // A disabled check box keeps its value, so m_bSeparate then comes back as it was set.
    m_checkOption->Enable(m_bSeparateEnabled);
    if (CExtractTo::DoModal() != wxID_OK)
        return 0;
    m_bSeparate = m_checkOption->GetValue();
    return wxID_OK;
}
