/*
 * Declares a dialog that its constructor builds completely.
 */
#pragma once

#include <wx/dialog.h>

// The About box.
class CAboutDlg : public wxDialog
{
public:
    explicit CAboutDlg(wxWindow* parent);

    static const wxChar* const kTitle;
    static const wxChar* const kProductText;
};
