/*
 * Fills the view with one CArchiveDock through a one-item sizer, and reads the selection from the
 * dock's tree at each call, keeping no copy.
 */
#include "veskzip/views/ArchiveView.h"

#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include <wx/sizer.h>

CArchiveView::CArchiveView(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    // As a child window the dock is destroyed with the view.
    m_wndDock = new CArchiveDock(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndDock, 1, wxEXPAND);
    SetSizer(sizer);
}

wxPanel* CArchiveView::GetPane() const
{
    return m_wndDock;
}

CString CArchiveView::GetSelectedPath() const
{
    CVeskArchiveTree* tree = m_wndDock->m_wndTree;
    wxTreeItemId item = tree->GetSelection();
    return item.IsOk() ? tree->GetItemPath(item) : CString();
}
