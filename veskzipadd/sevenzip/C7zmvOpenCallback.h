#pragma once

#include "platform/CString.h"
#include "veskzipadd/sevenzip/C7zOpenCallback.h"

namespace SevenZip {

// The callback of an open over numbered volumes, handed to the split
// handler and then to the 7z handler: the password as C7zOpenCallback's,
// and the volumes beside the first one. The split handler asks for the
// first volume's name (property 4) and then for name.002, name.003, ...
// until a name is missing or a folder (S_FALSE).
class C7zmvOpenCallback final : public C7zOpenCallback
{
public:
    // Volumes are looked up in folder (with its trailing "/"; empty for the
    // current folder).
    static CComPtr<IArchiveOpenCallback> Create(bool usePassword, const CString& password, const CString& folder);
    static C7zmvOpenCallback* From(IArchiveOpenCallback* callback)
    {
        return static_cast<C7zmvOpenCallback*>(C7zOpenCallback::From(callback));
    }

    // Looks up a volume by its name in the folder and keeps what it found
    // for GetProperty; false when it is missing or a folder.
    bool FindVolume(const CString& name);

    HRESULT GetProperty(PROPID propID, PROPVARIANT* value);
    HRESULT GetStream(const wchar_t* name, IInStream** stream);
    // The text of a volume refused because it is no regular file (a FIFO
    // would block the open); empty when none was.
    const CString& GetRefusal() const { return m_strRefusal; }
    // The open's text for a folder that stands under the name of the volume
    // after the last one found: the set's cause when it does not open.
    const CString& GetFolderVolumeText() const { return m_strFolderVolume; }

private:
    C7zmvOpenCallback(bool usePassword, const CString& password, const CString& folder);
    void* FindInterface(const GUID& iid) override;

    // What was found of the volume looked up last.
    struct FILEINFO
    {
        std::uint64_t qwSize = 0;
        FILETIME ftCreated{};
        FILETIME ftAccessed{};
        FILETIME ftModified{};
        std::uint32_t dwAttributes = 0;
        CString strFileName;
    };

    TComSlot<IArchiveOpenVolumeCallback> m_volumeCallback;
    CString m_strFolder;
    FILEINFO m_fileInfo;
    CString m_strRefusal;
    CString m_strFolderVolume;
};

} // namespace SevenZip
