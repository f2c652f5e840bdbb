#pragma once

class wxTextCtrl;

// Shows a password field's text plainly, or masked with U+25CF, on the
// GtkEntry under the control (the build has no GTK headers: the calls are
// taken from the GTK that wx has loaded; nothing happens without them).
void SetPasswordShown(wxTextCtrl* field, bool bShown);
// The character the field shows for each typed one; 0 while it shows the text plainly.
wchar_t GetPasswordMaskChar(const wxTextCtrl* field);
