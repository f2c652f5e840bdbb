/*
 * Holds wide text in one std::wstring behind an int-indexed interface, and captures Format's
 * arguments with their types. Format and AppendFormat are templates only to turn each argument
 * into a CFormatArg through MakeFormatArg; the work then happens in the non-template FormatList.
 * Null pointers are taken as empty text by the constructors, by assignment and by comparisons with
 * a pointer. Equality, ordering and the hash all use the exact stored text, so case matters to
 * them and CompareNoCase stands apart.
 */
#pragma once

#include "platform/PlatformExport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

// One argument of CString::Format, captured with its type so that the
// MSVC-style format can be applied without C varargs.
struct VESK_PLATFORM_API CFormatArg
{
    // Tells which one of the fields below carries the value; the rest keep their zero or null.
    enum class Kind { Int, UInt, Double, WStr, Str, Ptr };
    Kind kind = Kind::Int;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    // Text is borrowed, not copied: the caller's argument has to outlive the CFormatArg, as it
    // does within one Format call.
    const wchar_t* ws = nullptr;
    const char* s = nullptr;
    const void* p = nullptr;
};

class CString;

namespace vesk_detail {
// Declared ahead because Format names it inside the class, while its definition needs CString
// complete for GetString.
template <typename T>
CFormatArg MakeFormatArg(const T& value);
}

// Wide string with the MFC methods the engines and dialogs use. Text is UTF-32
// wchar_t; FromUtf8/ToUtf8 keep bytes that are not valid UTF-8 as the code
// points U+DC80..U+DCFF, so any file name survives the round trip.
class VESK_PLATFORM_API CString
{
public:
    CString() = default;
    CString(const wchar_t* text) : m_str(text ? text : L"") {}
    // Exactly length characters are taken, null characters included, so text must have that many.
    // A negative length gives empty text.
    CString(const wchar_t* text, int length) : m_str(text ? std::wstring(text, length > 0 ? length : 0) : std::wstring()) {}
    CString(const std::wstring& text) : m_str(text) {}
    CString(std::wstring&& text) : m_str(std::move(text)) {}
    CString(std::wstring_view text) : m_str(text) {}
    CString(wchar_t ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
    // Narrow texts are UTF-8.
    CString(const char* utf8);
    CString(const std::string& utf8);

    static CString FromUtf8(std::string_view bytes);
    // FromUtf8 into this string's own storage; false when any byte was not
    // part of valid UTF-8 (it is kept as FromUtf8 keeps it).
    bool AssignUtf8(std::string_view bytes);
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    // An index out of range reads as a null character, and SetAt ignores one.
    wchar_t GetAt(int index) const { return index >= 0 && index < GetLength() ? m_str[index] : L'\0'; }
    void SetAt(int index, wchar_t ch) { if (index >= 0 && index < GetLength()) m_str[index] = ch; }
    wchar_t operator[](int index) const { return GetAt(index); }

    // The pointer holds until the text is changed or the object goes away.
    operator const wchar_t*() const { return m_str.c_str(); }
    const wchar_t* GetString() const { return m_str.c_str(); }
    const std::wstring& str() const { return m_str; }
    std::wstring& str() { return m_str; }

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // The result is counted from the beginning of the text, not from start, and -1 means not
    // found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(const wchar_t* chars);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(const wchar_t* chars);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(const wchar_t* chars);

    // Replace and Remove return how many matches or characters were affected, Insert and Delete
    // the new length.
    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Delete(int index, int count = 1);
    CString Tokenize(const wchar_t* delimiters, int& start) const;
    CString SpanIncluding(const wchar_t* chars) const;
    CString SpanExcluding(const wchar_t* chars) const;

    int Compare(const wchar_t* other) const;
    // Case-insensitive comparison (simple case folding of each code point).
    int CompareNoCase(const wchar_t* other) const;

    // MSVC-style formats: %s and %ls wide text, %S and %hs narrow (UTF-8)
    // text, %I64u/%I64d/%llu 64-bit, %d %u %x %X %o %c %f %g %e %p %%,
    // flags, width, precision and '*'. An argument that does not fit its
    // conversion is printed as it is; a missing one prints nothing.
    template <typename... Args>
    void Format(const wchar_t* format, const Args&... args)
    {
        // The extra empty element keeps the array from having size zero when there are no
        // arguments; the count passed on leaves it out.
        const CFormatArg list[] = {vesk_detail::MakeFormatArg(args)..., CFormatArg()};
        FormatList(format, list, sizeof...(Args));
    }
    template <typename... Args>
    void AppendFormat(const wchar_t* format, const Args&... args)
    {
        // Formatted apart and then appended, so this string may itself be one of the arguments.
        CString more;
        more.Format(format, args...);
        m_str += more.m_str;
    }
    void FormatList(const wchar_t* format, const CFormatArg* args, std::size_t count);

    CString& operator=(const wchar_t* text) { m_str = text ? text : L""; return *this; }
    CString& operator=(wchar_t ch) { m_str.assign(1, ch); return *this; }
    CString& operator+=(const CString& other) { m_str += other.m_str; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) m_str += text; return *this; }
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    // The right side is appended to a copy of the left without becoming a CString first; a null b
    // adds nothing.
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_str == (b ? b : L""); }
    friend bool operator==(const wchar_t* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_str < a.m_str; }
    friend bool operator<=(const CString& a, const CString& b) { return !(b.m_str < a.m_str); }
    friend bool operator>=(const CString& a, const CString& b) { return !(a.m_str < b.m_str); }

private:
    // May hold null characters; code that reads it through GetString or the pointer conversion
    // sees the text only up to the first one.
    std::wstring m_str;
};

namespace vesk_detail {
template <typename T>
CFormatArg MakeFormatArg(const T& value)
{
    using U = std::decay_t<T>;
    // A literal arrives as an array, and T is deduced without its const, so L"abc" decays to
    // wchar_t* here; that is why both pointer forms are tested below.
    CFormatArg a;
    if constexpr (std::is_same_v<U, CString>) {
        a.kind = CFormatArg::Kind::WStr;
        a.ws = value.GetString();
    } else if constexpr (std::is_same_v<U, std::wstring>) {
        a.kind = CFormatArg::Kind::WStr;
        a.ws = value.c_str();
    } else if constexpr (std::is_same_v<U, std::string>) {
        a.kind = CFormatArg::Kind::Str;
        a.s = value.c_str();
    } else if constexpr (std::is_same_v<U, const wchar_t*> || std::is_same_v<U, wchar_t*>) {
        a.kind = CFormatArg::Kind::WStr;
        a.ws = value;
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        a.kind = CFormatArg::Kind::Str;
        a.s = value;
    } else if constexpr (std::is_same_v<U, bool>) {
        // Tested before the integral branches, since bool is an unsigned integral type and would
        // end up as UInt.
        a.kind = CFormatArg::Kind::Int;
        a.i = value ? 1 : 0;
    } else if constexpr (std::is_enum_v<U>) {
        a.kind = CFormatArg::Kind::Int;
        a.i = static_cast<long long>(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = CFormatArg::Kind::Double;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        // Characters are integers too: L'x' travels as 120, here or as UInt by its signedness, and
        // %c makes it a character again.
        a.kind = CFormatArg::Kind::Int;
        a.i = static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = CFormatArg::Kind::UInt;
        a.u = static_cast<unsigned long long>(value);
    } else if constexpr (std::is_pointer_v<U>) {
        a.kind = CFormatArg::Kind::Ptr;
        a.p = static_cast<const void*>(value);
    } else {
        // The condition depends on U, so it fails only when a call really brings such a type, not
        // when the template is read.
        static_assert(sizeof(U) == 0, "CString::Format: unsupported argument type");
    }
    return a;
}
} // namespace vesk_detail

template <>
struct std::hash<CString>
{
    // Hashes the same text operator== compares, so equal strings get equal hashes, as unordered
    // containers require.
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring>()(s.str()); }
};
