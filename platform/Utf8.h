#pragma once

#include "platform/PlatformExport.h"

#include <string>
#include <string_view>

// UTF-8 <-> wide text. A byte that is not part of valid UTF-8 becomes the
// code point U+DC00 + byte (0x80..0xFF) and turns back into that byte, so
// file names that are not valid UTF-8 convert without loss.
VESK_PLATFORM_API std::wstring Utf8ToWide(std::string_view bytes);
// The same into out's own storage (its capacity is kept for the next text);
// false when any byte was not part of valid UTF-8.
VESK_PLATFORM_API bool AssignUtf8ToWide(std::string_view bytes, std::wstring& out);
VESK_PLATFORM_API std::string WideToUtf8(std::wstring_view text);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
VESK_PLATFORM_API bool IsValidUtf8(std::string_view bytes);
