/*
 * Draws and moves the picture of a dragged bookmark and scrolls a control near its edges.
 * CreateBookmarkDragImage builds the bitmap, Begin puts it into a hidden popup window, Move shows
 * it and keeps it at the mouse, and End destroys it. Without a usable bitmap Begin leaves no
 * window, and Move and Hide then do nothing.
 */
#include "veskzip/bookmarks/BookmarkDragImage.h"

#include "platform/FileSystem.h"
#include "veskzip/bookmarks/BookmarkStore.h"
#include "veskzip/browsers/DragImage.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/region.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>

namespace bookmarks {

wxBitmap GetLargeBookmarkIcon(const CBookmarkItem& record, int nKind)
{
    if (!record.m_bBookmark)
        return CFileIconList::GetLargeIcon(record.m_strFile);
    if (nKind == kArchiveStore && record.m_nIconKind == 1)
        return CFileIconList::GetLargeIcon(L"/");
    if (nKind == kArchiveStore && record.m_nIconKind == 2) {
        // By the extension alone: the name is never looked up on disk.
        const CString name = GetFileNamePart(record.m_strPath);
        const int dot = name.ReverseFind(L'.');
        // No file can exist below /dev/null, so only the ending counts: "a.tar.gz" asks for
        // "/dev/null/file.gz", and a name without a dot for "/dev/null/file".
        return CFileIconList::GetLargeIcon(L"/dev/null/file" + (dot < 0 ? CString() : name.Mid(dot)));
    }
    return AnythingAt(record.m_strPath) ? CFileIconList::GetLargeIcon(record.m_strPath) : wxBitmap();
}

wxBitmap CreateBookmarkDragImage(wxWindow* control, const CBookmarkItem& record, int nKind, const wxBitmap& small,
                                 const wxString& text)
{
    wxWindow* manager = wxGetTopLevelParent(control);
    const auto* frame = dynamic_cast<const CMainFrame*>(manager ? manager->GetParent() : nullptr);
    const int mode = frame ? frame->GetOptions().m_nDraggingImageForModeClearType : -1;
    // The large icon is fetched in modes 1 and 2 alone, so the other modes skip its disk lookup.
    return DrawDragImage(mode, mode == 1 || mode == 2 ? GetLargeBookmarkIcon(record, nKind) : wxBitmap(), small,
                         text, control->GetFont());
}

void ScrollAtEdges(wxWindow* control, const wxPoint& point, int topMargin, int lineHeight)
{
    auto* scroller = dynamic_cast<wxScrollHelper*>(control);
    if (!scroller)
        return;
    const wxSize size = control->GetClientSize();
    int dx = 0, dy = 0;
    if (point.y > size.y - 30)
        dy = 1;
    else if (point.y < topMargin)
        dy = -1;
    if (point.x <= 10)
        dx = -1;
    else if (point.x >= size.x - 30)
        dx = 1;
    if (dx == 0 && dy == 0)
        return;
    int unitX = 0, unitY = 0, x = 0, y = 0;
    scroller->GetScrollPixelsPerUnit(&unitX, &unitY);
    scroller->GetViewStart(&x, &y);
    // Scroll counts in scroll units, not rows: a row of 20 pixels with units of 10 moves 2 units.
    // At least 1 keeps the view moving when a row is smaller than a unit.
    const int lines = unitY > 0 ? std::max(1, lineHeight / unitY) : 1;
    // An argument of -1 leaves that axis where it is, so a position must be clamped to 0 before it
    // is passed.
    scroller->Scroll(dx ? std::max(0, x + dx) : -1, dy ? std::max(0, y + dy * lines) : -1);
}

void CBookmarkDragImage::Begin(wxWindow* owner, const wxBitmap& image)
{
    End();
    if (!image.IsOk() || !owner)
        return;
    auto* window = new wxPopupWindow(wxGetTopLevelParent(owner), wxBORDER_NONE);
    window->SetSize(image.GetWidth(), image.GetHeight());
    // The handler holds its own copy of the bitmap, since painting happens after the caller's one
    // may be gone.
    window->Bind(wxEVT_PAINT, [window, image](wxPaintEvent&) {
        wxPaintDC dc(window);
        dc.DrawBitmap(image, 0, 0, true);
    });
    // Only the image's own pixels show: its mask shapes the window.
    if (image.GetMask())
        window->SetShape(wxRegion(image));
    m_pWindow = window;
}

void CBookmarkDragImage::Move(const wxPoint& screen)
{
    if (!m_pWindow)
        return;
    m_pWindow->Move(screen - wxPoint(kHotSpot, kHotSpot));
    if (!m_pWindow->IsShown())
        m_pWindow->Show();
}

void CBookmarkDragImage::Hide()
{
    if (m_pWindow && m_pWindow->IsShown())
        m_pWindow->Hide();
}

void CBookmarkDragImage::End()
{
    // The weak reference turns null when the parent window has already destroyed the popup, so it
    // is not destroyed twice.
    if (m_pWindow) {
        m_pWindow->Hide();
        m_pWindow->Destroy();
    }
    m_pWindow = nullptr;
}

} // namespace bookmarks
