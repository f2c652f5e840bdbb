/*
 * Stretches a single CFileDock over the whole view and answers selection queries from the dock's
 * own tree, so nothing here can go stale.
 */
#include "veskzip/views/FileView.h"

#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"

#include <wx/sizer.h>

CFileView::CFileView(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    // The parent window owns the dock; m_wndDock is just a pointer to it.
    m_wndDock = new CFileDock(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndDock, 1, wxEXPAND);
    SetSizer(sizer);
}

wxPanel* CFileView::GetPane() const
{
    return m_wndDock;
}

CString CFileView::GetSelectedFolder() const
{
    CVeskFileTree* tree = m_wndDock->m_wndTree;
    wxTreeItemId item = tree->GetSelection();
    return item.IsOk() ? tree->GetItemPath(item) : CString();
}
