#pragma once

#include <wx/panel.h>

// The view of the file finder in its splitter pane. It hosts the pane that shows
// the file finder; the pane is filled in by its own window classes.
class CFinderFileView : public wxPanel
{
public:
    explicit CFinderFileView(wxWindow* parent);

    wxPanel* GetPane() const { return m_pPane; }

private:
    wxPanel* m_pPane = nullptr;
};
