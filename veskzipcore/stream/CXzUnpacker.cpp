/*
 * Opens .xz files for the stream reader base and reports their sizes and compression method.
 * Opening checks the magic at the start and the padding at the end, and decoding goes through a
 * new decoder for each request. Sizes come from liblzma, which reads the Indexes from the end of
 * the file, while the method text is parsed by hand from the first headers. Both are read from the
 * archive again on each call and meet in FillMemberFullInfo, whose record becomes the output text.
 * Only the open archive handle is shared, and reads here name their own position.
 */
#include "veskzipcore/stream/CXzUnpacker.h"

#include "veskzipcore/common/DecoderMemoryLimit.h"
#include "veskzipcore/stream/StreamDecoder.h"

#include <algorithm>
#include <cstring>
#include <lzma.h>
#include <vector>

namespace {

const BYTE kHeaderMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

// Covers the check ids that have a name here. Another id, such as 0 for no check, gives an empty
// text.
CString CheckName(BYTE id)
{
    switch (id) {
    case 1:
        return L"CRC32";
    case 4:
        return L"CRC64";
    case 10:
        return L"SHA-256";
    default:
        return CString();
    }
}

const wchar_t* FilterName(BYTE id)
{
    switch (id) {
    case 0x03:
        return L"Delta";
    case 0x04:
        return L"BCJ";
    case 0x05:
        return L"PowerPC";
    case 0x06:
        return L"IA64";
    case 0x07:
        return L"ARM";
    case 0x08:
        return L"ARM Thumb";
    case 0x09:
        return L"SPARC";
    case 0x21:
        return L"LZMA2";
    // An empty text rather than null, because GetMethod appends the result without a test.
    default:
        return L"";
    }
}

// The dictionary of an LZMA2 properties byte: ":23" for 8 MiB (a power of
// two), ":1536k" or ":3m" for the sizes between.
CString Lzma2Dictionary(BYTE props)
{
    const unsigned d = props & 0x3F;
    if (d > 40)
        return CString(); // not a valid dictionary size
    const unsigned h = d / 2;
    CString text;
    // Even values are powers of two: 22 gives h = 11 and ":23", which is 2^23 bytes or 8 MiB.
    if (d % 2 == 0) {
        text.Format(L":%d", static_cast<int>(h + 12));
    } else {
        // Odd values are three times a power of two: 17 gives h = 8 and 3 << 9 = 1536 KiB, shown
        // as ":1536k".
        std::uint64_t kib = 3ull << (h + 1);
        // From 19 on the size is a whole number of MiB, so the division loses nothing: 3 << 10 =
        // 3072 KiB becomes ":3m".
        const bool mib = d > 17;
        if (mib)
            kib /= 1024;
        text.Format(L":%d%s", static_cast<int>(kib), mib ? L"m" : L"k");
    }
    return text;
}

// Skips a multibyte integer; false when it runs past end.
bool SkipVarInt(const std::vector<BYTE>& bytes, std::size_t& pos)
{
    // Each byte carries seven bits, and a set high bit says that another follows, so 80 01 moves
    // pos by two. An integer that has not ended after nine bytes is refused too.
    for (int i = 0; i < 9; ++i) {
        if (pos >= bytes.size())
            return false;
        if (!(bytes[pos++] & 0x80))
            return true;
    }
    return false;
}

} // namespace

CXzUnpacker::CXzUnpacker() = default;
CXzUnpacker::~CXzUnpacker() = default;

std::unique_ptr<CStreamDecoder> CXzUnpacker::OpenDecoder()
{
    return MakeXzDecoder(m_fileArchive);
}

int CXzUnpacker::xzread(BYTE* buffer, int count)
{
    // A negative count has to be caught here, since the cast to size_t below would turn it into a
    // huge length.
    if (!m_fileArchive.IsOpen() || count < 0)
        return -1;
    return static_cast<int>(MakeXzDecoder(m_fileArchive)->ReadFull(buffer, static_cast<std::size_t>(count)));
}

bool CXzUnpacker::CheckOpenedFile()
{
    BYTE magic[6];
    const std::int64_t length = m_fileArchive.GetLength();
    // The cheap tests come first, and the scan from the end runs only for a file with the right
    // magic. A negative length fails the first test, so the cast to QWORD is sound.
    if (length < 8 || m_fileArchive.ReadAt(magic, 6, 0) != 6 || std::memcmp(magic, kHeaderMagic, 6) != 0 ||
        EndsInStreamPadding(static_cast<QWORD>(length))) {
        SetDetailedError(kErrorNotXz);
        return false;
    }
    // A file that does not end in a footer is a stream cut short: what
    // decodes before the cut lists, and the walk or extraction that reaches
    // the cut says the archive is damaged.
    return true;
}

// Moves end back over the trailing zeros, block by block, and then looks at what precedes them.
// With 1008 bytes of which the last 8 are zero, end stops at 1000, the padding is 8, and the bytes
// at 998 and 999 must be "YZ". A read error gives false, so it does not keep the file from
// opening.
bool CXzUnpacker::EndsInStreamPadding(QWORD length)
{
    // Zero bytes in groups of four after a footer's "YZ".
    std::vector<BYTE> block;
    QWORD end = length;
    while (end > 0) {
        const std::size_t size = static_cast<std::size_t>(std::min<QWORD>(end, CStreamDecoder::kBlockSize));
        block.resize(size);
        if (m_fileArchive.ReadAt(block.data(), size, end - size) != static_cast<std::int64_t>(size))
            return false;
        std::size_t zeros = 0;
        while (zeros < size && block[size - 1 - zeros] == 0)
            ++zeros;
        end -= zeros;
        // A block of nothing but zeros continues the scan in the block before it.
        if (zeros < size)
            break;
    }
    const QWORD padding = length - end;
    BYTE footer[2];
    // The test end >= 2 keeps end - 2 from wrapping around. A footer ends in 'Z', so the scan
    // cannot run into it.
    return padding > 0 && padding % 4 == 0 && end >= 2 && m_fileArchive.ReadAt(footer, 2, end - 2) == 2 &&
           footer[0] == 'Y' && footer[1] == 'Z';
}

bool CXzUnpacker::ReadMemberName(CString& name)
{
    name.Empty(); // the archive-name rule
    return m_fileArchive.IsOpen();
}

// The xz format stores no time for its content, so the archive file's own time stands in, or 0
// when its status cannot be read.
CTime CXzUnpacker::GetMemberTime()
{
    FILESTATUS status;
    return CTime(GetArchiveStatus(status) ? status.nModified : 0);
}

bool CXzUnpacker::ReadSizes(QWORD& fileSize, QWORD& unpackSize)
{
    // Set before the first return, because the callers below ignore the result and rely on 0 after
    // a failure.
    fileSize = unpackSize = 0;
    const std::int64_t length = m_fileArchive.IsOpen() ? m_fileArchive.GetLength() : -1;
    if (length <= 0)
        return false;
    // The file-information decoder reads the footers and Indexes of all
    // streams from the end, asking for the positions it needs.
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&stream, &index, kDecoderMemoryLimit, static_cast<std::uint64_t>(length)) != LZMA_OK) {
        lzma_end(&stream);
        return false;
    }
    std::vector<BYTE> buffer(64 * 1024);
    QWORD pos = 0;
    bool ok = false;
    for (;;) {
        // The buffer is refilled only when liblzma has used it up. pos is the place of the next
        // read, not of the byte being decoded.
        if (stream.avail_in == 0) {
            const std::int64_t got = m_fileArchive.ReadAt(buffer.data(), buffer.size(), pos);
            if (got <= 0)
                break;
            stream.next_in = buffer.data();
            stream.avail_in = static_cast<std::size_t>(got);
            pos += static_cast<QWORD>(got);
        }
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        if (ret == LZMA_SEEK_NEEDED) {
            pos = stream.seek_pos;
            // The bytes still buffered belong to the old position and must be dropped, or they
            // would be decoded as if they came from seek_pos.
            stream.avail_in = 0;
            continue;
        }
        if (ret == LZMA_STREAM_END) {
            ok = index != nullptr;
            break;
        }
        if (ret != LZMA_OK)
            break;
    }
    lzma_end(&stream);
    if (ok) {
        fileSize = lzma_index_file_size(index);
        unpackSize = lzma_index_uncompressed_size(index);
    }
    // The finished index belongs to the caller and not to the stream, so lzma_end does not free
    // it.
    if (index)
        lzma_index_end(index, nullptr);
    return ok;
}

QWORD CXzUnpacker::GetXZFileSize()
{
    QWORD fileSize = 0, unpackSize = 0;
    ReadSizes(fileSize, unpackSize);
    return fileSize;
}

QWORD CXzUnpacker::GetXZUnpackSize()
{
    QWORD fileSize = 0, unpackSize = 0;
    ReadSizes(fileSize, unpackSize);
    return unpackSize;
}

void CXzUnpacker::GetMemberSizes(QWORD& size, QWORD& packedSize)
{
    // ReadSizes gives the file size first, so the arguments are deliberately in the other order
    // here.
    ReadSizes(packedSize, size);
}

QWORD CXzUnpacker::GetCopyExpectedSize()
{
    return GetXZFileSize();
}

QWORD CXzUnpacker::GetUnpackTotal()
{
    return GetXZUnpackSize();
}

// Builds the text from the first block header. The bytes 02 00 21 01 16 mean one filter with id 21
// and one property byte, 0x16 = 22, which gives "LZMA2:23 " before the check's name.
CString CXzUnpacker::GetMethod()
{
    // The 12 bytes of the stream header and the first byte after them, which holds the size of the
    // first block header.
    BYTE fixed[13];
    if (!m_fileArchive.IsOpen() || m_fileArchive.ReadAt(fixed, sizeof fixed, 0) != sizeof fixed)
        return CString();
    const CString check = CheckName(fixed[7]);
    // A stream without blocks has its Index (indicator 0) where a block would start.
    if (fixed[12] == 0)
        return check;
    // The size byte counts units of four less one, so 2 stands for 12 bytes. Reading starts at
    // that byte again, which puts the flags at header[1].
    std::vector<BYTE> header((static_cast<std::size_t>(fixed[12]) + 1) * 4);
    const std::int64_t got = m_fileArchive.ReadAt(header.data(), header.size(), 12);
    // A file cut inside the header leaves a shorter vector, and the bounds tests below work on
    // what was read.
    header.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (header.size() < 2)
        return check;
    const BYTE flags = header[1];
    std::size_t pos = 2;
    // Two optional sizes stand before the filters, the compressed one first, and both must be
    // skipped to reach the first filter id.
    if ((flags & 0x40) && !SkipVarInt(header, pos))
        return check;
    if ((flags & 0x80) && !SkipVarInt(header, pos))
        return check;
    CString text;
    // The low two bits hold the number of filters less one, so 0 means one filter and 3 means
    // four.
    const int filters = (flags & 3) + 1;
    for (int i = 0; i < filters && pos + 1 < header.size(); ++i) {
        const BYTE id = header[pos];
        const std::size_t size = header[pos + 1] & 0x3F;
        const std::size_t props = pos + 2;
        if (props + size > header.size())
            break;
        text += FilterName(id);
        if (id == 0x21 && size == 1) {
            text += Lzma2Dictionary(header[props]);
        } else if (id == 0x03 && size == 1) {
            CString distance;
            // The property byte holds the distance less one, so 0 is shown as ":1".
            distance.Format(L":%d", header[props] + 1);
            text += distance;
        } else if (id >= 0x04 && id <= 0x09 && size > 0) {
            std::uint32_t value = 0;
            for (std::size_t k = 0; k < size; ++k)
                value = (value << 8) | header[props + k];
            CString start;
            start.Format(L"[%x]", value);
            text += start;
        }
        text += L' ';
        pos = props + size;
    }
    return text + check;
}

bool CXzUnpacker::FillMemberFullInfo(XZFILEFULLINFO& record)
{
    if (!m_fileArchive.IsOpen())
        return false;
    record.strMethod = GetMethod();
    record.timeModified = GetMemberTime();
    GetMemberSizes(record.qwSize, record.qwPackedSize);
    return true;
}

bool CXzUnpacker::GetFileFullInfo(XZFILEFULLINFO& record)
{
    return GetFullInfo(record, [this](XZFILEFULLINFO& r) { return FillMemberFullInfo(r); });
}

CString CXzUnpacker::GetMemberOutputInfo()
{
    XZFILEFULLINFO record;
    if (!GetFileFullInfo(record))
        return CString();
    return FormatMemberInfo(record.timeModified, record.qwSize, record.qwPackedSize) +
           L", Compression method - " + record.strMethod;
}
