#pragma once

#include "veskzipcore/zip/ZipCoderTypes.h"

#include <memory>
#include <vector>

class CZipLzmaEncoder;
class CZipPPMdEncoder;

// Compresses the data of one ZIP entry with one of the five methods, from a
// source to a sink (ZIPCODERSTREAMS), in blocks of 256 KiB:
// - store (0): the bytes as they are;
// - deflate (8): zlib raw deflate, window bits -15, memory level 9, default
//   strategy, level -1 to 9; data of more than kDeflatePiece bytes is cut in
//   pieces (see DeflatePiece);
// - bzip2 (12): block size = level (1 to 9) x 100,000 bytes, work factor 30;
// - LZMA (14), level 0 to 9: the 9-byte header (09 23, properties size 5, the
//   5 property bytes) and then the LZMA stream with its end marker; the
//   dictionary is pinned per level (0-5: 2^(2 x level + 14), 6: 32 MiB,
//   7-9: 64 MiB); levels 5 to 9 run the two-thread match finder, except for
//   data known to be under 256 KiB (one thread there is faster and gives the
//   same bytes);
// - PPMd (98), level = model order 2 to 16: the 2-byte parameter word (order,
//   50 MiB of model memory, restart when full) and then the PPMd variant I
//   rev. 1 stream ended by its end mark.
// Everything the sink receives (headers included) is the entry's data: the
// caller encrypts it on the way out and counts it into the compressed size.
// The encoder computes the CRC-32 of what it reads (GetTotals). Nothing
// throws; one object codes one entry at a time and keeps its coders for the
// next entry: the deflate streams (reset, one per level), the bzip2 tables,
// the LZMA encoders with their match-finder threads and the PPMd model
// memory, so that many small entries cost no set-up each. The output is the
// same bytes a fresh object gives. Objects are independent: several may run
// at once on different threads.
class VESKZIPCORE_API CZipMethodEncoder
{
public:
    CZipMethodEncoder();
    ~CZipMethodEncoder();
    CZipMethodEncoder(const CZipMethodEncoder&) = delete;
    CZipMethodEncoder& operator=(const CZipMethodEncoder&) = delete;

    // Ok when Encode would take the method and level; Unsupported for an
    // unknown method, BadParameter for a level outside the method's range.
    // Lets the writer refuse an entry before it writes anything.
    static ZIPCODERESULT CheckMethod(WORD wMethod, int nLevel);

    // About how much memory coding an entry of qwSize bytes takes (the LZMA
    // match finder's tables grow with the dictionary, up to some 750 MiB at
    // levels 7 to 9; the PPMd model takes 50 MiB): lets several encoders
    // running at once share a budget.
    static std::size_t EstimateMemory(WORD wMethod, int nLevel, QWORD qwSize);

    // Reads the source to its end and writes the compressed data to the sink.
    // Ok: the sink holds the complete data. Otherwise: ReadError, WriteError,
    // Stopped (progress said false), Unsupported or BadParameter (nothing was
    // written), NoMemory; what the sink took so far is then to be discarded.
    // Progress comes after each block read (for deflate after each piece
    // but the last, for LZMA after each step of the encoder) with the bytes
    // read and written so far.
    // qwSizeHint, when known, is the size the source should give: it only
    // sizes the LZMA match finder's tables to the data (a small file then
    // costs no 16 MiB-scale table set-up); the output stays valid, and its
    // header the same, whatever the source really gives.
    ZIPCODERESULT Encode(WORD wMethod, int nLevel, const ZIPCODERSTREAMS& streams,
                         QWORD qwSizeHint = ZIP_CODER_UNKNOWN_SIZE);

    // Deflate data is compressed in pieces of kDeflatePiece bytes, each by a
    // stream of its own primed with the kDeflateDictionary bytes before it
    // and ended with a sync flush, the last with the stream's end: pieces
    // compressed on several threads and joined in order give the bytes that
    // Encode gives on one. Data of one piece is a plain deflate stream.
    static constexpr std::size_t kDeflatePiece = std::size_t(128) << 10;
    static constexpr std::size_t kDeflateDictionary = std::size_t(32) << 10;

    // One piece: nDictionary bytes (0 for the first piece, else
    // kDeflateDictionary) of the data before it, then nSize bytes of data
    // (at most kDeflatePiece); appends the compressed piece to out. Ok, or
    // BadParameter, NoMemory or DataError with out as it was.
    ZIPCODERESULT DeflatePiece(int nLevel, const BYTE* pDictionary, std::size_t nDictionary, const BYTE* pData,
                               std::size_t nSize, bool bLast, std::vector<BYTE>& out);

    // Bytes read (plain), bytes written (packed) and the CRC-32 of the bytes
    // read, of the last Encode (also after a failure: as far as it came).
    const ZIPCODERTOTALS& GetTotals() const { return m_totals; }

private:
    struct DEFLATESTREAM;
    class CBzip2Memory;

    ZIPCODERESULT EncodeBlocks(WORD wMethod, int nLevel, class CZipCoderPipe& pipe);
    ZIPCODERESULT EncodeDeflatePieces(int nLevel, CZipCoderPipe& pipe);
    // The deflate stream of a level, made at its first use and reset after.
    ZIPCODERESULT GetDeflateStream(int nLevel, DEFLATESTREAM*& pStream);

    std::vector<BYTE> m_in;
    std::vector<BYTE> m_out;
    std::vector<BYTE> m_pieces[3]; // deflate: the piece before, this one and the next
    std::vector<std::unique_ptr<DEFLATESTREAM>> m_deflate; // by level + 1
    std::unique_ptr<CBzip2Memory> m_pBzip2Memory;
    std::unique_ptr<CZipLzmaEncoder> m_pLzma;
    std::unique_ptr<CZipPPMdEncoder> m_pPPMd;
    ZIPCODERTOTALS m_totals;
};
