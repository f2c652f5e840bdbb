// The tree base's side of drag and drop: the drop target it registers, the
// hover expansion, edge scrolling, the busy test and the drag image.
#include "veskzip/browsers/VeskDragDropTree.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/DragImage.h"
#include "veskzip/browsers/VeskDropSource.h"
#include "veskzip/browsers/VeskDropTarget.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <wx/imaglist.h>

HWND g_hDragSourceTree = nullptr;

CVeskDragDropTree::CVeskDragDropTree() = default;

CVeskDragDropTree::~CVeskDragDropTree()
{
    // The timer calls back into this tree, so it must not fire once destruction has begun.
    m_hoverTimer.Stop();
}

void CVeskDragDropTree::RegisterDropTarget()
{
    m_pDropTarget = new CVeskDropTarget(this);
    SetDropTarget(m_pDropTarget);
}

void CVeskDragDropTree::DragOut(wxDataObject& data, const wxPoint& point)
{
    m_ptDrag = point;
    // DoDragDrop blocks until the drag ends, so the local source and the caller's data live long
    // enough.
    CVeskDropSource source(this, m_dragImage);
    source.SetData(data);
    source.DoDragDrop(wxDrag_CopyOnly);
}

void CVeskDragDropTree::StartHoverTimer()
{
    m_nHoverTimer = kHoverTimerId;
    // The timer repeats until StopHoverTimer, so OnHoverTimer may run several times during one
    // hover.
    m_hoverTimer.Start(kHoverMilliseconds);
}

void CVeskDragDropTree::StopHoverTimer()
{
    m_hoverTimer.Stop();
    m_nHoverTimer = 0;
}

void CVeskDragDropTree::OnHoverTimer()
{
    if (!m_pDropTarget)
        return;
    // The drop item is read when the timer fires, not when it was started. Once it is expanded,
    // further ticks do nothing.
    const wxTreeItemId item = m_pDropTarget->m_hDropItem;
    if (item.IsOk() && ItemHasChildren(item) && !IsExpanded(item)) {
        Freeze();
        Expand(item);
        Thaw();
    }
}

void CVeskDragDropTree::ScrollByUnits(int dx, int dy)
{
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    Scroll(std::max(0, x + dx), std::max(0, y + dy));
}

bool CVeskDragDropTree::IsOperationRunning() const
{
    const CMainFrame* frame = GetFrame();
    // Without a main frame the state cannot be asked for, so the tree counts as busy and drags and
    // drops are refused.
    if (!frame)
        return true;
    if (frame->IsAnyOperationRunning())
        return true;
    const CVeskArchiveTree* archiveTree = frame->GetArchiveTree();
    return archiveTree &&
           (const_cast<CVeskArchiveTree*>(archiveTree)->GetOperations().IsBusy() || archiveTree->IsEditRunning());
}

bool CVeskDragDropTree::IsDropOntoItself(const CString& path, const CString& folder)
{
    struct stat source {}, target {};
    // lstat judges a dragged link as the link itself, while stat follows the target to the folder
    // that would receive the drop. If either fails, the answer is false.
    if (::lstat(NativePath(path).c_str(), &source) != 0 || ::stat(NativePath(folder).c_str(), &target) != 0)
        return false;
    auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    // Anything (a link is copied as a link) into the folder that holds it.
    struct stat parent {};
    if (::stat(NativePath(GetParentPath(path)).c_str(), &parent) == 0 && same(parent, target))
        return true;
    // A link to a folder also ends here, since lstat does not report it as a directory.
    if (!S_ISDIR(source.st_mode))
        return false;
    // A folder into itself or any folder below it: the real path of the
    // target, walked up to the root.
    char* real = ::realpath(NativePath(folder).c_str(), nullptr);
    // The real path has no links left in it, so cutting off its last component gives the true
    // parent.
    if (!real)
        return false;
    std::string walk = real;
    std::free(real);
    for (;;) {
        struct stat step {};
        if (::stat(walk.c_str(), &step) == 0 && same(step, source))
            return true;
        if (walk == "/" || walk.empty())
            return false;
        // "/a/b" becomes "/a" and then "/", which is still compared before the loop ends.
        const std::size_t slash = walk.rfind('/');
        walk = slash == 0 ? std::string("/") : walk.substr(0, slash);
    }
}

wxBitmap CVeskDragDropTree::MakeItemDragImage(const wxTreeItemId& item, const wxBitmap& large, int smallImage) const
{
    wxImageList* images = GetImageList();
    // An index outside the image list yields an invalid bitmap instead of a lookup.
    wxBitmap small = images && smallImage >= 0 && smallImage < images->GetImageCount() ? images->GetBitmap(smallImage)
                                                                                       : wxBitmap();
    const CMainFrame* frame = GetFrame();
    return DrawDragImage(frame ? frame->GetOptions().m_nDraggingImageForModeClearType : -1, large, small,
                         GetItemText(item), GetFont());
}
