#pragma once

#include <wx/bitmap.h>
#include <wx/dnd.h>

// The drop source of a browser tree's drag: the drag image is the copy
// icon (a drag only ever copies); the desktop moves it and ends the drag on
// Esc or the release of the button.
class CVeskDropSource : public wxDropSource
{
public:
    CVeskDropSource(wxWindow* window, const wxBitmap& dragImage);

    // The desktop's cursors for every effect.
    bool GiveFeedback(wxDragResult effect) override;
};
