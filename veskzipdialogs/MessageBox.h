#pragma once

#include "veskzipdialogs/DialogsExport.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

// The engine host's message box: wx's own message dialog, laid out by its
// sizers and never narrower than its title needs, so the window manager
// draws the title whole (GTK's message dialog is as narrow as its text).
class VESKZIPDIALOGS_API CMessageBox : public wxGenericMessageDialog
{
public:
    CMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style);

    // Creates the controls; ShowModal does it itself when it was not done.
    void Build();
    int ShowModal() override;

protected:
    void AddMessageDialogDetails(wxSizer* sizer) override;

private:
    bool m_bBuilt = false;
};
