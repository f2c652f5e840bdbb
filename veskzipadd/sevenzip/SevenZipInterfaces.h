/*
 * Fixes the binary contract with the 7-Zip library in plain structs, constants and tables of
 * function pointers. The tables serve both directions: the program calls through lpVtbl of objects
 * the library returns, and fills tables of its own for the objects it hands over. Identifiers
 * select an interface or a format, and property values travel in a PROPVARIANT whose vt names the
 * union member in use. Member order, widths and numbers are part of the contract, so a change here
 * compiles but breaks calls at run time.
 */
#pragma once

// The interfaces of the 7-Zip library (7z.so) that the 7z reader calls and
// implements, declared as plain COM: an interface pointer points at an
// object whose first word is its table of functions; every function takes
// the interface pointer first. Slots are in their documented order, after
// QueryInterface, AddRef and Release; no slot for a destructor (the library
// is refused when it announces one). Calls follow the System V convention.
// Strings are wchar_t BSTRs that only the library's own allocator handles.

#include <cstdint>

namespace SevenZip {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using BSTR = wchar_t*;

// HRESULT is signed and failures have the top bit set, so they are negative. S_FALSE is 1: no
// failure, yet not S_OK either, so a test for "!= S_OK" and a test for "< 0" treat it differently.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The codes are written unsigned and cast, since 0x80004001 does not fit a positive 32-bit signed
// number.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// A seek before the start of a stream.
constexpr HRESULT E_NEGATIVE_SEEK = static_cast<HRESULT>(0x80070083u);
// The system's error number as a result.
inline HRESULT HResultFromErrno(int error)
{
    // ENOENT (2) becomes 0x80070002; only the low 16 bits of the number are kept. The numbers stay
    // the system's own, so ENOMEM (12 on Linux) gives 0x8007000C and does not equal E_OUTOFMEMORY.
    // A number of 0 or below names no error and becomes E_FAIL, which keeps the result a failure.
    return error > 0 ? static_cast<HRESULT>((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u) : E_FAIL;
}

// Sixteen bytes without padding (4 + 2 + 2 + 8), passed to the library by address. The first three
// fields are numbers in the machine's byte order, Data4 is a plain run of bytes.
struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
bool operator==(const GUID& a, const GUID& b);

// One 64-bit count of 100 ns steps since 1601, split into halves. The halves have to be joined by
// shifting: the struct is aligned to 4 bytes, so it is not to be read through a 64-bit pointer.
struct FILETIME
{
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

// The tag in PROPVARIANT::vt. It has to be checked before a union member is read, because the
// library may deliver a number in different widths.
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_FILETIME = 64,
};
// True is -1, all 16 bits set, so a flag is better compared with VARIANT_FALSE than with 1.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Four 16-bit words put the union at offset 8, and its widest members bring the size to 16. The
// struct owns memory when vt is VT_BSTR: such a value must go through the library's VariantClear,
// or the string leaks. A value that starts zeroed is VT_EMPTY and can be cleared without harm.
struct PROPVARIANT
{
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t hVal;
        std::uint64_t uhVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        FILETIME filetime;
        BSTR bstrVal;
    };
};
// The library fills these structs by its own layout, so a different size here would let it write
// past the caller's variable.
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT layout");

// Property identifiers of archive entries and volumes.
enum : PROPID {
    // The numbers are the library's own and have gaps; a new entry takes the library's number, not
    // the next free one.
    kpidPath = 3,
    kpidName = 4,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidATime = 11,
    kpidMTime = 12,
    kpidCRC = 19,
    kpidMethod = 22,
    kpidErrorFlags = 71, // of the archive: what its open met (kpv_ErrorFlags_...)
};

// Bits of kpidErrorFlags.
enum : std::uint32_t {
    // The bits can occur together: 0x22 means damaged headers and an unexpected end at once, so
    // they are tested with & and not compared.
    kpv_ErrorFlags_IsNotArc = 1u << 0,
    kpv_ErrorFlags_HeadersError = 1u << 1,
    kpv_ErrorFlags_UnexpectedEnd = 1u << 5,
};

// Module properties asked of the library before anything else.
enum : PROPID {
    kModulePropInterfaceType = 0, // VT_UI4: 0 no virtual destructor in IUnknown, 1 one
    kModulePropVersion = 1,
};

// Seek origins of IInStream::Seek.
enum : std::uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

// The three slots every interface starts with, typed for the interface I.
#define SEVENZIP_IUNKNOWN_SLOTS(I)                                                                                 \
    HRESULT (*QueryInterface)(I * self, const GUID* iid, void** out);                                              \
    ULONG (*AddRef)(I * self);                                                                                     \
    ULONG (*Release)(I * self)

#define SEVENZIP_INTERFACE(I)                                                                                      \
    struct I##Vtbl;                                                                                                \
    struct I                                                                                                       \
    {                                                                                                              \
        const I##Vtbl* lpVtbl;                                                                                     \
    };                                                                                                             \
    struct I##Vtbl

// The common beginning of the tables below. A pointer to any of those interfaces can therefore be
// used for these three calls.
SEVENZIP_INTERFACE(IUnknown)
{
    SEVENZIP_IUNKNOWN_SLOTS(IUnknown);
};

SEVENZIP_INTERFACE(ISequentialInStream)
{
    SEVENZIP_IUNKNOWN_SLOTS(ISequentialInStream);
    HRESULT (*Read)(ISequentialInStream* self, void* data, std::uint32_t size, std::uint32_t* processedSize);
};

// Read is repeated in the fourth slot, where ISequentialInStream has it, in place of inheritance.
// This is what lets an IInStream pointer be passed where the sequential interface is expected;
// Seek may only follow after it.
SEVENZIP_INTERFACE(IInStream)
{
    SEVENZIP_IUNKNOWN_SLOTS(IInStream);
    HRESULT (*Read)(IInStream* self, void* data, std::uint32_t size, std::uint32_t* processedSize);
    HRESULT (*Seek)(IInStream* self, std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition);
};

// A separate interface on the same object, reached by QueryInterface, so its pointer differs from
// the stream's although both share one reference count by COM's rules.
SEVENZIP_INTERFACE(IStreamGetSize)
{
    SEVENZIP_IUNKNOWN_SLOTS(IStreamGetSize);
    HRESULT (*GetSize)(IStreamGetSize* self, std::uint64_t* size);
};

// The counts come by pointer because either may be unknown, in which case the pointer is null;
// check before reading.
SEVENZIP_INTERFACE(IArchiveOpenCallback)
{
    SEVENZIP_IUNKNOWN_SLOTS(IArchiveOpenCallback);
    HRESULT (*SetTotal)(IArchiveOpenCallback* self, const std::uint64_t* files, const std::uint64_t* bytes);
    HRESULT (*SetCompleted)(IArchiveOpenCallback* self, const std::uint64_t* files, const std::uint64_t* bytes);
};

// Used for archives in several files: GetProperty tells about the current volume, GetStream opens
// another by name. The stream returned carries a reference that passes to the library.
SEVENZIP_INTERFACE(IArchiveOpenVolumeCallback)
{
    SEVENZIP_IUNKNOWN_SLOTS(IArchiveOpenVolumeCallback);
    HRESULT (*GetProperty)(IArchiveOpenVolumeCallback* self, PROPID propID, PROPVARIANT* value);
    HRESULT (*GetStream)(IArchiveOpenVolumeCallback* self, const wchar_t* name, IInStream** inStream);
};

// The string handed out becomes the library's to free, so it has to come from the library's
// SysAllocString and not from new or malloc.
SEVENZIP_INTERFACE(ICryptoGetTextPassword)
{
    SEVENZIP_IUNKNOWN_SLOTS(ICryptoGetTextPassword);
    HRESULT (*CryptoGetTextPassword)(ICryptoGetTextPassword* self, BSTR* password);
};

SEVENZIP_INTERFACE(ISequentialOutStream)
{
    SEVENZIP_IUNKNOWN_SLOTS(ISequentialOutStream);
    HRESULT (*Write)(ISequentialOutStream* self, const void* data, std::uint32_t size, std::uint32_t* processedSize);
};

// Write keeps the slot it has in ISequentialOutStream, so this pointer also serves where the
// sequential interface is asked for, as in the GetStream of the extraction callback.
SEVENZIP_INTERFACE(IOutStream)
{
    SEVENZIP_IUNKNOWN_SLOTS(IOutStream);
    HRESULT (*Write)(IOutStream* self, const void* data, std::uint32_t size, std::uint32_t* processedSize);
    HRESULT (*Seek)(IOutStream* self, std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition);
    HRESULT (*SetSize)(IOutStream* self, std::uint64_t newSize);
};

// What the library asks of an entry in GetStream and PrepareOperation.
enum : std::int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2, kAskReadExternal = 3 };
// The result of an entry in SetOperationResult.
enum : std::int32_t {
    // The outcome of one entry, apart from the HRESULT of the calls: a checksum error arrives here
    // as 3 while the extraction itself can go on to the next entry.
    kOpResultOk = 0,
    kOpResultUnsupportedMethod = 1,
    kOpResultDataError = 2,
    kOpResultCrcError = 3,
    kOpResultUnavailable = 4,
    kOpResultUnexpectedEnd = 5,
    kOpResultDataAfterEnd = 6,
    kOpResultIsNotArchive = 7,
    kOpResultHeadersError = 8,
    kOpResultWrongPassword = 9,
};

// IProgress's two slots come first, then the extraction's own.
SEVENZIP_INTERFACE(IArchiveExtractCallback)
{
    // For an entry the library calls GetStream, then PrepareOperation, then SetOperationResult. A
    // null outStream from GetStream means that the entry's data is not wanted.
    SEVENZIP_IUNKNOWN_SLOTS(IArchiveExtractCallback);
    HRESULT (*SetTotal)(IArchiveExtractCallback* self, std::uint64_t total);
    HRESULT (*SetCompleted)(IArchiveExtractCallback* self, const std::uint64_t* completed);
    HRESULT (*GetStream)(IArchiveExtractCallback* self, std::uint32_t index, ISequentialOutStream** outStream,
                         std::int32_t askExtractMode);
    HRESULT (*PrepareOperation)(IArchiveExtractCallback* self, std::int32_t askExtractMode);
    HRESULT (*SetOperationResult)(IArchiveExtractCallback* self, std::int32_t result);
};

// Entries are addressed by index from 0 to the count less one, and the indices hold only between
// Open and Close.
SEVENZIP_INTERFACE(IInArchive)
{
    SEVENZIP_IUNKNOWN_SLOTS(IInArchive);
    HRESULT (*Open)(IInArchive* self, IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                    IArchiveOpenCallback* openCallback);
    HRESULT (*Close)(IInArchive* self);
    HRESULT (*GetNumberOfItems)(IInArchive* self, std::uint32_t* numItems);
    HRESULT (*GetProperty)(IInArchive* self, std::uint32_t index, PROPID propID, PROPVARIANT* value);
    // The indices are expected in ascending order; a numItems of 0xFFFFFFFF stands for the whole
    // archive. A testMode other than 0 decodes without writing.
    HRESULT (*Extract)(IInArchive* self, const std::uint32_t* indices, std::uint32_t numItems, std::int32_t testMode,
                       IArchiveExtractCallback* extractCallback);
    HRESULT (*GetArchiveProperty)(IInArchive* self, PROPID propID, PROPVARIANT* value);
    HRESULT (*GetNumberOfProperties)(IInArchive* self, std::uint32_t* numProps);
    HRESULT (*GetPropertyInfo)(IInArchive* self, std::uint32_t index, BSTR* name, PROPID* propID, VARTYPE* varType);
    HRESULT (*GetNumberOfArchiveProperties)(IInArchive* self, std::uint32_t* numProps);
    HRESULT (*GetArchivePropertyInfo)(IInArchive* self, std::uint32_t index, BSTR* name, PROPID* propID,
                                      VARTYPE* varType);
};

// Two parallel arrays: names[i] belongs to values[i], for i below numProps.
SEVENZIP_INTERFACE(ISetProperties)
{
    SEVENZIP_IUNKNOWN_SLOTS(ISetProperties);
    HRESULT (*SetProperties)(ISetProperties* self, const wchar_t* const* names, const PROPVARIANT* values,
                             std::uint32_t numProps);
};

// Lets the caller pull one entry's data by reading, where Extract pushes it into a callback's
// stream.
SEVENZIP_INTERFACE(IInArchiveGetStream)
{
    SEVENZIP_IUNKNOWN_SLOTS(IInArchiveGetStream);
    HRESULT (*GetStream)(IInArchiveGetStream* self, std::uint32_t index, ISequentialInStream** stream);
};

// Interface identifiers: {23170F69-40C1-278A-0000-00gg00ii0000} for group gg,
// interface ii; IUnknown's is the system's.
constexpr GUID MakeInterfaceId(std::uint8_t group, std::uint8_t id)
{
    // Group 0x03 with id 0x01 gives {23170F69-40C1-278A-0000-000300010000}. The two arguments land
    // in bytes 3 and 5 of Data4.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IProgress = MakeInterfaceId(0x00, 0x05);
inline constexpr GUID IID_ISequentialInStream = MakeInterfaceId(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = MakeInterfaceId(0x03, 0x02);
inline constexpr GUID IID_IInStream = MakeInterfaceId(0x03, 0x03);
inline constexpr GUID IID_IOutStream = MakeInterfaceId(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = MakeInterfaceId(0x03, 0x06);
inline constexpr GUID IID_ICryptoGetTextPassword = MakeInterfaceId(0x05, 0x10);
inline constexpr GUID IID_ISetProperties = MakeInterfaceId(0x06, 0x03);
inline constexpr GUID IID_IArchiveOpenCallback = MakeInterfaceId(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = MakeInterfaceId(0x06, 0x20);
inline constexpr GUID IID_IArchiveOpenVolumeCallback = MakeInterfaceId(0x06, 0x30);
inline constexpr GUID IID_IInArchiveGetStream = MakeInterfaceId(0x06, 0x40);
inline constexpr GUID IID_IInArchive = MakeInterfaceId(0x06, 0x60);

// Format class identifiers: {23170F69-40C1-278A-1000-000110ff0000}.
constexpr GUID MakeFormatId(std::uint8_t format)
{
    // Format 0x07 gives {23170F69-40C1-278A-1000-000110070000}; the leading 0x10 in Data4 keeps
    // these apart from the interface identifiers.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, format, 0x00, 0x00}};
}
inline constexpr GUID CLSID_FormatZip = MakeFormatId(0x01);
inline constexpr GUID CLSID_Format7z = MakeFormatId(0x07);
inline constexpr GUID CLSID_FormatSplit = MakeFormatId(0xEA);

} // namespace SevenZip
