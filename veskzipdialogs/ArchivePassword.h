#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/DialogsExport.h"
#include "veskzipdialogs/EngineDialog.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

// "Enter Password" of the additional readers: one "Password" field, asked
// when an archive's headers or entries are encrypted, below the archive's
// path when one is given. Results: 1 OK (the password is in m_strPassword),
// 0 Cancel, Esc or the close box.
class VESKZIPDIALOGS_API CArchivePassword : public CEngineDialog
{
public:
    enum { RESULT_CANCEL = 0, RESULT_OK = 1 };
    enum : int { IDC_ARCHIVEPASSWORD_EDIT = 1013, IDC_ARCHIVEPASSWORD_OK = 1, IDC_ARCHIVEPASSWORD_CANCEL = 2 };

    explicit CArchivePassword(wxWindow* parent, const CString& archivePath = CString());

    wxStaticText* m_textArchive = nullptr; // the archive's path; null without one

    wxTextCtrl* m_editPassword = nullptr;
    CString m_strPassword;
};
