/*
 * Decompresses gzip, bzip2 and xz data from one shared input buffer. Each Read points its library
 * at the unread bytes, runs one decoding step and gives back what was taken through Consume, until
 * the output is full, the data ends or the call leaves through Fail. The unread input is kept in
 * m_pNext and m_nAvail, so the library's own input pointers are set again before each step. Fill
 * reloads the buffer once it is empty.
 */
#include "veskzipcore/stream/StreamDecoder.h"

#include "veskzipcore/common/DecoderMemoryLimit.h"

#include <bzlib.h>
#include <cstring>
#include <lzma.h>
#include <zlib.h>

// Damage inside the range gives -1 even when good bytes came first: their short count makes the
// loop ask again, and that call fails.
std::int64_t CStreamDecoder::ReadFull(BYTE* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = Read(out + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t CStreamDecoder::Fail(std::size_t produced)
{
    m_bFailed = true;
    return produced > 0 ? static_cast<std::int64_t>(produced) : -1;
}

// True does not promise want bytes, so callers check m_nAvail afterwards. want must not exceed
// kBlockSize, the fixed size of the buffer.
bool CStreamDecoder::Fill(std::size_t want)
{
    if (m_nAvail >= want || m_bEof)
        return true;
    if (m_input.size() != kBlockSize)
        m_input.resize(kBlockSize);
    // Leftover bytes go to the front so that a signature split across two blocks ends up
    // contiguous: with 1 byte left, Fill(3) moves it and reads up to 262143 bytes behind it. The
    // ranges can overlap, hence memmove.
    if (m_nAvail > 0 && m_pNext != m_input.data())
        std::memmove(m_input.data(), m_pNext, m_nAvail);
    m_pNext = m_input.data();
    while (m_nAvail < want && !m_bEof) {
        const std::int64_t got = m_file.ReadAt(m_input.data() + m_nAvail, kBlockSize - m_nAvail, m_qwReadPos);
        if (got < 0)
            return false;
        if (got == 0)
            m_bEof = true;
        m_nAvail += static_cast<std::size_t>(got);
        m_qwReadPos += static_cast<QWORD>(got);
    }
    return true;
}

namespace {

// zlib's inflate with the gzip wrapper: header, CRC-32 and size are checked.
class CGZipDecoder final : public CStreamDecoder
{
public:
    explicit CGZipDecoder(CFileHandle& file) : CStreamDecoder(file)
    {
        // Adding 16 to MAX_WBITS (15) makes zlib accept only the gzip wrapper, with a window of up
        // to 32 KiB.
        m_bReady = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
    }
    ~CGZipDecoder() override
    {
        if (m_bReady)
            inflateEnd(&m_z);
    }

    std::int64_t Read(BYTE* out, std::size_t size) override
    {
        if (!m_bReady || m_bFailed)
            return -1;
        m_z.next_out = out;
        m_z.avail_out = static_cast<uInt>(size);
        while (m_z.avail_out > 0 && !m_bEnd) {
            if (m_nAvail == 0 && !Fill(1))
                return Fail(size - m_z.avail_out);
            if (m_nAvail == 0)
                return Fail(size - m_z.avail_out); // the member ends early
            m_z.next_in = const_cast<Bytef*>(m_pNext);
            m_z.avail_in = static_cast<uInt>(m_nAvail);
            const int ret = inflate(&m_z, Z_NO_FLUSH);
            // Taken input is released before ret is judged, so after a stream end m_pNext stands
            // right behind the member's trailer, where the next signature would be.
            Consume(m_nAvail - m_z.avail_in);
            if (ret == Z_STREAM_END) {
                // Another member follows only when its signature does.
                if (!Fill(2))
                    return Fail(size - m_z.avail_out);
                if (m_nAvail >= 2 && m_pNext[0] == 0x1F && m_pNext[1] == 0x8B) {
                    // The reset keeps next_out and avail_out, so the next member's data continues
                    // in the same output buffer.
                    if (inflateReset(&m_z) != Z_OK)
                        return Fail(size - m_z.avail_out);
                } else {
                    m_bEnd = true;
                }
            } else if (ret != Z_OK && !(ret == Z_BUF_ERROR && m_nAvail == 0)) {
                // Z_BUF_ERROR with all input taken only asks for more input.
                return Fail(size - m_z.avail_out);
            }
        }
        return static_cast<std::int64_t>(size - m_z.avail_out);
    }

private:

    z_stream m_z{};
    bool m_bReady = false;
    bool m_bEnd = false;
};

class CBZip2Decoder final : public CStreamDecoder
{
public:
    explicit CBZip2Decoder(CFileHandle& file) : CStreamDecoder(file)
    {
        m_bReady = BZ2_bzDecompressInit(&m_bz, 0, 0) == BZ_OK;
    }
    ~CBZip2Decoder() override
    {
        if (m_bReady)
            BZ2_bzDecompressEnd(&m_bz);
    }

    std::int64_t Read(BYTE* out, std::size_t size) override
    {
        if (!m_bReady || m_bFailed)
            return -1;
        m_bz.next_out = reinterpret_cast<char*>(out);
        m_bz.avail_out = static_cast<unsigned>(size);
        while (m_bz.avail_out > 0 && !m_bEnd) {
            if (m_nAvail == 0 && !Fill(1))
                return Fail(size - m_bz.avail_out);
            if (m_nAvail == 0)
                return Fail(size - m_bz.avail_out); // the stream ends early
            m_bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(m_pNext));
            m_bz.avail_in = static_cast<unsigned>(m_nAvail);
            // libbz2 can return BZ_OK without taking input or giving output; comparing both counts
            // turns such a standstill into a failure instead of an endless loop.
            const unsigned outBefore = m_bz.avail_out;
            const int ret = BZ2_bzDecompress(&m_bz);
            const std::size_t used = m_nAvail - m_bz.avail_in;
            Consume(used);
            if (ret == BZ_STREAM_END) {
                if (!Fill(3))
                    return Fail(size - m_bz.avail_out);
                if (m_nAvail >= 3 && std::memcmp(m_pNext, "BZh", 3) == 0) {
                    // libbz2 has no reset, so the decoder is ended and set up again, and clearing
                    // m_bz loses the output position. With size 1000 and room 400, output resumes
                    // at out + 600.
                    const unsigned room = m_bz.avail_out;
                    BZ2_bzDecompressEnd(&m_bz);
                    m_bz = bz_stream{};
                    m_bReady = BZ2_bzDecompressInit(&m_bz, 0, 0) == BZ_OK;
                    if (!m_bReady)
                        return Fail(size - m_bz.avail_out);
                    m_bz.next_out = reinterpret_cast<char*>(out + (size - room));
                    m_bz.avail_out = room;
                } else {
                    m_bEnd = true;
                }
            } else if (ret != BZ_OK || (used == 0 && m_bz.avail_out == outBefore)) {
                return Fail(size - m_bz.avail_out);
            }
        }
        return static_cast<std::int64_t>(size - m_bz.avail_out);
    }

private:

    bz_stream m_bz{};
    bool m_bReady = false;
    bool m_bEnd = false;
};

class CXzDecoder final : public CStreamDecoder
{
public:
    explicit CXzDecoder(CFileHandle& file) : CStreamDecoder(file)
    {
        m_bReady = lzma_stream_decoder(&m_xz, kDecoderMemoryLimit, LZMA_CONCATENATED) == LZMA_OK;
    }
    ~CXzDecoder() override { lzma_end(&m_xz); }

    std::int64_t Read(BYTE* out, std::size_t size) override
    {
        if (!m_bReady || m_bFailed)
            return -1;
        m_xz.next_out = out;
        m_xz.avail_out = size;
        while (m_xz.avail_out > 0 && !m_bEnd) {
            if (m_nAvail == 0 && !Fill(1))
                return Fail(size - m_xz.avail_out);
            m_xz.next_in = m_pNext;
            m_xz.avail_in = m_nAvail;
            // With LZMA_CONCATENATED, liblzma reports the end only under LZMA_FINISH, because more
            // streams could follow. Empty input is therefore not an error by itself: for a file
            // cut short, lzma_code returns LZMA_BUF_ERROR once it can make no progress, which ends
            // in Fail.
            const lzma_ret ret = lzma_code(&m_xz, m_bEof && m_nAvail == 0 ? LZMA_FINISH : LZMA_RUN);
            Consume(m_nAvail - m_xz.avail_in);
            if (ret == LZMA_STREAM_END) {
                m_bEnd = true;
            } else if (ret == LZMA_MEMLIMIT_ERROR) {
                m_pszFailure = kErrorDecoderMemoryLimit;
                return Fail(size - m_xz.avail_out);
            } else if (ret != LZMA_OK) {
                return Fail(size - m_xz.avail_out);
            }
        }
        return static_cast<std::int64_t>(size - m_xz.avail_out);
    }

private:

    lzma_stream m_xz = LZMA_STREAM_INIT;
    bool m_bReady = false;
    bool m_bEnd = false;
};

} // namespace

// A decoder whose library could not be set up is still returned; its first Read then gives -1. It
// holds file by reference, so the handle must outlive it.
std::unique_ptr<CStreamDecoder> MakeGZipDecoder(CFileHandle& file)
{
    return std::make_unique<CGZipDecoder>(file);
}

std::unique_ptr<CStreamDecoder> MakeBZip2Decoder(CFileHandle& file)
{
    return std::make_unique<CBZip2Decoder>(file);
}

std::unique_ptr<CStreamDecoder> MakeXzDecoder(CFileHandle& file)
{
    return std::make_unique<CXzDecoder>(file);
}
