#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <wx/dialog.h>

// The read-only "Properties" dialog of a folder on disk. The caller fills
// the members before ShowModal; the dialog writes nothing back.
class CFolderProperties : public wxDialog
{
public:
    explicit CFolderProperties(wxWindow* parent);

    int ShowModal() override;
    bool OnInitDialog();

    CString m_strPath;
    CString m_strName;
    CString m_strLocation;
    CString m_strObjects;
    CString m_strCreated;
    BYTE m_bReadOnly = 0;
    BYTE m_bHidden = 0;
    BYTE m_bSystem = 0;
};
