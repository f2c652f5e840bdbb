#include "veskzipcore/zip/ZipNames.h"

#include "platform/CodePage.h"
#include "platform/Utf8.h"

#include <cstring>
#include <zlib.h>

namespace {

// Host codes of the version-made-by field whose names may use "\".
bool IsDosHost(WORD versionMadeBy)
{
    BYTE host = static_cast<BYTE>(versionMadeBy >> 8);
    return host == 0 /* MS-DOS, FAT */ || host == 11 /* NTFS */ || host == 14 /* VFAT */;
}

// A folder entry: its name ends with "/", or (as DOS and Windows tools
// wrote folders) the host is DOS or Windows, the folder attribute is set and
// the entry holds nothing. The path then gets the "/" of a folder entry.
bool TakeFolderEntry(const ZIPCENTRALHEADER& header, CString& path)
{
    if (path.IsEmpty())
        return false;
    if (path[path.GetLength() - 1] == L'/')
        return true;
    constexpr DWORD kFolderAttribute = 0x10;
    if (!IsDosHost(header.wVersionMadeBy) || !(header.dwExternalAttributes & kFolderAttribute) ||
        header.dwSize != 0)
        return false;
    path += L'/';
    return true;
}

// The name of a Unicode Path extra field: version 1, the CRC-32 of the
// header's name field, the name in UTF-8. A field whose CRC does not match
// the name beside it was left by a tool that changed the name without it,
// and is passed over.
bool TakeUnicodePath(std::string_view name, const BYTE* extra, WORD extraLength, CString& path)
{
    constexpr WORD kFixed = 5; // version and CRC
    const BYTE* data = nullptr;
    WORD size = 0;
    if (!extra || extraLength < 4 + kFixed ||
        !FindExtraBlock(extra, extraLength, ZIP_EXTRA_UNICODE_PATH, data, size) || size <= kFixed || data[0] != 1)
        return false;
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name.data()),
                              static_cast<uInt>(name.size()));
    std::string_view text(reinterpret_cast<const char*>(data + kFixed), size - kFixed);
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    if (static_cast<DWORD>(crc) != GetLittleEndian32Bit(data + 1) || text.empty() || !IsValidUtf8(text))
        return false;
    path = CString::FromUtf8(text);
    return true;
}

// The entry's path: its Unicode Path field's when that is sound, else its
// name decoded.
CString DecodeHeaderName(const ZIPCENTRALHEADER& header, std::string_view name, const BYTE* extra)
{
    CString path;
    if (TakeUnicodePath(name, extra, header.wExtraLength, path)) {
        if (IsDosHost(header.wVersionMadeBy))
            path.Replace(L'\\', L'/');
        return path;
    }
    return DecodeZipEntryName(name, header.wFlags, header.wVersionMadeBy);
}

} // namespace

bool is_ascii(std::string_view bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool is_valid_utf8(std::string_view bytes)
{
    return IsValidUtf8(bytes);
}

bool is_utf8(std::string_view bytes, WORD flags)
{
    if (flags & ZIP_FLAG_UTF8)
        return true;
    return !is_ascii(bytes) && is_valid_utf8(bytes);
}

CString DecodeZipEntryName(std::string_view bytes, WORD flags, WORD versionMadeBy)
{
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
    CString name;
    if (is_ascii(bytes)) {
        // CP1252 and UTF-8 agree with ASCII here.
        std::wstring& w = name.str();
        w.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            w[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    } else if (is_utf8(bytes, flags)) {
        name = CString::FromUtf8(bytes);
    } else {
        name = DecodeCodePage(bytes, CP_OEM437);
    }
    if (IsDosHost(versionMadeBy))
        name.Replace(L'\\', L'/');
    return name;
}

void FillZipShortInfo(const ZIPCENTRALHEADER& header, std::string_view name, const BYTE* extra,
                      ZIPFILESHORTINFO& record)
{
    record.strExtension.Empty();
    record.strTitle.Empty();
    record.strFileName.Empty();
    record.strPath.Empty();
    record.bInFolder = 0;
    record.bIsFolder = 0;
    if (name.empty())
        return;
    CString path = DecodeHeaderName(header, name, extra);
    const bool isFolder = TakeFolderEntry(header, path);
    SetRecordNameParts(record, path, isFolder);
}

void FillZipFullInfo(const ZIPCENTRALHEADER& header, std::string_view name, const BYTE* extra,
                     ZIPFILEFULLINFO& record)
{
    record = ZIPFILEFULLINFO();
    if (name.empty())
        return;
    CString path = DecodeHeaderName(header, name, extra);
    const bool isFolder = TakeFolderEntry(header, path);
    SetRecordNameParts(record, path, isFolder);
    record.dwVersionMadeBy = header.wVersionMadeBy;
    record.dwVersionNeeded = header.wVersionNeeded;
    record.dwFlags = header.wFlags;
    record.dwMethod = header.wMethod;
    record.dwDosDateTime = (static_cast<DWORD>(header.wDate) << 16) | header.wTime;
    record.dwCRC32 = header.dwCRC32;
    record.qwPackedSize = header.dwPackedSize;
    record.qwSize = header.dwSize;
    record.dwInternalAttributes = header.wInternalAttributes;
    record.dwExternalAttributes = header.dwExternalAttributes;
    record.qwLocalHeaderOffset = header.dwLocalHeaderOffset;
    ApplyCentralExtraField(extra, header.wExtraLength, header, record);
}
