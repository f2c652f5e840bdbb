#pragma once

#include "platform/CString.h"

#include <wx/panel.h>

class CFileDock;

// The view of the file browser in its splitter pane: it hosts the pane
// "File Browser" (tool bar and file tree).
class CFileView : public wxPanel
{
public:
    explicit CFileView(wxWindow* parent);

    wxPanel* GetPane() const;
    // The path of the file tree's selected item; empty when none.
    CString GetSelectedFolder() const;

    CFileDock* m_wndDock = nullptr;
};
