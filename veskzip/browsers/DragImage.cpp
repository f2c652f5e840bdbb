/*
 * Makes the bitmap for a drag from an item's icon, adding a frame or the item's text.
 * DrawDragImage asks IsSubpixelSmoothing first and gives back the plain small icon when that is
 * false or the mode is negative.
 */
#include "veskzip/browsers/DragImage.h"

#include <algorithm>
#include <dlfcn.h>
#include <glib-object.h>
#include <string>
#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/settings.h>

bool IsSubpixelSmoothing()
{
    // GTK is reached through wx; its settings object is found at run time.
    using GetSettings = GObject* (*)();
    auto getSettings = reinterpret_cast<GetSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    GObject* settings = getSettings ? getSettings() : nullptr;
    // The property is looked up first because g_object_get warns about a name the object does not
    // have.
    if (!settings || !g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-xft-rgba"))
        return false;
    gchar* rgba = nullptr;
    g_object_get(settings, "gtk-xft-rgba", &rgba, nullptr);
    const bool bSubpixel = rgba && std::string(rgba) != "none";
    // g_object_get handed out a copy of the string, which must be freed here; g_free accepts null.
    g_free(rgba);
    return bSubpixel;
}

wxBitmap DrawDragImage(int mode, const wxBitmap& large, const wxBitmap& small, const wxString& text,
                       const wxFont& font)
{
    if (mode < 0 || !IsSubpixelSmoothing())
        return small; // the control's own look: the item's icon
    const wxBitmap& icon = (mode == 1 || mode == 2) && large.IsOk() ? large : small;
    if (!icon.IsOk())
        return small;
    wxBitmap image;
    wxMemoryDC dc;
    if (mode == 1) {
        // Leaves 5 pixels on each side: a 32-pixel icon gives a 42-pixel image.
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
        dc.SetFont(font);
        const wxSize extent = dc.GetTextExtent(text);
        image.Create(icon.GetWidth() + 5 + extent.GetWidth(), std::max(icon.GetHeight(), extent.GetHeight()));
        dc.SelectObject(image);
        dc.SetBackground(mode == 2 ? *wxWHITE_BRUSH : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        dc.DrawBitmap(icon, 0, 0, true);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        // Aligns the text with the icon's bottom: heights 32 and 15 put it at 17, and taller text
        // starts at 0.
        dc.DrawText(text, icon.GetWidth() + 5, std::max(0, icon.GetHeight() - extent.GetHeight()));
    }
    // The bitmap must leave the DC before its mask is set. The mask then makes white transparent,
    // including white pixels of the icon itself.
    dc.SelectObject(wxNullBitmap);
    image.SetMask(new wxMask(image, *wxWHITE));
    return image;
}
