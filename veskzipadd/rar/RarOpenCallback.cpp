/*
 * Answers the library while a RAR archive is being opened: it supplies further volumes, keeps the
 * list of paths opened and turns down password requests. The volume work goes to an inner
 * C7zmvOpenCallback, made in the constructor and reached through m_pVolumes. Calls arrive through
 * the function tables below, which lead back to the owning object. What happened is then read
 * through GetVolumes, GetRefusal and WasPasswordRequested.
 */
#include "veskzipadd/rar/RarOpenCallback.h"

#include "veskzipadd/sevenzip/C7zmvOpenCallback.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

using namespace SevenZip;

namespace Rar {

namespace {

const IArchiveOpenCallbackVtbl kOpenCallbackVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IArchiveOpenCallback),
    [](IArchiveOpenCallback*, const std::uint64_t*, const std::uint64_t*) { return S_OK; },
    [](IArchiveOpenCallback*, const std::uint64_t*, const std::uint64_t*) { return S_OK; },
};

const IArchiveOpenVolumeCallbackVtbl kVolumeCallbackVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IArchiveOpenVolumeCallback),
    [](IArchiveOpenVolumeCallback* self, PROPID propID, PROPVARIANT* value) {
        return OwnerOf<CRarOpenCallback>(self)->GetProperty(propID, value);
    },
    [](IArchiveOpenVolumeCallback* self, const wchar_t* name, IInStream** stream) {
        return OwnerOf<CRarOpenCallback>(self)->GetStream(name, stream);
    },
};

// Encrypted headers: refused at once, nobody is asked.
const ICryptoGetTextPasswordVtbl kGetPasswordVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(ICryptoGetTextPassword),
    [](ICryptoGetTextPassword* self, BSTR* password) {
        if (password)
            *password = nullptr;
        // The abort alone would not tell encrypted headers from another reason for a failed open,
        // so the request is recorded first.
        OwnerOf<CRarOpenCallback>(self)->FlagPasswordRequest();
        return E_ABORT;
    },
};

} // namespace

CRarOpenCallback::CRarOpenCallback(const CString& folder, const CString& firstVolume) : m_strFolder(folder)
{
    Bind(m_openCallback, kOpenCallbackVtbl);
    Bind(m_volumeCallback, kVolumeCallbackVtbl);
    Bind(m_getPassword, kGetPasswordVtbl);
    // The 7z reader's callback finds the volumes; its own password question
    // is never reached (the handlers ask this object).
    CComPtr<IArchiveOpenCallback> volumes = C7zmvOpenCallback::Create(true, CString(), folder);
    C7zmvOpenCallback* finder = C7zmvOpenCallback::From(volumes.Get());
    m_pVolumeFinder = finder;
    // The first volume is listed here because GetStream records just the volumes requested through
    // it.
    if (finder->FindVolume(firstVolume))
        m_volumes.push_back(folder + firstVolume);
    // This reference keeps the finder alive after the local pointer goes; GetRefusal relies on
    // that.
    m_pVolumes = volumes.Query<IArchiveOpenVolumeCallback>(IID_IArchiveOpenVolumeCallback);
}

CComPtr<IArchiveOpenCallback> CRarOpenCallback::Create(const CString& folder, const CString& firstVolume)
{
    auto* callback = new CRarOpenCallback(folder, firstVolume);
    return CComPtr<IArchiveOpenCallback>::AddRefOf(&callback->m_openCallback);
}

void* CRarOpenCallback::FindInterface(const GUID& iid)
{
    // IUnknown shares one slot with the open callback, since COM compares that pointer to identify
    // an object.
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
        return static_cast<IArchiveOpenCallback*>(&m_openCallback);
    if (iid == IID_IArchiveOpenVolumeCallback)
        return static_cast<IArchiveOpenVolumeCallback*>(&m_volumeCallback);
    if (iid == IID_ICryptoGetTextPassword)
        return static_cast<ICryptoGetTextPassword*>(&m_getPassword);
    return nullptr;
}

HRESULT CRarOpenCallback::GetProperty(PROPID propID, PROPVARIANT* value)
{
    if (!m_pVolumes)
        return E_FAIL;
    return m_pVolumes->lpVtbl->GetProperty(m_pVolumes.Get(), propID, value);
}

CString CRarOpenCallback::GetRefusal() const
{
    return m_pVolumeFinder->GetRefusal();
}

HRESULT CRarOpenCallback::GetStream(const wchar_t* name, IInStream** stream)
{
    if (!m_pVolumes)
        return S_FALSE;
    const HRESULT result = m_pVolumes->lpVtbl->GetStream(m_pVolumes.Get(), name, stream);
    // A volume is listed once a stream was really handed out, so one that is missing leaves no
    // path behind. With folder "/a/" and name "x.part2.rar" the entry is "/a/x.part2.rar".
    if (result == S_OK && stream && *stream)
        m_volumes.push_back(m_strFolder + SevenZip::FromLibraryText(name));
    return result;
}

} // namespace Rar
