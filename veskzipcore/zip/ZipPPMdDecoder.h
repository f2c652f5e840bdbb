#pragma once

#include "veskzipcore/zip/ZipCoderPipe.h"

#include <Ppmd8.h>

#include <vector>

// Internal: PPMd variant I rev. 1 of ZIP entries on the SDK's Ppmd8 model.
// The model belongs to this object and keeps its memory for the next entry
// of the same memory size.
class CZipPPMdDecoder
{
public:
    CZipPPMdDecoder();
    ~CZipPPMdDecoder();
    CZipPPMdDecoder(const CZipPPMdDecoder&) = delete;
    CZipPPMdDecoder& operator=(const CZipPPMdDecoder&) = delete;

    // Reads the parameter word and decodes symbol by symbol up to the end
    // mark (or, when the entry's size is known, up to that size, after which
    // the stream may only end).
    ZIPCODERESULT Decode(QWORD qwSize, CZipCoderPipe& pipe, std::vector<BYTE>& in, std::vector<BYTE>& out);

private:
    CPpmd8 m_model;
};
