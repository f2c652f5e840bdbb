#pragma once

// The dark or the default variant of the GTK theme for every window of the
// program ("gtk-application-prefer-dark-theme" of the default settings).
void UseDarkThemeVariant(bool bDark);
// What the default settings hold now; false where GTK cannot be reached.
bool IsDarkThemeVariantUsed();
