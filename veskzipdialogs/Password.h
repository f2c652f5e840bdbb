#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/DialogsExport.h"
#include "veskzipdialogs/EngineDialog.h"

#include <wx/textctrl.h>

// "Enter Password" for an encrypted entry. Results: 1 OK (the password is in
// m_strPassword), 0 Cancel button, 2 Esc or the close box.
class VESKZIPDIALOGS_API CPassword : public CEngineDialog
{
public:
    enum { RESULT_CANCEL = 0, RESULT_OK = 1, RESULT_ESC = 2 };

    CPassword(wxWindow* parent, const CString& fileName);

    wxTextCtrl* m_editFileName = nullptr; // 1007
    CString m_strFileName;
    wxTextCtrl* m_editPassword = nullptr; // 1008
    CString m_strPassword;
};
