/*
 * Hashes a link path by UTF-16 code units, so a character above 0xFFFF counts as its two
 * surrogates whatever the width of wchar_t.
 */
#include "veskzip/app/QuickAccessMap.h"

std::uint32_t HashQuickAccessLink(const CString& linkPath)
{
    std::uint32_t hash = 0;
    for (wchar_t ch : linkPath.str()) {
        auto c = static_cast<std::uint32_t>(ch);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            hash = hash * 33 + (0xD800 + (c >> 10));
            hash = hash * 33 + (0xDC00 + (c & 0x3FF));
        } else {
            hash = hash * 33 + c;
        }
    }
    return hash;
}
