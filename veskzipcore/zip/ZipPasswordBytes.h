#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// The bytes of a password as the ciphers take them. Move-only, and wiped when
// it is cleared or destroyed, so that no copy of the secret lingers in freed
// memory.
class CZipPasswordBytes
{
public:
    CZipPasswordBytes() = default;
    explicit CZipPasswordBytes(std::string_view bytes);
    ~CZipPasswordBytes();
    CZipPasswordBytes(const CZipPasswordBytes&) = delete;
    CZipPasswordBytes& operator=(const CZipPasswordBytes&) = delete;
    CZipPasswordBytes(CZipPasswordBytes&& other) noexcept;
    CZipPasswordBytes& operator=(CZipPasswordBytes&& other) noexcept;

    const BYTE* data() const { return m_pBytes.get(); }
    std::size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    bool operator==(std::string_view bytes) const;

    // Wipes and empties.
    void Clear();

private:
    std::unique_ptr<BYTE[]> m_pBytes;
    std::size_t m_nSize = 0;
};

// The byte forms of a typed password, in the order to try them: the UTF-8
// form (the one the writer uses), then the CP1252 (ANSI) and CP437 (OEM)
// forms when the password can be written in those code pages and they differ
// from the forms before them. Archives made on Windows hold passwords in one
// of the two code pages, so a reader tries each form until one passes.
// An empty password yields one empty form.
std::vector<CZipPasswordBytes> GetZipPasswordForms(const CString& password);

// Overwrites the characters of a password (capacity included) and empties it.
void WipeZipPassword(CString& password);
