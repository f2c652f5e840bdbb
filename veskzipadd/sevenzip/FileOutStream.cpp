/*
 * Passes what the 7-Zip library writes to a file handle owned by the caller. The table entries
 * forward to Write, Seek and SetSize, which share a position and a size kept here rather than read
 * back from the file. Write moves the position, raises the size where needed and then lets the
 * hook decide whether the library goes on.
 */
#include "veskzipadd/sevenzip/FileOutStream.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace SevenZip {

namespace {

const IOutStreamVtbl kOutStreamVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IOutStream),
    [](IOutStream* self, const void* data, std::uint32_t size, std::uint32_t* processed) {
        return OwnerOf<CFileOutStream>(self)->Write(data, size, processed);
    },
    [](IOutStream* self, std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) {
        return OwnerOf<CFileOutStream>(self)->Seek(offset, origin, newPosition);
    },
    [](IOutStream* self, std::uint64_t size) { return OwnerOf<CFileOutStream>(self)->SetSize(size); },
};

} // namespace

CFileOutStream::CFileOutStream(CFileHandle& file, WRITEHOOK hook) : m_file(file), m_hook(std::move(hook))
{
    Bind(m_outStream, kOutStreamVtbl);
}

CComPtr<IOutStream> CFileOutStream::Create(CFileHandle& file, WRITEHOOK hook)
{
    auto* stream = new CFileOutStream(file, std::move(hook));
    return CComPtr<IOutStream>::AddRefOf(&stream->m_outStream);
}

void* CFileOutStream::FindInterface(const GUID& iid)
{
    if (iid == IID_IUnknown || iid == IID_ISequentialOutStream || iid == IID_IOutStream)
        return static_cast<IOutStream*>(&m_outStream);
    return nullptr;
}

HRESULT CFileOutStream::Write(const void* data, std::uint32_t size, std::uint32_t* processed)
{
    if (processed)
        *processed = 0;
    if (size > 0) {
        if (!m_file.IsOpen())
            return E_FAIL;
        if (!m_file.WriteAt(data, size, m_qwPosition))
            return HResultFromErrno(errno);
        m_qwPosition += size;
        // The size is a high-water mark: 10 bytes written at 0, then 2 at offset 4, leave the
        // position at 6 and the size at 10.
        m_qwSize = std::max(m_qwSize, m_qwPosition);
        if (processed)
            *processed = size;
    }
    // The hook also runs for an empty write. Its refusal comes after the bytes are in the file and
    // counted in processed.
    return m_hook ? m_hook(m_qwSize) : S_OK;
}

HRESULT CFileOutStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition)
{
    std::int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<std::int64_t>(m_qwPosition);
        break;
    case STREAM_SEEK_END:
        // The end is what this object has written or set, starting from 0, whatever the file held
        // before Create.
        base = static_cast<std::int64_t>(m_qwSize);
        break;
    default:
        return E_INVALIDARG;
    }
    if ((offset < 0 && base < -offset) || (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return E_NEGATIVE_SEEK;
    m_qwPosition = static_cast<std::uint64_t>(base + offset);
    if (newPosition)
        *newPosition = m_qwPosition;
    return S_OK;
}

HRESULT CFileOutStream::SetSize(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return E_INVALIDARG;
    if (!m_file.SetLength(size))
        return HResultFromErrno(errno);
    // The position stays put, so after a cut below it the next Write starts beyond the new end.
    m_qwSize = size;
    return S_OK;
}

} // namespace SevenZip
