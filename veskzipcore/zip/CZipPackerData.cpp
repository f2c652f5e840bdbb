// ZIP writer: the data of one entry through the method encoder and the
// ciphers, and its central record.
#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipcore/zip/CZipPackerEntry.h"

#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodEncoder.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"
#include "veskzipcore/zip/ZipRecordWriter.h"

#include <algorithm>
#include <zlib.h>

namespace {

// Reads the source for the encoder, exactly to the size the file had when it
// was opened: a file that ends early or has more bytes fails the entry. At
// LZMA levels 5 to 9 this runs on the match finder's thread, so it keeps its
// own state and nothing else touches it until the encoding ends.
template <class Source> // the entry (its file or its link text)
class CExactSourceReader
{
public:
    CExactSourceReader(Source& source, QWORD size) : m_source(source), m_left(size) {}

    std::ptrdiff_t Read(BYTE* buffer, std::size_t size)
    {
        if (m_bFailed)
            return -1;
        if (m_left == 0) {
            BYTE probe;
            if (m_source.ReadSource(&probe, 1) != 0)
                return Fail();
            return 0;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(m_left, size));
        const std::int64_t got = m_source.ReadSource(buffer, want);
        if (got <= 0)
            return Fail(); // a read error, or the file shrank
        m_left -= static_cast<QWORD>(got);
        return static_cast<std::ptrdiff_t>(got);
    }
    bool Failed() const { return m_bFailed; }

private:
    std::ptrdiff_t Fail()
    {
        m_bFailed = true;
        return -1;
    }

    Source& m_source;
    QWORD m_left;
    bool m_bFailed = false;
};

} // namespace

// Traditional encryption stores the CRC in its header, before the data: a
// first pass reads exactly the size the file had when it was opened.
bool CZipPacker::ReadFirstPassCRC(ENTRY& e, std::vector<BYTE>& buffer)
{
    buffer.resize(ZIP_CODER_BLOCK);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QWORD left = e.qwSize;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(left, buffer.size()));
        const std::int64_t got = e.ReadSource(buffer.data(), want);
        if (got <= 0)
            return false;
        crc = ::crc32(crc, buffer.data(), static_cast<uInt>(got));
        left -= static_cast<QWORD>(got);
    }
    BYTE probe;
    if (e.ReadSource(&probe, 1) != 0 || !e.RewindSource())
        return false;
    e.dwFirstPassCRC = static_cast<DWORD>(crc);
    return true;
}

CZipPacker::ENTRYDATA CZipPacker::EncodeEntryData(ENTRY& e, CZipMethodEncoder& encoder, std::vector<BYTE>& buffer,
                                                  const ENTRYSINK& sink, const std::function<bool(QWORD)>& progress)
{
    buffer.resize(ZIP_CODER_BLOCK);
    const ENTRYDATA begun = BeginEntryData(e, sink);
    if (begun != ENTRYDATA::Ok)
        return begun;
    CExactSourceReader<ENTRY> reader(e, e.qwSize);

    // Everything the encoder writes (LZMA header and PPMd word included) is
    // the entry's data: encrypted on the way out.
    bool bCipherFailed = false;
    bool bSinkFailed = false;
    auto write = [&](const BYTE* data, std::size_t size) {
        while (size > 0) {
            const std::size_t piece = std::min(size, buffer.size());
            const BYTE* out = data;
            if (e.bTraditional || e.nAesStrength > 0) {
                std::copy(data, data + piece, buffer.begin());
                if (!EncryptEntryData(e, buffer.data(), piece))
                    return !(bCipherFailed = true);
                out = buffer.data();
            }
            if (!sink(out, piece))
                return !(bSinkFailed = true);
            data += piece;
            size -= piece;
        }
        return true;
    };

    if (e.qwSize == 0) {
        // Stored with no data; the file must still be empty.
        BYTE probe;
        if (reader.Read(&probe, 1) != 0)
            return ENTRYDATA::FileChanged;
        e.dwCRC = 0;
    } else {
        ZIPCODERSTREAMS streams;
        streams.read = [&reader](BYTE* data, std::size_t size) { return reader.Read(data, size); };
        streams.write = write;
        streams.progress = [&progress](QWORD qwPlain, QWORD) { return progress(qwPlain); };
        const ZIPCODERESULT result = encoder.Encode(static_cast<WORD>(e.nMethod), e.nLevel, streams, e.qwSize);
        const ZIPCODERTOTALS& totals = encoder.GetTotals();
        if (result != ZIPCODERESULT::Ok || reader.Failed() || totals.qwPlain != e.qwSize) {
            if (result == ZIPCODERESULT::Stopped)
                return ENTRYDATA::Stopped;
            if (bSinkFailed)
                return ENTRYDATA::WriteFailed;
            if (bCipherFailed)
                return ENTRYDATA::Encryption;
            return reader.Failed() || totals.qwPlain != e.qwSize ? ENTRYDATA::FileChanged : ENTRYDATA::Compressing;
        }
        e.dwCRC = totals.dwCRC32;
    }
    e.source.Close();
    return EndEntryData(e, sink);
}

CZipPacker::ENTRYDATA CZipPacker::BeginEntryData(ENTRY& e, const ENTRYSINK& sink)
{
    // What precedes the data: the traditional header, or salt and verifier.
    if (e.bTraditional) {
        BYTE head[CZipCryptoTraditional::kHeaderLength];
        if (!e.traditional.crypt_head(e.password, head, e.dwFirstPassCRC))
            return ENTRYDATA::Encryption;
        if (!sink(head, sizeof head))
            return ENTRYDATA::WriteFailed;
    } else if (e.nAesStrength > 0) {
        BYTE head[CZipCryptoAes::kMaxHeaderLength];
        std::size_t length = 0;
        if (e.aes.BeginEncryption(e.nAesStrength, e.password, head, length) != CZipCryptoAes::AES_OK)
            return ENTRYDATA::Encryption;
        if (!sink(head, length))
            return ENTRYDATA::WriteFailed;
    }
    return ENTRYDATA::Ok;
}

bool CZipPacker::EncryptEntryData(ENTRY& e, BYTE* data, std::size_t size)
{
    if (e.bTraditional)
        e.traditional.EncryptBuffer(data, size);
    else if (e.nAesStrength > 0)
        return e.aes.EncryptBuffer(data, size);
    return true;
}

CZipPacker::ENTRYDATA CZipPacker::EndEntryData(ENTRY& e, const ENTRYSINK& sink)
{
    // Both passes over the file must have seen the same bytes.
    if (e.bTraditional && e.dwCRC != e.dwFirstPassCRC)
        return ENTRYDATA::FileChanged;
    if (e.nAesStrength > 0) {
        BYTE code[CZipCryptoAes::kAuthCodeLength];
        if (!e.aes.FinishEncryption(code))
            return ENTRYDATA::Encryption;
        if (!sink(code, sizeof code))
            return ENTRYDATA::WriteFailed;
    }
    return ENTRYDATA::Ok;
}

const wchar_t* CZipPacker::EntryDataText(ENTRYDATA result)
{
    switch (result) {
    case ENTRYDATA::Ok: return nullptr;
    case ENTRYDATA::FileChanged: return kErrorFileChanged;
    case ENTRYDATA::Compressing: return kErrorCompressing;
    case ENTRYDATA::Encryption: return kErrorEncryption;
    case ENTRYDATA::Stopped: return kErrorInterrupted;
    case ENTRYDATA::WriteFailed:
    case ENTRYDATA::InPieces: break;
    }
    return kErrorWriting;
}

bool CZipPacker::WriteEntryData(ENTRY& e)
{
    BeginEntryProgress(e.strFilePath);
    SetWindowText(m_hWndProgress, L"Pack Progress");
    auto sink = [this, &e](const BYTE* data, std::size_t size) {
        if (!WriteOutput(data, size, e.qwPos))
            return false;
        e.qwPos += size;
        return true;
    };
    auto progress = [this, &e](QWORD qwPlain) {
        UpdateProgress(qwPlain, e.qwSize, CString());
        return !PumpAndCheck();
    };
    const ENTRYDATA result = EncodeEntryData(e, *m_pEncoder, m_buffer, sink, progress);
    if (result != ENTRYDATA::Ok) {
        if (m_bAborted)
            return Fail(kErrorInterrupted);
        if (m_bWriteFailed)
            return Fail(kErrorWriting);
        return Fail(EntryDataText(result));
    }
    if (e.qwSize != 0)
        UpdateProgress(e.qwSize, e.qwSize, CString());
    return !m_bAborted || Fail(kErrorInterrupted);
}

bool CZipPacker::FinishEntry(ENTRY& e)
{
    const QWORD packed = e.qwPos - e.qwDataStart;
    // The local header again, now with the CRC and the compressed size.
    const std::vector<BYTE> header = BuildEntryLocalHeader(e, &packed);
    if (!WriteOutput(header.data(), header.size(), e.qwLocalHeaderOffset))
        return false;
    return AppendCentralRecord(e, packed);
}

bool CZipPacker::AppendCentralRecord(ENTRY& e, QWORD packed)
{
    const bool packedZip64 = packed >= ZIP64_SATURATED_32;
    const bool offsetZip64 = e.qwLocalHeaderOffset >= ZIP64_SATURATED_32;
    const WORD method = e.nAesStrength > 0 ? WORD(ZIP_METHOD_AES) : e.wMethod;

    // The central record, held in memory until the directory is written.
    std::vector<BYTE> extra;
    if (e.bZip64 || packedZip64 || offsetZip64) {
        std::vector<BYTE> data;
        BYTE value[8];
        auto add = [&](QWORD v) {
            PutLittleEndian64Bit(value, v);
            data.insert(data.end(), value, value + 8);
        };
        if (e.bZip64)
            add(e.qwSize);
        if (packedZip64)
            add(packed);
        if (offsetZip64)
            add(e.qwLocalHeaderOffset);
        AppendExtraBlock(extra, ZIP_EXTRA_ZIP64, data.data(), static_cast<WORD>(data.size()));
    }
    if (e.nAesStrength > 0)
        extra.insert(extra.end(), e.aesExtra, e.aesExtra + sizeof e.aesExtra);

    ZIPCENTRALHEADER central;
    central.wVersionMadeBy = ZIP_VERSION_MADE_BY;
    central.wVersionNeeded = e.wVersionNeeded;
    central.wFlags = e.wFlags;
    central.wMethod = method;
    central.wTime = static_cast<WORD>(e.dwDosDateTime);
    central.wDate = static_cast<WORD>(e.dwDosDateTime >> 16);
    central.dwCRC32 = e.dwCRC;
    central.dwPackedSize = packedZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(packed);
    central.dwSize = e.bZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(e.qwSize);
    central.wNameLength = static_cast<WORD>(e.name.size());
    central.wExtraLength = static_cast<WORD>(extra.size());
    central.dwExternalAttributes = e.dwAttributes;
    central.dwLocalHeaderOffset = offsetZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(e.qwLocalHeaderOffset);
    std::vector<BYTE> record(ZIP_CENTRAL_HEADER_SIZE);
    BuildCentralHeader(central, record.data());
    record.insert(record.end(), e.name.begin(), e.name.end());
    record.insert(record.end(), extra.begin(), extra.end());
    return m_pDirectory->Append(record.data(), record.size()) || Fail(kErrorEntryName);
}
