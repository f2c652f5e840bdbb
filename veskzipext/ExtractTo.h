#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"

class wxTextCtrl;

// "Extract": the destination folder of "Extract to...", typed or chosen with
// "Browse..." in the folder browser "Folder for Extraction".
class CExtractTo : public CEngineDialog
{
public:
    enum : int { IDC_FOLDER = 1087, IDC_BROWSE = 201 };
    CExtractTo();
    // wxID_OK when confirmed (m_strFolder holds the folder), 0 when cancelled.
    int DoModal();

    CString m_strFolder;
    bool m_bFolderEditable = true;

private:
    void OnBrowse();

    wxTextCtrl* m_editFolder = nullptr;
};
