#include "veskzip/frame/MainFrame.h"

#include "veskzip/options/Options.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

void CMainFrame::BindOptionsCommand(int id)
{
    Bind(wxEVT_MENU, &CMainFrame::OnOptions, this, id);
    // A command with a handler is offered, whenever its menu is made.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
    if (wxMenuBar* menuBar = GetMenuBar(); menuBar && menuBar->FindItem(id))
        menuBar->Enable(id, true);
}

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
