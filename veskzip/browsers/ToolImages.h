#pragma once

#include <wx/artprov.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

// A tool-bar image from the art provider in the two looks of a tool: the
// enabled one stands out from the tool bar, the disabled one is grey and
// faint. A symbolic icon (drawn in one neutral grey, meant to be tinted by
// the theme) is tinted with the text colour, since the tool bar shows it as
// it comes and its grey alone reads as disabled.
struct TOOLIMAGES
{
    wxBitmap normal;
    wxBitmap disabled;
};
TOOLIMAGES GetToolImages(const wxArtID& id, const wxSize& size, const wxColour& text);

// Both looks of an image (a symbolic one tinted with text).
TOOLIMAGES MakeToolImages(wxImage image, const wxColour& text);

// How far the visible pixels of an image stand out from a background: the
// mean difference of luminance (0 to 255), weighted by opacity.
double GetImageContrast(const wxImage& image, const wxColour& background);
