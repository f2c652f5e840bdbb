// CString::Format: MSVC-style wide formats applied to typed arguments.
#include "platform/CString.h"

#include "platform/Utf8.h"

#include <cwchar>
#include <string>
#include <string_view>

namespace {

// One conversion, filled from left to right by FormatList and read by FormatOne: "%-6.2f" gives
// flags "-", width 6, precision 2, leftAlign true and type f.
struct Spec
{
    // Kept as written for Printf. Pad does not read them, which is why leftAlign repeats the minus
    // sign.
    std::wstring flags;
    int width = -1;
    // -1 means none was given, which differs from 0: "%.0s" prints no text, "%s" all of it.
    int precision = -1;
    bool leftAlign = false;
    enum class Size { Default, Short, Long, LongLong } size = Size::Default;
    wchar_t type = 0;
};

// Pads with spaces even when the flags hold 0, and leaves text wider than the width whole.
void Pad(std::wstring& out, std::wstring_view text, const Spec& spec)
{
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    if (text.size() >= width) {
        out += text;
        return;
    }
    if (spec.leftAlign) {
        out += text;
        out.append(width - text.size(), L' ');
    } else {
        out.append(width - text.size(), L' ');
        out += text;
    }
}

std::wstring ArgAsText(const CFormatArg& a)
{
    switch (a.kind) {
    case CFormatArg::Kind::WStr:
        return a.ws ? std::wstring(a.ws) : std::wstring(L"(null)");
    case CFormatArg::Kind::Str:
        return a.s ? Utf8ToWide(a.s) : std::wstring(L"(null)");
    case CFormatArg::Kind::Int:
        return std::to_wstring(a.i);
    case CFormatArg::Kind::UInt:
        return std::to_wstring(a.u);
    case CFormatArg::Kind::Double:
        return std::to_wstring(a.d);
    case CFormatArg::Kind::Ptr:
        break;
    }
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%p", a.p);
    return buf;
}

// swprintf with a rebuilt standard spec for one numeric conversion.
template <typename T>
std::wstring Printf(const Spec& spec, const wchar_t* lengthModifier, wchar_t type, T value)
{
    // Flags 0, width 8 and type X with "ll" give "%08llX". A '*' has become a number by now, so
    // value is the only argument, and its type must fit lengthModifier and type.
    std::wstring fmt = L"%";
    fmt += spec.flags;
    if (spec.width >= 0)
        fmt += std::to_wstring(spec.width);
    if (spec.precision >= 0)
        fmt += L"." + std::to_wstring(spec.precision);
    fmt += lengthModifier;
    fmt += type;
    std::wstring buf(64, L'\0');
    for (;;) {
        // swprintf reports a buffer that is too small as a negative result, not as the size
        // needed, so the loop retries with four times the room. A width of 4096 succeeds at 16384,
        // as 4096 has no place for the terminator.
        int n = std::swprintf(buf.data(), buf.size(), fmt.c_str(), value);
        if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        // Ends the retries for a conversion that fails for another reason: the last try is at
        // 4194304 characters, then the result is empty.
        if (buf.size() > (1u << 20))
            return std::wstring();
        buf.resize(buf.size() * 4);
    }
}

long long AsSigned(const CFormatArg& a)
{
    switch (a.kind) {
    case CFormatArg::Kind::Int: return a.i;
    case CFormatArg::Kind::UInt: return static_cast<long long>(a.u);
    case CFormatArg::Kind::Double: return static_cast<long long>(a.d);
    // A text or pointer given for '*' therefore counts as 0.
    default: return 0;
    }
}

unsigned long long AsUnsigned(const CFormatArg& a)
{
    switch (a.kind) {
    case CFormatArg::Kind::Int: return static_cast<unsigned long long>(a.i);
    case CFormatArg::Kind::UInt: return a.u;
    case CFormatArg::Kind::Double: return static_cast<unsigned long long>(a.d);
    default: return 0;
    }
}

bool IsNumber(const CFormatArg& a)
{
    return a.kind == CFormatArg::Kind::Int || a.kind == CFormatArg::Kind::UInt ||
           a.kind == CFormatArg::Kind::Double;
}

// Narrows the value as the size prefix asks (%hd prints a short, %d an int),
// as the C runtime does with the promoted argument.
unsigned long long Narrow(unsigned long long v, Spec::Size size)
{
    switch (size) {
    case Spec::Size::Short: return v & 0xFFFFull;
    // -1 under %x becomes FFFFFFFF, so eight digits are printed and not sixteen.
    case Spec::Size::Default: return v & 0xFFFFFFFFull;
    default: return v;
    }
}

// Cuts the value and extends its sign: 4294967295 under %d gives -1, 40000 under %hd gives -25536.
long long NarrowSigned(long long v, Spec::Size size)
{
    switch (size) {
    case Spec::Size::Short: return static_cast<short>(v);
    case Spec::Size::Default: return static_cast<int>(v);
    default: return v;
    }
}

// %d, %i and %u with no flag but "-" and no precision: the digits are
// written here (what swprintf would print), not through a rebuilt format.
bool IsPlainDecimal(const Spec& spec)
{
    return spec.precision < 0 && (spec.flags.empty() || spec.flags == L"-");
}

// Writes the digits backwards from the end of buffer; the returned view points into it, so the
// buffer must outlive the view. The largest value has 20 digits, so 24 leaves room for the sign,
// and the do loop gives "0" for zero.
std::wstring_view DecimalText(unsigned long long magnitude, bool negative, wchar_t (&buffer)[24])
{
    wchar_t* end = buffer + 24;
    wchar_t* p = end;
    do {
        *--p = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--p = L'-';
    return std::wstring_view(p, static_cast<std::size_t>(end - p));
}

void FormatOne(std::wstring& out, const Spec& spec, const CFormatArg& a)
{
    switch (spec.type) {
    case L'd':
    case L'i':
        if (!IsNumber(a))
            return Pad(out, ArgAsText(a), spec);
        if (IsPlainDecimal(spec)) {
            const long long v = NarrowSigned(AsSigned(a), spec.size);
            // Negated as unsigned, because the smallest long long has no positive counterpart.
            const unsigned long long magnitude =
                v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            wchar_t digits[24];
            return Pad(out, DecimalText(magnitude, v < 0, digits), spec);
        }
        out += Printf(spec, L"ll", L'd', NarrowSigned(AsSigned(a), spec.size));
        return;
    case L'u':
        if (IsNumber(a) && IsPlainDecimal(spec)) {
            wchar_t digits[24];
            return Pad(out, DecimalText(Narrow(AsUnsigned(a), spec.size), false, digits), spec);
        }
        [[fallthrough]];
    case L'x':
    case L'X':
    case L'o':
        if (!IsNumber(a))
            return Pad(out, ArgAsText(a), spec);
        out += Printf(spec, L"ll", spec.type, Narrow(AsUnsigned(a), spec.size));
        return;
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A': {
        if (!IsNumber(a))
            return Pad(out, ArgAsText(a), spec);
        double d = a.kind == CFormatArg::Kind::Double ? a.d
                   : a.kind == CFormatArg::Kind::Int   ? static_cast<double>(a.i)
                                                       : static_cast<double>(a.u);
        out += Printf(spec, L"", spec.type, d);
        return;
    }
    case L'c':
    case L'C': {
        std::wstring text;
        if (IsNumber(a))
            text.assign(1, static_cast<wchar_t>(AsUnsigned(a)));
        else
            text = ArgAsText(a).substr(0, 1);
        return Pad(out, text, spec);
    }
    case L's':
    case L'S': {
        // Wide text is appended from where it is, without a copy.
        std::wstring converted;
        // May look into converted, which is therefore declared outside the branch that fills it.
        // The argument's kind picks the source, so %s and %S act alike.
        std::wstring_view text;
        if (a.kind == CFormatArg::Kind::WStr && a.ws) {
            text = a.ws;
        } else {
            converted = ArgAsText(a);
            text = converted;
        }
        // The cut follows measuring the whole text, so the argument needs its terminator even with
        // a precision. "%.3s" of "archive" prints "arc".
        if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
            text = text.substr(0, static_cast<std::size_t>(spec.precision));
        return Pad(out, text, spec);
    }
    case L'p':
        return Pad(out, ArgAsText(a), spec);
    default:
        // An unknown letter prints nothing, though its argument has been used up.
        return;
    }
}

} // namespace

void CString::FormatList(const wchar_t* format, const CFormatArg* args, std::size_t count)
{
    // Built apart from m_str and swapped in at the end, since format and the arguments may point
    // into this very string.
    std::wstring out;
    out.reserve(64);
    std::size_t next = 0;
    // Hands out the arguments in order, for '*' as well as for values: "%*d" with 6 and 42 takes 6
    // as the width, then prints 42 behind four spaces.
    auto take = [&](CFormatArg& a) {
        if (next >= count)
            return false;
        a = args[next++];
        return true;
    };
    const wchar_t* p = format ? format : L"";
    while (*p) {
        if (*p != L'%') {
            const wchar_t* run = p;
            while (*p && *p != L'%')
                ++p;
            out.append(run, static_cast<std::size_t>(p - run));
            continue;
        }
        ++p;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        Spec spec;
        while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0') {
            if (*p == L'-')
                spec.leftAlign = true;
            spec.flags += *p++;
        }
        if (*p == L'*') {
            ++p;
            CFormatArg a;
            if (take(a)) {
                long long w = AsSigned(a);
                // A negative width means left alignment, noted in both places because Pad and
                // Printf read different ones.
                if (w < 0) {
                    spec.leftAlign = true;
                    spec.flags += L'-';
                    w = -w;
                }
                spec.width = static_cast<int>(w > 4096 ? 4096 : w);
            }
        } else {
            while (*p >= L'0' && *p <= L'9') {
                spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*p++ - L'0');
                // Checked after each digit, which also keeps a long row of digits from overflowing
                // int.
                if (spec.width > 4096)
                    spec.width = 4096;
            }
        }
        if (*p == L'.') {
            ++p;
            spec.precision = 0;
            if (*p == L'*') {
                ++p;
                CFormatArg a;
                if (take(a)) {
                    long long pr = AsSigned(a);
                    spec.precision = pr < 0 ? -1 : static_cast<int>(pr > 4096 ? 4096 : pr);
                }
            } else {
                while (*p >= L'0' && *p <= L'9') {
                    spec.precision = spec.precision * 10 + (*p++ - L'0');
                    if (spec.precision > 4096)
                        spec.precision = 4096;
                }
            }
        }
        // Size prefixes: MSVC's I64/I32/I and the standard ones.
        for (bool more = true; more;) {
            more = false;
            // I64 and I32 come before the bare I, which would leave their digits behind and make 6
            // or 3 the type.
            if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
                spec.size = Spec::Size::LongLong;
                p += 3;
                more = true;
            } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
                spec.size = Spec::Size::Default;
                p += 3;
                more = true;
            } else if (*p == L'I' || *p == L'z' || *p == L'j' || *p == L't' || *p == L'L' || *p == L'q') {
                spec.size = Spec::Size::LongLong;
                ++p;
                more = true;
            } else if (*p == L'l') {
                // The prefix is read one letter a pass: the first l gives Long, the second
                // LongLong.
                spec.size = spec.size == Spec::Size::Long ? Spec::Size::LongLong : Spec::Size::Long;
                ++p;
                more = true;
            } else if (*p == L'h') {
                spec.size = Spec::Size::Short;
                ++p;
                more = true;
            } else if (*p == L'w') {
                ++p;
                more = true;
            }
        }
        // A format that ends inside a conversion prints nothing for it: "50%" gives "50".
        if (!*p)
            break;
        spec.type = *p++;
        // long is 64 bits here but 32 bits in the formats' home: %lu stays 32.
        if (spec.size == Spec::Size::Long)
            spec.size = Spec::Size::Default;
        CFormatArg a;
        if (!take(a))
            continue;
        FormatOne(out, spec, a);
    }
    m_str.swap(out);
}
