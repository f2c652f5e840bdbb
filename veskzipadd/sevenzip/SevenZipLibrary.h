#pragma once

#include "platform/CString.h"
#include "veskzipadd/sevenzip/SevenZipInterfaces.h"

#include <string>
#include <string_view>

namespace SevenZip {

// The library's wide strings hold UTF-16 code units in wchar_t (a character
// beyond U+FFFF is a surrogate pair); ours hold one code point each. The two
// conversions between them: pairs are combined (an unpaired surrogate becomes
// U+FFFD), and characters beyond U+FFFF are split into pairs. Every name,
// password and volume name that crosses to or from the library passes here.
CString FromLibraryText(const wchar_t* text);
std::wstring ToLibraryText(std::wstring_view text);

// 7z.so of the 7-Zip package, loaded once per process and never unloaded.
// BSTRs and PROPVARIANTs that cross into or out of it are allocated and
// freed only by its own SysAllocString, SysFreeString and VariantClear.
class CLibrary
{
public:
    static constexpr const char* kDefaultPath = "/usr/lib/p7zip/7z.so";
    // Names another file to load in place of kDefaultPath.
    static constexpr const char* kPathVariable = "VESKZIP_7Z_LIBRARY";

    // The library, or null when it cannot be used: missing, an export
    // missing, or built with a virtual destructor in IUnknown (its
    // interfaces then have slots these declarations do not know).
    static const CLibrary* Get();
    // Why Get gives null (empty when it does not).
    static CString GetLoadError();

    HRESULT CreateObject(const GUID& classId, const GUID& interfaceId, void** object) const
    {
        return m_pCreateObject(&classId, &interfaceId, object);
    }
    // A BSTR copy of the text in the library's form (ToLibraryText); null
    // when out of memory. The converted copy is wiped (passwords pass here).
    BSTR AllocString(std::wstring_view text) const;
    void FreeString(BSTR text) const { m_pSysFreeString(text); }
    void ClearVariant(PROPVARIANT* value) const { m_pVariantClear(value); }

private:
    CLibrary() = default;
    static CLibrary* Load(CString& error);
    struct LOADSTATE
    {
        const CLibrary* library = nullptr;
        CString error;
    };
    // Loaded on first use, thread-safely, and kept for the life of the process.
    static const LOADSTATE& State();

    using CreateObjectFn = HRESULT (*)(const GUID*, const GUID*, void**);
    using SysAllocStringFn = BSTR (*)(const wchar_t*);
    using SysFreeStringFn = void (*)(BSTR);
    using VariantClearFn = HRESULT (*)(PROPVARIANT*);
    using GetModulePropFn = HRESULT (*)(PROPID, PROPVARIANT*);

    CreateObjectFn m_pCreateObject = nullptr;
    SysAllocStringFn m_pSysAllocString = nullptr;
    SysFreeStringFn m_pSysFreeString = nullptr;
    VariantClearFn m_pVariantClear = nullptr;
};

// A PROPVARIANT that the library filled, cleared by the library.
class CPropVariant
{
public:
    explicit CPropVariant(const CLibrary& library) : m_library(library), m_value() {}
    ~CPropVariant() { m_library.ClearVariant(&m_value); }
    CPropVariant(const CPropVariant&) = delete;
    CPropVariant& operator=(const CPropVariant&) = delete;

    PROPVARIANT* operator&() { return &m_value; }
    const PROPVARIANT& Value() const { return m_value; }
    bool IsEmpty() const { return m_value.vt == VT_EMPTY; }
    // The value as an unsigned number (any integer type); false for others.
    bool GetUInt64(std::uint64_t& out) const;
    // The text of a BSTR; empty for other types.
    CString GetString() const;
    // A BSTR's text as it is when FromLibraryText would leave it unchanged
    // (no surrogate in it), null-terminated after the view; false for other
    // texts and types.
    bool GetPlainText(std::wstring_view& text) const;
    // True for VT_BOOL true.
    bool GetBool() const { return m_value.vt == VT_BOOL && m_value.boolVal != VARIANT_FALSE; }
    // A FILETIME as seconds since 1970 (rounded down); false for other types.
    bool GetUnixTime(std::int64_t& seconds) const;

private:
    const CLibrary& m_library;
    PROPVARIANT m_value;
};

// What stopped the library's open of a damaged archive that it opened with
// the items it could read, or that it could not open at all (its error
// flags: an archive that ends early, a damaged header), in words that follow
// a colon; empty when it met nothing or the file is no 7z archive.
CString DescribeOpenDamage(const CLibrary& library, IInArchive* archive);
// The path of the archive's last item; empty when it has none.
CString GetLastItemPath(const CLibrary& library, IInArchive* archive);

// FILETIME (100 ns since 1601, UTC) and seconds since 1970.
std::int64_t FileTimeToUnixSeconds(const FILETIME& time);
FILETIME UnixSecondsToFileTime(std::int64_t seconds, std::uint32_t nanoseconds);

} // namespace SevenZip
