#include "veskzip/browsers/VeskDragDropTree.h"

bool CVeskDragDropTree::CanDragItem(const wxTreeItemId&)
{
    return true;
}

wxTreeItemId CVeskDragDropTree::CopyTreeItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                                             const wxTreeItemId& insertAfter)
{
    if (!item.IsOk() || !parent.IsOk())
        return wxTreeItemId();
    wxTreeItemId copy = insertAfter.IsOk()
                            ? InsertItem(parent, insertAfter, GetItemText(item), GetItemImage(item),
                                         GetItemImage(item, wxTreeItemIcon_Selected))
                            : AppendItem(parent, GetItemText(item), GetItemImage(item),
                                         GetItemImage(item, wxTreeItemIcon_Selected));
    int state = GetItemState(item);
    if (state != wxTREE_ITEMSTATE_NONE)
        SetItemState(copy, state);
    return copy;
}

void CVeskDragDropTree::OnItemExpanding(wxTreeEvent& event)
{
    event.Skip();
}

void CVeskDragDropTree::OnItemCollapsing(wxTreeEvent& event)
{
    wxTreeItemId collapsing = event.GetItem();
    wxTreeItemId selected = GetSelection();
    if (selected.IsOk() && selected != collapsing) {
        for (wxTreeItemId parent = GetItemParent(selected); parent.IsOk(); parent = GetItemParent(parent)) {
            if (parent == collapsing) {
                SelectItem(collapsing);
                break;
            }
        }
    }
    event.Skip();
}

void CVeskDragDropTree::BindSharedHandlers()
{
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CVeskDragDropTree::OnItemExpanding, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSING, &CVeskDragDropTree::OnItemCollapsing, this);
    Bind(wxEVT_SET_CURSOR, [this](wxSetCursorEvent& event) { event.SetCursor(*wxSTANDARD_CURSOR); });
}
