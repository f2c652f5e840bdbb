#pragma once

#include "veskzipcore/zip/ZipCoderTypes.h"

#include <memory>
#include <vector>

class CZipPPMdDecoder;

// Decompresses the data of one ZIP entry (store, deflate, bzip2, LZMA with its
// 9-byte header, PPMd with its 2-byte parameter word) from a source to a sink
// (ZIPCODERSTREAMS), in blocks of 256 KiB. The source gives the entry's data
// as stored, already decrypted and without encryption header or
// authentication code; it ends where the data ends. The decoder computes the
// CRC-32 of what it writes (GetTotals); comparing it with the stored CRC is
// the caller's test. Nothing throws; one object decodes one entry at a time
// and keeps its buffers (and the PPMd model memory) for the next entry.
class VESKZIPCORE_API CZipMethodDecoder
{
public:
    CZipMethodDecoder();
    ~CZipMethodDecoder();
    CZipMethodDecoder(const CZipMethodDecoder&) = delete;
    CZipMethodDecoder& operator=(const CZipMethodDecoder&) = delete;

    // True for the five methods Decode knows.
    static bool IsSupportedMethod(WORD wMethod);

    // Decodes the source to the sink. qwSize is the uncompressed size from the
    // entry's header: the decoder never writes beyond it, and it bounds the
    // LZMA dictionary it allocates (ZIP_CODER_UNKNOWN_SIZE: run to the
    // stream's end; an LZMA stream then needs its end marker).
    //   Ok: the stream ended soundly after exactly qwSize bytes.
    //   DataError: malformed data, or the source ended before the stream.
    //   SizeMismatch: the stream would give more than qwSize bytes (decoding
    //     stops there) or ended with fewer.
    //   ReadError, WriteError, Stopped: the source failed, the sink failed,
    //     progress said false.
    //   Unsupported: unknown method, LZMA properties the decoder cannot use,
    //     a PPMd order below 2 or a restoration method other than 0 and 1.
    //   NoMemory: the dictionary or the PPMd model memory (up to 256 MiB).
    //   MemoryLimit: an LZMA dictionary claim above kDecoderMemoryLimit for an
    //   entry that large.
    // Progress comes after each block written, with the bytes written and the
    // bytes read so far. On any failure the sink's output is to be discarded.
    ZIPCODERESULT Decode(WORD wMethod, QWORD qwSize, const ZIPCODERSTREAMS& streams);

    // Bytes written (plain), bytes read (packed) and the CRC-32 of the bytes
    // written, of the last Decode (also after a failure: as far as it came).
    const ZIPCODERTOTALS& GetTotals() const { return m_totals; }

private:
    ZIPCODERESULT DecodeBlocks(WORD wMethod, QWORD qwSize, class CZipCoderPipe& pipe);

    std::vector<BYTE> m_in;
    std::vector<BYTE> m_out;
    std::unique_ptr<CZipPPMdDecoder> m_pPPMd;
    ZIPCODERTOTALS m_totals;
};
