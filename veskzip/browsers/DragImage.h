#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/string.h>

// Whether the desktop smooths fonts by subpixels ("gtk-xft-rgba" set).
bool IsSubpixelSmoothing();

// The image a drag shows for an item with the icons large and small and the
// label text: with subpixel font smoothing drawn by mode (the option
// DraggingImageForModeClearType: 1 the large icon framed, 2 the large icon
// and the text, else the small icon and the text), white masked out;
// otherwise, when mode is negative (no option to read) and when no icon is
// had, the small icon itself.
wxBitmap DrawDragImage(int mode, const wxBitmap& large, const wxBitmap& small, const wxString& text,
                       const wxFont& font);
