#pragma once

#include "platform/Window.h"

#include <wx/treectrl.h>

// The tree base of both browsers: a tree control that is also a message
// target (engines report to it by handle), with the tree that receives the
// reports of a running operation, the item on which that operation works,
// and the operations the browsers share.
class CVeskDragDropTree : public wxTreeCtrl, public CWnd
{
public:
    CVeskDragDropTree() = default;
    ~CVeskDragDropTree() override = default;

    virtual bool CanDragItem(const wxTreeItemId& item);
    // Inserts under parent, after insertAfter, a copy of item (text, images,
    // state image); the item data is not shared and stays empty.
    virtual wxTreeItemId CopyTreeItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                                      const wxTreeItemId& insertAfter);
    // 1 the archive tree, 2 the file tree.
    virtual int GetTreeKind() const = 0;

    // The tree that receives the reports of the running operation.
    CVeskDragDropTree* m_pReportTree = nullptr;
    // The item on which the running drop or command works.
    wxTreeItemId m_hTargetItem;

protected:
    // Shared handlers: a collapse above the selection selects the collapsing
    // item; the cursor over the tree is always the arrow.
    void OnItemExpanding(wxTreeEvent& event);
    void OnItemCollapsing(wxTreeEvent& event);
    void BindSharedHandlers();
};
