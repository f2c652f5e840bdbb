/*
 * Lets the 7-Zip library read a file on disk through two function tables that sit on one object.
 * Open makes the object around a file handle and returns its IInStream side; FindInterface leads
 * from there to the size query. The table entries recover the owning object from the slot pointer
 * and forward to its methods. Read and Seek share m_qwPosition, and reads hand that offset to the
 * file explicitly.
 */
#include "veskzipadd/sevenzip/FileInStream.h"

#include <cerrno>
#include <limits>

namespace SevenZip {

namespace {

const IInStreamVtbl kInStreamVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IInStream),
    [](IInStream* self, void* data, std::uint32_t size, std::uint32_t* processed) {
        return OwnerOf<CFileInStream>(self)->Read(data, size, processed);
    },
    [](IInStream* self, std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) {
        return OwnerOf<CFileInStream>(self)->Seek(offset, origin, newPosition);
    },
};

const IStreamGetSizeVtbl kGetSizeVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IStreamGetSize),
    [](IStreamGetSize* self, std::uint64_t* size) { return OwnerOf<CFileInStream>(self)->GetSize(size); },
};

} // namespace

CFileInStream::CFileInStream()
{
    Bind(m_inStream, kInStreamVtbl);
    Bind(m_getSize, kGetSizeVtbl);
}

CComPtr<IInStream> CFileInStream::Open(const CString& path, int& error, CString* refusal)
{
    error = 0;
    CComPtr<IInStream> result;
    CFileHandle file;
    CString refused;
    if (!OpenArchiveFile(file, path, refused)) {
        // errno is taken directly after the failed open. When it is 0, EIO stands in, so a caller
        // testing error does not mistake the empty pointer for success.
        error = errno ? errno : EIO;
        if (refusal)
            *refusal = refused;
        return result;
    }
    auto* stream = new CFileInStream;
    stream->m_file = std::move(file);
    return CComPtr<IInStream>::AddRefOf(&stream->m_inStream);
}

void* CFileInStream::FindInterface(const GUID& iid)
{
    // IInStream's table starts with the same slots as the other two, so one pointer answers for
    // the three.
    if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
        return static_cast<IInStream*>(&m_inStream);
    if (iid == IID_IStreamGetSize)
        return static_cast<IStreamGetSize*>(&m_getSize);
    return nullptr;
}

HRESULT CFileInStream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    if (processed)
        *processed = 0;
    if (size == 0)
        return S_OK;
    const std::int64_t got = m_file.ReadAt(data, size, m_qwPosition);
    if (got < 0)
        return HResultFromErrno(errno);
    // A short count, 0 included, is still S_OK: the caller learns from processed how much arrived,
    // and the position moves by that much only.
    m_qwPosition += static_cast<std::uint64_t>(got);
    if (processed)
        *processed = static_cast<std::uint32_t>(got);
    return S_OK;
}

HRESULT CFileInStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition)
{
    std::int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<std::int64_t>(m_qwPosition);
        break;
    case STREAM_SEEK_END: {
        const std::int64_t length = m_file.GetLength();
        if (length < 0)
            return HResultFromErrno(errno);
        base = length;
        break;
    }
    default:
        return E_INVALIDARG; // STG_E_INVALIDFUNCTION in the library's words
    }
    // With base 100, offset -100 lands on 0 and -101 is refused. For a positive offset the limit
    // is lowered instead of forming the sum, which could overflow. A position past the end of the
    // file is accepted.
    if ((offset < 0 && base < -offset) || (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
        return E_NEGATIVE_SEEK;
    m_qwPosition = static_cast<std::uint64_t>(base + offset);
    if (newPosition)
        *newPosition = m_qwPosition;
    return S_OK;
}

HRESULT CFileInStream::GetSize(std::uint64_t* size)
{
    const std::int64_t length = m_file.GetLength();
    if (length < 0)
        return HResultFromErrno(errno);
    if (size)
        *size = static_cast<std::uint64_t>(length);
    return S_OK;
}

} // namespace SevenZip
