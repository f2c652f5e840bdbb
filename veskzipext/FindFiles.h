#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"

class wxTextCtrl;

// "Find Files in Archives": the mask of the helper's "Find". "&Find" is
// enabled while the edit's first line, trimmed of blanks, is not empty; F1
// opens its help page.
class CFindFiles : public CEngineDialog
{
public:
    enum : int { IDC_MASK = 209, IDC_FIND = 210, IDC_CANCEL = 211 };
    CFindFiles();
    // wxID_OK with the trimmed mask in m_strMask, wxID_CANCEL when cancelled.
    int DoModal();

    CString m_strMask;

private:
    CString TrimmedFirstLine() const;
    void OnMaskChanged();
    void OnFind();

    wxTextCtrl* m_editMask = nullptr;
    wxButton* m_buttonFind = nullptr;
};
