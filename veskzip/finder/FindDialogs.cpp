/*
 * Builds the two modal dialogs that collect the options of a search, one for files and one for
 * archives. Each constructor lays out its controls, sets the starting state by hand and only then
 * binds the events. While the dialog is open, the handlers keep the Find button in step with the
 * masks and mirror the sub-folder box into a member. OnFind copies the remaining values into
 * public members and closes with wxID_OK, so the caller reads them after the modal loop has ended.
 */
#include "veskzip/finder/FindDialogs.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/finder/FindSearch.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

CString TrimmedFirstLine(const wxTextCtrl* edit)
{
    CString text(edit->GetLineText(0).ToStdWstring());
    text.Trim();
    return text;
}

// Hands the Find button back through the reference so the caller can bind and enable it. The
// buttons belong to the parent window, and the returned sizer must be added to the caller's own.
wxSizer* MakeButtons(wxWindow* parent, wxButton*& find)
{
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    find = new wxButton(parent, IDC_FIND_FIND, wxS("&Find"));
    find->SetDefault();
    buttons->Add(find, 0, wxRIGHT, 8);
    // The standard id lets wxDialog close itself with wxID_CANCEL, without going through OnFind,
    // so the mask members stay empty.
    buttons->Add(new wxButton(parent, wxID_CANCEL, wxS("&Cancel")));
    return buttons;
}

} // namespace

CFindFiles::CFindFiles(wxWindow* parent) : wxDialog(parent, wxID_ANY, wxS("Find Files"))
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"find"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Mask for files")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_editMask = new wxTextCtrl(this, IDC_FIND_MASK, wxString(), wxDefaultPosition, wxSize(300, -1));
    top->Add(m_editMask, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_checkSubfolders = new wxCheckBox(this, IDC_FIND_SUBFOLDERS, wxS("Include sub-folders"));
    top->Add(m_checkSubfolders, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(MakeButtons(this, m_buttonFind), 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    m_editMask->ChangeValue(wxString());
    m_checkSubfolders->SetValue(true);
    // SetValue raises no check box event, so the member is set by hand to agree with the box.
    m_bSubfolders = true;
    m_buttonFind->Enable(false);
    m_editMask->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_buttonFind->Enable(!TrimmedFirstLine(m_editMask).IsEmpty()); });
    m_checkSubfolders->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bSubfolders = m_checkSubfolders->GetValue(); });
    m_buttonFind->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFind(); });
    m_editMask->SetFocus();
}

void CFindFiles::OnFind()
{
    // The mask is tested again here, so closing with wxID_OK always means a non-empty mask,
    // whatever the button's state was.
    m_strMask = TrimmedFirstLine(m_editMask);
    if (m_strMask.IsEmpty())
        return;
    EndModal(wxID_OK);
}

CFindArchives::CFindArchives(wxWindow* parent, bool bRootIsFile) : wxDialog(parent, wxID_ANY, wxS("Find Archives"))
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"find"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Mode")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_comboMode = new wxChoice(this, IDC_FIND_MODE);
    top->Add(m_comboMode, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Mask for archives")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_editArchiveMask = new wxTextCtrl(this, IDC_FIND_MASK, wxString(), wxDefaultPosition, wxSize(300, -1));
    top->Add(m_editArchiveMask, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_checkSubfolders = new wxCheckBox(this, IDC_FIND_SUBFOLDERS, wxS("Include sub-folders"));
    top->Add(m_checkSubfolders, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Mask for files")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_editFileMask = new wxTextCtrl(this, IDC_FIND_FILE_MASK, wxString(), wxDefaultPosition, wxSize(300, -1));
    top->Add(m_editFileMask, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(MakeButtons(this, m_buttonFind), 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    // The mode list depends on the starting point: one entry for a root that is a file, three
    // otherwise. The entries are the search's own mode strings, so the selected text can be handed
    // to it unchanged.
    if (bRootIsFile) {
        m_comboMode->Append(CFindSearch::kModeFilesInArchives);
    } else {
        m_comboMode->Append(CFindSearch::kModeArchives);
        m_comboMode->Append(CFindSearch::kModeFilesInArchives);
        m_comboMode->Append(CFindSearch::kModeBoth);
    }
    m_comboMode->SetSelection(0);
    m_checkSubfolders->SetValue(true);
    m_bSubfolders = true;
    // SetSelection sends no event, so the first update is called directly. It has to come after
    // the list is filled and selected, because it reads the selected text.
    UpdateControls();

    auto update = [this](wxCommandEvent&) { UpdateControls(); };
    m_comboMode->Bind(wxEVT_CHOICE, update);
    m_editArchiveMask->Bind(wxEVT_TEXT, update);
    m_editFileMask->Bind(wxEVT_TEXT, update);
    m_checkSubfolders->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bSubfolders = m_checkSubfolders->GetValue(); });
    m_buttonFind->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFind(); });
}

// Derives everything from the current mode text and the two masks and keeps no state of its own,
// so it can be called at any time.
void CFindArchives::UpdateControls()
{
    const CString mode(m_comboMode->GetStringSelection().ToStdWstring());
    const bool bArchives = mode == CFindSearch::kModeArchives;
    const bool bFiles = mode == CFindSearch::kModeFilesInArchives;
    const bool bArchiveMask = !TrimmedFirstLine(m_editArchiveMask).IsEmpty();
    const bool bFileMask = !TrimmedFirstLine(m_editFileMask).IsEmpty();
    // A disabled check box keeps its value and still governs the walk.
    m_editArchiveMask->Enable(!bFiles);
    m_checkSubfolders->Enable(!bFiles);
    m_editFileMask->Enable(!bArchives);
    // Only the masks that the mode uses must be filled. With "*.zip" as the archive mask and an
    // empty file mask, Find is enabled for archives alone but disabled for both modes together.
    m_buttonFind->Enable(bArchives ? bArchiveMask : bFiles ? bFileMask : bArchiveMask && bFileMask);
}

void CFindArchives::OnFind()
{
    // The controls are brought up to date first, so the button's enabled state can serve as the
    // validity test and the rule stays in one place.
    UpdateControls();
    if (!m_buttonFind->IsEnabled())
        return;
    // Both masks are stored in every mode; text left in a disabled field is passed on too.
    m_strArchiveMask = TrimmedFirstLine(m_editArchiveMask);
    m_strFileMask = TrimmedFirstLine(m_editFileMask);
    m_strMode = CString(m_comboMode->GetStringSelection().ToStdWstring());
    EndModal(wxID_OK);
}
