#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

#include <string>
#include <string_view>

// The Windows code pages that ZIP names and passwords meet: CP437 is the OEM
// code page, CP1252 the ANSI code page.
enum : unsigned { CP_OEM437 = 437, CP_ANSI1252 = 1252, CP_UTF8 = 65001 };

// Decodes bytes of the code page. Bytes the code page does not define become
// U+FFFD. Unknown code pages decode as UTF-8.
VESK_PLATFORM_API CString DecodeCodePage(std::string_view bytes, unsigned codePage);
// Encodes text into the code page; false when a character has no byte there
// (the output then holds '?' in its place).
VESK_PLATFORM_API bool EncodeCodePage(const CString& text, unsigned codePage, std::string& out);
