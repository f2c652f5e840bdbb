#include "veskzipcore/zip/ZipMethodEncoder.h"

#include "veskzipcore/zip/ZipCoderPipe.h"
#include "veskzipcore/zip/ZipLzmaEncoder.h"
#include "veskzipcore/zip/ZipPPMdEncoder.h"

#include <bzlib.h>
#include <zlib.h>

namespace {

constexpr int kDeflateMemLevel = 9;
constexpr int kBzip2WorkFactor = 30;

// Ends whichever compressor was started.
struct CStreamGuard
{
    z_stream* pZ = nullptr;
    bz_stream* pBz = nullptr;
    ~CStreamGuard()
    {
        if (pZ)
            deflateEnd(pZ);
        if (pBz)
            BZ2_bzCompressEnd(pBz);
    }
};

} // namespace

CZipMethodEncoder::CZipMethodEncoder() = default;
CZipMethodEncoder::~CZipMethodEncoder() = default;

ZIPCODERESULT CZipMethodEncoder::CheckMethod(WORD wMethod, int nLevel)
{
    auto inRange = [nLevel](int low, int high) {
        return nLevel >= low && nLevel <= high ? ZIPCODERESULT::Ok : ZIPCODERESULT::BadParameter;
    };
    switch (wMethod) {
    case ZIP_METHOD_STORE: return ZIPCODERESULT::Ok;
    case ZIP_METHOD_DEFLATE: return inRange(Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION);
    case ZIP_METHOD_BZIP2: return inRange(1, 9);
    case ZIP_METHOD_LZMA: return inRange(CZipLzmaEncoder::kMinLevel, CZipLzmaEncoder::kMaxLevel);
    case ZIP_METHOD_PPMD: return inRange(CZipPPMdEncoder::kMinOrder, CZipPPMdEncoder::kMaxOrder);
    default: return ZIPCODERESULT::Unsupported;
    }
}

ZIPCODERESULT CZipMethodEncoder::Encode(WORD wMethod, int nLevel, const ZIPCODERSTREAMS& streams,
                                        QWORD qwSizeHint)
{
    m_totals = ZIPCODERTOTALS();
    ZIPCODERESULT result = CheckMethod(wMethod, nLevel);
    if (result != ZIPCODERESULT::Ok)
        return result;
    m_in.resize(ZIP_CODER_BLOCK);
    m_out.resize(ZIP_CODER_BLOCK);

    CZipCoderPipe pipe(streams, true);
    switch (wMethod) {
    case ZIP_METHOD_LZMA:
        result = CZipLzmaEncoder::Encode(nLevel, qwSizeHint, pipe, m_out);
        break;
    case ZIP_METHOD_PPMD:
        if (!m_pPPMd)
            m_pPPMd = std::make_unique<CZipPPMdEncoder>();
        result = m_pPPMd->Encode(nLevel, pipe, m_in, m_out);
        break;
    default:
        result = EncodeBlocks(wMethod, nLevel, pipe);
        break;
    }
    m_totals = pipe.Totals();
    return result;
}

// Store, deflate and bzip2: one block read, compressed and written at a time;
// the end of the source finishes the stream.
ZIPCODERESULT CZipMethodEncoder::EncodeBlocks(WORD wMethod, int nLevel, CZipCoderPipe& pipe)
{
    z_stream zs{};
    bz_stream bz{};
    CStreamGuard guard;
    if (wMethod == ZIP_METHOD_DEFLATE) {
        int rc = deflateInit2(&zs, nLevel, Z_DEFLATED, -MAX_WBITS, kDeflateMemLevel, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK)
            return rc == Z_MEM_ERROR ? ZIPCODERESULT::NoMemory : ZIPCODERESULT::BadParameter;
        guard.pZ = &zs;
    } else if (wMethod == ZIP_METHOD_BZIP2) {
        int rc = BZ2_bzCompressInit(&bz, nLevel, 0, kBzip2WorkFactor);
        if (rc != BZ_OK)
            return rc == BZ_MEM_ERROR ? ZIPCODERESULT::NoMemory : ZIPCODERESULT::BadParameter;
        guard.pBz = &bz;
    }

    BYTE* in = m_in.data();
    BYTE* out = m_out.data();
    for (;;) {
        std::ptrdiff_t got = pipe.Read(in, ZIP_CODER_BLOCK);
        if (got < 0)
            return pipe.Result();
        const bool bLast = got == 0;
        if (wMethod == ZIP_METHOD_STORE) {
            if (!pipe.Write(in, static_cast<std::size_t>(got)))
                return pipe.Result();
        } else if (wMethod == ZIP_METHOD_DEFLATE) {
            zs.next_in = in;
            zs.avail_in = static_cast<uInt>(got);
            int rc;
            do {
                zs.next_out = out;
                zs.avail_out = static_cast<uInt>(ZIP_CODER_BLOCK);
                rc = deflate(&zs, bLast ? Z_FINISH : Z_NO_FLUSH);
                if (rc == Z_STREAM_ERROR)
                    return ZIPCODERESULT::DataError;
                if (!pipe.Write(out, ZIP_CODER_BLOCK - zs.avail_out))
                    return pipe.Result();
            } while (zs.avail_out == 0 && rc != Z_STREAM_END);
        } else {
            bz.next_in = reinterpret_cast<char*>(in);
            bz.avail_in = static_cast<unsigned>(got);
            int rc;
            do {
                bz.next_out = reinterpret_cast<char*>(out);
                bz.avail_out = static_cast<unsigned>(ZIP_CODER_BLOCK);
                rc = BZ2_bzCompress(&bz, bLast ? BZ_FINISH : BZ_RUN);
                if (rc < 0)
                    return ZIPCODERESULT::DataError;
                if (!pipe.Write(out, ZIP_CODER_BLOCK - bz.avail_out))
                    return pipe.Result();
            } while (bLast ? rc != BZ_STREAM_END : (bz.avail_in > 0 || bz.avail_out == 0));
        }
        if (bLast)
            return ZIPCODERESULT::Ok;
        if (!pipe.Progress())
            return pipe.Result();
    }
}
