/*
 * Hands the drag bitmap to wxDropSource as an icon, empty if the bitmap is invalid, and leaves
 * cursors to the default.
 */
#include "veskzip/browsers/VeskDropSource.h"

#include <wx/icon.h>

namespace {

wxIcon IconOf(const wxBitmap& image)
{
    wxIcon icon;
    if (image.IsOk())
        icon.CopyFromBitmap(image);
    return icon;
}

} // namespace

CVeskDropSource::CVeskDropSource(wxWindow* window, const wxBitmap& dragImage)
    : wxDropSource(window, IconOf(dragImage))
{
}

bool CVeskDropSource::GiveFeedback(wxDragResult)
{
    return false;
}
