#pragma once

#include <clocale>
#include <locale.h>

namespace Rar {

// The UnRAR library converts names and passwords between wide and multibyte
// text through the thread's locale: UTF-8 while it runs, whatever the host set.
class CUtf8Locale
{
public:
    CUtf8Locale()
    {
        static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8)
            m_previous = ::uselocale(utf8);
    }
    ~CUtf8Locale()
    {
        if (m_previous)
            ::uselocale(m_previous);
    }
    CUtf8Locale(const CUtf8Locale&) = delete;
    CUtf8Locale& operator=(const CUtf8Locale&) = delete;

private:
    locale_t m_previous = nullptr;
};

} // namespace Rar
