#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"

// "Confirm File Rename": the caller fills the texts. Results 1 Yes, 2 No,
// Esc or the close box.
class CConfirmRename : public CEngineDialog
{
public:
    CConfirmRename();

    // Puts the members into the controls and runs the dialog.
    int DoModal();

    CString m_strNewName;
    CString m_strDetail2;
    CString m_strDetail1;
    CString m_strOldName;
    CString m_strQuestion;
    CString m_strCaption;
    CString m_strIconPath;
    int m_nIconMode = 0; // 0 by extension, 1 of the existing path

private:
    void OnInitDialog();
};
