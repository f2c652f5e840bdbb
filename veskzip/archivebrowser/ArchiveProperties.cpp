/*
 * Shows the properties of one archive entry by cutting single values out of its information text
 * and laying them out as labelled rows. The caller fills the members, partly through SetInfoText,
 * before ShowModal, which has OnInitDialog build the controls from them. The rows common to files
 * and folders are built there, and AddLowerRows adds those that differ.
 */
#include "veskzip/archivebrowser/ArchiveProperties.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/ConfirmReplace.h"
#include "veskzip/filebrowser/PropertyRows.h"

#include <wx/sizer.h>

// In "Size - 10, Packed - 5" the label Size matches at 0 and its value runs from 7 to the comma at
// 9, giving "10"; Packed matches at 11, after ", ", and finds no further comma, so it takes the
// rest, "5". A hit inside another word is passed over and the search goes on one character later.
CString CutInfoValue(const CString& text, const wchar_t* label, bool bToEnd)
{
    const CString key = CString(label) + L" - ";
    int at = -1;
    // The label as a word of its own: at the start or after ", ".
    for (int from = 0; (at = text.Find(key, from)) >= 0; from = at + 1)
        if (at == 0 || (at >= 2 && text.Mid(at - 2, 2) == L", "))
            break;
    if (at < 0)
        return CString();
    const int first = at + key.GetLength();
    const int comma = bToEnd ? -1 : text.Find(L',', first);
    return comma < 0 ? text.Mid(first) : text.Mid(first, comma - first);
}

CArchiveEntryProperties::CArchiveEntryProperties(wxWindow* parent, int nHelpContext)
    : wxDialog(parent, wxID_ANY, wxS("Properties"), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_nHelpContext(nHelpContext)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"properties"}; });
}

bool CArchiveEntryProperties::OnInitDialog()
{
    // An existing sizer means the rows are there already, so ShowModal after a direct call adds
    // nothing twice; members changed in between no longer reach the controls.
    if (GetSizer())
        return true;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    using namespace PropertyRows;
    AddIconAndName(this, sizer, kIdIcon, kIdName, browsers::CConfirmReplace::GetIconForPath(m_strIconPath, m_nIconMode),
                   m_strName);
    AddRule(this, sizer);
    AddValue(this, sizer, L"Location:", kIdLocation, m_strLocation);
    AddValue(this, sizer, L"Size:", kIdSize, m_strSize);
    AddValue(this, sizer, L"Packed:", kIdPacked, m_strPacked);
    AddValue(this, sizer, L"Ratio:", kIdRatio, m_strRatio);
    sizer->AddSpacer(8);
    AddRule(this, sizer);
    // A virtual call, so it has to happen after construction: from the base constructor the
    // derived rows could not be reached.
    AddLowerRows(sizer);
    sizer->AddSpacer(8);
    AddRule(this, sizer);
    AddOkButton(this, sizer, L"OK");
    SetSizer(sizer);
    SetMinSize(wxSize(420, -1));
    Fit();
    Centre();
    return true;
}

int CArchiveEntryProperties::ShowModal()
{
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CArchiveFileProperties::SetInfoText(const CString& text)
{
    m_strSize = CutInfoValue(text, L"Size");
    m_strPacked = CutInfoValue(text, L"Packed");
    m_strRatio = CutInfoValue(text, L"Ratio");
    m_strModified = CutInfoValue(text, L"Modified");
    m_strCRC = CutInfoValue(text, L"CRC");
    // Taken to the end of the text, so commas within the method stay part of it.
    m_strMethod = CutInfoValue(text, L"Compression method", true);
}

void CArchiveFileProperties::AddLowerRows(wxSizer* sizer)
{
    using namespace PropertyRows;
    AddValue(this, sizer, L" Modified:", kIdModified, m_strModified);
    AddValue(this, sizer, L"CRC:", kIdCRC, m_strCRC);
    AddValue(this, sizer, L"Method:", kIdMethod, m_strMethod);
}

void CArchiveFolderProperties::SetInfoText(const CString& text)
{
    m_strSize = CutInfoValue(text, L"Size");
    m_strPacked = CutInfoValue(text, L"Packed");
    // The ratio runs to the end of the text, so Files and Folders have to stand before it or they
    // would show up in its value.
    m_strRatio = CutInfoValue(text, L"Ratio", true);
    m_strFiles = CutInfoValue(text, L"Files");
    m_strFolders = CutInfoValue(text, L"Folders");
}

void CArchiveFolderProperties::AddLowerRows(wxSizer* sizer)
{
    using namespace PropertyRows;
    AddValue(this, sizer, L"Files:", kIdFiles, m_strFiles);
    AddValue(this, sizer, L"Folders:", kIdFolders, m_strFolders);
}
