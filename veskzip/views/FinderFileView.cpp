/*
 * Gives a CFinderFileDock the view's whole area through a one-item sizer and hands it out as a
 * plain panel.
 */
#include "veskzip/views/FinderFileView.h"

#include "veskzip/finder/FinderDock.h"

#include <wx/sizer.h>

CFinderFileView::CFinderFileView(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    m_pDock = new CFinderFileDock(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pDock, 1, wxEXPAND);
    SetSizer(sizer);
}

wxPanel* CFinderFileView::GetPane() const
{
    return m_pDock;
}
