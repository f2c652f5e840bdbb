#pragma once

#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Compression method codes of ZIP entries that the coders handle.
enum : WORD {
    ZIP_METHOD_STORE = 0,
    ZIP_METHOD_DEFLATE = 8,
    ZIP_METHOD_BZIP2 = 12,
    ZIP_METHOD_LZMA = 14,
    ZIP_METHOD_PPMD = 98,
};

// Every read from the source and every write to the sink moves at most this
// many bytes.
inline constexpr std::size_t ZIP_CODER_BLOCK = 262144;

// The uncompressed size is not known: the decoder runs to the stream's own end.
inline constexpr QWORD ZIP_CODER_UNKNOWN_SIZE = ~QWORD(0);

// Outcome of one encoding or decoding; each failure has its own cause so that
// the caller can choose its text.
enum class ZIPCODERESULT {
    Ok,
    DataError,     // compressed data malformed, or ending before its stream does
    SizeMismatch,  // the stream is sound but gives more or fewer bytes than expected
    ReadError,     // the source reported a failed read
    WriteError,    // the sink refused or cut short a write
    Stopped,       // the progress callback asked to stop
    Unsupported,   // unknown method, or stored coder parameters this coder cannot use
    BadParameter,  // encoder level (PPMd order) outside the method's range
    NoMemory,      // a coder's tables, dictionary or model memory could not be had
    MemoryLimit,   // the stored parameters claim more than kDecoderMemoryLimit
};

// The streams of one coding. Data moves through them in blocks of at most
// ZIP_CODER_BLOCK bytes, so an entry of any size never sits in memory.
struct ZIPCODERSTREAMS
{
    // Fills up to size bytes of buffer; returns the count given (0 only at the
    // end of the data) or -1 when the read failed. Fewer bytes than asked are
    // fine. For LZMA at levels 5 to 9 the encoder calls it from its match
    // finder's thread, possibly while write or progress run on the caller's
    // thread: it must share no unguarded state with them.
    std::function<std::ptrdiff_t(BYTE* buffer, std::size_t size)> read;
    // Takes size bytes; false when they could not all be written.
    std::function<bool(const BYTE* data, std::size_t size)> write;
    // Optional; called on the caller's thread after each block with the plain
    // and packed bytes done so far (see ZIPCODERTOTALS); false stops the coding.
    std::function<bool(QWORD qwPlain, QWORD qwPacked)> progress;
};

// What one coding moved. The plain side is the uncompressed data (the
// encoder's input, the decoder's output); the packed side is every byte of the
// entry's data stream, the LZMA header and PPMd parameter word included.
struct ZIPCODERTOTALS
{
    QWORD qwPlain = 0;
    QWORD qwPacked = 0;
    DWORD dwCRC32 = 0; // zlib CRC-32 of the plain bytes
};

