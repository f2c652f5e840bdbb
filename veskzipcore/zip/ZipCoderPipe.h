#pragma once

#include "veskzipcore/zip/ZipCoderTypes.h"

#include <7zTypes.h>

// Internal to the coders: the caller's streams with the totals kept on the
// way through, and the first failure remembered.
class CZipCoderPipe
{
public:
    // bPlainIsInput: the encoder's direction (the CRC runs over what is read);
    // otherwise the decoder's (the CRC runs over what is written).
    CZipCoderPipe(const ZIPCODERSTREAMS& streams, bool bPlainIsInput)
        : m_streams(streams), m_bPlainIsInput(bPlainIsInput)
    {
    }
    CZipCoderPipe(const CZipCoderPipe&) = delete;
    CZipCoderPipe& operator=(const CZipCoderPipe&) = delete;

    // Bytes read (at most ZIP_CODER_BLOCK), 0 at the end, -1 on a failed read
    // (the result becomes ReadError).
    std::ptrdiff_t Read(BYTE* buffer, std::size_t size)
    {
        std::ptrdiff_t got = ReadQuiet(buffer, size);
        if (got < 0)
            Fail(ZIPCODERESULT::ReadError);
        return got;
    }
    // The same without touching the result, for the LZMA match finder's
    // thread (the encoder reports the failed read itself).
    std::ptrdiff_t ReadQuiet(BYTE* buffer, std::size_t size);
    // False on a failed write (the result becomes WriteError).
    bool Write(const BYTE* data, std::size_t size);
    // False when the caller asked to stop (the result becomes Stopped).
    bool Progress() { return ProgressAt(m_totals.qwPlain, m_totals.qwPacked); }
    bool ProgressAt(QWORD qwPlain, QWORD qwPacked);

    // Decoders: hands decoded bytes on, never beyond the expected size
    // (SizeMismatch), with progress after the block.
    bool EmitDecoded(const BYTE* data, std::size_t size, QWORD qwSize)
    {
        if (size == 0)
            return true;
        if (qwSize != ZIP_CODER_UNKNOWN_SIZE && size > qwSize - m_totals.qwPlain) {
            Fail(ZIPCODERESULT::SizeMismatch);
            return false;
        }
        return Write(data, size) && Progress();
    }
    // Decoders, at the stream's end: the output must have reached the
    // expected size.
    ZIPCODERESULT FinishDecoded(QWORD qwSize)
    {
        if (qwSize != ZIP_CODER_UNKNOWN_SIZE && m_totals.qwPlain != qwSize)
            Fail(ZIPCODERESULT::SizeMismatch);
        return m_result;
    }

    // Keeps the first failure.
    void Fail(ZIPCODERESULT result)
    {
        if (m_result == ZIPCODERESULT::Ok)
            m_result = result;
    }
    ZIPCODERESULT Result() const { return m_result; }
    ZIPCODERTOTALS& Totals() { return m_totals; }

private:
    const ZIPCODERSTREAMS& m_streams;
    bool m_bPlainIsInput;
    ZIPCODERESULT m_result = ZIPCODERESULT::Ok;
    ZIPCODERTOTALS m_totals;
};

// malloc-based allocator for the LZMA SDK: a failed allocation is reported to
// the SDK, which fails cleanly with SZ_ERROR_MEM.
extern const ISzAlloc g_zipCoderAlloc;
