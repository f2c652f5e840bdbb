/*
 * Picks a decoder by method number and runs it between a source and a sink, both reached through
 * one CZipCoderPipe built for the call. LZMA and PPMd go to their own classes; store, deflate and
 * bzip2 share the loop in DecodeBlocks. Input and output buffers and the PPMd decoder stay in the
 * object between calls, while zlib and bzip2 state lasts for one call. The pipe keeps the totals,
 * which are copied out once decoding has ended, whether well or badly.
 */
#include "veskzipcore/zip/ZipMethodDecoder.h"

#include "veskzipcore/zip/ZipCoderPipe.h"
#include "veskzipcore/zip/ZipLzmaDecoder.h"
#include "veskzipcore/zip/ZipPPMdDecoder.h"

#include <bzlib.h>
#include <zlib.h>

namespace {

// Ends whichever decompressor was started.
struct CStreamGuard
{
    z_stream* pZ = nullptr;
    bz_stream* pBz = nullptr;
    ~CStreamGuard()
    {
        if (pZ)
            inflateEnd(pZ);
        if (pBz)
            BZ2_bzDecompressEnd(pBz);
    }
};

} // namespace

// Defined here because the header only forward-declares CZipPPMdDecoder, and unique_ptr needs the
// complete type to delete it.
CZipMethodDecoder::CZipMethodDecoder() = default;
CZipMethodDecoder::~CZipMethodDecoder() = default;

bool CZipMethodDecoder::IsSupportedMethod(WORD wMethod)
{
    return wMethod == ZIP_METHOD_STORE || wMethod == ZIP_METHOD_DEFLATE || wMethod == ZIP_METHOD_BZIP2
        || wMethod == ZIP_METHOD_LZMA || wMethod == ZIP_METHOD_PPMD;
}

ZIPCODERESULT CZipMethodDecoder::Decode(WORD wMethod, QWORD qwSize, const ZIPCODERSTREAMS& streams)
{
    // Cleared before the method test, so an unsupported method leaves zero totals and not those of
    // the entry before.
    m_totals = ZIPCODERTOTALS();
    if (!IsSupportedMethod(wMethod))
        return ZIPCODERESULT::Unsupported;
    m_in.resize(ZIP_CODER_BLOCK);
    m_out.resize(ZIP_CODER_BLOCK);

    CZipCoderPipe pipe(streams, false);
    ZIPCODERESULT result;
    switch (wMethod) {
    case ZIP_METHOD_LZMA:
        result = CZipLzmaDecoder::Decode(qwSize, pipe, m_in);
        break;
    case ZIP_METHOD_PPMD:
        if (!m_pPPMd)
            m_pPPMd = std::make_unique<CZipPPMdDecoder>();
        result = m_pPPMd->Decode(qwSize, pipe, m_in, m_out);
        break;
    // Only store, deflate and bzip2 get here; DecodeBlocks relies on that, as its loop takes
    // whatever is neither store nor deflate for bzip2.
    default:
        result = DecodeBlocks(wMethod, qwSize, pipe);
        break;
    }
    m_totals = pipe.Totals();
    return result;
}

// Store, deflate and bzip2: one block read at a time, decoded into 256 KiB
// output blocks until the stream ends.
ZIPCODERESULT CZipMethodDecoder::DecodeBlocks(WORD wMethod, QWORD qwSize, CZipCoderPipe& pipe)
{
    z_stream zs{};
    bz_stream bz{};
    // Declared after both streams, so it is destroyed first, while they still exist. Its pointers
    // are set only once an init has succeeded.
    CStreamGuard guard;
    if (wMethod == ZIP_METHOD_DEFLATE) {
        // Negative window bits select raw deflate, without zlib header or checksum, as ZIP stores
        // it.
        int rc = inflateInit2(&zs, -MAX_WBITS);
        if (rc != Z_OK)
            return rc == Z_MEM_ERROR ? ZIPCODERESULT::NoMemory : ZIPCODERESULT::DataError;
        guard.pZ = &zs;
    } else if (wMethod == ZIP_METHOD_BZIP2) {
        int rc = BZ2_bzDecompressInit(&bz, 0, 0);
        if (rc != BZ_OK)
            return rc == BZ_MEM_ERROR ? ZIPCODERESULT::NoMemory : ZIPCODERESULT::DataError;
        guard.pBz = &bz;
    }

    BYTE* in = m_in.data();
    BYTE* out = m_out.data();
    for (;;) {
        std::ptrdiff_t got = pipe.Read(in, ZIP_CODER_BLOCK);
        if (got < 0)
            return pipe.Result();
        if (wMethod == ZIP_METHOD_STORE) {
            // Stored data has no end mark, so here the source's end is the normal finish.
            if (got == 0)
                return pipe.FinishDecoded(qwSize);
            if (!pipe.EmitDecoded(in, static_cast<std::size_t>(got), qwSize))
                return pipe.Result();
            continue;
        }
        if (got == 0)
            return ZIPCODERESULT::DataError; // the data ends before the stream
        if (wMethod == ZIP_METHOD_DEFLATE) {
            zs.next_in = in;
            zs.avail_in = static_cast<uInt>(got);
            do {
                zs.next_out = out;
                zs.avail_out = static_cast<uInt>(ZIP_CODER_BLOCK);
                int rc = inflate(&zs, Z_NO_FLUSH);
                if (rc == Z_MEM_ERROR)
                    return ZIPCODERESULT::NoMemory;
                // Z_BUF_ERROR is harmless: when the last call filled the output exactly and used
                // up the input, the extra round finds nothing to do, emits 0 bytes and leaves the
                // loop.
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    return ZIPCODERESULT::DataError;
                if (!pipe.EmitDecoded(out, ZIP_CODER_BLOCK - zs.avail_out, qwSize))
                    return pipe.Result();
                if (rc == Z_STREAM_END)
                    return pipe.FinishDecoded(qwSize); // bytes after the stream are ignored
            } while (zs.avail_out == 0);
        } else {
            bz.next_in = reinterpret_cast<char*>(in);
            bz.avail_in = static_cast<unsigned>(got);
            do {
                bz.next_out = reinterpret_cast<char*>(out);
                bz.avail_out = static_cast<unsigned>(ZIP_CODER_BLOCK);
                int rc = BZ2_bzDecompress(&bz);
                if (rc == BZ_MEM_ERROR)
                    return ZIPCODERESULT::NoMemory;
                if (rc != BZ_OK && rc != BZ_STREAM_END)
                    return ZIPCODERESULT::DataError;
                if (!pipe.EmitDecoded(out, ZIP_CODER_BLOCK - bz.avail_out, qwSize))
                    return pipe.Result();
                if (rc == BZ_STREAM_END)
                    return pipe.FinishDecoded(qwSize);
            } while (bz.avail_out == 0);
        }
    }
}
