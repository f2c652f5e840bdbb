/*
 * Shows the properties of one folder as a modal dialog, with an object count in place of a file's
 * size and without modified and access times. The caller fills the members, then ShowModal has
 * OnInitDialog build the rows through PropertyRows before the modal loop starts. Control ids are
 * borrowed from CFileProperties.
 */
#include "veskzip/filebrowser/FolderProperties.h"

#include "veskzip/filebrowser/FileProperties.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/filebrowser/PropertyRows.h"

#include <wx/sizer.h>

CFolderProperties::CFolderProperties(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxS("Properties"), wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"properties"}; });
}

bool CFolderProperties::OnInitDialog()
{
    // Builds the controls once: a sizer left by an earlier call means that they exist, and another
    // pass would stack a second set into the dialog.
    if (GetSizer())
        return true;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    using namespace PropertyRows;
    AddIconAndName(this, sizer, CFileProperties::kIdIcon, CFileProperties::kIdName, m_strPath, m_strName);
    AddRule(this, sizer);
    AddValue(this, sizer, L"Location:", CFileProperties::kIdLocation, m_strLocation);
    // The count arrives as finished text; nothing is counted here.
    AddValue(this, sizer, L"Objects:", CFileProperties::kIdObjects, m_strObjects);
    sizer->AddSpacer(8);
    AddRule(this, sizer);
    AddCreated(this, sizer, CFileProperties::kIdCreated, m_strCreated);
    sizer->AddSpacer(8);
    AddRule(this, sizer);
    AddAttributes(this, sizer, m_bReadOnly, m_bHidden);
    AddRule(this, sizer);
    AddOkButton(this, sizer, L"&OK");
    SetSizer(sizer);
    SetMinSize(wxSize(420, -1));
    Fit();
    Centre();
    return true;
}

int CFolderProperties::ShowModal()
{
    // The controls must be in place and sized before the modal loop shows the window.
    OnInitDialog();
    return wxDialog::ShowModal();
}
