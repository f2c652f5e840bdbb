/*
 * Wraps one CFinderArchiveDock in a sizer that stretches it over the view; the dock is a child
 * window, destroyed with its parent.
 */
#include "veskzip/views/FinderArchiveView.h"

#include "veskzip/finder/FinderDock.h"

#include <wx/sizer.h>

CFinderArchiveView::CFinderArchiveView(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    m_pDock = new CFinderArchiveDock(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pDock, 1, wxEXPAND);
    SetSizer(sizer);
}

wxPanel* CFinderArchiveView::GetPane() const
{
    return m_pDock;
}
