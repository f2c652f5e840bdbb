/*
 * Converts text to and from single-byte code pages through 256-entry tables that iconv fills on
 * first use. Decoding indexes a table by byte, and encoding searches the same table for the
 * character. Both use UTF-8 instead when there is no table, either because the code page is not
 * listed or because iconv cannot open it.
 */
#include "platform/CodePage.h"

#include "platform/Utf8.h"

#include <array>
#include <iconv.h>
#include <mutex>
#include <unordered_map>

namespace {

const char* IconvName(unsigned codePage)
{
    switch (codePage) {
    case CP_OEM437: return "CP437";
    case CP_ANSI1252: return "CP1252";
    default: return nullptr;
    }
}

// Both code pages are single-byte: decode each byte once through iconv and
// keep the tables.
const std::array<wchar_t, 256>* Table(unsigned codePage)
{
    static std::mutex lock;
    static std::unordered_map<unsigned, std::array<wchar_t, 256>> tables;
    const char* name = IconvName(codePage);
    if (!name)
        return nullptr;
    // The lock covers the lookup and the filling. Callers read the returned table after it is
    // released, which works because a stored table is not changed or erased and a map insertion
    // does not move existing elements.
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(codePage);
    if (it != tables.end())
        return &it->second;
    iconv_t cd = iconv_open("WCHAR_T", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    std::array<wchar_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        wchar_t outc = 0;
        char* inp = &in;
        std::size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(&outc);
        std::size_t outLeft = sizeof(outc);
        // Resets the conversion state so that one byte's failure cannot affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 0)
            outc = 0xFFFD;
        table[b] = outc;
    }
    iconv_close(cd);
    return &tables.emplace(codePage, table).first->second;
}

} // namespace

CString DecodeCodePage(std::string_view bytes, unsigned codePage)
{
    const auto* table = Table(codePage);
    if (!table)
        return CString::FromUtf8(bytes);
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += (*table)[static_cast<unsigned char>(c)];
    return CString(std::move(out));
}

bool EncodeCodePage(const CString& text, unsigned codePage, std::string& out)
{
    out.clear();
    const auto* table = Table(codePage);
    if (!table) {
        out = text.ToUtf8();
        return true;
    }
    bool exact = true;
    for (wchar_t c : text.str()) {
        int found = -1;
        if (c < 0x80 && (*table)[c] == c) {
            found = c;
        } else {
            for (int b = 0; b < 256; ++b) {
                // Undefined bytes hold U+FFFD in the table, so without the second test that
                // character would encode as one of them and count as exact.
                if ((*table)[b] == c && c != 0xFFFD) {
                    found = b;
                    break;
                }
            }
        }
        if (found < 0) {
            exact = false;
            found = '?';
        }
        out += static_cast<char>(found);
    }
    return exact;
}
