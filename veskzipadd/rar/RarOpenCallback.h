#pragma once

#include "platform/CString.h"
#include "veskzipadd/sevenzip/ComObject.h"

#include <vector>

namespace SevenZip {
class C7zmvOpenCallback;
}

namespace Rar {

// The callback of a RAR open: the volumes through the 7z reader's volume
// callback (the handlers ask for the first volume's name, then for the
// names of the volumes that follow), recording every volume opened, and a
// password question that is refused without asking anyone.
class CRarOpenCallback final : public SevenZip::CComObject
{
public:
    // Volumes are looked up in folder (with its trailing "/"; empty for the
    // current folder); firstVolume is the name of the volume being opened.
    static SevenZip::CComPtr<SevenZip::IArchiveOpenCallback> Create(const CString& folder, const CString& firstVolume);
    static CRarOpenCallback* From(SevenZip::IArchiveOpenCallback* callback)
    {
        return SevenZip::OwnerOf<CRarOpenCallback>(callback);
    }

    // Full paths of the volumes, the first one first.
    const std::vector<CString>& GetVolumes() const { return m_volumes; }
    // The text of a volume refused because it is no regular file; empty when none was.
    CString GetRefusal() const;
    // The handler asked for a password: the headers are encrypted.
    bool WasPasswordRequested() const { return m_bPasswordRequested; }
    void FlagPasswordRequest() { m_bPasswordRequested = true; }

    SevenZip::HRESULT GetProperty(SevenZip::PROPID propID, SevenZip::PROPVARIANT* value);
    SevenZip::HRESULT GetStream(const wchar_t* name, SevenZip::IInStream** stream);

private:
    CRarOpenCallback(const CString& folder, const CString& firstVolume);
    void* FindInterface(const SevenZip::GUID& iid) override;

    SevenZip::TComSlot<SevenZip::IArchiveOpenCallback> m_openCallback;
    SevenZip::TComSlot<SevenZip::IArchiveOpenVolumeCallback> m_volumeCallback;
    SevenZip::TComSlot<SevenZip::ICryptoGetTextPassword> m_getPassword;
    SevenZip::CComPtr<SevenZip::IArchiveOpenVolumeCallback> m_pVolumes; // the 7z reader's volume callback
    const SevenZip::C7zmvOpenCallback* m_pVolumeFinder = nullptr;      // the same object, held by m_pVolumes
    CString m_strFolder;
    std::vector<CString> m_volumes;
    bool m_bPasswordRequested = false;
};

} // namespace Rar
