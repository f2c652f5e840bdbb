#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"

class wxStaticBitmap;
class wxStaticText;

// "Confirm File Delete": the caller fills the texts. Results 1 Yes, 2 No,
// Esc or the close box.
class CConfirmDelete : public CEngineDialog
{
public:
    CConfirmDelete();

    // Puts the members into the controls and runs the dialog; it may run
    // again with other members.
    int DoModal();

    CString m_strCaption;
    CString m_strQuestion;
    CString m_strName;
    CString m_strDetail1;
    CString m_strDetail2;
    CString m_strIconPath;
    int m_nIconMode = 0; // 0 by extension, 1 of the existing path, -1 folder
    int m_nHelpKind = 0; // 1 to 4 choose the help context
    int m_nHelpContext = 0;

private:
    void OnInitDialog();
    // The controls and the F1 key, made at the first showing only.
    void CreateControls();

    wxStaticText* m_pQuestion = nullptr;
    wxStaticText* m_pName = nullptr;
    wxStaticText* m_pDetail1 = nullptr;
    wxStaticText* m_pDetail2 = nullptr;
    wxStaticBitmap* m_pIcon = nullptr;
};
