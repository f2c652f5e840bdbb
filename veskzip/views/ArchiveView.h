#pragma once

#include "platform/CString.h"

#include <wx/panel.h>

class CArchiveDock;

// The view of the archive browser in its splitter pane: it hosts the pane
// "Archive Browser" (tool bar and archive tree).
class CArchiveView : public wxPanel
{
public:
    explicit CArchiveView(wxWindow* parent);

    wxPanel* GetPane() const;
    // The path of the archive tree's selected item; empty when none.
    CString GetSelectedPath() const;

    CArchiveDock* m_wndDock = nullptr;
};
