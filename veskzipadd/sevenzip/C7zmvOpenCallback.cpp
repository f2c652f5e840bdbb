/*
 * Answers the split handler while it gathers numbered volumes: what the current volume is called
 * and how large it is, and a stream for each further name. FindVolume fills m_fileInfo,
 * GetProperty reports from it, and GetStream looks up a name before opening it. FindVolume has to
 * succeed for the first volume before the open starts, since GetProperty does no lookup itself.
 */
#include "veskzipadd/sevenzip/C7zmvOpenCallback.h"

#include "platform/FileSystem.h"
#include "veskzipadd/sevenzip/FileInStream.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include <sys/stat.h>

namespace SevenZip {

namespace {

// Bind stores the address of this table, so it has to outlive the callbacks. The entries stand in
// the order of the interface's functions.
const IArchiveOpenVolumeCallbackVtbl kVolumeCallbackVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IArchiveOpenVolumeCallback),
    [](IArchiveOpenVolumeCallback* self, PROPID propID, PROPVARIANT* value) {
        return OwnerOf<C7zmvOpenCallback>(self)->GetProperty(propID, value);
    },
    [](IArchiveOpenVolumeCallback* self, const wchar_t* name, IInStream** stream) {
        return OwnerOf<C7zmvOpenCallback>(self)->GetStream(name, stream);
    },
};

} // namespace

C7zmvOpenCallback::C7zmvOpenCallback(bool usePassword, const CString& password, const CString& folder)
    : C7zOpenCallback(usePassword, password), m_strFolder(folder)
{
    // Until this runs the slot has no owner, and a call through it could not find its way back to
    // the object.
    Bind(m_volumeCallback, kVolumeCallbackVtbl);
}

CComPtr<IArchiveOpenCallback> C7zmvOpenCallback::Create(bool usePassword, const CString& password,
                                                         const CString& folder)
{
    auto* callback = new C7zmvOpenCallback(usePassword, password, folder);
    // The new object has count 0; this reference makes it 1, and the last release deletes it.
    return CComPtr<IArchiveOpenCallback>::AddRefOf(&callback->m_openCallback);
}

void* C7zmvOpenCallback::FindInterface(const GUID& iid)
{
    // IUnknown is answered with this slot whichever interface is asked, as COM tells objects apart
    // by that pointer.
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenVolumeCallback)
        return static_cast<IArchiveOpenVolumeCallback*>(&m_volumeCallback);
    return C7zOpenCallback::FindInterface(iid);
}

bool C7zmvOpenCallback::FindVolume(const CString& name)
{
    struct stat st{};
    // Returns before m_fileInfo is touched: after a miss on name.003 it still describes name.002.
    if (::stat(NativePath(m_strFolder + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    m_fileInfo.qwSize = static_cast<std::uint64_t>(st.st_size);
    m_fileInfo.ftModified = UnixSecondsToFileTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    m_fileInfo.ftAccessed = UnixSecondsToFileTime(st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec));
    m_fileInfo.ftCreated = m_fileInfo.ftModified; // no creation time here
    m_fileInfo.dwAttributes = GetFileAttributesW(m_strFolder + name);
    // The invalid value has all bits set, so kpidIsDir would report a folder if it were kept.
    if (m_fileInfo.dwAttributes == INVALID_FILE_ATTRIBUTES)
        m_fileInfo.dwAttributes = FILE_ATTRIBUTE_ARCHIVE;
    m_fileInfo.strFileName = name;
    return true;
}

HRESULT C7zmvOpenCallback::GetProperty(PROPID propID, PROPVARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    const CLibrary* library = CLibrary::Get();
    // Whatever the value held is released before its type is overwritten.
    if (library)
        library->ClearVariant(value);
    value->vt = VT_EMPTY;
    switch (propID) {
    case kpidName:
        // The type is set only once the string exists; if allocation fails, the value stays empty
        // and the result is still S_OK.
        if (library && (value->bstrVal = library->AllocString(m_fileInfo.strFileName.GetString())) != nullptr)
            value->vt = VT_BSTR;
        break;
    case kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = (m_fileInfo.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case kpidSize:
        value->vt = VT_UI8;
        value->uhVal = m_fileInfo.qwSize;
        break;
    case kpidAttrib:
        value->vt = VT_UI4;
        value->ulVal = m_fileInfo.dwAttributes;
        break;
    case kpidCTime:
        value->vt = VT_FILETIME;
        value->filetime = m_fileInfo.ftCreated;
        break;
    case kpidATime:
        value->vt = VT_FILETIME;
        value->filetime = m_fileInfo.ftAccessed;
        break;
    case kpidMTime:
        value->vt = VT_FILETIME;
        value->filetime = m_fileInfo.ftModified;
        break;
    // Other properties are answered with an empty value, not with an error.
    default:
        break;
    }
    return S_OK;
}

HRESULT C7zmvOpenCallback::GetStream(const wchar_t* name, IInStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    if (!name)
        return S_FALSE;
    const CString volume = FromLibraryText(name);
    if (!FindVolume(volume)) {
        struct stat st{};
        // Called for the text it leaves in m_strFolderVolume, the first such text being kept. The
        // set still ends normally with S_FALSE, and the opener shows the text only if the joined
        // archive does not open.
        if (::stat(NativePath(m_strFolder + volume).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            m_strFolderVolume.IsEmpty()) {
            CFileHandle probe;
            OpenArchiveFile(probe, m_strFolder + volume, m_strFolderVolume);
        }
        return S_FALSE;
    }
    int error = 0;
    CString refusal;
    CComPtr<IInStream> opened = CFileInStream::Open(m_strFolder + m_fileInfo.strFileName, error, &refusal);
    if (!opened) {
        // The first refusal is kept; the opener checks it ahead of the handler's own result.
        if (m_strRefusal.IsEmpty())
            m_strRefusal = refusal;
        return HResultFromErrno(error);
    }
    *stream = opened.Detach();
    return S_OK;
}

} // namespace SevenZip
