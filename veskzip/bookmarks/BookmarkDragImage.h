#pragma once

#include "veskzip/bookmarks/BookmarkItem.h"

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>

// The drags inside the bookmarks manager: the image that follows the mouse
// and the scrolling at a control's edges.
namespace bookmarks {

// The icon of a record's target at the large size: a folder's icon for a
// folder, else by its store's rule; invalid when there is none.
wxBitmap GetLargeBookmarkIcon(const CBookmarkItem& record, int nKind);
// The drag image of a record whose small icon and label the control shows,
// drawn by the main frame's drag-image option (control is a child of the
// manager, whose parent is the frame; no frame: the small icon).
wxBitmap CreateBookmarkDragImage(wxWindow* control, const CBookmarkItem& record, int nKind, const wxBitmap& small,
                                 const wxString& text);

// Scrolls control (a scrolled tree or list) by one line when point (its
// client coordinates) lies within 30 pixels of its bottom or within
// topMargin pixels of its top, and by one column when it lies within 10
// pixels of its left or 30 of its right edge. lineHeight is a row's height.
void ScrollAtEdges(wxWindow* control, const wxPoint& point, int topMargin, int lineHeight);

// The image of a drag: a borderless window shaped by the image's mask that
// floats over both controls, its hot spot (8, 8) on the mouse. A window of
// its own, since a control's own drawing would stay inside that control.
class CBookmarkDragImage
{
public:
    CBookmarkDragImage() = default;
    ~CBookmarkDragImage() { End(); }
    CBookmarkDragImage(const CBookmarkDragImage&) = delete;
    CBookmarkDragImage& operator=(const CBookmarkDragImage&) = delete;

    // A new image (any previous one goes), hidden until Move.
    void Begin(wxWindow* owner, const wxBitmap& image);
    // Shows the image at the mouse's screen position, or hides it.
    void Move(const wxPoint& screen);
    void Hide();
    void End();
    bool IsShown() const { return m_pWindow && m_pWindow->IsShown(); }
    wxRect GetScreenRect() const { return m_pWindow ? m_pWindow->GetScreenRect() : wxRect(); }

    static constexpr int kHotSpot = 8;

private:
    wxWeakRef<wxPopupWindow> m_pWindow;
};

} // namespace bookmarks
