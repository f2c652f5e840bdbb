#include "veskzipcore/zip/ZipLzmaDecoder.h"

#include "veskzipcore/common/DecoderMemoryLimit.h"

#include <LzmaDec.h>

#include <cstdlib>
#include <memory>

namespace {

struct CFreeDeleter
{
    void operator()(BYTE* p) const { std::free(p); }
};

// Frees the probabilities; the dictionary is ours.
struct CDecoderGuard
{
    CLzmaDec* p;
    ~CDecoderGuard() { LzmaDec_FreeProbs(p, &g_zipCoderAlloc); }
};

constexpr std::size_t kHeaderSize = 9;
constexpr SizeT kMinDictionary = 4096;

} // namespace

ZIPCODERESULT CZipLzmaDecoder::Decode(QWORD qwSize, CZipCoderPipe& pipe, std::vector<BYTE>& in)
{
    BYTE header[kHeaderSize];
    std::size_t have = 0;
    while (have < kHeaderSize) {
        std::ptrdiff_t got = pipe.Read(header + have, kHeaderSize - have);
        if (got < 0)
            return pipe.Result();
        if (got == 0)
            return ZIPCODERESULT::DataError;
        have += static_cast<std::size_t>(got);
    }
    // The two version bytes name whatever wrote the entry and are not checked.
    if (header[2] != LZMA_PROPS_SIZE || header[3] != 0)
        return ZIPCODERESULT::Unsupported;
    CLzmaProps props;
    if (LzmaProps_Decode(&props, header + 4, LZMA_PROPS_SIZE) != SZ_OK)
        return ZIPCODERESULT::Unsupported;

    // Matches reach back at most to the start of the output, so the
    // dictionary never needs to exceed the entry's size.
    SizeT dictionary = props.dicSize < kMinDictionary ? kMinDictionary : props.dicSize;
    if (qwSize != ZIP_CODER_UNKNOWN_SIZE && qwSize < dictionary)
        dictionary = qwSize < kMinDictionary ? kMinDictionary : static_cast<SizeT>(qwSize);
    // No writer's level asks for more than 64 MiB; a larger claim for a
    // large entry is refused rather than served.
    if (dictionary > kDecoderMemoryLimit)
        return ZIPCODERESULT::MemoryLimit;
    std::unique_ptr<BYTE, CFreeDeleter> dic(static_cast<BYTE*>(std::malloc(dictionary)));
    if (!dic)
        return ZIPCODERESULT::NoMemory;

    CLzmaDec dec;
    LzmaDec_Construct(&dec);
    SRes res = LzmaDec_AllocateProbs(&dec, header + 4, LZMA_PROPS_SIZE, &g_zipCoderAlloc);
    if (res != SZ_OK)
        return res == SZ_ERROR_MEM ? ZIPCODERESULT::NoMemory : ZIPCODERESULT::Unsupported;
    CDecoderGuard guard{&dec};
    dec.dic = dic.get();
    dec.dicBufSize = dictionary;
    LzmaDec_Init(&dec);

    std::size_t inPos = 0;
    std::size_t inSize = 0;
    bool bInputEnded = false;
    for (;;) {
        if (dec.dicPos == dec.dicBufSize)
            dec.dicPos = 0;
        const SizeT start = dec.dicPos;
        SizeT limit = dec.dicBufSize - start < ZIP_CODER_BLOCK ? dec.dicBufSize : start + ZIP_CODER_BLOCK;
        ELzmaFinishMode finish = LZMA_FINISH_ANY;
        if (qwSize != ZIP_CODER_UNKNOWN_SIZE) {
            QWORD left = qwSize - pipe.Totals().qwPlain;
            if (left <= limit - start) {
                limit = start + static_cast<SizeT>(left);
                finish = LZMA_FINISH_END;
            }
        }
        if (inPos == inSize && !bInputEnded) {
            std::ptrdiff_t got = pipe.Read(in.data(), ZIP_CODER_BLOCK);
            if (got < 0)
                return pipe.Result();
            bInputEnded = got == 0;
            inPos = 0;
            inSize = static_cast<std::size_t>(got);
        }
        SizeT inLen = inSize - inPos;
        ELzmaStatus status;
        res = LzmaDec_DecodeToDic(&dec, limit, in.data() + inPos, &inLen, finish, &status);
        inPos += inLen;
        const SizeT produced = dec.dicPos - start;
        if (!pipe.EmitDecoded(dec.dic + start, produced, qwSize))
            return pipe.Result();
        if (res != SZ_OK)
            return ZIPCODERESULT::DataError;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK)
            return pipe.FinishDecoded(qwSize);
        const bool bAllOut = qwSize != ZIP_CODER_UNKNOWN_SIZE && pipe.Totals().qwPlain == qwSize;
        // A stream without end marker ends with the entry's size.
        if (bAllOut && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)
            return ZIPCODERESULT::Ok;
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT && bInputEnded)
            return bAllOut ? ZIPCODERESULT::Ok : ZIPCODERESULT::DataError;
        if (inLen == 0 && produced == 0 && (inPos < inSize || bInputEnded))
            return ZIPCODERESULT::DataError; // no step forward is possible
    }
}
