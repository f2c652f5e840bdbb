#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

// Renames from to to without ever replacing: false (errno EEXIST) when
// anything, a dangling link too, is at the target. (MoveFileW replaces.)
VESK_PLATFORM_API bool MoveFileNoReplace(const CString& from, const CString& to);
