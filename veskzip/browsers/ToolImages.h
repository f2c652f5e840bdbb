#pragma once

#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

// A tool-bar image from the art provider in the two looks of a tool: the
// enabled one stands out from the tool bar, the disabled one is grey and
// faint. A grey icon (a symbolic one, meant to be tinted by the theme, or
// the theme's light grey arrows) is drawn in the text colour, since its grey
// alone reads as disabled.
struct TOOLIMAGES
{
    wxBitmap normal;
    wxBitmap disabled;
};
TOOLIMAGES GetToolImages(const wxArtID& id, const wxSize& size, const wxColour& text);

// Both looks of an image (a grey one drawn in text).
TOOLIMAGES MakeToolImages(wxImage image, const wxColour& text);

// How far the visible pixels of an image stand out from a background: the
// mean difference of luminance (0 to 255), weighted by opacity.
double GetImageContrast(const wxImage& image, const wxColour& background);
