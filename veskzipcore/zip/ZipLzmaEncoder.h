#pragma once

#include "veskzipcore/zip/ZipCoderPipe.h"

#include <LzmaEnc.h>

#include <memory>
#include <vector>

// Internal: LZMA for ZIP entries through the LZMA SDK encoder. The encoders
// (one with the two-thread match finder, one with the single-thread one)
// are kept with their tables and threads for the next entry; an encoding
// that failed drops its encoder, so that the next starts afresh.
class CZipLzmaEncoder
{
public:
    // Data under this size is coded with the one-thread match finder: the
    // second thread costs more than it brings there, and the bytes are the same.
    static constexpr QWORD kSingleThreadBelow = 262144;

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
    ZIPCODERESULT Encode(int nLevel, QWORD qwSizeHint, CZipCoderPipe& pipe, std::vector<BYTE>& out);

private:
    struct CEncoderDeleter
    {
        void operator()(CLzmaEnc* p) const;
    };
    using ENCODER = std::unique_ptr<CLzmaEnc, CEncoderDeleter>;

    ENCODER m_multiThread;
    ENCODER m_singleThread;
};
