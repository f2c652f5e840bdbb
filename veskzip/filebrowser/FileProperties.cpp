/*
 * Shows the properties of one file as a modal dialog built from string and flag members that the
 * caller has filled. ShowModal calls OnInitDialog first, which stacks the PropertyRows blocks into
 * one vertical sizer, and the order of those calls is the order on screen.
 */
#include "veskzip/filebrowser/FileProperties.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/filebrowser/PropertyRows.h"

#include <wx/sizer.h>

CFileProperties::CFileProperties(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxS("Properties"), wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"properties"}; });
}

bool CFileProperties::OnInitDialog()
{
    // The sizer doubles as the "already built" mark. A second ShowModal on the same object keeps
    // the first controls, without adding them twice and without taking over members changed since.
    if (GetSizer())
        return true;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    using namespace PropertyRows;
    AddIconAndName(this, sizer, kIdIcon, kIdName, m_strPath, m_strName);
    AddRule(this, sizer);
    AddValue(this, sizer, L"Location:", kIdLocation, m_strLocation);
    AddValue(this, sizer, L"Size:", kIdSize, m_strSize);
    sizer->AddSpacer(8);
    AddRule(this, sizer);
    // An empty m_strCreated leaves this row out, and the rows below move up.
    AddCreated(this, sizer, kIdCreated, m_strCreated);
    AddValue(this, sizer, L"Modified:", kIdModified, m_strModified);
    AddValue(this, sizer, L"Last Access:", kIdAccessed, m_strAccessed);
    sizer->AddSpacer(8);
    AddRule(this, sizer);
    AddAttributes(this, sizer, m_bReadOnly, m_bHidden);
    AddRule(this, sizer);
    AddOkButton(this, sizer, L"&OK");
    SetSizer(sizer);
    SetMinSize(wxSize(420, -1));
    // Fit needs the sizer and the minimum width of 420 in place, and Centre needs the final size,
    // so these calls keep this order.
    Fit();
    Centre();
    return true;
}

int CFileProperties::ShowModal()
{
    OnInitDialog();
    return wxDialog::ShowModal();
}
