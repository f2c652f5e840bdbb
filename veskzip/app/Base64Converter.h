#pragma once

#include <string>
#include <string_view>

// Base64 text (RFC 4648 alphabet) to bytes, as the cloud clients' data files hold it.
class Base64Converter
{
public:
    // Decodes groups of four characters into three bytes each. "=" or any
    // other character outside the alphabet ends the data: as the second or
    // third character of a group the group gives one byte, as the fourth two
    // bytes. A CR or LF between groups is skipped; the end of the text ends
    // the data like an "=". Returns the number of bytes placed in out.
    static std::size_t Decode(std::string_view text, std::string& out);
};
