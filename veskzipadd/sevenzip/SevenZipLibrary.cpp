/*
 * Loads the 7-Zip library once per process, checks that it fits the declared tables and keeps its
 * entry points. Around that it converts what crosses the border: property values to numbers, text
 * between UTF-16 units held in wchar_t and whole code points, and file times to Unix seconds and
 * back. Get has to be checked for null before anything else is used, and GetLoadError then tells
 * why.
 */
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include "veskzipadd/common/CAddReaderBase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace SevenZip {

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

CLibrary* CLibrary::Load(CString& error)
{
    const char* variable = std::getenv(kPathVariable);
    // A variable that is set but empty counts as not set.
    const char* path = variable && *variable ? variable : kDefaultPath;
    const CString shown = CString::FromUtf8(path);
    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // later call. RTLD_LOCAL keeps the library's exported names from serving other modules.
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error.Format(L"The 7-Zip library %s cannot be loaded (%s).", shown.GetString(),
                     CString::FromUtf8(why ? why : "unknown error").GetString());
        return nullptr;
    }
    auto find = [&](const char* name) { return ::dlsym(handle, name); };
    std::unique_ptr<CLibrary> library(new CLibrary);
    library->m_pCreateObject = reinterpret_cast<CreateObjectFn>(find("CreateObject"));
    library->m_pSysAllocString = reinterpret_cast<SysAllocStringFn>(find("SysAllocString"));
    library->m_pSysFreeString = reinterpret_cast<SysFreeStringFn>(find("SysFreeString"));
    library->m_pVariantClear = reinterpret_cast<VariantClearFn>(find("VariantClear"));
    auto getModuleProp = reinterpret_cast<GetModulePropFn>(find("GetModuleProp"));
    if (!library->m_pCreateObject || !library->m_pSysAllocString || !library->m_pSysFreeString ||
        !library->m_pVariantClear || !getModuleProp) {
        error.Format(L"The 7-Zip library %s lacks the functions this program calls.", shown.GetString());
        ::dlclose(handle);
        return nullptr;
    }
    // A library whose IUnknown has a virtual destructor puts two more slots
    // in every interface; calling it through these tables would go wrong.
    PROPVARIANT type{};
    const HRESULT result = getModuleProp(kModulePropInterfaceType, &type);
    // No value at all is taken as the plain layout too; a call that fails, another type or a
    // number other than 0 is refused.
    const bool plain = result == S_OK && (type.vt == VT_EMPTY || (type.vt == VT_UI4 && type.ulVal == 0));
    library->m_pVariantClear(&type);
    if (!plain) {
        error.Format(L"The 7-Zip library %s was built with a different interface layout.", shown.GetString());
        ::dlclose(handle);
        return nullptr;
    }
    // The dlopen handle is not kept, so the library stays loaded until the process ends and the
    // function pointers stay valid.
    return library.release();
}

const CLibrary::LOADSTATE& CLibrary::State()
{
    // The first caller loads; the language makes others wait for it. A failure is remembered as
    // well, so there is no second attempt. The state is not deleted, which keeps it usable while
    // other static objects are destroyed at exit.
    static const LOADSTATE* state = [] {
        auto* loaded = new LOADSTATE;
        loaded->library = Load(loaded->error);
        return loaded;
    }();
    return *state;
}

const CLibrary* CLibrary::Get()
{
    return State().library;
}

CString CLibrary::GetLoadError()
{
    return State().error;
}

// Returns false and leaves out untouched for a type not listed. Signed values are widened with
// their sign, so a VT_I4 of -1 comes out as 0xFFFFFFFFFFFFFFFF.
bool CPropVariant::GetUInt64(std::uint64_t& out) const
{
    switch (m_value.vt) {
    case VT_UI1:
        out = m_value.bVal;
        return true;
    case VT_UI2:
        out = m_value.uiVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        out = m_value.ulVal;
        return true;
    case VT_UI8:
        out = m_value.uhVal;
        return true;
    case VT_I4:
    case VT_INT:
        out = static_cast<std::uint64_t>(static_cast<std::int64_t>(m_value.lVal));
        return true;
    case VT_I8:
        out = static_cast<std::uint64_t>(m_value.hVal);
        return true;
    default:
        return false;
    }
}

CString CPropVariant::GetString() const
{
    if (m_value.vt != VT_BSTR || !m_value.bstrVal)
        return CString();
    return FromLibraryText(m_value.bstrVal);
}

// The view points into the variant's own string and ends with it. On false, text is unchanged:
// there is no string, or it holds a surrogate and needs the conversion of GetString.
bool CPropVariant::GetPlainText(std::wstring_view& text) const
{
    if (m_value.vt != VT_BSTR || !m_value.bstrVal)
        return false;
    const std::wstring_view whole(m_value.bstrVal);
    // Every name of a walk passes here and names with a surrogate are rare:
    // four units at a time, without an early exit.
    using UNITS = std::uint32_t __attribute__((vector_size(16)));
    static_assert(sizeof(wchar_t) == sizeof(std::uint32_t));
    UNITS found = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= whole.size(); i += 4) {
        UNITS units;
        // Copied, not cast, since the text need not be aligned to 16 bytes.
        std::memcpy(&units, whole.data() + i, sizeof units);
        // The mask drops the low 11 bits, so 0xD800 to 0xDFFF all become 0xD800 while 0xE000 stays
        // apart. A match sets its whole lane to ones, and OR keeps it.
        found |= static_cast<UNITS>((units & 0xFFFFF800u) == 0xD800u);
    }
    std::uint32_t surrogates = found[0] | found[1] | found[2] | found[3];
    // The last one to three units that do not fill a vector.
    for (; i < whole.size(); ++i)
        surrogates |= (static_cast<std::uint32_t>(whole[i]) & 0xFFFFF800u) == 0xD800u;
    if (surrogates)
        return false;
    text = whole;
    return true;
}

// Joins surrogate pairs: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half
// without its partner becomes U+FFFD, and null gives an empty string.
CString FromLibraryText(const wchar_t* text)
{
    constexpr wchar_t kReplacement = 0xFFFD;
    if (!text)
        return CString();
    // Most names hold no surrogate: they are taken whole.
    const wchar_t* end = text;
    bool plain = true;
    for (; *end; ++end)
        plain = plain && (static_cast<std::uint32_t>(*end) < 0xD800 || static_cast<std::uint32_t>(*end) > 0xDFFF);
    if (plain)
        return CString(std::wstring(text, end));
    std::wstring out;
    out.reserve(static_cast<std::size_t>(end - text));
    for (const wchar_t* p = text; *p; ++p) {
        const auto unit = static_cast<std::uint32_t>(*p);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // At the last unit this reads the terminator, which is no low surrogate, so the lone
            // half is replaced and the loop ends normally.
            const auto low = static_cast<std::uint32_t>(p[1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++p;
            } else {
                out += kReplacement;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += kReplacement;
        } else {
            out += *p;
        }
    }
    return CString(std::move(out));
}

// The way back: 0x1F600 less 0x10000 is 0xF600, whose upper bits give 0xD83D and lower ten give
// 0xDE00. Other units pass unchanged.
std::wstring ToLibraryText(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code > 0xFFFF && code <= 0x10FFFF) {
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += c;
        }
    }
    return out;
}

// The converted copy is wiped because the text may be a password. The BSTR returned must be freed
// by the library's own functions.
BSTR CLibrary::AllocString(std::wstring_view text) const
{
    std::wstring units = ToLibraryText(text);
    BSTR copy = m_pSysAllocString(units.c_str());
    WipeString(units);
    return copy;
}

bool CPropVariant::GetUnixTime(std::int64_t& seconds) const
{
    if (m_value.vt != VT_FILETIME)
        return false;
    seconds = FileTimeToUnixSeconds(m_value.filetime);
    return true;
}

namespace {
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kUnixEpochTicks = 116444736000000000; // 1970-01-01 in 100 ns since 1601
} // namespace

// Empty means no damage reported, no answer, or no archive at all. When both damage bits are set,
// the early end is the one named.
CString DescribeOpenDamage(const CLibrary& library, IInArchive* archive)
{
    CPropVariant flags(library);
    std::uint64_t bits = 0;
    if (archive->lpVtbl->GetArchiveProperty(archive, kpidErrorFlags, &flags) != S_OK || !flags.GetUInt64(bits) ||
        (bits & kpv_ErrorFlags_IsNotArc))
        return CString();
    if (bits & kpv_ErrorFlags_UnexpectedEnd)
        return L"the archive ends early";
    if (bits & kpv_ErrorFlags_HeadersError)
        return L"a header is damaged";
    return CString();
}

CString GetLastItemPath(const CLibrary& library, IInArchive* archive)
{
    std::uint32_t count = 0;
    // Without the test for 0, count - 1 would wrap to 0xFFFFFFFF.
    if (archive->lpVtbl->GetNumberOfItems(archive, &count) != S_OK || count == 0)
        return CString();
    CPropVariant path(library);
    if (archive->lpVtbl->GetProperty(archive, count - 1, kpidPath, &path) != S_OK)
        return CString();
    return path.GetString();
}

std::int64_t FileTimeToUnixSeconds(const FILETIME& time)
{
    std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Larger counts would turn negative in the signed subtraction below.
    if (ticks > static_cast<std::uint64_t>(INT64_MAX))
        ticks = static_cast<std::uint64_t>(INT64_MAX);
    const std::int64_t since = static_cast<std::int64_t>(ticks) - kUnixEpochTicks;
    // Rounded down, also before 1970.
    std::int64_t seconds = since / kTicksPerSecond;
    // Division cuts towards zero: -15000000 ticks give -1 with a remainder, corrected to -2.
    if (since % kTicksPerSecond < 0)
        --seconds;
    return seconds;
}

FILETIME UnixSecondsToFileTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    // Leaves one second of room below the largest tick count, so that the fraction added later
    // cannot overflow.
    constexpr std::int64_t kLimit = INT64_MAX / kTicksPerSecond - kUnixEpochTicks / kTicksPerSecond - 1;
    if (seconds > kLimit)
        seconds = kLimit;
    // Times before 1601 become 0. The fraction is cut to 100 ns steps: 1500 ns add 15 ticks.
    std::int64_t ticks = seconds < -kUnixEpochTicks / kTicksPerSecond
                             ? 0
                             : seconds * kTicksPerSecond + kUnixEpochTicks + nanoseconds % 1000000000u / 100;
    const auto value = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

} // namespace SevenZip
