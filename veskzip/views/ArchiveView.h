#pragma once

#include <wx/panel.h>

// The view of the archive browser in its splitter pane. It hosts the pane that shows
// the archive browser; the pane is filled in by its own window classes.
class CArchiveView : public wxPanel
{
public:
    explicit CArchiveView(wxWindow* parent);

    wxPanel* GetPane() const { return m_pPane; }

private:
    wxPanel* m_pPane = nullptr;
};
