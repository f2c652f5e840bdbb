/*
 * Turns Base64 text into bytes one group at a time: each character becomes a six-bit value, and
 * four values are packed into three bytes. The first group with fewer than four values ends the
 * loop.
 */
#include "veskzip/app/Base64Converter.h"

namespace {

int DecodeChar(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    // Covers "=" and line ends too; Decode ends the group on it without consuming the character.
    return -1;
}

} // namespace

std::size_t Base64Converter::Decode(std::string_view text, std::string& out)
{
    out.clear();
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        int values[4] = {0, 0, 0, 0};
        int count = 0;
        while (count < 4 && pos < text.size()) {
            int value = DecodeChar(text[pos]);
            if (value < 0)
                break;
            values[count++] = value;
            ++pos;
        }
        // "TWFu" has the values 19, 22, 5 and 46, which pack into 77, 97 and 110, the text "Man".
        // Values not read are still 0.
        const unsigned char bytes[3] = {
            static_cast<unsigned char>((values[0] << 2) | (values[1] >> 4)),
            static_cast<unsigned char>(((values[1] & 0x0F) << 4) | (values[2] >> 2)),
            static_cast<unsigned char>(((values[2] & 0x03) << 6) | values[3]),
        };
        // A group cut short after its first, second or third character gives
        // one, one or two bytes; a whole group three.
        static constexpr int kBytesOfGroup[5] = {0, 1, 1, 2, 3};
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(kBytesOfGroup[count]));
        if (count < 4)
            break;
    }
    return out.size();
}
