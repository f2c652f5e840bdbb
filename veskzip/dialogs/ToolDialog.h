#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statline.h>

// What the Split File and Merge Files dialogs share.

// Ends a modal dialog with the result; a dialog shown without a modal loop
// (as a test's scripted answer sees it) keeps the result as its return code.
inline void EndDialogWith(wxDialog& dialog, int result)
{
    dialog.SetReturnCode(result);
    if (dialog.IsModal())
        dialog.EndModal(result);
}

// The separator and the action and Cancel buttons at the foot of the
// dialog (the action created disabled), then the layout: Cancel and Esc
// end it with wxID_CANCEL. Returns the action button.
inline wxButton* FinishToolDialog(wxDialog& dialog, wxSizer* top, int actionId, const wxString& action, int cancelId)
{
    top->Add(new wxStaticLine(&dialog), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* actionButton = new wxButton(&dialog, actionId, action);
    actionButton->Disable();
    buttons->Add(actionButton, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(&dialog, cancelId, wxS("&Cancel")), 0);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    dialog.SetSizerAndFit(top);
    dialog.SetEscapeId(cancelId);
    dialog.Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { EndDialogWith(dialog, wxID_CANCEL); }, cancelId);
    return actionButton;
}
