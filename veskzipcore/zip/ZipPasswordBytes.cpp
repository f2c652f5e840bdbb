/*
 * Holds password bytes in buffers that are overwritten before they are freed, and turns a typed
 * password into the byte forms a reader tries. GetZipPasswordForms reuses one temporary string for
 * the encodings and wipes it after each, so the forms it returns are what remains.
 */
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include "platform/CodePage.h"

#include <cstring>
#include <openssl/crypto.h>
#include <string>
#include <utility>

namespace {

void WipeString(std::string& s)
{
    if (s.capacity() > 0)
        OPENSSL_cleanse(s.data(), s.capacity());
    s.clear();
}

} // namespace

// The extra byte stays zero and gives even an empty password a non-null data(), unlike a
// default-constructed object.
CZipPasswordBytes::CZipPasswordBytes(std::string_view bytes)
    : m_pBytes(std::make_unique<BYTE[]>(bytes.size() + 1)), m_nSize(bytes.size())
{
    if (!bytes.empty())
        std::memcpy(m_pBytes.get(), bytes.data(), bytes.size());
}

CZipPasswordBytes::~CZipPasswordBytes()
{
    Clear();
}

CZipPasswordBytes::CZipPasswordBytes(CZipPasswordBytes&& other) noexcept
    : m_pBytes(std::move(other.m_pBytes)), m_nSize(std::exchange(other.m_nSize, 0))
{
}

CZipPasswordBytes& CZipPasswordBytes::operator=(CZipPasswordBytes&& other) noexcept
{
    if (this != &other) {
        // Wipes the old bytes first; the unique_ptr assignment alone would free them unwiped.
        Clear();
        m_pBytes = std::move(other.m_pBytes);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

bool CZipPasswordBytes::operator==(std::string_view bytes) const
{
    return bytes.size() == m_nSize && (m_nSize == 0 || std::memcmp(bytes.data(), m_pBytes.get(), m_nSize) == 0);
}

void CZipPasswordBytes::Clear()
{
    if (m_pBytes)
        OPENSSL_cleanse(m_pBytes.get(), m_nSize + 1);
    m_pBytes.reset();
    m_nSize = 0;
}

std::vector<CZipPasswordBytes> GetZipPasswordForms(const CString& password)
{
    std::vector<CZipPasswordBytes> forms;
    std::string bytes = password.ToUtf8();
    forms.emplace_back(bytes);
    WipeString(bytes);
    for (unsigned codePage : {CP_ANSI1252, CP_OEM437}) {
        bool encoded = EncodeCodePage(password, codePage, bytes);
        bool known = false;
        // A plain ASCII password gives the same bytes three times and is kept once; "é" gives C3
        // A9, E9 and 82, so three forms.
        for (const CZipPasswordBytes& form : forms)
            known = known || form == bytes;
        if (encoded && !known)
            forms.emplace_back(bytes);
        WipeString(bytes);
    }
    return forms;
}

void WipeZipPassword(CString& password)
{
    std::wstring& text = password.str();
    // Capacity counts characters, while OPENSSL_cleanse takes bytes.
    if (text.capacity() > 0)
        OPENSSL_cleanse(text.data(), text.capacity() * sizeof(wchar_t));
    text.clear();
}
