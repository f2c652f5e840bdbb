/*
 * Creates the pages of the Options dialog and gives the dialog one way to read and set their
 * controls. kPages, indexed by OPTIONPAGE, maps a page number to its factory, template number and
 * help anchor. Pages made only of check boxes, radio buttons and step fields are written as tables
 * and built by CreatePlainPage; the others are classes of their own. Plain pages hold no option
 * values: the dialog fills and reads them by control id through GetPageCheck, SetPageCheck,
 * GetPageText and SetPageText.
 */
#include "veskzip/optionsdialog/OptionPages.h"

#include "veskzip/optionsdialog/ArchiveTypeOptions.h"
#include "veskzip/optionsdialog/ArchivingPlanOptions.h"
#include "veskzip/optionsdialog/CreationOptions.h"
#include "veskzip/optionsdialog/EncryptionOptions.h"
#include "veskzip/optionsdialog/FolderOptions.h"
#include "veskzip/optionsdialog/ShellExtOptions.h"

#include <initializer_list>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace {

// Window name by which SetPageCheck finds the hidden button again; the button has no fixed id.
const wxChar* const kNoneRadioName = wxS("none");

// RadioFirst opens a new radio group and each Radio after it joins that group, so the order of the
// controls in a table decides the grouping. Steps is a short number field with its text to the
// right.
enum class Kind { Check, RadioFirst, Radio, Steps };

struct PAGECONTROL
{
    int nId;
    const wchar_t* pszText;
    Kind kind;
};

// An initializer_list does not own its elements. The tables live only until the CreatePlainPage
// call that receives them ends, so a PAGEGROUP must not be stored.
struct PAGEGROUP
{
    const wchar_t* pszCaption;
    std::initializer_list<PAGECONTROL> controls;
    bool bNoneRadio = false; // the group's radios can show none checked
};

// A plain page: one box per group, its check boxes, radio buttons and
// two-digit fields one below the other.
wxWindow* CreatePlainPage(wxWindow* parent, std::initializer_list<PAGEGROUP> groups)
{
    auto* page = new wxPanel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (const PAGEGROUP& group : groups) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, group.pszCaption);
        // The controls are children of the static box, not of the page. FindWindow still reaches
        // them from the page because it searches descendants too, and SetPageCheck relies on a
        // radio button's parent being its own group's box.
        wxWindow* boxWindow = box->GetStaticBox();
        for (const PAGECONTROL& control : group.controls) {
            switch (control.kind) {
            case Kind::Check:
                box->Add(new wxCheckBox(boxWindow, control.nId, control.pszText), 0, wxALL, 4);
                break;
            case Kind::RadioFirst:
            case Kind::Radio:
                // wxRB_GROUP on the first button separates this group from any earlier one;
                // without it, choosing here would clear a button of the group before.
                box->Add(new wxRadioButton(boxWindow, control.nId, control.pszText, wxDefaultPosition, wxDefaultSize,
                                           control.kind == Kind::RadioFirst ? wxRB_GROUP : 0),
                         0, wxALL, 4);
                break;
            case Kind::Steps: {
                auto* row = new wxBoxSizer(wxHORIZONTAL);
                // The control takes its own copy of the validator, so a local one is enough.
                wxTextValidator digits(wxFILTER_DIGITS);
                auto* field = new wxTextCtrl(boxWindow, control.nId, wxEmptyString, wxDefaultPosition,
                                             wxSize(boxWindow->GetCharWidth() * 5, -1), 0, digits);
                // Digits and length are limited here, but 0 to 99 can still be typed;
                // COptions::ValidateHistorySteps checks the range.
                field->SetMaxLength(2);
                row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
                row->Add(new wxStaticText(boxWindow, wxID_ANY, control.pszText), 0, wxALIGN_CENTER_VERTICAL);
                box->Add(row, 0, wxALL, 4);
                break;
            }
            }
        }
        // Must come after the group's last button, since a button without wxRB_GROUP joins the
        // group created just before it.
        if (group.bNoneRadio)
            CreateNoneRadio(boxWindow);
        sizer->Add(box, 0, wxEXPAND | wxBOTTOM, 8);
    }
    page->SetSizer(sizer);
    return page;
}

// Like the other plain pages, it ignores the options; the parameter is there to match
// OptionPageFactory. COptions::LoadPages sets the controls once all pages exist.
wxWindow* CreatePackPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(
        parent, {{L"Pack",
                  {{IDC_PACK_FILES_WITHOUT_PATHS, L"Pack files without paths", Kind::Check},
                   {IDC_PACK_FOLDERS_WITHOUT_PATHS, L"Pack folders without paths", Kind::Check}}},
                 {L"Updating mode",
                  {{IDC_ASK_BEFORE_UPDATING, L"Ask before updating", Kind::RadioFirst},
                   {IDC_REPLACE_WITHOUT_ASKING, L"Add with replacement without asking", Kind::Radio}}}});
}

wxWindow* CreateUnpackPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(
        parent, {{L"Path settings",
                  {{IDC_UNPACK_FILES_WITHOUT_PATHS, L"Unpack files without paths", Kind::Check},
                   {IDC_UNPACK_FOLDERS_WITHOUT_PATHS, L"Unpack folders without paths", Kind::Check},
                   {IDC_UNPACK_ARCHIVES_WITHOUT_PATHS, L"Unpack archives without paths", Kind::Check}}},
                 {L"Overwriting mode",
                  {{IDC_ASK_BEFORE_OVERWRITING, L"Ask before overwriting", Kind::RadioFirst},
                   {IDC_OVERWRITE_WITHOUT_ASKING, L"Overwriting without asking", Kind::Radio}}}});
}

wxWindow* CreateSystemPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(
        parent,
        {{L"Association", {{IDC_ASSOCIATE_ZIP, L"Associate Vesk-ZIP Archiver with Zip files", Kind::Check}}},
         {L"Drag and drop",
          {{IDC_DRAG_FROM_ARCHIVE, L"Enable dragging from archive to other applications", Kind::Check},
           {IDC_DRAG_TO_ARCHIVE, L"Enable dragging to archive from other applications", Kind::Check}}},
         {L"Open file",
          {{IDC_DOUBLE_CLICK_OPENS_FILE, L"Enable double click to open a file from archive", Kind::Check},
           {IDC_UNPACK_WHILE_DRAGGING, L"Enable unpacking archives while dragging from other applications",
            Kind::Check}}}});
}

wxWindow* CreateRefreshPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(
        parent, {{L"Refresh Archive Browser tree",
                  {{IDC_REFRESH_ARCHIVE_TREE_EACH_ITEM, L"With adding of each item", Kind::RadioFirst},
                   {IDC_REFRESH_ARCHIVE_TREE_LAST_ITEM, L"After adding of last item", Kind::Radio}}},
                 {L"Refresh File Browser tree",
                  {{IDC_REFRESH_FILE_TREE_EACH_ITEM, L"With adding of each item", Kind::RadioFirst},
                   {IDC_REFRESH_FILE_TREE_LAST_ITEM, L"After adding of last item", Kind::Radio}}}});
}

// The closing true asks for the hidden button, because the stored image number can lie outside the
// three choices and then none of them is checked.
wxWindow* CreateDragImagePage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(parent, {{L"Drag image",
                                     {{IDC_DRAG_IMAGE_XP, L"Like Windows XP", Kind::RadioFirst},
                                      {IDC_DRAG_IMAGE_FRAME, L"Large image with frame", Kind::Radio},
                                      {IDC_DRAG_IMAGE_TEXT, L"Large image with text", Kind::Radio}},
                                     true}});
}

wxWindow* CreateShowTooltipsPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(parent,
                           {{L"Show tooltips",
                             {{IDC_TOOLTIPS_TOOLBARS, L"Enable tooltips for toolbars", Kind::Check},
                              {IDC_TOOLTIPS_HISTORY_MENU, L"Enable tooltips for Back or Forward menu", Kind::Check},
                              {IDC_TOOLTIPS_BOOKMARKS_MENU, L"Enable tooltips for Bookmarks menu", Kind::Check}}}});
}

// Both fields share one text. The limits in it are only shown to the user, so a change of range
// must be made in the validation as well.
wxWindow* CreateHistoryPage(wxWindow* parent, CVeskZipOptions&)
{
    const wchar_t* steps = L"steps shown in Back or Forward menu\n(min 5, max 20)";
    return CreatePlainPage(parent, {{L"Archive Browser history", {{IDC_ARCHIVE_HISTORY_STEPS, steps, Kind::Steps}}},
                                    {L"File Browser history", {{IDC_FILE_HISTORY_STEPS, steps, Kind::Steps}}}});
}

wxWindow* CreateQuickAccessPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreatePlainPage(
        parent, {{L"Quick access for Archive Browser",
                  {{IDC_QUICK_ACCESS_ARCHIVES, L"Enable display of archives in Quick access", Kind::Check},
                   {IDC_QUICK_ACCESS_ARCHIVE_FOLDERS, L"Enable display of folders in Quick access", Kind::Check}}},
                 {L"Quick access for File Browser",
                  {{IDC_QUICK_ACCESS_FILES, L"Enable display of files in Quick access", Kind::Check},
                   {IDC_QUICK_ACCESS_FILE_FOLDERS, L"Enable display of folders in Quick access", Kind::Check}}}});
}

// The page receives the options at construction, so LoadPages has no step for it.
wxWindow* CreateArchivingPlansPage(wxWindow* parent, CVeskZipOptions& options)
{
    return new CArchivingPlanOptions(parent, options);
}

wxWindow* CreateCreationPage(wxWindow* parent, CVeskZipOptions& options)
{
    return new CCreationOptions(parent, options);
}

// Created without the options; COptions::LoadPages calls its LoadOptions afterwards.
wxWindow* CreateEncryptionPage(wxWindow* parent, CVeskZipOptions&)
{
    return new CEncryptionOptions(parent);
}

wxWindow* CreateShellExtensionPage(wxWindow* parent, CVeskZipOptions& options)
{
    return new CShellExtOptions(parent, options);
}

// Also created without the options; LoadPages fills it through LoadArchiveTypes.
wxWindow* CreateAddArchivesPage(wxWindow* parent, CVeskZipOptions&)
{
    return new CAddArchivesOptions(parent);
}

wxWindow* CreateAddAssociationsPage(wxWindow* parent, CVeskZipOptions& options)
{
    return new CAddAssOptions(parent, options);
}

wxWindow* CreateCustomArchivesPage(wxWindow* parent, CVeskZipOptions& options)
{
    return new CCustomArchivesOptions(parent, options);
}

// Makes the page number part of the function, because a factory receives no page number.
// CreateLinkPage<pageDropbox>, for example, is a plain function that calls CreateFolderPage with
// 16.
template <int nPage>
wxWindow* CreateLinkPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreateFolderPage(parent, nPage);
}

wxWindow* CreateSugarSyncLinksPage(wxWindow* parent, CVeskZipOptions&)
{
    return CreateSugarSyncPage(parent);
}

// Stand-by factory for numbers outside kPages, so callers of GetOptionPageFactory always get
// something they can call.
wxWindow* CreateEmptyPage(wxWindow* parent, CVeskZipOptions&)
{
    return new wxPanel(parent);
}

struct PAGEINFO
{
    int nTemplate;
    OptionPageFactory factory;
    const wchar_t* pszHelpAnchor; // the page's section of the options help page
};

// Row order must match OPTIONPAGE, as the page number is the index: pageHistory is 9, and row 9
// holds 351, CreateHistoryPage and "history". The compiler rejects a surplus row but not a missing
// one, which would shift the later pages and leave a null factory at the end.
const PAGEINFO kPages[pageCount] = {
    {387, CreateArchivingPlansPage, L"archiving-plans"},
    {348, CreateCreationPage, L"creation-and-adding"},
    {377, CreateEncryptionPage, L"encryption"},
    {347, CreatePackPage, L"pack"},
    {330, CreateUnpackPage, L"unpack"},
    {345, CreateSystemPage, L"system"},
    {331, CreateRefreshPage, L"refresh"},
    {350, CreateDragImagePage, L"drag-image"},
    {349, CreateShowTooltipsPage, L"show-tooltips"},
    {351, CreateHistoryPage, L"history"},
    {386, CreateQuickAccessPage, L"quick-access"},
    {352, CreateShellExtensionPage, L"shell-extension"},
    {343, CreateAddArchivesPage, L"additional-archives"},
    {344, CreateAddAssociationsPage, L"additional-associations"},
    {385, CreateCustomArchivesPage, L"custom-archives"},
    {369, CreateLinkPage<pageOneDrive>, L"onedrive"},
    {370, CreateLinkPage<pageDropbox>, L"dropbox"},
    {371, CreateLinkPage<pageGoogleDrive>, L"google-drive"},
    {382, CreateSugarSyncLinksPage, L"sugarsync"},
    {381, CreateLinkPage<pageBox>, L"box"},
    {384, CreateLinkPage<pageiCloudDrive>, L"icloud-drive"},
    {383, CreateLinkPage<pageDesktop>, L"desktop"},
    {372, CreateLinkPage<pageDownloads>, L"downloads"},
    {373, CreateLinkPage<pageDocuments>, L"documents"},
    {374, CreateLinkPage<pageMusic>, L"music"},
    {375, CreateLinkPage<pagePictures>, L"pictures"},
    {376, CreateLinkPage<pageVideos>, L"videos"},
};

} // namespace

int GetOptionPageTemplate(int nPage)
{
    return nPage >= 0 && nPage < pageCount ? kPages[nPage].nTemplate : 0;
}

// Gives an empty anchor for a number out of range, such as the -1 that COptions::GetShownPage
// returns before the book exists.
const wchar_t* GetOptionPageHelpAnchor(int nPage)
{
    return nPage >= 0 && nPage < pageCount ? kPages[nPage].pszHelpAnchor : L"";
}

OptionPageFactory GetOptionPageFactory(int nPage)
{
    return nPage >= 0 && nPage < pageCount ? kPages[nPage].factory : CreateEmptyPage;
}

// Created without wxRB_GROUP so that it joins the group before it, and hidden so that the user
// never sees the extra choice.
wxRadioButton* CreateNoneRadio(wxWindow* parent)
{
    auto* none = new wxRadioButton(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, kNoneRadioName);
    none->Hide();
    return none;
}

// Searches below page only, because ids repeat between pages: 1007 is "Ask before overwriting" on
// Unpack and the double-click box on System. A missing control gives a null cast and reads as
// false.
bool GetPageCheck(wxWindow* page, int nId)
{
    wxWindow* control = page->FindWindow(nId);
    if (auto* check = dynamic_cast<wxCheckBox*>(control))
        return check->GetValue();
    if (auto* radio = dynamic_cast<wxRadioButton*>(control))
        return radio->GetValue();
    return false;
}

void SetPageCheck(wxWindow* page, int nId, bool bChecked)
{
    wxWindow* control = page->FindWindow(nId);
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
        check->SetValue(bChecked);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
        // A radio button cannot simply be switched off, so clearing a checked one checks the
        // hidden button instead. In a group without a hidden button the request has no effect, and
        // clearing an unchecked button changes nothing.
        if (bChecked) {
            radio->SetValue(true);
        } else if (radio->GetValue()) {
            if (auto* none = dynamic_cast<wxRadioButton*>(radio->GetParent()->FindWindow(kNoneRadioName)))
                none->SetValue(true);
        }
    }
}

CString GetPageText(wxWindow* page, int nId)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(page->FindWindow(nId)))
        return CString(field->GetValue().ToStdWstring());
    return CString();
}

// ChangeValue sets the text without sending a text event. An id that is not a text field is
// ignored.
void SetPageText(wxWindow* page, int nId, const CString& text)
{
    if (auto* field = dynamic_cast<wxTextCtrl*>(page->FindWindow(nId)))
        field->ChangeValue(wxString(text.GetString()));
}
