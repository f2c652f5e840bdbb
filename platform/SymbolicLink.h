#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

// Symbolic links of the link folders. Only links are ever replaced or
// removed here; a target is never touched.

// The target the link names, made absolute against the link's folder; empty
// when the path is no symbolic link.
VESK_PLATFORM_API CString ReadLinkTarget(const CString& link);

// The path is a symbolic link whose target is missing (nothing there, a path
// through a non-folder, or a loop of links).
VESK_PLATFORM_API bool IsDanglingLink(const CString& path);

// Makes link a symbolic link to target. An existing link of that name is
// replaced in one step (the new link is made under a temporary name beside
// it and renamed over it); any other file or folder there is refused. False
// with the system's error text in error.
VESK_PLATFORM_API bool CreateSymbolicLink(const CString& link, const CString& target, CString& error);

// Removes link when it is a symbolic link; true when it is gone or was never
// there. A file or folder of that name stays (false, with error).
VESK_PLATFORM_API bool RemoveSymbolicLink(const CString& link, CString& error);
