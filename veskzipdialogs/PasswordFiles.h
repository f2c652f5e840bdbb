#pragma once

#include "platform/CString.h"
#include "platform/EngineHost.h"
#include "veskzipdialogs/DialogsExport.h"
#include "veskzipdialogs/EngineDialog.h"

#include <wx/button.h>
#include <wx/statbmp.h>

// "Confirm Password" after a wrong password. Results: 1 Yes (ask for a new
// password), 3 Skip, 2 Cancel, Esc or the close box. Mode 1 (in a batch)
// offers Yes, Skip and Cancel; mode 2 (a single entry) hides Skip and puts
// Yes in its place.
class VESKZIPDIALOGS_API CPasswordFiles : public CEngineDialog
{
public:
    enum { RESULT_YES = 1, RESULT_CANCEL = 2, RESULT_SKIP = 3 };

    CPasswordFiles(wxWindow* parent, const PASSWORDFILESQUESTION& question);

    CString m_strFileName;
    CString m_strSize;
    CString m_strDate;
    CString m_strPath;
    wxStaticBitmap* m_icon = nullptr; // 1009
    wxButton* m_btnYes = nullptr;     // 1010
    wxButton* m_btnSkip = nullptr;    // 1011
    int m_nMode = 1;
};
