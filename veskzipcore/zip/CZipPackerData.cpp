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

namespace {

// Reads the source for the encoder, exactly to the size the file had when it
// was opened: a file that ends early or has more bytes fails the entry. At
// LZMA levels 5 to 9 this runs on the match finder's thread, so it keeps its
// own state and nothing else touches it until the encoding ends.
class CExactSourceReader
{
public:
    CExactSourceReader(CFileHandle& source, QWORD size) : m_source(source), m_left(size) {}

    std::ptrdiff_t Read(BYTE* buffer, std::size_t size)
    {
        if (m_bFailed)
            return -1;
        if (m_left == 0) {
            BYTE probe;
            if (m_source.Read(&probe, 1) != 0)
                return Fail();
            return 0;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(m_left, size));
        const std::int64_t got = m_source.Read(buffer, want);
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

    CFileHandle& m_source;
    QWORD m_left;
    bool m_bFailed = false;
};

} // namespace

bool CZipPacker::WriteEntryData(ENTRY& e)
{
    BeginEntryProgress(e.strFilePath);
    SetWindowText(m_hWndProgress, L"Pack Progress");
    m_buffer.resize(ZIP_CODER_BLOCK);
    CExactSourceReader reader(e.source, e.qwSize);

    // Everything the encoder writes (LZMA header and PPMd word included) is
    // the entry's data: encrypted on the way out.
    auto write = [&](const BYTE* data, std::size_t size) {
        while (size > 0) {
            const std::size_t piece = std::min(size, m_buffer.size());
            const BYTE* out = data;
            if (e.bTraditional || e.nAesStrength > 0) {
                std::copy(data, data + piece, m_buffer.begin());
                if (e.bTraditional)
                    e.traditional.EncryptBuffer(m_buffer.data(), piece);
                else if (!e.aes.EncryptBuffer(m_buffer.data(), piece))
                    return Fail(kErrorEncryption);
                out = m_buffer.data();
            }
            if (!WriteOutput(out, piece, e.qwPos))
                return false;
            e.qwPos += piece;
            data += piece;
            size -= piece;
        }
        return true;
    };

    if (e.qwSize == 0) {
        // Stored with no data; the file must still be empty.
        BYTE probe;
        if (reader.Read(&probe, 1) != 0)
            return Fail(kErrorFileChanged);
        e.dwCRC = 0;
    } else {
        ZIPCODERSTREAMS streams;
        streams.read = [&reader](BYTE* buffer, std::size_t size) { return reader.Read(buffer, size); };
        streams.write = write;
        streams.progress = [this, &e](QWORD qwPlain, QWORD) {
            UpdateProgress(qwPlain, e.qwSize, CString());
            return !PumpAndCheck();
        };
        const ZIPCODERESULT result =
            m_pEncoder->Encode(static_cast<WORD>(e.nMethod), e.nLevel, streams, e.qwSize);
        const ZIPCODERTOTALS& totals = m_pEncoder->GetTotals();
        if (result != ZIPCODERESULT::Ok || reader.Failed() || totals.qwPlain != e.qwSize) {
            if (m_bAborted || result == ZIPCODERESULT::Stopped)
                return Fail(kErrorInterrupted);
            if (m_bWriteFailed)
                return Fail(kErrorWriting);
            return Fail(reader.Failed() || totals.qwPlain != e.qwSize ? kErrorFileChanged : kErrorCompressing);
        }
        e.dwCRC = totals.dwCRC32;
        UpdateProgress(e.qwSize, e.qwSize, CString());
    }
    e.source.Close();
    // Both passes over the file must have seen the same bytes.
    if (e.bTraditional && e.dwCRC != e.dwFirstPassCRC)
        return Fail(kErrorFileChanged);
    if (e.nAesStrength > 0) {
        BYTE code[CZipCryptoAes::kAuthCodeLength];
        if (!e.aes.FinishEncryption(code))
            return Fail(kErrorEncryption);
        if (!WriteOutput(code, sizeof code, e.qwPos))
            return false;
        e.qwPos += sizeof code;
    }
    return !m_bAborted || Fail(kErrorInterrupted);
}

bool CZipPacker::FinishEntry(ENTRY& e)
{
    const QWORD packed = e.qwPos - e.qwDataStart;
    const bool packedZip64 = packed >= ZIP64_SATURATED_32;
    const bool offsetZip64 = e.qwLocalHeaderOffset >= ZIP64_SATURATED_32;
    const WORD method = e.nAesStrength > 0 ? WORD(ZIP_METHOD_AES) : e.wMethod;

    // The local header again, now with the CRC and the compressed size.
    ZIPLOCALHEADER local;
    local.wVersionNeeded = e.wVersionNeeded;
    local.wFlags = e.wFlags;
    local.wMethod = method;
    local.wTime = static_cast<WORD>(e.dwDosDateTime);
    local.wDate = static_cast<WORD>(e.dwDosDateTime >> 16);
    local.dwCRC32 = e.dwCRC;
    local.dwSize = e.bZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(e.qwSize);
    local.dwPackedSize = (e.bZip64 || packedZip64) ? ZIP64_SATURATED_32 : static_cast<DWORD>(packed);
    local.wNameLength = static_cast<WORD>(e.name.size());
    local.wExtraLength = static_cast<WORD>(e.localExtra.size());
    BYTE fixed[ZIP_LOCAL_HEADER_SIZE];
    BuildLocalHeader(local, fixed);
    if (!WriteOutput(fixed, sizeof fixed, e.qwLocalHeaderOffset))
        return false;
    if (e.bZip64) {
        BYTE size[8];
        PutLittleEndian64Bit(size, packed);
        // id, data size, uncompressed size, then the compressed size.
        const QWORD at = e.qwLocalHeaderOffset + ZIP_LOCAL_HEADER_SIZE + e.name.size() + 4 + 8;
        if (!WriteOutput(size, sizeof size, at))
            return false;
    }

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
    central.wVersionMadeBy = 0;
    central.wVersionNeeded = e.wVersionNeeded;
    central.wFlags = e.wFlags;
    central.wMethod = method;
    central.wTime = local.wTime;
    central.wDate = local.wDate;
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
