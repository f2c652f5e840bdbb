#include "veskzipcore/zip/ZipMethodEncoder.h"

#include "veskzipcore/zip/ZipCoderPipe.h"
#include "veskzipcore/zip/ZipLzmaEncoder.h"
#include "veskzipcore/zip/ZipPPMdEncoder.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr int kDeflateMemLevel = 9;
constexpr int kBzip2WorkFactor = 30;
constexpr int kDeflateLevels = Z_BEST_COMPRESSION + 2; // -1 to 9
// zlib's sliding window: 2 x 32 KiB of bytes, asked for as window-size
// items of 2 bytes (as is its chain table, which reset leaves unread).
constexpr uInt kWindowItems = 1u << MAX_WBITS;

// Ends the bzip2 compressor that was started.
struct CBzip2Guard
{
    bz_stream* pBz = nullptr;
    ~CBzip2Guard()
    {
        if (pBz)
            BZ2_bzCompressEnd(pBz);
    }
};

} // namespace

// One deflate stream kept for its level. A reset stream keeps the bytes of
// the last entry in its window; the longest-match search may peek past the
// data's end near the end of the input, so the part of the window the last
// entry filled is cleared to the zeros a new stream starts with: the output
// is then the same bytes.
struct CZipMethodEncoder::DEFLATESTREAM
{
    z_stream zs{};
    bool bInit = false;
    BYTE* pWindow = nullptr;
    std::size_t nWindowSize = 0;

    static voidpf Alloc(voidpf opaque, uInt items, uInt size)
    {
        auto* self = static_cast<DEFLATESTREAM*>(opaque);
        void* p = std::calloc(items, size);
        // The window is the first block of window-size items of 2 bytes.
        if (p && !self->pWindow && items == kWindowItems && size == 2) {
            self->pWindow = static_cast<BYTE*>(p);
            self->nWindowSize = std::size_t(items) * size;
        }
        return p;
    }
    static void Free(voidpf, voidpf address) { std::free(address); }

    ~DEFLATESTREAM()
    {
        if (bInit)
            deflateEnd(&zs);
    }
    bool Reset()
    {
        const std::size_t used = static_cast<std::size_t>(std::min<uLong>(zs.total_in + nPrimed, nWindowSize));
        nPrimed = 0;
        if (deflateReset(&zs) != Z_OK)
            return false;
        if (pWindow)
            std::memset(pWindow, 0, used);
        return true;
    }
    std::size_t nPrimed = 0; // dictionary bytes put in the window since the reset
};

// bzip2's tables (about 7.6 MB at block size 9) handed back and forth through
// its allocator hooks: freed blocks are kept and given out again for a
// request of the same size, so that the heap is not trimmed and regrown for
// each entry.
class CZipMethodEncoder::CBzip2Memory
{
public:
    CBzip2Memory() = default;
    CBzip2Memory(const CBzip2Memory&) = delete;
    CBzip2Memory& operator=(const CBzip2Memory&) = delete;
    ~CBzip2Memory()
    {
        for (const BLOCK& b : m_blocks)
            std::free(b.p);
    }

    static void* Alloc(void* opaque, int items, int size)
    {
        auto* self = static_cast<CBzip2Memory*>(opaque);
        const std::size_t bytes = std::size_t(items) * std::size_t(size);
        for (BLOCK& b : self->m_blocks) {
            if (!b.bUsed && b.size == bytes) {
                b.bUsed = true;
                return b.p;
            }
        }
        void* p = std::malloc(bytes ? bytes : 1);
        if (p)
            self->m_blocks.push_back({p, bytes, true});
        return p;
    }
    static void Free(void* opaque, void* address)
    {
        auto* self = static_cast<CBzip2Memory*>(opaque);
        for (BLOCK& b : self->m_blocks)
            if (b.p == address)
                b.bUsed = false;
    }

private:
    struct BLOCK
    {
        void* p;
        std::size_t size;
        bool bUsed;
    };
    std::vector<BLOCK> m_blocks; // a handful: bzip2 asks for four
};

CZipMethodEncoder::CZipMethodEncoder() = default;
CZipMethodEncoder::~CZipMethodEncoder() = default;

std::size_t CZipMethodEncoder::EstimateMemory(WORD wMethod, int nLevel, QWORD qwSize)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    switch (wMethod) {
    case ZIP_METHOD_BZIP2:
        return 8 * kMiB;
    case ZIP_METHOD_LZMA:
        if (nLevel < CZipLzmaEncoder::kMinLevel || nLevel > CZipLzmaEncoder::kMaxLevel)
            return 0;
        // The dictionary is cut to the data; the binary-tree match finder
        // takes about 11.5 bytes per dictionary byte, the rest 8 MiB at most.
        return static_cast<std::size_t>(std::min<QWORD>(qwSize, CZipLzmaEncoder::DictionarySize(nLevel)) * 23 / 2) +
               8 * kMiB;
    case ZIP_METHOD_PPMD:
        return CZipPPMdEncoder::kMemoryMiB * kMiB;
    default:
        return kMiB;
    }
}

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
        if (!m_pLzma)
            m_pLzma = std::make_unique<CZipLzmaEncoder>();
        result = m_pLzma->Encode(nLevel, qwSizeHint, pipe, m_out);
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

ZIPCODERESULT CZipMethodEncoder::GetDeflateStream(int nLevel, DEFLATESTREAM*& pStream)
{
    m_deflate.resize(kDeflateLevels);
    std::unique_ptr<DEFLATESTREAM>& slot = m_deflate[static_cast<std::size_t>(nLevel + 1)];
    if (slot && slot->Reset()) {
        pStream = slot.get();
        return ZIPCODERESULT::Ok;
    }
    slot = std::make_unique<DEFLATESTREAM>();
    slot->zs.zalloc = DEFLATESTREAM::Alloc;
    slot->zs.zfree = DEFLATESTREAM::Free;
    slot->zs.opaque = slot.get();
    const int rc = deflateInit2(&slot->zs, nLevel, Z_DEFLATED, -MAX_WBITS, kDeflateMemLevel, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        slot.reset();
        return rc == Z_MEM_ERROR ? ZIPCODERESULT::NoMemory : ZIPCODERESULT::BadParameter;
    }
    slot->bInit = true;
    pStream = slot.get();
    return ZIPCODERESULT::Ok;
}

// Store and bzip2: one block read, compressed and written at a time;
// the end of the source finishes the stream.
ZIPCODERESULT CZipMethodEncoder::EncodeBlocks(WORD wMethod, int nLevel, CZipCoderPipe& pipe)
{
    if (wMethod == ZIP_METHOD_DEFLATE)
        return EncodeDeflatePieces(nLevel, pipe);
    bz_stream bz{};
    CBzip2Guard guard;
    if (wMethod == ZIP_METHOD_BZIP2) {
        if (!m_pBzip2Memory)
            m_pBzip2Memory = std::make_unique<CBzip2Memory>();
        bz.bzalloc = CBzip2Memory::Alloc;
        bz.bzfree = CBzip2Memory::Free;
        bz.opaque = m_pBzip2Memory.get();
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

ZIPCODERESULT CZipMethodEncoder::DeflatePiece(int nLevel, const BYTE* pDictionary, std::size_t nDictionary,
                                              const BYTE* pData, std::size_t nSize, bool bLast,
                                              std::vector<BYTE>& out)
{
    if (nDictionary > kDeflateDictionary || nSize > kDeflatePiece)
        return ZIPCODERESULT::BadParameter;
    DEFLATESTREAM* pDeflate = nullptr;
    ZIPCODERESULT result = GetDeflateStream(nLevel, pDeflate);
    if (result != ZIPCODERESULT::Ok)
        return result;
    z_stream& zs = pDeflate->zs;
    if (nDictionary > 0) {
        pDeflate->nPrimed = nDictionary;
        if (deflateSetDictionary(&zs, pDictionary, static_cast<uInt>(nDictionary)) != Z_OK)
            return ZIPCODERESULT::DataError;
    }
    const std::size_t start = out.size();
    // The whole piece goes in at once; the output grows until the flush or
    // the end is complete.
    zs.next_in = const_cast<BYTE*>(pData);
    zs.avail_in = static_cast<uInt>(nSize);
    const int flush = bLast ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t room = deflateBound(&zs, static_cast<uLong>(nSize)) + 16;
    for (;;) {
        const std::size_t at = out.size();
        try {
            out.resize(at + room);
        } catch (const std::bad_alloc&) {
            out.resize(start);
            return ZIPCODERESULT::NoMemory;
        }
        zs.next_out = out.data() + at;
        zs.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&zs, flush);
        out.resize(out.size() - zs.avail_out);
        // Done when the stream ended, or the flush left room to spare; an
        // end that leaves room but does not come is zlib's fault.
        if (rc == Z_STREAM_END || (!bLast && zs.avail_out > 0 && rc != Z_STREAM_ERROR))
            return ZIPCODERESULT::Ok;
        if (rc == Z_STREAM_ERROR || zs.avail_out > 0) {
            out.resize(start);
            return ZIPCODERESULT::DataError;
        }
        room = ZIP_CODER_BLOCK / 4;
    }
}

// Deflate: pieces of kDeflatePiece bytes; a piece is the last when the source
// has nothing after it, so the next piece is read before one is compressed.
ZIPCODERESULT CZipMethodEncoder::EncodeDeflatePieces(int nLevel, CZipCoderPipe& pipe)
{
    // Fills a piece buffer to kDeflatePiece bytes or the source's end.
    auto fill = [&pipe](std::vector<BYTE>& piece) -> std::ptrdiff_t {
        piece.resize(kDeflatePiece);
        std::size_t have = 0;
        while (have < piece.size()) {
            const std::ptrdiff_t got = pipe.Read(piece.data() + have, piece.size() - have);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        piece.resize(have);
        return static_cast<std::ptrdiff_t>(have);
    };
    // Rotated, not copied: the piece before (its tail primes this one), this
    // piece, and the next one read ahead.
    std::vector<BYTE>* before = &m_pieces[0];
    std::vector<BYTE>* current = &m_pieces[1];
    std::vector<BYTE>* next = &m_pieces[2];
    before->clear();
    if (fill(*current) < 0)
        return pipe.Result();
    for (;;) {
        const std::ptrdiff_t got = current->size() < kDeflatePiece ? 0 : fill(*next);
        if (got < 0)
            return pipe.Result();
        const bool bLast = got == 0;
        const std::size_t dictionary = std::min(before->size(), kDeflateDictionary);
        m_out.clear();
        const ZIPCODERESULT rc = DeflatePiece(nLevel, before->data() + before->size() - dictionary, dictionary,
                                              current->data(), current->size(), bLast, m_out);
        if (rc != ZIPCODERESULT::Ok)
            return rc;
        if (!pipe.Write(m_out.data(), m_out.size()))
            return pipe.Result();
        if (bLast)
            return ZIPCODERESULT::Ok;
        if (!pipe.Progress())
            return pipe.Result();
        std::vector<BYTE>* const free = before;
        before = current;
        current = next;
        next = free;
    }
}
