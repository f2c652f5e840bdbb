#pragma once

#include "platform/FileSystem.h"
#include "veskzipadd/sevenzip/ComObject.h"

#include <functional>

namespace SevenZip {

// A file written by the library: IOutStream over a file the reader created
// and keeps (borrowed: it outlives the library's writes).
// After every write the hook hears how many bytes the file holds; a result
// other than S_OK stops the library. The library may write from a thread of
// its own: the hook decides what it may do there.
class CFileOutStream final : public CComObject
{
public:
    using WRITEHOOK = std::function<HRESULT(std::uint64_t written)>;

    // Made with count 0 and held at once by the pointer returned.
    static CComPtr<IOutStream> Create(CFileHandle& file, WRITEHOOK hook);
    // The object behind an interface Create handed out.
    static CFileOutStream* From(IOutStream* stream) { return OwnerOf<CFileOutStream>(stream); }

    CFileHandle& File() { return m_file; }
    // The size the file has been written to.
    std::uint64_t GetSize() const { return m_qwSize; }

    // Called through the table.
    HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed);
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition);
    HRESULT SetSize(std::uint64_t size);

private:
    CFileOutStream(CFileHandle& file, WRITEHOOK hook);
    void* FindInterface(const GUID& iid) override;

    TComSlot<IOutStream> m_outStream;
    CFileHandle& m_file;
    WRITEHOOK m_hook;
    std::uint64_t m_qwPosition = 0;
    std::uint64_t m_qwSize = 0;
};

} // namespace SevenZip
