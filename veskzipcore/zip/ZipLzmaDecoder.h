#pragma once

#include "veskzipcore/zip/ZipCoderPipe.h"

#include <vector>

// Internal: LZMA of ZIP entries through the LZMA SDK decoder, decoding into
// its own dictionary buffer, which is no larger than the entry needs.
class CZipLzmaDecoder
{
public:
    // Reads the 9-byte header (version bytes, properties size 5, the 5
    // property bytes) and decodes the stream that follows.
    static ZIPCODERESULT Decode(QWORD qwSize, CZipCoderPipe& pipe, std::vector<BYTE>& in);
};
