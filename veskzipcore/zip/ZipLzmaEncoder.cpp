#include "veskzipcore/zip/ZipLzmaEncoder.h"

#include <cstring>
#include <memory>

namespace {

// The SDK's streams, each with the vtable first so that the SDK's pointer is
// the object's.
struct CInStream
{
    ISeqInStream vt;
    CZipCoderPipe* pPipe;
};

struct COutStream
{
    ISeqOutStream vt;
    CZipCoderPipe* pPipe;
    BYTE* pBuffer;
    std::size_t nCount;
    bool bOk;

    bool Flush()
    {
        if (bOk && nCount > 0)
            bOk = pPipe->Write(pBuffer, nCount);
        nCount = 0;
        return bOk;
    }
};

struct CProgress
{
    ICompressProgress vt;
    CZipCoderPipe* pPipe;
};

// Runs on the match finder's thread at levels 5 to 9.
SRes InRead(ISeqInStreamPtr p, void* buffer, size_t* size)
{
    auto* self = reinterpret_cast<const CInStream*>(p);
    if (*size == 0)
        return SZ_OK;
    std::ptrdiff_t got = self->pPipe->ReadQuiet(static_cast<BYTE*>(buffer), *size);
    if (got < 0) {
        *size = 0;
        return SZ_ERROR_READ;
    }
    *size = static_cast<size_t>(got);
    return SZ_OK;
}

size_t OutWrite(ISeqOutStreamPtr p, const void* data, size_t size)
{
    auto* self = const_cast<COutStream*>(reinterpret_cast<const COutStream*>(p));
    const BYTE* from = static_cast<const BYTE*>(data);
    size_t left = size;
    while (left > 0 && self->bOk) {
        size_t room = ZIP_CODER_BLOCK - self->nCount;
        size_t take = left < room ? left : room;
        std::memcpy(self->pBuffer + self->nCount, from, take);
        self->nCount += take;
        from += take;
        left -= take;
        if (self->nCount == ZIP_CODER_BLOCK)
            self->Flush();
    }
    return self->bOk ? size : 0;
}

SRes OnProgress(ICompressProgressPtr p, UInt64 inSize, UInt64 outSize)
{
    auto* self = reinterpret_cast<const CProgress*>(p);
    UInt64 packed = outSize == ~UInt64(0) ? self->pPipe->Totals().qwPacked
                                          : outSize + CZipLzmaEncoder::kHeaderSize;
    return self->pPipe->ProgressAt(inSize, packed) ? SZ_OK : SZ_ERROR_PROGRESS;
}

ZIPCODERESULT FromSRes(SRes res)
{
    switch (res) {
    case SZ_OK: return ZIPCODERESULT::Ok;
    case SZ_ERROR_MEM:
    case SZ_ERROR_THREAD: return ZIPCODERESULT::NoMemory;
    case SZ_ERROR_PARAM: return ZIPCODERESULT::BadParameter;
    case SZ_ERROR_READ: return ZIPCODERESULT::ReadError;
    case SZ_ERROR_WRITE: return ZIPCODERESULT::WriteError;
    case SZ_ERROR_PROGRESS: return ZIPCODERESULT::Stopped;
    default: return ZIPCODERESULT::DataError;
    }
}

} // namespace

void CZipLzmaEncoder::CEncoderDeleter::operator()(CLzmaEnc* p) const
{
    LzmaEnc_Destroy(p, &g_zipCoderAlloc, &g_zipCoderAlloc);
}

UInt32 CZipLzmaEncoder::DictionarySize(int nLevel)
{
    if (nLevel <= 5)
        return UInt32(1) << (2 * nLevel + 14);
    return nLevel == 6 ? UInt32(32) << 20 : UInt32(64) << 20;
}

ZIPCODERESULT CZipLzmaEncoder::Encode(int nLevel, QWORD qwSizeHint, CZipCoderPipe& pipe,
                                      std::vector<BYTE>& out)
{
    if (nLevel < kMinLevel || nLevel > kMaxLevel)
        return ZIPCODERESULT::BadParameter;

    const bool bSmall = qwSizeHint != ZIP_CODER_UNKNOWN_SIZE && qwSizeHint < kSingleThreadBelow;
    ENCODER& encoder = bSmall ? m_singleThread : m_multiThread;
    if (!encoder)
        encoder.reset(LzmaEnc_Create(&g_zipCoderAlloc));
    if (!encoder)
        return ZIPCODERESULT::NoMemory;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = nLevel;
    props.dictSize = DictionarySize(nLevel);
    props.writeEndMark = 1;
    if (bSmall)
        props.numThreads = 1;
    SRes res = LzmaEnc_SetProps(encoder.get(), &props);
    if (res != SZ_OK)
        return FromSRes(res);

    // 09 23: the SDK version the header has always named; then the size of
    // the properties (5) and the properties themselves.
    BYTE header[kHeaderSize] = {0x09, 0x23, LZMA_PROPS_SIZE, 0};
    SizeT propsSize = LZMA_PROPS_SIZE;
    res = LzmaEnc_WriteProperties(encoder.get(), header + 4, &propsSize);
    if (res != SZ_OK || propsSize != LZMA_PROPS_SIZE)
        return FromSRes(res != SZ_OK ? res : SZ_ERROR_PARAM);
    // A file smaller than the level's dictionary is coded with a dictionary
    // of its size, which spares setting up tables for 16 to 64 MiB; the
    // header keeps the level's dictionary, and a decoder with the larger
    // dictionary reads the stream all the same (it is valid even when the
    // source gives more than the hint).
    if (qwSizeHint != ZIP_CODER_UNKNOWN_SIZE) {
        props.reduceSize = qwSizeHint;
        res = LzmaEnc_SetProps(encoder.get(), &props);
        if (res != SZ_OK)
            return FromSRes(res);
    }
    // A kept encoder remembers the size of the entry before.
    LzmaEnc_SetDataSize(encoder.get(), qwSizeHint);
    if (!pipe.Write(header, sizeof header))
        return pipe.Result();

    CInStream in{{InRead}, &pipe};
    COutStream outStream{{OutWrite}, &pipe, out.data(), 0, true};
    CProgress progress{{OnProgress}, &pipe};
    // The match finder's thread is done with the source when the call returns
    // (the stream is released), so the totals may be read after it.
    res = LzmaEnc_Encode(encoder.get(), &outStream.vt, &in.vt, &progress.vt, &g_zipCoderAlloc,
                         &g_zipCoderAlloc);
    if (res == SZ_OK && !outStream.Flush())
        res = SZ_ERROR_WRITE;
    if (res != SZ_OK) {
        encoder.reset();
        pipe.Fail(FromSRes(res));
        return pipe.Result();
    }
    return ZIPCODERESULT::Ok;
}
