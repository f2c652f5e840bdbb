#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/DialogsExport.h"
#include "veskzipdialogs/EngineDialog.h"

#include <wx/bitmap.h>
#include <wx/statbmp.h>

// The layout shared by "Confirm File Replace" and "Confirm File Update": a
// message line, the quoted name, the existing file with its icon, size and
// date, the new one likewise, and Yes, Yes To All, No (default) and Cancel.
class VESKZIPDIALOGS_API CConfirmFileDialog : public CEngineDialog
{
public:
    // Results of the buttons; Esc and the close box give Cancel.
    enum { RESULT_YES = 1, RESULT_YESTOALL = 2, RESULT_NO = 3, RESULT_CANCEL = 4 };

protected:
    struct TEXTS
    {
        CString strMessage;
        CString strFileName;
        CString strExistingSize;
        CString strExistingDate;
        CString strNewSize;
        CString strNewDate;
    };

    CConfirmFileDialog(wxWindow* parent, const wxString& caption);
    // Builds the controls; question is "Replace the existing file" or
    // "Update the existing file".
    void Build(const wxString& question, const TEXTS& texts, const wxBitmap& existingIcon,
               const wxBitmap& newIcon);

    wxStaticBitmap* m_iconExisting = nullptr; // 1011
    wxStaticBitmap* m_iconNew = nullptr;      // 1012
};
