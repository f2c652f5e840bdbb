/*
 * Makes the enabled and disabled bitmaps of a tool from one image, and measures how far an image
 * stands out from a background. GetToolImages fetches the art, scales it to the wanted size and
 * passes it to MakeToolImages, which recolours a grey image and then derives the disabled look
 * from the result. An invalid image gives two invalid bitmaps.
 */
#include "veskzip/browsers/ToolImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double Luminance(unsigned char r, unsigned char g, unsigned char b)
{
    // The weights add up to 1, so the result stays within 0 to 255: pure red gives about 76, pure
    // green about 150.
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

unsigned char AlphaAt(const wxImage& image, int x, int y)
{
    return image.HasAlpha() ? image.GetAlpha(x, y) : 255;
}

// Every visible pixel of the image is grey: a symbolic icon, or one drawn
// in light greys, which on a grey tool bar reads as disabled.
bool IsGrey(const wxImage& image)
{
    bool bAnyVisible = false;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Pixels below about a quarter of full opacity have no say, so a faint coloured edge
            // does not make an icon count as coloured.
            if (AlphaAt(image, x, y) < 64 || (image.HasMask() && image.IsTransparent(x, y)))
                continue;
            int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            // The test is the widest gap between two channels: (120, 126, 130) has 10 and passes
            // as grey, (120, 126, 134) has 14 and ends the scan.
            if (std::max({std::abs(r - g), std::abs(g - b), std::abs(r - b)}) > 12)
                return false;
            bAnyVisible = true;
        }
    }
    // An image with no visible pixel is not grey and keeps its colours.
    return bAnyVisible;
}

} // namespace

TOOLIMAGES MakeToolImages(wxImage image, const wxColour& text)
{
    TOOLIMAGES images;
    if (!image.IsOk())
        return images;
    // A mask is a colour, and the tinting below overwrites every pixel; masked pixels would lose
    // that colour and show. InitAlpha turns the mask into alpha, which SetRGB leaves alone.
    if (image.HasMask() && !image.HasAlpha())
        image.InitAlpha();
    if (IsGrey(image)) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x)
                image.SetRGB(x, y, text.Red(), text.Green(), text.Blue());
        }
    }
    images.normal = wxBitmap(image);

    // Disabled: grey, and at a third of its opacity.
    wxImage grey = image.ConvertToGreyscale();
    // SetAlpha needs an alpha channel. A new one starts at 255, which the loop takes down to 85.
    if (!grey.HasAlpha())
        grey.InitAlpha();
    for (int y = 0; y < grey.GetHeight(); ++y) {
        for (int x = 0; x < grey.GetWidth(); ++x)
            grey.SetAlpha(x, y, static_cast<unsigned char>(grey.GetAlpha(x, y) / 3));
    }
    images.disabled = wxBitmap(grey);
    return images;
}

TOOLIMAGES GetToolImages(const wxArtID& id, const wxSize& size, const wxColour& text)
{
    wxBitmap bitmap = wxArtProvider::GetBitmap(id, wxART_TOOLBAR, size);
    if (bitmap.IsOk() && bitmap.GetSize() != size)
        bitmap = wxBitmap(bitmap.ConvertToImage().Scale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_HIGH));
    return MakeToolImages(bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage(), text);
}

double GetImageContrast(const wxImage& image, const wxColour& background)
{
    const double back = Luminance(background.Red(), background.Green(), background.Blue());
    double weighted = 0, weights = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            double alpha = AlphaAt(image, x, y) / 255.0;
            if (image.HasMask() && image.IsTransparent(x, y))
                alpha = 0;
            // The pixel is blended over the background first: luminance 200 at alpha 0.5 over 100
            // shows as 150, a difference of 50. Its alpha then also serves as its weight in the
            // mean.
            double shown = alpha * Luminance(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) +
                           (1 - alpha) * back;
            weighted += alpha * std::fabs(shown - back);
            weights += alpha;
        }
    }
    // Without any visible pixel the weights are 0, and the result is 0 instead of a division by
    // zero.
    return weights > 0 ? weighted / weights : 0;
}
