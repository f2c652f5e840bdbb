/*
 * Builds the option pages that tie a cloud drive or special folder to a user folder, and carries
 * their state between the controls and CVeskZipOptions. One class serves the single-folder pages,
 * steered by a FOLDERPAGE that supplies texts, option members and a folder suggestion; SugarSync
 * lists several folders and has its own class. A page is created first and filled by LoadOptions
 * afterwards; clicks on it leave the options alone. On OK the dialog calls CheckFolder and then
 * ApplyLink or ApplyLinks, which hand the link work to ApplyFolderPage and ApplySugarSyncPage.
 */
#include "veskzip/optionsdialog/FolderOptions.h"

#include "platform/FileSystem.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/options/FolderPageLinks.h"
#include "veskzip/optionsdialog/OptionPages.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

const wxChar* const kCaption = wxS("Vesk-ZIP Archiver");

// Joins an OPTIONPAGE number to its FOLDERPAGE by link name and gives the page its control ids.
struct FOLDERPAGEROW
{
    int nPage;
    const wchar_t* pszLinkName; // the FOLDERPAGE of the page
    CFolderOptions::IDS ids;
};

// Each triple is enable box, folder field, browse button, so Dropbox uses 1092, 1093 and 1094.
// pageSugarSync has no row because CreateSugarSyncPage builds it.
const FOLDERPAGEROW kFolderPages[] = {
    {pageOneDrive, L"OneDrive", {1089, 1090, 1091}},     {pageDropbox, L"Dropbox", {1092, 1093, 1094}},
    {pageGoogleDrive, L"GoogleDrive", {1095, 1096, 1097}}, {pageBox, L"Box", {1138, 1139, 1140}},
    {pageiCloudDrive, L"iCloudDrive", {1149, 1150, 1151}}, {pageDesktop, L"Desktop", {1146, 1147, 1148}},
    {pageDownloads, L"Downloads", {1098, 1099, 1100}},   {pageDocuments, L"Documents", {1101, 1102, 1103}},
    {pageMusic, L"Music", {1104, 1105, 1106}},           {pagePictures, L"Pictures", {1107, 1108, 1109}},
    {pageVideos, L"Videos", {1110, 1111, 1112}},
};

wxString ToWx(const CString& text)
{
    return wxString(text.GetString());
}

} // namespace

// Keeps page by reference, so the FOLDERPAGE must outlive the panel.
CFolderOptions::CFolderOptions(wxWindow* parent, const FOLDERPAGE& page, const IDS& ids)
    : wxPanel(parent), m_page(page)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, page.pszDisplayName);
    wxWindow* box = group->GetStaticBox();
    m_chkEnable = new wxCheckBox(box, ids.nEnable, page.pszEnableText);
    group->Add(m_chkEnable, 0, wxALL, 4);
    group->Add(new wxStaticText(box, wxID_ANY, wxS("User folder location:")), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_edtFolder = new wxTextCtrl(box, ids.nFolder);
    row->Add(m_edtFolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_btnBrowse = new wxButton(box, ids.nBrowse, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    row->Add(m_btnBrowse, 0, wxALIGN_CENTER_VERTICAL);
    group->Add(row, 0, wxEXPAND | wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(group, 0, wxEXPAND);
    SetSizer(sizer);
    // m_bEnable is still false here, so the field and the browse button start disabled.
    ShowEnabled();
    m_chkEnable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); });
    m_btnBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
}

// SetValue sends no checkbox event, so this cannot re-enter OnEnable.
void CFolderOptions::ShowEnabled()
{
    m_chkEnable->SetValue(m_bEnable);
    m_edtFolder->Enable(m_bEnable);
    m_btnBrowse->Enable(m_bEnable);
}

void CFolderOptions::LoadOptions(const CVeskZipOptions& options)
{
    // pEnable and pFolder are pointers to members of CVeskZipOptions, which lets one class read a
    // different pair of fields for each page.
    m_bEnable = options.*m_page.pEnable != 0;
    if (m_bEnable)
        m_edtFolder->ChangeValue(ToWx(options.*m_page.pFolder));
    ShowEnabled();
}

// Flips the flag instead of reading the box; the two agree because ShowEnabled copies the flag
// back each time. Switching off leaves the typed text in the field.
void CFolderOptions::OnEnable()
{
    m_bEnable = !m_bEnable;
    ShowEnabled();
    if (!m_bEnable)
        return;
    // A page without a suggestion function is treated as not found. The page stays on after the
    // message, so a folder can still be typed or chosen.
    const CString suggested = m_page.fnSuggestFolder ? m_page.fnSuggestFolder() : CString();
    if (suggested.IsEmpty())
        wxMessageBox(ToWx(GetFolderPageText(m_page, FolderPageText::NotFound)), kCaption, wxOK | wxICON_ERROR, this);
    else
        m_edtFolder->ChangeValue(ToWx(suggested));
}

void CFolderOptions::OnBrowse()
{
    wxDirDialog chooser(this, ToWx(GetFolderPageText(m_page, FolderPageText::ChooserTitle)), wxGetHomeDir(),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() == wxID_OK && !chooser.GetPath().empty())
        m_edtFolder->ChangeValue(chooser.GetPath());
}

bool CFolderOptions::CheckFolder()
{
    CString message;
    if (CheckFolderPage(m_page, m_bEnable, CString(m_edtFolder->GetValue().ToStdWstring()), message))
        return true;
    wxMessageBox(ToWx(message), kCaption, wxOK | wxICON_EXCLAMATION, this);
    return false;
}

bool CFolderOptions::ApplyLink(CVeskZipOptions& options, BYTE& bChanged, CString& error) const
{
    return ApplyFolderPage(options, m_page, m_bEnable, CString(m_edtFolder->GetValue().ToStdWstring()), bChanged,
                           error);
}

CSugarSyncOptions::CSugarSyncOptions(wxWindow* parent) : wxPanel(parent)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxS("SugarSync"));
    wxWindow* box = group->GetStaticBox();
    m_chkEnable = new wxCheckBox(box, IDC_ENABLE_SUGARSYNC, wxS("Enable SugarSync"));
    group->Add(m_chkEnable, 0, wxALL, 4);
    group->Add(new wxStaticText(box, wxID_ANY, wxS("User folders location:")), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    m_lstFolders = new wxListBox(box, IDC_SUGARSYNC_FOLDERS, wxDefaultPosition, wxSize(-1, 140), 0, nullptr,
                                 wxLB_SINGLE | wxLB_HSCROLL);
    group->Add(m_lstFolders, 1, wxEXPAND | wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(group, 1, wxEXPAND);
    SetSizer(sizer);
    m_chkEnable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); });
}

void CSugarSyncOptions::LoadOptions(const CVeskZipOptions& options, CLinkedFolders& linked)
{
    // Kept for later clicks, so linked must live as long as the page uses it.
    m_pLinked = &linked;
    m_strAppDataFolder = options.m_strAppDataFolder;
    m_bEnable = options.m_bEnableSugarSync != 0;
    m_chkEnable->SetValue(m_bEnable);
    if (m_bEnable)
        ListFolders();
}

// Needs m_pLinked to be set; LoadOptions sets it first and OnEnable returns early without it.
void CSugarSyncOptions::ListFolders()
{
    m_lstFolders->Clear();
    for (const CString& folder : m_pLinked->m_arrSugarSyncFolders)
        m_lstFolders->Append(ToWx(folder));
}

void CSugarSyncOptions::OnEnable()
{
    m_bEnable = !m_bEnable;
    m_chkEnable->SetValue(m_bEnable);
    // Cleared before the lookup, so a failed one leaves no old folders on show.
    m_lstFolders->Clear();
    if (!m_bEnable || !m_pLinked)
        return;
    if (m_pLinked->GetSugarSyncFolders(m_strAppDataFolder))
        ListFolders();
    else
        wxMessageBox(wxS("SugarSync user folders is not found."), kCaption, wxOK | wxICON_ERROR, this);
}

bool CSugarSyncOptions::ApplyLinks(CVeskZipOptions& options, BYTE& bChanged, CString& error) const
{
    // Without a LoadOptions call there is nothing to apply, which counts as success.
    if (!m_pLinked)
        return true;
    return ApplySugarSyncPage(options, *m_pLinked, m_bEnable, bChanged, error);
}

// Finds the row by number, then the FOLDERPAGE by comparing link names. If either is missing the
// result is an empty panel, never null, and the dialog's casts to CFolderOptions skip it.
wxWindow* CreateFolderPage(wxWindow* parent, int nPage)
{
    for (const FOLDERPAGEROW& row : kFolderPages) {
        if (row.nPage != nPage)
            continue;
        for (const FOLDERPAGE& page : GetFolderPages())
            if (CString(page.pszLinkName) == row.pszLinkName)
                return new CFolderOptions(parent, page, row.ids);
    }
    return new wxPanel(parent);
}

wxWindow* CreateSugarSyncPage(wxWindow* parent)
{
    return new CSugarSyncOptions(parent);
}
