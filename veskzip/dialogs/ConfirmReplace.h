#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"

#include <wx/bitmap.h>

// The engine library has a replace question of the same name for its
// extractions; the browsers' own one lives in this namespace.
namespace browsers {

// "Confirm File Replace" of the browsers' copies and moves: the caller fills
// the texts. Results 1 Yes, 2 Yes To All, 3 No (the default button), 4
// Cancel, Esc or the close box.
class CConfirmReplace : public CEngineDialog
{
public:
    CConfirmReplace();

    // Icon modes: 0 by extension (nothing on disk is read), 1 of the existing
    // path, -1 the folder icon; any other mode gives no icon.
    static wxBitmap GetIconForPath(const CString& path, int mode);
    // Puts the members into the controls and runs the dialog.
    int DoModal();

    CString m_strQuestion;
    CString m_strName;
    CString m_strExistingPath;
    CString m_strExistingDetail2;
    CString m_strExistingDetail1;
    CString m_strNewDetail2;
    CString m_strNewDetail1;
    CString m_strNewPath;
    int m_nExistingIconMode = 0;
    int m_nNewIconMode = 0;

private:
    void OnInitDialog();
};

} // namespace browsers
