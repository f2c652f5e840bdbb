#pragma once

#include <wx/panel.h>

// The view of the archive finder in its splitter pane. It hosts the pane that shows
// the archive finder; the pane is filled in by its own window classes.
class CFinderArchiveView : public wxPanel
{
public:
    explicit CFinderArchiveView(wxWindow* parent);

    wxPanel* GetPane() const { return m_pPane; }

private:
    wxPanel* m_pPane = nullptr;
};
