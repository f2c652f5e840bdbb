#pragma once

#include "veskzipdialogs/DialogsExport.h"

#include <wx/button.h>
#include <wx/dialog.h>

// Common frame of the engine dialogs: a fixed-size, centred dialog at least
// 260 dialog units wide whose buttons close it with their own result codes.
// Esc and the close box give the escape result; Enter presses the focused
// button, or the default button when no button has the focus; help requests
// are taken and do nothing.
class VESKZIPDIALOGS_API CEngineDialog : public wxDialog
{
public:
    CEngineDialog(wxWindow* parent, const wxString& caption);
    ~CEngineDialog() override;

    // The window that engine dialogs and message boxes belong to: the
    // progress window opened last while one is shown, else the
    // application's top window when it is shown; null when there is none.
    // A dialog owned by it stays above it under a window manager.
    static wxWindow* GetFrontWindow();

    // Presses a button of the dialog as a click would (nothing when it is
    // missing, hidden or disabled).
    void PressButton(int id);

protected:
    // A button that closes the dialog with result.
    wxButton* AddResultButton(int id, const wxString& label, int result);
    void SetEscapeResult(int result) { m_nEscapeResult = result; }
    // Ends a modal dialog with the result; a dialog shown without a modal
    // loop keeps the result as its return code and hides.
    void Finish(int result);
    // Esc, and the close box. Closes with the escape result by default.
    virtual void OnEscape();
    // Applies the sizer, the minimum width, the layout and centres.
    void FinishLayout(wxSizer* sizer);
    // Makes this (modeless progress) dialog the front window while it is
    // shown, until it is destroyed.
    void BecomeFrontWindow();

private:
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    int m_nEscapeResult = wxID_CANCEL;
};
