/*
 * Encodes the plain bytes of one ZIP entry with the Ppmd8 model. The parameter word goes straight
 * to the pipe, then coded bytes pass through WriteByte into CByteOut, which writes them out in
 * full blocks. A failed write is only remembered in bOk, and Encode looks at it after each input
 * block and at the last flush.
 */
#include "veskzipcore/zip/ZipPPMdEncoder.h"

namespace {

// The coder's byte output, gathered into 256 KiB blocks.
struct CByteOut
{
    IByteOut vt;
    CZipCoderPipe* pPipe;
    BYTE* pBuffer;
    std::size_t nCount;
    bool bOk;

    bool Flush()
    {
        if (bOk && nCount > 0)
            bOk = pPipe->Write(pBuffer, nCount);
        // Emptied even after a failed write: the model keeps calling WriteByte until the input
        // block is done, and the buffer must not overrun meanwhile.
        nCount = 0;
        return bOk;
    }
};

void WriteByte(IByteOutPtr p, Byte b)
{
    auto* self = const_cast<CByteOut*>(reinterpret_cast<const CByteOut*>(p));
    if (self->nCount == ZIP_CODER_BLOCK)
        self->Flush();
    self->pBuffer[self->nCount++] = b;
}

} // namespace

CZipPPMdEncoder::CZipPPMdEncoder()
{
    Ppmd8_Construct(&m_model);
}

CZipPPMdEncoder::~CZipPPMdEncoder()
{
    Ppmd8_Free(&m_model, &g_zipCoderAlloc);
}

ZIPCODERESULT CZipPPMdEncoder::Encode(int nOrder, CZipCoderPipe& pipe, std::vector<BYTE>& in,
                                      std::vector<BYTE>& out)
{
    if (nOrder < kMinOrder || nOrder > kMaxOrder)
        return ZIPCODERESULT::BadParameter;
    if (!Ppmd8_Alloc(&m_model, kMemoryMiB << 20, &g_zipCoderAlloc))
        return ZIPCODERESULT::NoMemory;

    WORD word = ParameterWord(nOrder);
    BYTE wordBytes[2] = {BYTE(word & 0xFF), BYTE(word >> 8)};
    if (!pipe.Write(wordBytes, sizeof wordBytes))
        return pipe.Result();

    CByteOut sink{{WriteByte}, &pipe, out.data(), 0, true};
    Ppmd8_Init(&m_model, static_cast<unsigned>(nOrder), PPMD8_RESTORE_METHOD_RESTART);
    Ppmd8_Init_RangeEnc(&m_model);
    m_model.Stream.Out = &sink.vt;

    for (;;) {
        std::ptrdiff_t got = pipe.Read(in.data(), ZIP_CODER_BLOCK);
        if (got < 0)
            return pipe.Result();
        if (got == 0)
            break;
        for (std::ptrdiff_t i = 0; i < got; ++i)
            Ppmd8_EncodeSymbol(&m_model, in[static_cast<std::size_t>(i)]);
        // Adds the bytes still waiting in the sink, so that progress does not lag by up to a
        // block.
        if (!sink.bOk || !pipe.ProgressAt(pipe.Totals().qwPlain, pipe.Totals().qwPacked + sink.nCount))
            return pipe.Result();
    }
    // The order matters: the end mark enters the range coder, the coder's flush pushes its last
    // bytes into the sink, and the sink's flush passes them to the pipe.
    Ppmd8_EncodeSymbol(&m_model, -1);
    Ppmd8_Flush_RangeEnc(&m_model);
    if (!sink.Flush())
        return pipe.Result();
    return ZIPCODERESULT::Ok;
}
