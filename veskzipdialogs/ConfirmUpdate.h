#pragma once

#include "platform/CString.h"
#include "platform/EngineHost.h"
#include "veskzipdialogs/ConfirmFileDialog.h"
#include "veskzipdialogs/DialogsExport.h"

// "Confirm File Update": asked before the writer replaces an existing entry.
// Results as "Confirm File Replace". The entry has no file of its own, so it
// shows the icon of the new file's extension; the new file its own icon.
class VESKZIPDIALOGS_API CConfirmUpdate : public CConfirmFileDialog
{
public:
    CConfirmUpdate(wxWindow* parent, const UPDATEQUESTION& question);

    CString m_strMessage;
    CString m_strFileName;
    CString m_strExistingSize;
    CString m_strExistingDate;
    CString m_strNewSize;
    CString m_strNewDate;
    CString m_strNewPath;
};
