#pragma once

#include "veskzipcore/zip/ZipCoderPipe.h"

#include <vector>

// Internal: LZMA for ZIP entries through the LZMA SDK encoder. The encoder and
// its match-finder thread live only inside one Encode call.
class CZipLzmaEncoder
{
public:
    static constexpr int kMinLevel = 0;
    static constexpr int kMaxLevel = 9;
    static constexpr std::size_t kHeaderSize = 9;

    // The dictionary of each level, pinned to the table of the SDK version the
    // header names (newer SDKs choose larger ones): 0-5 2^(2 x level + 14),
    // 6 32 MiB, 7-9 64 MiB.
    static UInt32 DictionarySize(int nLevel);

    // Writes the 9-byte header and the stream with its end marker through the
    // pipe; out is the 256 KiB buffer that gathers the encoder's output.
    // qwSizeHint only sizes the match finder's hash table.
    static ZIPCODERESULT Encode(int nLevel, QWORD qwSizeHint, CZipCoderPipe& pipe, std::vector<BYTE>& out);
};
