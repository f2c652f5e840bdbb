// The header half of the RAR layer: the 7-Zip library's Rar and Rar5
// handlers open the archive and its volumes and give every file header.
#include "veskzipadd/rar/RarHandle.h"

#include "platform/CTime.h"
#include "veskzipadd/rar/RarOpenCallback.h"
#include "veskzipadd/sevenzip/FileInStream.h"

#include <cstring>
#include <memory>

using namespace SevenZip;

namespace Rar {

namespace {

// Handler and property identifiers the 7z reader does not use.
constexpr GUID CLSID_FormatRar = MakeFormatId(0x03);
constexpr GUID CLSID_FormatRar5 = MakeFormatId(0xCC);
constexpr PROPID kpidRarEncrypted = 15;
constexpr PROPID kpidRarSplitBefore = 16;
constexpr PROPID kpidRarSplitAfter = 17;

constexpr std::uint8_t kSignatureRar4[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr std::uint8_t kSignatureRar5[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

// The handlers to try, the one the signature at the start names first; a
// file without one (a self-extractor) is searched by both.
std::vector<GUID> HandlersFor(const CString& path)
{
    std::uint8_t start[8] = {};
    CFileHandle file;
    CString refusal;
    const bool read = OpenArchiveFile(file, path, refusal) && file.ReadAt(start, sizeof start, 0) == sizeof start;
    if (read && std::memcmp(start, kSignatureRar5, sizeof kSignatureRar5) == 0)
        return {CLSID_FormatRar5};
    if (read && std::memcmp(start, kSignatureRar4, sizeof kSignatureRar4) == 0)
        return {CLSID_FormatRar};
    return {CLSID_FormatRar5, CLSID_FormatRar};
}

// "m3:17" (RAR 4) or "v6:m0:128K" (RAR 5): 0x30 + the digit after "m".
DWORD MethodFromText(const CString& text)
{
    const std::wstring& s = text.str();
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == L'm' && s[i + 1] >= L'0' && s[i + 1] <= L'5' && (i == 0 || s[i - 1] == L':'))
            return 0x30 + static_cast<DWORD>(s[i + 1] - L'0');
    }
    return 0;
}

} // namespace

CRarHandle::~CRarHandle()
{
    CloseData(*this);
    if (pArchive)
        pArchive->lpVtbl->Close(pArchive.Get());
    explicit_bzero(password.data(), password.size());
}

HANDLE RAROpenArchiveEx(RAROPENARCHIVEDATAEX& data, CString* error)
{
    data.nOpenResult = ERAR_SUCCESS;
    data.dwFlags = 0;
    auto fail = [&](int code, const CString& text) -> HANDLE {
        data.nOpenResult = static_cast<UINT>(code);
        if (error)
            *error = text;
        return nullptr;
    };
    const CLibrary* library = CLibrary::Get();
    if (!library)
        return fail(ERAR_UNKNOWN, L"(" + CLibrary::GetLoadError() + L")");
    CUtf8Locale locale;

    const CString& path = data.strArcName;
    const int slash = path.ReverseFind(L'/');
    const CString folder = slash < 0 ? CString() : path.Left(slash + 1);
    const CString name = slash < 0 ? path : path.Mid(slash + 1);
    bool encrypted = false;
    for (const GUID& classId : HandlersFor(path)) {
        int openError = 0;
        CString refusal;
        CComPtr<IInStream> stream = CFileInStream::Open(path, openError, &refusal);
        if (!stream)
            return fail(ERAR_EOPEN, refusal.IsEmpty() ? L"(Error opening file: " +
                                                            CString::FromUtf8(std::strerror(openError)) + L".)"
                                                      : refusal);
        CComPtr<IInArchive> archive;
        if (library->CreateObject(classId, IID_IInArchive, archive.ReceiveVoid()) != S_OK || !archive)
            return fail(ERAR_UNKNOWN, L"(The 7-Zip library cannot read RAR archives.)");
        CComPtr<IArchiveOpenCallback> callback = CRarOpenCallback::Create(folder, name);
        const std::uint64_t searchLimit = 1u << 22; // a self-extractor's stub comes first
        const HRESULT result = archive->lpVtbl->Open(archive.Get(), stream.Get(), &searchLimit, callback.Get());
        const CRarOpenCallback* opened = CRarOpenCallback::From(callback.Get());
        if (!opened->GetRefusal().IsEmpty()) {
            archive->lpVtbl->Close(archive.Get());
            return fail(ERAR_EOPEN, opened->GetRefusal());
        }
        if (result != S_OK) {
            archive->lpVtbl->Close(archive.Get());
            encrypted = encrypted || opened->WasPasswordRequested();
            continue;
        }
        auto handle = std::make_unique<CRarHandle>();
        handle->pLibrary = library;
        handle->volumes = opened->GetVolumes();
        for (const CString& volume : handle->volumes)
            handle->volumeStatus.push_back(GetFileStatus(volume));
        std::uint32_t count = 0;
        if (archive->lpVtbl->GetNumberOfItems(archive.Get(), &count) != S_OK)
            count = 0;
        handle->nItems = count;
        handle->strDamage = DescribeOpenDamage(*library, archive.Get());
        handle->pArchive = std::move(archive);
        return handle.release();
    }
    if (encrypted) {
        data.dwFlags |= RAR_ARCHIVE_ENCRYPTED;
        return fail(ERAR_MISSING_PASSWORD, L"(The archive's headers are encrypted. Encrypted RAR archives are not "
                                           L"supported on this system.)");
    }
    return fail(ERAR_BAD_ARCHIVE, L"(The file is not a RAR archive or it is damaged.)");
}

bool RARRewindArchive(HANDLE handle)
{
    if (!handle)
        return false;
    for (std::size_t i = 0; i < handle->volumes.size(); ++i) {
        const FILESTATUS now = GetFileStatus(handle->volumes[i]);
        const FILESTATUS& then = handle->volumeStatus[i];
        if (!now.bExists || now.device != then.device || now.inode != then.inode || now.qwSize != then.qwSize ||
            now.nModified != then.nModified)
            return false;
    }
    CloseData(*handle);
    handle->writeFolder.Reset();
    handle->nNext = 0;
    handle->bCurrent = false;
    handle->strError.Empty();
    return true;
}

int RARCloseArchive(HANDLE handle)
{
    delete handle;
    return ERAR_SUCCESS;
}

int RARReadHeaderEx(HANDLE handle, RARHEADERDATAEX& header)
{
    header = RARHEADERDATAEX();
    if (!handle)
        return ERAR_UNKNOWN;
    handle->bCurrent = false;
    if (handle->nNext >= handle->nItems)
        return ERAR_END_ARCHIVE;
    const std::uint32_t index = handle->nNext++;
    CUtf8Locale locale;
    IInArchive* archive = handle->pArchive.Get();
    const CLibrary& library = *handle->pLibrary;
    auto read = [&](PROPID id, CPropVariant& value) {
        return archive->lpVtbl->GetProperty(archive, index, id, &value) == S_OK;
    };
    auto flag = [&](PROPID id) {
        CPropVariant value(library);
        return read(id, value) && value.GetBool();
    };
    CPropVariant path(library);
    if (!read(kpidPath, path) || path.Value().vt != VT_BSTR)
        return handle->Fail(ERAR_BAD_DATA, L"(A file header cannot be read.)");
    header.strFileName = path.GetString();
    header.strFileName.TrimRight(L'/');
    if (flag(kpidIsDir))
        header.dwFlags |= RHDF_DIRECTORY;
    if (flag(kpidRarEncrypted))
        header.dwFlags |= RHDF_ENCRYPTED;
    if (flag(kpidRarSplitBefore))
        header.dwFlags |= RHDF_SPLITBEFORE;
    if (flag(kpidRarSplitAfter))
        header.dwFlags |= RHDF_SPLITAFTER;

    std::uint64_t number = 0;
    CPropVariant size(library);
    if (read(kpidSize, size) && size.GetUInt64(number)) {
        header.dwUnpSize = static_cast<DWORD>(number);
        header.dwUnpSizeHigh = static_cast<DWORD>(number >> 32);
    }
    CPropVariant packed(library);
    if (read(kpidPackSize, packed) && packed.GetUInt64(number)) {
        header.dwPackSize = static_cast<DWORD>(number);
        header.dwPackSizeHigh = static_cast<DWORD>(number >> 32);
    }
    CPropVariant crc(library);
    handle->bCurrentHasCRC = read(kpidCRC, crc) && crc.GetUInt64(number);
    if (handle->bCurrentHasCRC)
        header.dwFileCRC = static_cast<DWORD>(number);
    CPropVariant attributes(library);
    if (read(kpidAttrib, attributes) && attributes.GetUInt64(number))
        header.dwFileAttr = static_cast<DWORD>(number);
    CPropVariant modified(library);
    std::int64_t seconds = 0;
    if (read(kpidMTime, modified) && modified.GetUnixTime(seconds)) {
        header.nModified = seconds;
        header.dwFileTime = TimeToDosDateTime(seconds); // local time, clamped to 1980-2107
    }
    CPropVariant method(library);
    if (read(kpidMethod, method))
        header.dwMethod = MethodFromText(method.GetString());

    handle->current = header;
    handle->bCurrent = true;
    return ERAR_SUCCESS;
}

int RARProcessFileW(HANDLE handle, int operation, const CString& destPath, const CString& destName)
{
    if (!handle)
        return ERAR_UNKNOWN;
    if (!handle->bCurrent)
        return handle->Fail(ERAR_END_ARCHIVE, L"(No file header was read.)");
    int result = ERAR_SUCCESS;
    if (operation == RAR_EXTRACT)
        result = ExtractCurrentFile(*handle, destPath, destName);
    else if (operation != RAR_SKIP)
        result = handle->Fail(ERAR_UNKNOWN, L"(Unknown operation.)");
    handle->bCurrent = false;
    return result;
}

void RARSetCallback(HANDLE handle, RARCALLBACK callback, LPARAM userData)
{
    if (!handle)
        return;
    handle->pCallback = callback;
    handle->userData = userData;
}

void RARSetPassword(HANDLE handle, const char* password)
{
    if (!handle)
        return;
    explicit_bzero(handle->password.data(), handle->password.size());
    handle->password = password ? password : "";
}

CString RARGetErrorText(HANDLE handle)
{
    return handle ? handle->strError : CString();
}

CString RARGetDamage(HANDLE handle)
{
    return handle ? handle->strDamage : CString();
}

} // namespace Rar
