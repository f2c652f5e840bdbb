/*
 * Collects the source file, the destination folder and the split rule, then hands them to the
 * frame. The constructor builds the controls and ties each field's text event to a stored length.
 * ShowModal puts the mode and unit into the controls before the modal loop starts. From then on
 * each text or mode change ends in UpdateSplitButton, which reads only the mode and the stored
 * lengths. OnSplit does the real check of the values and ends the dialog when they pass.
 */
#include "veskzip/dialogs/SplitFile.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/ToolDialog.h"
#include "veskzip/dialogs/VeskMaskEdit.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/tools/SplitMerge.h"

#include <cwchar>
#include <utility>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

CSplitFile::CSplitFile(wxWindow* parent, CMainFrame* frame)
    : wxDialog(parent, wxID_ANY, wxS("Split File")), m_pFrame(frame)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"split-file"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The edit is taken by reference to the member pointer, so each call also sets m_editSource or
    // m_editFolder. The fields are read-only, which leaves the browse handlers as the way to fill
    // them.
    auto pathRow = [&](const wxString& label, int editId, int browseId, wxTextCtrl*& edit) {
        top->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 10);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        edit = new wxTextCtrl(this, editId, wxString(), wxDefaultPosition, wxSize(360, -1), wxTE_READONLY);
        row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
        row->Add(new wxButton(this, browseId, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0,
                 wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
        top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    };
    pathRow(wxS("Source file location:"), IDC_SPLIT_SOURCE, IDC_SPLIT_BROWSE_SOURCE, m_editSource);
    pathRow(wxS("Destination folder location:"), IDC_SPLIT_FOLDER, IDC_SPLIT_BROWSE_FOLDER, m_editFolder);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Split into parts"));
    // The controls of the group are children of the static box itself, as wx wants for windows
    // laid out inside a wxStaticBoxSizer.
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, 6, 6);
    // wxRB_GROUP starts a new radio group here; m_radioSize, created without it, joins the same
    // group, so choosing one clears the other.
    m_radioParts = new wxRadioButton(box, IDC_SPLIT_BY_PARTS, wxS("Number of parts (max 999)"), wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
    m_editParts = new CVeskMaskEdit(box, IDC_SPLIT_PARTS, wxTE_RIGHT);
    grid->Add(m_radioParts, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_editParts, 0, wxEXPAND);
    // The grid has three columns and this row has no unit choice. The spacer fills the third cell;
    // without it m_radioSize would move up into this row.
    grid->AddSpacer(0);
    m_radioSize = new wxRadioButton(box, IDC_SPLIT_BY_SIZE, wxS("Size of each part of"));
    m_editPartSize = new CVeskMaskEdit(box, IDC_SPLIT_PART_SIZE, wxTE_RIGHT);
    // The order matters: the index in this list is the value of m_nUnit, from 0 for Bytes to 3 for
    // Gbytes.
    const wxString units[] = {wxS("Bytes"), wxS("Kbytes"), wxS("Mbytes"), wxS("Gbytes")};
    m_comboUnit = new wxChoice(box, IDC_SPLIT_UNIT, wxDefaultPosition, wxDefaultSize, 4, units);
    grid->Add(m_radioSize, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_editPartSize, 0, wxEXPAND);
    grid->Add(m_comboUnit, 0);
    grid->AddGrowableCol(1);
    group->Add(grid, 0, wxEXPAND | wxALL, 6);
    top->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    // Must be set before the first UpdateSplitButton, which uses the pointer without a test.
    m_btnSplit = FinishToolDialog(*this, top, IDC_SPLIT_SPLIT, wxS("&Split"), IDC_SPLIT_CANCEL);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSplit(); }, IDC_SPLIT_SPLIT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseSource(); }, IDC_SPLIT_BROWSE_SOURCE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(); }, IDC_SPLIT_BROWSE_FOLDER);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnNumberOfParts(); }, IDC_SPLIT_BY_PARTS);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSizeOfEachPart(); }, IDC_SPLIT_BY_SIZE);
    // The change notifications of the four fields.
    const std::pair<wxTextCtrl*, int*> fields[] = {{m_editSource, &m_nSourceLength},
                                                   {m_editFolder, &m_nFolderLength},
                                                   {m_editParts, &m_nPartsLength},
                                                   {m_editPartSize, &m_nPartSizeLength}};
    for (const auto& [edit, length] : fields) {
        // The two pointers are captured by value, since the fields array is gone when the
        // constructor returns. The lengths they lead to are members and live as long as the
        // dialog.
        edit->Bind(wxEVT_TEXT, [this, edit = edit, length = length](wxCommandEvent&) {
            *length = TrimmedLength(edit);
            UpdateSplitButton();
        });
    }
}

int CSplitFile::ShowModal()
{
    // Done here and not in the constructor, so that an m_nMode or m_nUnit set after construction
    // still counts.
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CSplitFile::OnInitDialog()
{
    // A unit outside 0 to 3 falls back to Bytes.
    m_comboUnit->SetSelection(m_nUnit >= 0 && m_nUnit < 4 ? m_nUnit : 0);
    // The handlers are called directly because SetValue on a radio button sends no event. They
    // also normalize the mode: any value other than 1, say 5, becomes 0.
    if (m_nMode == 1)
        OnSizeOfEachPart();
    else
        OnNumberOfParts();
    m_radioSize->SetValue(m_nMode == 1);
    m_radioParts->SetValue(m_nMode != 1);
    CentreOnParent();
}

int CSplitFile::TrimmedLength(const wxTextCtrl* edit)
{
    // Blanks alone count as empty: "  " gives 0 and " 12 " gives 2.
    CString line(edit->GetLineText(0).ToStdWstring());
    return line.Trim().GetLength();
}

void CSplitFile::OnNumberOfParts()
{
    m_nMode = 0;
    // The field of the other mode is disabled but keeps its text and stored length, so switching
    // back can enable Split again at once.
    m_editParts->Enable();
    m_editPartSize->Disable();
    m_comboUnit->Disable();
    UpdateSplitButton();
}

void CSplitFile::OnSizeOfEachPart()
{
    m_nMode = 1;
    m_editParts->Disable();
    m_editPartSize->Enable();
    m_comboUnit->Enable();
    UpdateSplitButton();
}

void CSplitFile::UpdateSplitButton()
{
    // Only the field of the current mode counts. With mode 0, a source, a folder and "5" parts,
    // Split is enabled even if the part size is empty. Whether the number is acceptable is left to
    // OnSplit.
    const bool bValue = m_nMode == 0 ? m_nPartsLength > 0 : m_nPartSizeLength > 0;
    m_btnSplit->Enable(m_nSourceLength > 0 && m_nFolderLength > 0 && bValue);
}

void CSplitFile::OnBrowseSource()
{
    wxFileDialog chooser(wxGetActiveWindow() ? wxGetActiveWindow() : this, wxS("Open File"), wxString(), wxString(),
                         wxS("7-Zip Archives (*.7z)|*.7z|Zip Archives (*.zip)|*.zip|All Files (*.*)|*"),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // The index is zero-based, so 1 preselects the Zip filter.
    chooser.SetFilterIndex(1);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // m_strSource is what OnSplit passes on; the edit only shows it. SetValue then fires the text
    // event that updates m_nSourceLength and the button. A cancelled chooser leaves both as they
    // were.
    m_strSource = CString(chooser.GetPath().ToStdWstring());
    m_editSource->SetValue(chooser.GetPath());
}

void CSplitFile::OnBrowseFolder()
{
    wxDirDialog chooser(m_hOwner ? m_hOwner : this, wxS("Folder for Output Files"), wxGetHomeDir(),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK || chooser.GetPath().empty())
        return;
    m_strFolder = CString(chooser.GetPath().ToStdWstring());
    m_editFolder->SetValue(chooser.GetPath());
}

void CSplitFile::OnSplit()
{
    // An empty field gives 0; the number of the unused mode is read as well.
    const int nParts = static_cast<int>(std::wcstol(m_editParts->GetValue().ToStdWstring().c_str(), nullptr, 10));
    const std::uint64_t nPartSize = CSplitMerge::ParseGroupedNumber(CString(m_editPartSize->GetValue().ToStdWstring()));
    m_nUnit = m_comboUnit->GetSelection();
    // The frame gets the values before they are checked, so rejected ones reach it too. Only a
    // result of wxID_OK tells the caller that they passed.
    if (m_pFrame) {
        m_pFrame->m_strSplitSource = m_strSource;
        m_pFrame->m_strSplitFolder = m_strFolder;
        m_pFrame->m_nSplitParts = nParts;
        m_pFrame->m_nSplitPartSize = nPartSize;
        m_pFrame->m_nSplitMode = m_nMode;
        m_pFrame->m_nSplitUnit = m_nUnit;
    }
    CString message;
    if (!CSplitMerge::CheckSplitValues(m_nMode, nParts, nPartSize, m_nUnit, message)) {
        // The dialog stays open after the message, with the focus on the field of the current
        // mode.
        wxMessageBox(wxString(message.GetString()), wxS("Vesk-ZIP Archiver"), wxOK | wxICON_ERROR, this);
        (m_nMode == 0 ? m_editParts : m_editPartSize)->SetFocus();
        return;
    }
    EndDialogWith(*this, wxID_OK);
}
