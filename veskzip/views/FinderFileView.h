#pragma once

#include <wx/panel.h>

class CFinderFileDock;

// The view of the file finder in its splitter pane: it holds the pane
// with the finder's tool bar and list of hits.
class CFinderFileView : public wxPanel
{
public:
    explicit CFinderFileView(wxWindow* parent);

    wxPanel* GetPane() const;
    CFinderFileDock* GetDock() const { return m_pDock; }

private:
    CFinderFileDock* m_pDock = nullptr;
};
