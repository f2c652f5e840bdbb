#pragma once

#include "platform/CString.h"
#include "platform/EngineHost.h"
#include "veskzipdialogs/ConfirmFileDialog.h"
#include "veskzipdialogs/DialogsExport.h"

// "Confirm File Replace": asked before an existing file is overwritten on
// extraction. Results 1 Yes, 2 Yes To All, 3 No (Enter), 4 Cancel or Esc.
// Shows the icon of the existing file and the icon of its extension.
class VESKZIPDIALOGS_API CConfirmReplace : public CConfirmFileDialog
{
public:
    CConfirmReplace(wxWindow* parent, const REPLACEQUESTION& question);

    CString m_strFileName;
    CString m_strPath;
    CString m_strMessage;
    CString m_strExistingDate;
    CString m_strExistingSize;
    CString m_strNewDate;
    CString m_strNewSize;
};
