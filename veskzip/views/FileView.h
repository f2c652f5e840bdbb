#pragma once

#include <wx/panel.h>

// The view of the file browser in its splitter pane. It hosts the pane that shows
// the file browser; the pane is filled in by its own window classes.
class CFileView : public wxPanel
{
public:
    explicit CFileView(wxWindow* parent);

    wxPanel* GetPane() const { return m_pPane; }

private:
    wxPanel* m_pPane = nullptr;
};
