#pragma once

// Pull decoders over a compressed file, one per stream format: each reads the
// file from its start in 256 KiB blocks and hands out the decompressed data.
// Concatenated streams decode as one, as `gzip -dc`, `bzip2 -dc` and
// `xz -dc` do. Internal to the stream readers.

#include "platform/FileSystem.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CStreamDecoder
{
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;

    explicit CStreamDecoder(CFileHandle& file) : m_file(file) {}
    virtual ~CStreamDecoder() = default;
    CStreamDecoder(const CStreamDecoder&) = delete;
    CStreamDecoder& operator=(const CStreamDecoder&) = delete;

    // Up to size bytes of decompressed data (fewer only at the end, or before
    // damage); 0 at the end of the data; -1 when the data is damaged or ends
    // early, or the decoder cannot run. What was decoded before damage is
    // handed out first; every call after that gives -1.
    virtual std::int64_t Read(BYTE* out, std::size_t size) = 0;
    // Reads until size bytes or the end: the count, or -1 on an error.
    std::int64_t ReadFull(BYTE* out, std::size_t size);
    // How many bytes of the compressed file were read so far.
    QWORD GetInputRead() const { return m_qwReadPos; }
    // After -1: the reader's detailed text of a cause other than damaged or
    // short data (the memory limit); null for damage.
    const wchar_t* GetFailureText() const { return m_pszFailure; }

protected:
    // Makes at least want bytes of input available at m_pNext (fewer only
    // at the end of the file); keeps what was not consumed yet. False on a
    // read error.
    bool Fill(std::size_t want);
    // Marks the decoder failed; returns what this call produced before the
    // failure, or -1 when it produced nothing.
    std::int64_t Fail(std::size_t produced);
    void Consume(std::size_t n)
    {
        m_pNext += n;
        m_nAvail -= n;
    }

    CFileHandle& m_file;
    std::vector<BYTE> m_input;
    const BYTE* m_pNext = nullptr;
    std::size_t m_nAvail = 0;
    QWORD m_qwReadPos = 0;
    bool m_bEof = false;
    bool m_bFailed = false;
    const wchar_t* m_pszFailure = nullptr;
};

// gzip members (RFC 1952), one after another; what follows the last member
// without a gzip signature is ignored.
std::unique_ptr<CStreamDecoder> MakeGZipDecoder(CFileHandle& file);
// bzip2 streams, one after another; what follows without the "BZh" signature
// is ignored.
std::unique_ptr<CStreamDecoder> MakeBZip2Decoder(CFileHandle& file);
// xz streams with stream padding between them (liblzma, LZMA_CONCATENATED),
// decoded under kDecoderMemoryLimit.
std::unique_ptr<CStreamDecoder> MakeXzDecoder(CFileHandle& file);
