#include "veskzip/views/FinderArchiveView.h"

#include <wx/sizer.h>

CFinderArchiveView::CFinderArchiveView(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    m_pPane = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pPane, 1, wxEXPAND);
    SetSizer(sizer);
}
