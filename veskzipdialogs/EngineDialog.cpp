/*
 * Gives the dialogs one way to end and one choice of owner window. Buttons, Esc and the close box
 * lead to Finish, which ends a modal loop or hides a modeless window, unless a class overrides
 * OnEscape. Windows that call BecomeFrontWindow enter a shared list, which GetFrontWindow searches
 * and the destructor clears of them.
 */
#include "veskzipdialogs/EngineDialog.h"

#include <algorithm>
#include <vector>
#include <wx/app.h>
#include <wx/sizer.h>

namespace {

// The progress windows, oldest first.
std::vector<wxWindow*>& FrontWindows()
{
    static std::vector<wxWindow*> windows;
    return windows;
}

// Shown and not on its way out (Destroy hides a window before it goes).
bool CanOwn(wxWindow* window)
{
    return window && window->IsShown() && !window->IsBeingDeleted() && !wxPendingDelete.Member(window);
}

} // namespace

CEngineDialog::CEngineDialog(wxWindow* parent, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    // Turns off wx's own handling of Esc and the affirmative button, leaving those keys to
    // OnCharHook.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &CEngineDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CEngineDialog::OnClose, this);
    Bind(wxEVT_HELP, [](wxHelpEvent&) {});
}

CEngineDialog::~CEngineDialog()
{
    // The list holds plain pointers, so a window must leave it before it is gone. One that never
    // registered removes nothing.
    std::vector<wxWindow*>& windows = FrontWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

wxWindow* CEngineDialog::GetFrontWindow()
{
    // Newest first: with A and then B registered and B hidden, A is returned. The application's
    // top window is the last resort, and null means no owner.
    const std::vector<wxWindow*>& windows = FrontWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (CanOwn(*it))
            return *it;
    }
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return CanOwn(top) ? top : nullptr;
}

void CEngineDialog::BecomeFrontWindow()
{
    FrontWindows().push_back(this);
}

wxButton* CEngineDialog::AddResultButton(int id, const wxString& label, int result)
{
    auto* button = new wxButton(this, id, label);
    Bind(wxEVT_BUTTON, [this, result](wxCommandEvent&) { Finish(result); }, id);
    return button;
}

void CEngineDialog::PressButton(int id)
{
    // An unknown id, another kind of control, or a hidden or disabled button does nothing, so a
    // key cannot do what a click could not.
    auto* button = dynamic_cast<wxButton*>(FindWindow(id));
    if (!button || !button->IsShown() || !button->IsEnabled())
        return;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->Command(click);
}

void CEngineDialog::Finish(int result)
{
    // EndModal is valid only while a modal loop runs; a modeless window keeps its result as the
    // return code.
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}

void CEngineDialog::OnEscape()
{
    Finish(m_nEscapeResult);
}

void CEngineDialog::FinishLayout(wxSizer* sizer)
{
    // The minimum width must be set before the fit, which sizes the window from it.
    sizer->SetMinSize(ConvertDialogToPixels(wxSize(260, -1)).GetWidth(), -1);
    SetSizerAndFit(sizer);
    Layout();
    Centre();
}

void CEngineDialog::OnCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        OnEscape();
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        wxWindow* focus = FindFocus();
        auto* button = dynamic_cast<wxButton*>(focus);
        // A focused button of this dialog wins over the default one.
        if (!button || wxGetTopLevelParent(button) != this)
            button = dynamic_cast<wxButton*>(GetDefaultItem());
        if (button) {
            PressButton(button->GetId());
            return;
        }
        break;
    }
    default:
        break;
    }
    // Keys not handled above go on to the focused control; without Skip, typing would be lost.
    event.Skip();
}

void CEngineDialog::OnClose(wxCloseEvent& event)
{
    OnEscape();
    // The veto keeps the window for its creator to destroy. When a veto is not possible, a
    // modeless one is hidden even if its OnEscape left it open.
    if (event.CanVeto())
        event.Veto();
    else if (!IsModal())
        Hide();
}
