#pragma once

#include <wx/panel.h>

class CFinderArchiveDock;

// The view of the archive finder in its splitter pane: it holds the pane
// with the finder's tool bar and list of hits.
class CFinderArchiveView : public wxPanel
{
public:
    explicit CFinderArchiveView(wxWindow* parent);

    wxPanel* GetPane() const;
    CFinderArchiveDock* GetDock() const { return m_pDock; }

private:
    CFinderArchiveDock* m_pDock = nullptr;
};
