#pragma once

#include "veskzip/browsers/VeskDragData.h"

#include <wx/dnd.h>
#include <wx/treebase.h>

class CVeskDragDropTree;

// The drop target of a browser tree. Over the tree it highlights the item
// that the tree's GetDropTargetItem accepts, scrolls at the edges and starts
// the hover expansion; a drop goes to the tree's operations: a file list
// from another program to DropExternalFile, an item of one of this
// program's trees to DropTreeItem of the tree it came from (a file-tree
// item dropped on the file tree is handed over as a file list of its path).
class CVeskDropTarget : public wxDropTarget
{
public:
    explicit CVeskDropTarget(CVeskDragDropTree* tree);

    // What a drag carries, as its formats tell before the drop.
    enum class DRAGDATA { None, Own, List };

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

    // The work of OnDragOver with what the drag carries known: the effect
    // the drop at point (client coordinates of the tree) would have.
    wxDragResult DragOver(const wxPoint& point, DRAGDATA data);
    // The work of OnData once the data object holds the drop's data: the
    // effect, the dispatch queued to run after the drag has ended.
    wxDragResult DropData();
    // Fills the data object as a drop of those bytes in that format would.
    bool SetDropData(const wxDataFormat& format, const std::string& bytes);
    // Ends the drag over the tree: the hover timer and the highlight go.
    void LeaveTree();

    // The item highlighted at the last drag-over (read by the hover timer),
    // the first one highlighted in this drag, the tree this target serves
    // and the tree the dropped item came from.
    wxTreeItemId m_hDropItem;
    wxTreeItemId m_hFirstDropItem;
    CVeskDragDropTree* m_pTree;
    CVeskDragDropTree* m_pSourceTree = nullptr;

private:
    class CDropData;
    CDropData* m_pData; // owned by wxDropTarget

    void SetDropItem(const wxTreeItemId& item);
    // The tree of this program whose drag runs (g_hDragSourceTree), else the
    // tree of that kind.
    CVeskDragDropTree* FindSourceTree(int nTreeKind) const;
    // The cached answer of GetDropTargetItem for the last item hit.
    wxTreeItemId m_hLastHit;
    // The drop item when the drag left the tree.
    wxTreeItemId m_hLeftDropItem;
    wxTreeItemId m_hLastAnswer;
};
