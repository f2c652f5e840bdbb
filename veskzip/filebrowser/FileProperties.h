#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <wx/dialog.h>

// The read-only "Properties" dialog of a file on disk. The caller fills the
// members before ShowModal; the dialog writes nothing back.
class CFileProperties : public wxDialog
{
public:
    explicit CFileProperties(wxWindow* parent);

    int ShowModal() override;

    // Control ids of the dialog.
    enum : int {
        kIdOk = 1065,
        kIdIcon = 1066,
        kIdName = 1067,
        kIdLocation = 1068,
        kIdSize = 1069,
        kIdReadOnly = 1070,
        kIdHidden = 1071,
        kIdSystem = 1072,
        kIdCreated = 1073,
        kIdModified = 1074,
        kIdAccessed = 1075,
        kIdObjects = 1076,
    };

    CString m_strPath;
    CString m_strName;
    CString m_strLocation;
    CString m_strSize;
    CString m_strCreated;
    CString m_strModified;
    CString m_strAccessed;
    BYTE m_bReadOnly = 0;
    BYTE m_bHidden = 0;
    BYTE m_bSystem = 0;

    // Puts the members into the controls (ShowModal does it first).
    bool OnInitDialog();
};
