/*
 * Decodes the PPMd data of one ZIP entry. ReadByte pulls packed bytes from the pipe a block at a
 * time, the Ppmd8 model turns them into symbols, and Decode hands these to the pipe in blocks.
 * ReadByte has no way to return an error, so it leaves flags in CByteIn, and Decode tests them
 * after each symbol before using it. The in and out vectors serve as raw buffers and must each
 * hold ZIP_CODER_BLOCK bytes on entry.
 */
#include "veskzipcore/zip/ZipPPMdDecoder.h"

namespace {

// The coder's byte input from 256 KiB blocks of the source. The model cannot
// be told of a missing byte, so reading past the end (or a failed read)
// gives 0 and is noted; the decoder drops the symbol it was decoding.
struct CByteIn
{
    // Must stay the first member: the model passes back a pointer to it, which ReadByte casts to
    // the whole CByteIn.
    IByteIn vt;
    CZipCoderPipe* pPipe;
    BYTE* pBuffer;
    std::size_t nPos;
    std::size_t nSize;
    bool bOverrun;
    bool bReadFailed;
};

Byte ReadByte(IByteInPtr p)
{
    auto* self = const_cast<CByteIn*>(reinterpret_cast<const CByteIn*>(p));
    if (self->nPos == self->nSize) {
        // After an end or a failure the pipe is not read again; further calls just give 0.
        if (self->bOverrun || self->bReadFailed)
            return 0;
        std::ptrdiff_t got = self->pPipe->Read(self->pBuffer, ZIP_CODER_BLOCK);
        if (got <= 0) {
            (got < 0 ? self->bReadFailed : self->bOverrun) = true;
            return 0;
        }
        self->nPos = 0;
        self->nSize = static_cast<std::size_t>(got);
    }
    return self->pBuffer[self->nPos++];
}

} // namespace

CZipPPMdDecoder::CZipPPMdDecoder()
{
    Ppmd8_Construct(&m_model);
}

CZipPPMdDecoder::~CZipPPMdDecoder()
{
    Ppmd8_Free(&m_model, &g_zipCoderAlloc);
}

ZIPCODERESULT CZipPPMdDecoder::Decode(QWORD qwSize, CZipCoderPipe& pipe, std::vector<BYTE>& in,
                                      std::vector<BYTE>& out)
{
    BYTE wordBytes[2];
    std::size_t have = 0;
    while (have < sizeof wordBytes) {
        std::ptrdiff_t got = pipe.Read(wordBytes + have, sizeof wordBytes - have);
        if (got < 0)
            return pipe.Result();
        if (got == 0)
            return ZIPCODERESULT::DataError;
        have += static_cast<std::size_t>(got);
    }
    // Low byte first: bytes 17 03 (hex) make 0x0317, which is order 7 + 1 = 8, memory 49 + 1 = 50
    // MiB and restoration method 0.
    const unsigned word = wordBytes[0] | (unsigned(wordBytes[1]) << 8);
    const unsigned order = (word & 15) + 1;
    const UInt32 memory = (((word >> 4) & 255) + 1) << 20;
    const unsigned restore = word >> 12;
    if (order < PPMD8_MIN_ORDER || restore >= PPMD8_RESTORE_METHOD_UNSUPPPORTED)
        return ZIPCODERESULT::Unsupported;
    if (!Ppmd8_Alloc(&m_model, memory, &g_zipCoderAlloc))
        return ZIPCODERESULT::NoMemory;

    CByteIn source{{ReadByte}, &pipe, in.data(), 0, 0, false, false};
    // Set before Ppmd8_Init_RangeDec, which already reads the first code bytes through it.
    m_model.Stream.In = &source.vt;
    Ppmd8_Init(&m_model, order, restore);
    if (!Ppmd8_Init_RangeDec(&m_model) || source.bOverrun)
        return source.bReadFailed ? pipe.Result() : ZIPCODERESULT::DataError;

    BYTE* buffer = out.data();
    std::size_t count = 0;
    const bool bKnownSize = qwSize != ZIP_CODER_UNKNOWN_SIZE;
    for (;;) {
        // Taken before the symbol is decoded. With a known size of 5 and five bytes out, the next
        // symbol must be the end mark or the input must run out; a sixth byte is a SizeMismatch.
        const bool bAtSize = bKnownSize && pipe.Totals().qwPlain + count == qwSize;
        int symbol = Ppmd8_DecodeSymbol(&m_model);
        if (source.bReadFailed)
            return pipe.Result();
        if (source.bOverrun) {
            // Data that relies on the entry's size instead of an end mark.
            if (bAtSize)
                break;
            return ZIPCODERESULT::DataError;
        }
        if (symbol == PPMD8_SYM_END)
            break;
        if (symbol < 0)
            return ZIPCODERESULT::DataError;
        if (bAtSize) {
            pipe.Fail(ZIPCODERESULT::SizeMismatch);
            return pipe.Result();
        }
        buffer[count++] = static_cast<BYTE>(symbol);
        if (count == ZIP_CODER_BLOCK) {
            if (!pipe.EmitDecoded(buffer, count, qwSize))
                return pipe.Result();
            count = 0;
        }
    }
    if (!pipe.EmitDecoded(buffer, count, qwSize))
        return pipe.Result();
    return pipe.FinishDecoded(qwSize);
}
