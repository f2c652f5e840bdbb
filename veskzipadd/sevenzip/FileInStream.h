#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "veskzipadd/sevenzip/ComObject.h"

namespace SevenZip {

// A file read by the library: IInStream with IStreamGetSize over an
// existing file opened for reading.
class CFileInStream final : public CComObject
{
public:
    // The stream, or empty with the system's error number in error; refusal
    // (when given) receives the text of a path that is no regular file
    // (OpenArchiveFile), which is refused without blocking.
    static CComPtr<IInStream> Open(const CString& path, int& error, CString* refusal = nullptr);

    // Called through the tables.
    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed);
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition);
    HRESULT GetSize(std::uint64_t* size);

private:
    CFileInStream();
    void* FindInterface(const GUID& iid) override;

    TComSlot<IInStream> m_inStream;
    TComSlot<IStreamGetSize> m_getSize;
    CFileHandle m_file;
    std::uint64_t m_qwPosition = 0;
};

} // namespace SevenZip
