/*
 * Converts, cuts, searches, trims, replaces and compares wide text, all on the single std::wstring
 * the class holds. Positions and lengths cross the interface as int and are checked or clamped
 * before they become unsigned offsets, since a negative one would turn into a huge offset there. A
 * search that finds nothing gives -1. Methods that change the text work on m_str itself, and the
 * trimming and case methods return the string so that calls can be chained. Case mapping and
 * character-set tests sit in helpers ahead of the class methods, shared by several of them.
 */
#include "platform/CString.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace {

const wchar_t kBlanks[] = L" \t\r\n\v\f";

// Case mapping of the whole Unicode range, independent of the process locale.
locale_t CaseLocale()
{
    // Built once, on the first call, and kept for the life of the process. It is null when both
    // newlocale calls fail, so Upper and Lower test it before use.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

// ASCII is mapped here: names and extensions are mostly ASCII, and a sort
// compares their characters many times.
wchar_t Upper(wchar_t c)
{
    if (c < 0x80)
        return c >= L'a' && c <= L'z' ? c - 32 : c;
    locale_t loc = CaseLocale();
    return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc))
               : (c >= L'a' && c <= L'z' ? c - 32 : c);
}

wchar_t Lower(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? c + 32 : c;
    locale_t loc = CaseLocale();
    return loc ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc))
               : (c >= L'A' && c <= L'Z' ? c + 32 : c);
}

bool Contains(const wchar_t* chars, wchar_t c)
{
    // wcschr also finds the terminator, so without the zero test a null character inside the text
    // would count as a member of every set. A null set has no members.
    return chars && c != 0 && std::wcschr(chars, c) != nullptr;
}

} // namespace

CString::CString(const char* utf8) : m_str(utf8 ? Utf8ToWide(utf8) : std::wstring()) {}

CString::CString(const std::string& utf8) : m_str(Utf8ToWide(utf8)) {}

CString CString::FromUtf8(std::string_view bytes)
{
    return CString(Utf8ToWide(bytes));
}

bool CString::AssignUtf8(std::string_view bytes)
{
    return AssignUtf8ToWide(bytes, m_str);
}

std::string CString::ToUtf8() const
{
    return WideToUtf8(m_str);
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(m_str.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    // Without this test the subtraction below would wrap: for "abc" and 5 it computes 3 - 5
    // unsigned, and substr throws for a start beyond the end.
    if (count >= GetLength())
        return *this;
    return CString(m_str.substr(m_str.size() - static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const
{
    if (first < 0)
        first = 0;
    if (first >= GetLength())
        return CString();
    return CString(m_str.substr(static_cast<std::size_t>(first)));
}

CString CString::Mid(int first, int count) const
{
    // Only the start moves, the count stays: Mid(-2, 3) of "abcdef" gives "abc".
    if (first < 0)
        first = 0;
    if (count <= 0 || first >= GetLength())
        return CString();
    return CString(m_str.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

int CString::Find(wchar_t ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    std::size_t pos = m_str.find(ch, static_cast<std::size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const wchar_t* sub, int start) const
{
    // Unlike in the character search, a start equal to the length is allowed, because empty text
    // matches there: searching "abc" for "" from 3 gives 3.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    std::size_t pos = m_str.find(sub, static_cast<std::size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t ch) const
{
    std::size_t pos = m_str.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const wchar_t* chars) const
{
    if (!chars || !*chars)
        return -1;
    std::size_t pos = m_str.find_first_of(chars);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString& CString::MakeUpper()
{
    for (wchar_t& c : m_str)
        c = Upper(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (wchar_t& c : m_str)
        c = Lower(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

// The right end goes first, which leaves TrimLeft fewer characters to shift down.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const wchar_t* chars) { return TrimRight(chars).TrimLeft(chars); }
CString& CString::TrimLeft() { return TrimLeft(kBlanks); }
CString& CString::TrimRight() { return TrimRight(kBlanks); }

CString& CString::TrimLeft(wchar_t ch)
{
    // A set of one character; a zero ch makes it empty, so nothing is trimmed.
    const wchar_t chars[2] = {ch, 0};
    return TrimLeft(chars);
}

CString& CString::TrimRight(wchar_t ch)
{
    const wchar_t chars[2] = {ch, 0};
    return TrimRight(chars);
}

CString& CString::TrimLeft(const wchar_t* chars)
{
    std::size_t n = 0;
    while (n < m_str.size() && Contains(chars, m_str[n]))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimRight(const wchar_t* chars)
{
    std::size_t n = m_str.size();
    while (n > 0 && Contains(chars, m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

int CString::Replace(wchar_t oldCh, wchar_t newCh)
{
    int count = 0;
    for (wchar_t& c : m_str) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    // Empty text would match at every position without moving pos, and the loop below would not
    // end.
    if (!oldText || !*oldText)
        return 0;
    const std::wstring from(oldText);
    const std::wstring to(newText ? newText : L"");
    std::wstring out;
    out.reserve(m_str.size());
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = m_str.find(from, pos);
        if (hit == std::wstring::npos)
            break;
        out.append(m_str, pos, hit - pos);
        out += to;
        // The search goes on behind the match in the old text, so inserted text is not searched:
        // "a" to "aa" turns "aba" into "aabaa" and counts 2.
        pos = hit + from.size();
        ++count;
    }
    if (count) {
        out.append(m_str, pos, std::wstring::npos);
        m_str.swap(out);
    }
    return count;
}

int CString::Remove(wchar_t ch)
{
    std::size_t before = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, wchar_t ch)
{
    index = std::clamp(index, 0, GetLength());
    m_str.insert(static_cast<std::size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* text)
{
    index = std::clamp(index, 0, GetLength());
    if (text)
        m_str.insert(static_cast<std::size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    if (count > 0 && index < GetLength())
        m_str.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
}

CString CString::Tokenize(const wchar_t* delimiters, int& start) const
{
    // Call with start 0 until start is -1. For "a,,b" and ",": the first call returns "a" and sets
    // 2, the second skips the comma at 2, returns "b" and sets 4, the third finds 4 at the end and
    // sets -1. The empty field between the commas is not reported.
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    std::size_t pos = static_cast<std::size_t>(start);
    if (delimiters && *delimiters)
        pos = m_str.find_first_not_of(delimiters, pos);
    if (pos == std::wstring::npos) {
        start = -1;
        return CString();
    }
    std::size_t end = (delimiters && *delimiters) ? m_str.find_first_of(delimiters, pos) : std::wstring::npos;
    if (end == std::wstring::npos)
        end = m_str.size();
    start = static_cast<int>(end < m_str.size() ? end + 1 : end);
    return CString(m_str.substr(pos, end - pos));
}

CString CString::SpanIncluding(const wchar_t* chars) const
{
    std::size_t n = 0;
    while (n < m_str.size() && Contains(chars, m_str[n]))
        ++n;
    return Left(static_cast<int>(n));
}

CString CString::SpanExcluding(const wchar_t* chars) const
{
    std::size_t n = 0;
    while (n < m_str.size() && !Contains(chars, m_str[n]))
        ++n;
    return Left(static_cast<int>(n));
}

int CString::Compare(const wchar_t* other) const
{
    int r = m_str.compare(other ? other : L"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const wchar_t* other) const
{
    if (!other)
        other = L"";
    std::size_t i = 0;
    for (;; ++i) {
        wchar_t a = i < m_str.size() ? Lower(m_str[i]) : 0;
        // Letters are compared in lower case, so "_" (95) sorts before "A" (97 once mapped).
        wchar_t b = Lower(other[i]);
        // The end test comes before the difference test, so a shorter text that is a prefix sorts
        // first: "ab" against "abc" gives 0 - 1 = -1. It also stops the loop at other's
        // terminator, before anything behind it is read.
        if (i >= m_str.size() || other[i] == 0)
            return (i >= m_str.size() ? 0 : 1) - (other[i] == 0 ? 0 : 1);
        if (a != b)
            return a < b ? -1 : 1;
    }
}
