/*
 * Converts between UTF-8 bytes and wide strings in a way that survives bytes that are not UTF-8.
 * One strict decoder, ValidSequence, serves both the conversion to wide text and the validity
 * check, so the two agree on what is valid. A byte it refuses travels as a lone low surrogate, a
 * value it never yields for valid input, so the way back can tell an escaped byte from a real
 * character.
 */
#include "platform/Utf8.h"

namespace {

constexpr char32_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at p (1..4), or 0 when it is not valid.
std::size_t ValidSequence(const unsigned char* p, std::size_t left, char32_t& cp)
{
    unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to p[len - 1]; a sequence cut off by the end of
    // the text counts as invalid.
    if (left < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, so this overlong "/" is refused; ED
    // A0 80 decodes to 0xD800 and fails the surrogate test.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool AssignUtf8ToWide(std::string_view bytes, std::wstring& out)
{
    // Each step below consumes at least one byte and writes one character, so the byte count is
    // enough room; the final resize cuts the rest.
    out.resize(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    bool valid = true;
    std::size_t i = 0, n = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        std::size_t len = ValidSequence(p + i, bytes.size() - i, cp);
        if (len == 0) {
            // Skips just one byte, so decoding resumes at the very next one: a stray E4 becomes
            // U+DCE4 and the text after it is kept.
            out[n++] = static_cast<wchar_t>(kEscapeBase + p[i]);
            valid = false;
            ++i;
        } else {
            out[n++] = static_cast<wchar_t>(cp);
            i += len;
        }
    }
    out.resize(n);
    return valid;
}

std::wstring Utf8ToWide(std::string_view bytes)
{
    std::wstring out;
    AssignUtf8ToWide(bytes, out);
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto cp = static_cast<char32_t>(wc);
        // Has to be tested before the surrogate branch, which would turn the escaped bytes into
        // U+FFFD. The range starts at 0x80 because a byte below that is always valid and never
        // escaped.
        if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF)
            out += static_cast<char>(cp - kEscapeBase);
        else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        std::size_t len = ValidSequence(p + i, bytes.size() - i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}
