#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"

class wxCheckBox;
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

    // "Folder for Extraction", opened in the folder that holds the edit's
    // folder; the chosen folder goes into the edit.
    static void BrowseFolder(wxWindow* owner, wxTextCtrl* edit);

protected:
    // With a check box of that label and id below the folder.
    CExtractTo(const wxString& optionLabel, int optionId);

    wxCheckBox* m_checkOption = nullptr;

private:
    void OnBrowse();

    wxTextCtrl* m_editFolder = nullptr;
};
