// The tree base's side of drag and drop: the drop target it registers, the
// hover expansion, edge scrolling, the busy test and the drag image.
#include "veskzip/browsers/VeskDragDropTree.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/VeskDropSource.h"
#include "veskzip/browsers/VeskDropTarget.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <glib-object.h>
#include <sys/stat.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/settings.h>

HWND g_hDragSourceTree = nullptr;

CVeskDragDropTree::CVeskDragDropTree() = default;

CVeskDragDropTree::~CVeskDragDropTree()
{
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
    CVeskDropSource source(this, m_dragImage);
    source.SetData(data);
    source.DoDragDrop(wxDrag_CopyOnly);
}

void CVeskDragDropTree::StartHoverTimer()
{
    m_nHoverTimer = kHoverTimerId;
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
    if (::lstat(NativePath(path).c_str(), &source) != 0 || ::stat(NativePath(folder).c_str(), &target) != 0)
        return false;
    auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    // Anything (a link is copied as a link) into the folder that holds it.
    struct stat parent {};
    if (::stat(NativePath(GetParentPath(path)).c_str(), &parent) == 0 && same(parent, target))
        return true;
    if (!S_ISDIR(source.st_mode))
        return false;
    // A folder into itself or any folder below it: the real path of the
    // target, walked up to the root.
    char* real = ::realpath(NativePath(folder).c_str(), nullptr);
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
        const std::size_t slash = walk.rfind('/');
        walk = slash == 0 ? std::string("/") : walk.substr(0, slash);
    }
}

bool CVeskDragDropTree::IsSubpixelSmoothing()
{
    // GTK is reached through wx; its settings object is found at run time.
    using GetSettings = GObject* (*)();
    auto getSettings = reinterpret_cast<GetSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    GObject* settings = getSettings ? getSettings() : nullptr;
    if (!settings || !g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-xft-rgba"))
        return false;
    gchar* rgba = nullptr;
    g_object_get(settings, "gtk-xft-rgba", &rgba, nullptr);
    const bool bSubpixel = rgba && std::string(rgba) != "none";
    g_free(rgba);
    return bSubpixel;
}

wxBitmap CVeskDragDropTree::MakeItemDragImage(const wxTreeItemId& item, const wxBitmap& large, int smallImage) const
{
    wxImageList* images = GetImageList();
    wxBitmap small = images && smallImage >= 0 && smallImage < images->GetImageCount() ? images->GetBitmap(smallImage)
                                                                                       : wxBitmap();
    const CMainFrame* frame = GetFrame();
    if (!IsSubpixelSmoothing() || !frame)
        return small; // the control's own look: the item's icon
    const int mode = frame->GetOptions().m_nDraggingImageForModeClearType;
    const wxBitmap& icon = (mode == 1 || mode == 2) && large.IsOk() ? large : small;
    if (!icon.IsOk())
        return small;
    wxBitmap image;
    wxMemoryDC dc;
    if (mode == 1) {
        image.Create(icon.GetWidth() + 10, icon.GetHeight() + 10);
        dc.SelectObject(image);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.DrawBitmap(icon, 5, 5, true);
        // A raised frame: light at the top and left, dark at the bottom and right.
        const int w = image.GetWidth() - 1, h = image.GetHeight() - 1;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.DrawLine(0, 0, w, 0);
        dc.DrawLine(0, 0, 0, h);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
        dc.DrawLine(0, h, w + 1, h);
        dc.DrawLine(w, 0, w, h);
    } else {
        dc.SetFont(GetFont());
        const wxString text = GetItemText(item);
        const wxSize extent = dc.GetTextExtent(text);
        image.Create(icon.GetWidth() + 5 + extent.GetWidth(), std::max(icon.GetHeight(), extent.GetHeight()));
        dc.SelectObject(image);
        dc.SetBackground(mode == 2 ? *wxWHITE_BRUSH : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        dc.DrawBitmap(icon, 0, 0, true);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        dc.DrawText(text, icon.GetWidth() + 5, std::max(0, icon.GetHeight() - extent.GetHeight()));
    }
    dc.SelectObject(wxNullBitmap);
    image.SetMask(new wxMask(image, *wxWHITE));
    return image;
}
