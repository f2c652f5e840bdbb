#include "veskzip/frame/MainFrame.h"

#include "veskzip/optionsdialog/Options.h"

#include <wx/msgdlg.h>

void CMainFrame::OnOptions(wxCommandEvent&)
{
    // A running operation has been asked to stop; the options stay as they are meanwhile.
    if (IsOperationRunning())
        return;
    ClearChangeFlags();
    {
        COptions dialog(this, *this, &m_linkedFolders);
        dialog.DoModal();
    }
    if (IsAnyChangeFlagSet())
        wxMessageBox(wxS("For correct work with new options it is recommended to restart Vesk-ZIP Archiver"), kTitle,
                     wxOK | wxICON_INFORMATION, this);
}
