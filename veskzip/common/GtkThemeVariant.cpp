#include "veskzip/common/GtkThemeVariant.h"

#include <dlfcn.h>
#include <glib-object.h>

namespace {

constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// GTK's settings object, taken from the GTK that wx has loaded (the program
// builds without GTK's headers); null before GTK has a display.
GObject* DefaultSettings()
{
    using GetDefault = void* (*)();
    static const auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    return getDefault ? static_cast<GObject*>(getDefault()) : nullptr;
}

} // namespace

void UseDarkThemeVariant(bool bDark)
{
    if (GObject* settings = DefaultSettings())
        g_object_set(settings, kPreferDark, bDark ? TRUE : FALSE, nullptr);
}

bool IsDarkThemeVariantUsed()
{
    gboolean bDark = FALSE;
    if (GObject* settings = DefaultSettings())
        g_object_get(settings, kPreferDark, &bDark, nullptr);
    return bDark != FALSE;
}
