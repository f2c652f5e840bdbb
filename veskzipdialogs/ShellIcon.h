#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/DialogsExport.h"

#include <wx/bitmap.h>

// Icons as the desktop shows them, from GIO's content types and the icon
// theme. A bitmap that is not IsOk() when none can be found.

// The icon of the file at path itself.
VESKZIPDIALOGS_API wxBitmap GetShellFileIcon(const CString& path, int size = 32);
// The icon for files with the extension of path's file name (from its last
// "." on), as if such a file existed; no extension gives the icon of a file
// with no name.
VESKZIPDIALOGS_API wxBitmap GetShellExtensionIcon(const CString& path, int size = 32);
