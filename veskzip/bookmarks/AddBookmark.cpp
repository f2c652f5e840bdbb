/*
 * Asks for a bookmark's label and folder, and can create a new folder on the way. The dialog has
 * two parts, of which one is enabled at a time: adding is shown from the start, and creating
 * unfolds below it and collapses again after success or cancel. The caller sets the title, label
 * and root folder before ShowModal, which loads them into the controls. After wxID_OK it reads the
 * chosen folder and label; the bookmark itself is not written here. Both folder lists are read
 * again from the root whenever their content may have changed.
 */
#include "veskzip/bookmarks/AddBookmark.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/bookmarks/BookmarkStore.h"
#include "veskzip/bookmarks/VeskBookmarksFolders.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/browsers/ItemNameRules.h"
#include "veskzip/common/HelpTopics.h"

#include <cerrno>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Gives an empty string for text made of blanks, which the callers treat as no name. For example,
// "  Work " followed by a second line becomes "Work".
CString Trimmed(const wxString& text)
{
    // Only the first line counts, without blanks at either end.
    CString value(text.BeforeFirst(L'\n').ToStdWstring().c_str());
    value.Trim(L' ');
    return value;
}

} // namespace

// Builds both parts and connects the buttons by id. Most handlers find their buttons again through
// FindWindow, so the ids must stay unique within the dialog.
CAddBookmark::CAddBookmark(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxS("Add Bookmark"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"bookmarks.html", L"add-bookmark"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Lays out one line of label, stretching control and an optional extra button. The controls
    // passed in must already have the static box as their parent, as the label made here does.
    auto row = [](wxStaticBoxSizer* box, const wxString& label, wxWindow* control, wxWindow* extra) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto* text = new wxStaticText(box->GetStaticBox(), wxID_ANY, label);
        line->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
        line->Add(control, 1, wxALIGN_CENTER_VERTICAL);
        if (extra)
            line->Add(extra, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        box->Add(line, 0, wxEXPAND | wxALL, 5);
    };

    auto* addBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Add Bookmark"));
    wxWindow* addParent = addBox->GetStaticBox();
    m_editLabel = new wxTextCtrl(addParent, kIdLabel);
    row(addBox, wxS("Label"), m_editLabel, nullptr);
    m_comboFolders = new CVeskBookmarksFolders(addParent, kIdFolders);
    row(addBox, wxS("Add in"), m_comboFolders, new wxButton(addParent, kIdCreateFolder, wxS("Create Folder")));
    auto* addButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(addParent, kIdAdd, wxS("Add"));
    addButtons->Add(add, 0, wxRIGHT, 8);
    addButtons->Add(new wxButton(addParent, kIdCancelAdd, wxS("Cancel")));
    addBox->Add(addButtons, 0, wxALIGN_RIGHT | wxALL, 5);
    top->Add(addBox, 0, wxEXPAND | wxALL, 10);

    // Kept in a field because the whole part is later shown and hidden through this sizer.
    m_pCreateBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS("Create Folder"));
    wxWindow* createParent = m_pCreateBox->GetStaticBox();
    m_editFolderName = new wxTextCtrl(createParent, kIdFolderName);
    row(m_pCreateBox, wxS("Folder"), m_editFolderName, nullptr);
    m_comboCreateIn = new CVeskBookmarksFolders(createParent, kIdCreateIn);
    row(m_pCreateBox, wxS("Add in"), m_comboCreateIn, nullptr);
    auto* createButtons = new wxBoxSizer(wxHORIZONTAL);
    createButtons->Add(new wxButton(createParent, kIdCreate, wxS("Create")), 0, wxRIGHT, 8);
    createButtons->Add(new wxButton(createParent, kIdCancelCreate, wxS("Cancel")));
    m_pCreateBox->Add(createButtons, 0, wxALIGN_RIGHT | wxALL, 5);
    top->Add(m_pCreateBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);
    add->SetDefault();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreateFolder(); }, kIdCreateFolder);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreate(); }, kIdCreate);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelCreate(); }, kIdCancelCreate);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, kIdAdd);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, kIdCancelAdd);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateAddButton(); }, kIdLabel);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Touches the button just when its state has to change. A name made of blanks counts as
        // empty.
        if (FindWindow(kIdCreate)->IsThisEnabled() != !Trimmed(m_editFolderName->GetValue()).IsEmpty())
            FindWindow(kIdCreate)->Enable(!Trimmed(m_editFolderName->GetValue()).IsEmpty());
    }, kIdFolderName);
    // Esc ends the dialog in either part.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Other keys must be skipped on, or the text fields and the default button would not
        // receive them.
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            event.Skip();
    });
    // Closing the window takes the same way as Cancel, so the caller gets wxID_CANCEL.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

// Loads the fields into the controls on each showing, so they have to be set before this call.
int CAddBookmark::ShowModal()
{
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CAddBookmark::OnInitDialog()
{
    SetTitle(wxString(m_strTitle.GetString()));
    // A missing store root is made first; without one nothing can be added.
    m_bStoreReady = CVeskBookmarksTree::CreateFolderPath(m_strRootFolder);
    // The list needs its root before it loads, and it must be loaded before it is filled.
    m_comboFolders->m_strRootFolder = m_strRootFolder;
    m_comboFolders->LoadBookmarkFolders();
    m_comboFolders->FillBookmarkFolders();
    // ChangeValue sends no text event, so the Add button is brought up to date by EnableAddPart
    // below. That in turn relies on m_bStoreReady being set already.
    m_editLabel->ChangeValue(wxString(m_strLabel.GetString()));
    EnableCreatePart(false);
    EnableAddPart(true);
    CollapseToAddPart();
}

// The visibility of the static box stands for the whole part, since both are shown and hidden
// together.
bool CAddBookmark::IsCreatePartShown() const
{
    return m_pCreateBox->GetStaticBox()->IsShown();
}

// Add is available when the store root exists, the label field is itself enabled and the label is
// not blank. The middle condition keeps the button off while a folder is being created.
void CAddBookmark::UpdateAddButton()
{
    const bool bEnable = m_bStoreReady && m_editLabel->IsThisEnabled() && !Trimmed(m_editLabel->GetValue()).IsEmpty();
    FindWindow(kIdAdd)->Enable(bEnable);
}

void CAddBookmark::EnableAddPart(bool bEnable)
{
    m_editLabel->Enable(bEnable);
    m_comboFolders->Enable(bEnable);
    // Without a store root there is nowhere to create a folder, so this button stays off too.
    FindWindow(kIdCreateFolder)->Enable(bEnable && m_bStoreReady);
    FindWindow(kIdCancelAdd)->Enable(bEnable);
    UpdateAddButton();
}

void CAddBookmark::EnableCreatePart(bool bEnable)
{
    m_editFolderName->Enable(bEnable);
    m_comboCreateIn->Enable(bEnable);
    // Enabling the part is not enough for Create; it also waits for a name that is not blank.
    FindWindow(kIdCreate)->Enable(bEnable && !Trimmed(m_editFolderName->GetValue()).IsEmpty());
    FindWindow(kIdCancelCreate)->Enable(bEnable);
}

// Hides the create part, makes Add the default for Enter again and shrinks the window. The minimum
// size is cleared first, so that an earlier, larger one does not stop Fit.
void CAddBookmark::CollapseToAddPart()
{
    GetSizer()->Show(m_pCreateBox, false, true);
    static_cast<wxButton*>(FindWindow(kIdAdd))->SetDefault();
    SetMinSize(wxDefaultSize);
    Fit();
}

void CAddBookmark::OnCreateFolder()
{
    m_comboCreateIn->m_strRootFolder = m_strRootFolder;
    m_comboCreateIn->LoadBookmarkFolders();
    m_comboCreateIn->FillBookmarkFolders();
    // Proposes the folder chosen in the upper list as the parent. The index is carried over as it
    // is, which relies on both lists having the same order.
    m_comboCreateIn->SetSelection(m_comboFolders->GetSelection());
    EnableAddPart(false);
    FindWindow(kIdAdd)->Enable(false);
    // Emptied before EnableCreatePart, which reads the field and so leaves Create off until a name
    // is typed.
    m_editFolderName->ChangeValue(wxString());
    EnableCreatePart(true);
    GetSizer()->Show(m_pCreateBox, true, true);
    static_cast<wxButton*>(FindWindow(kIdCreate))->SetDefault();
    Fit();
    m_editFolderName->SetFocus();
}

// Tests run in order and the first refusal wins, with the directory made as the last step of the
// chain. A refusal keeps this part open and the name in place for another try.
void CAddBookmark::OnCreate()
{
    const CString folder = m_comboCreateIn->GetSelectedFolder();
    const CString name = Trimmed(m_editFolderName->GetValue());
    const CString caption = L"Error Creating Folder";
    CString refusal;
    const CString path = JoinPath(folder, name);
    if (ItemNameRules::HasForbiddenCharacters(name))
        refusal = ItemNameRules::kFolderCharactersText;
    else if (folder.IsEmpty() || name.IsEmpty())
        refusal = L"Cannot create the folder.";
    else if (bookmarks::AnythingAt(path))
        refusal = L"A folder with this name already exists. Specify a different name.";
    else if (errno = 0; !CreateDirectoryW(path))
        refusal = bookmarks::WithReason(L"Cannot create the folder.", errno);
    if (!refusal.IsEmpty()) {
        bookmarks::ShowError(refusal, caption);
        m_editFolderName->SetFocus();
        return;
    }
    EnableCreatePart(false);
    EnableAddPart(true);
    // The list is read again first, so that it contains the new folder when SelectFolder looks for
    // it.
    m_comboFolders->LoadBookmarkFolders();
    m_comboFolders->FillBookmarkFolders();
    m_comboFolders->SelectFolder(path);
    CollapseToAddPart();
}

void CAddBookmark::OnCancelCreate()
{
    EnableCreatePart(false);
    EnableAddPart(true);
    CollapseToAddPart();
}

// Checks the label and stores the result for the caller. The folder is stored before the label
// checks, so the two chosen fields belong together just when the dialog ends with wxID_OK.
void CAddBookmark::OnAdd()
{
    if (!m_bStoreReady)
        return;
    m_strChosenFolder = m_comboFolders->GetSelectedFolder();
    const CString label = Trimmed(m_editLabel->GetValue());
    if (label.IsEmpty())
        return;
    if (ItemNameRules::HasForbiddenCharacters(label)) {
        bookmarks::ShowError(ItemNameRules::kFileCharactersText, L"Error Adding Label");
        m_editLabel->SetFocus();
        return;
    }
    // The label "Home" is looked up as "Home.vkb" in the chosen folder. Any answer but Yes returns
    // to the label field with the dialog still open.
    if (bookmarks::AnythingAt(JoinPath(m_strChosenFolder, label + L".vkb")) &&
        GetEngineHost().MessageBox(L"A label with this name already exists. Replace the existent label with new?",
                                   L"Adding Label", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        m_editLabel->SetFocus();
        return;
    }
    m_strChosenLabel = label;
    Finish(wxID_OK);
}

void CAddBookmark::OnCancel()
{
    Finish(wxID_CANCEL);
}

// EndModal is valid just for a dialog in a modal loop. Shown in another way, the dialog stores the
// result and hides, so its fields can still be read.
void CAddBookmark::Finish(int result)
{
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}
