#pragma once

#include "veskzipcore/zip/ZipCoderPipe.h"

#include <Ppmd8.h>

#include <vector>

// Internal: PPMd variant I rev. 1 for ZIP entries on the SDK's Ppmd8 model
// and its carryless range coder. The model belongs to this object and keeps
// its memory for the next entry.
class CZipPPMdEncoder
{
public:
    static constexpr int kMinOrder = PPMD8_MIN_ORDER;
    static constexpr int kMaxOrder = PPMD8_MAX_ORDER;
    static constexpr unsigned kMemoryMiB = 50;

    CZipPPMdEncoder();
    ~CZipPPMdEncoder();
    CZipPPMdEncoder(const CZipPPMdEncoder&) = delete;
    CZipPPMdEncoder& operator=(const CZipPPMdEncoder&) = delete;

    // The parameter word: order - 1, memory in MiB - 1 from bit 4, the
    // restoration method (0: restart the model when its memory is full) from
    // bit 12.
    static WORD ParameterWord(int nOrder) { return WORD((nOrder - 1) + ((kMemoryMiB - 1) << 4)); }

    // Writes the parameter word, the coded bytes, the end mark (an escape past
    // the shortest context) and the coder's 4 final bytes.
    ZIPCODERESULT Encode(int nOrder, CZipCoderPipe& pipe, std::vector<BYTE>& in, std::vector<BYTE>& out);

private:
    CPpmd8 m_model;
};
