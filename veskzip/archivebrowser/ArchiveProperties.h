#pragma once

#include "platform/CString.h"

#include <wx/dialog.h>

// The read-only "Properties" dialogs of a file entry and of a folder entry
// inside an archive of any type. The caller fills the members before
// ShowModal; the dialogs change nothing.
class CArchiveEntryProperties : public wxDialog
{
public:
    // Control ids of both dialogs.
    enum : int {
        kIdOk = 1065,
        kIdIcon = 1066,
        kIdName = 1067,
        kIdLocation = 1068,
        kIdSize = 1069,
        kIdPacked = 1070,
        kIdRatio = 1071,
        kIdFiles = 1072,
        kIdFolders = 1073,
        kIdModified = 1074,
        kIdCRC = 1087,
        kIdMethod = 1088,
    };

    int ShowModal() override;
    // Puts the members into the controls (ShowModal does it first).
    bool OnInitDialog();

    // The icon: 0 by the extension of the icon path (nothing on disk is
    // read), 1 of the existing path, -1 the folder icon.
    int m_nIconMode = 0;
    // The help context the caller gave; F1 opens the properties section.
    int m_nHelpContext = 0;
    CString m_strIconPath;
    CString m_strName;
    CString m_strLocation;
    CString m_strSize;
    CString m_strPacked;
    CString m_strRatio;

protected:
    CArchiveEntryProperties(wxWindow* parent, int nHelpContext);
    // The rows below Ratio's rule.
    virtual void AddLowerRows(wxSizer* sizer) = 0;
};

class CArchiveFileProperties : public CArchiveEntryProperties
{
public:
    explicit CArchiveFileProperties(wxWindow* parent) : CArchiveEntryProperties(parent, 368) {}

    // Fills the values from an entry's information text.
    void SetInfoText(const CString& text);

    CString m_strModified;
    CString m_strCRC;
    CString m_strMethod;

protected:
    void AddLowerRows(wxSizer* sizer) override;
};

class CArchiveFolderProperties : public CArchiveEntryProperties
{
public:
    explicit CArchiveFolderProperties(wxWindow* parent) : CArchiveEntryProperties(parent, 367) {}

    // Fills the values from a folder's information text.
    void SetInfoText(const CString& text);

    CString m_strFiles;
    CString m_strFolders;

protected:
    void AddLowerRows(wxSizer* sizer) override;
};

// The value of a label in an information text ("label - value, ..."): from
// after "label - " to the next comma, or to the end with bToEnd; empty when
// the label is not there.
CString CutInfoValue(const CString& text, const wchar_t* label, bool bToEnd = false);
