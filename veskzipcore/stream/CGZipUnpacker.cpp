/*
 * Supplies the gzip-specific parts of a stream unpacker: the decoder, and a member record pieced
 * together from both ends of the compressed file. ReadHeader takes the ten fixed bytes and then
 * walks the optional fields with a running position, so these must be read in stored order: extra,
 * name, comment. The CRC and uncompressed size come from the last eight bytes, and the packed size
 * from the file's status. Nothing is cached, so each query reads the file again.
 */
#include "veskzipcore/stream/CGZipUnpacker.h"

#include "veskzipcore/stream/StreamDecoder.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t kFlags = 3, kMtime = 4, kOs = 9;

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign bit.
// Bytes 78 56 34 12 give 0x12345678.
DWORD LittleEndian32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

} // namespace

CGZipUnpacker::CGZipUnpacker() = default;
CGZipUnpacker::~CGZipUnpacker() = default;

std::unique_ptr<CStreamDecoder> CGZipUnpacker::OpenDecoder()
{
    return MakeGZipDecoder(m_fileArchive);
}

// Besides the two magic bytes, the method must be 8 (deflate); the caller must supply at least
// three bytes.
bool CGZipUnpacker::CheckHeaderGZFile(const BYTE* header)
{
    return header[0] == 0x1F && header[1] == 0x8B && header[2] == 8;
}

// Moves pos past the two-byte little-endian length and the data it counts: from 10, length bytes
// 06 00 lead to 18. The data itself is not read.
bool CGZipUnpacker::SkipGZFileExtraFields(QWORD& pos)
{
    BYTE length[2];
    if (m_fileArchive.ReadAt(length, 2, pos) != 2)
        return false;
    pos += 2 + (static_cast<QWORD>(length[0]) | (static_cast<QWORD>(length[1]) << 8));
    return true;
}

// Reads in chunks up to the zero byte and leaves pos just after it: "a.txt" at 10 moves pos to 16.
// Text over the limit yields an empty string, but the scan still runs to the zero so that the next
// field is found.
CString CGZipUnpacker::ReadZeroTerminated(QWORD& pos, std::size_t limit)
{
    std::string bytes;
    bool tooLong = false;
    BYTE chunk[4096];
    for (;;) {
        const std::int64_t got = m_fileArchive.ReadAt(chunk, sizeof chunk, pos);
        if (got <= 0)
            return CString(); // the file ends inside the field
        const BYTE* end = chunk + got;
        const BYTE* zero = chunk;
        while (zero < end && *zero)
            ++zero;
        const std::size_t n = static_cast<std::size_t>(zero - chunk);
        if (!tooLong) {
            if (bytes.size() + n > limit) {
                tooLong = true;
                bytes.clear();
            } else {
                bytes.append(reinterpret_cast<const char*>(chunk), n);
            }
        }
        if (zero < end) {
            pos += n + 1;
            return tooLong ? CString() : DecodeTarText(bytes);
        }
        pos += static_cast<QWORD>(got);
    }
}

// Fails when the fixed part is short or not gzip, or the extra length cannot be read. An absent or
// unreadable name or comment is just left empty.
bool CGZipUnpacker::ReadHeader(GZIPHEADER& header, bool withComment)
{
    if (!m_fileArchive.IsOpen() || m_fileArchive.ReadAt(header.fixed, 10, 0) != 10 ||
        !CheckHeaderGZFile(header.fixed))
        return false;
    const BYTE flags = header.fixed[kFlags];
    QWORD pos = 10;
    if ((flags & FEXTRA) && !SkipGZFileExtraFields(pos))
        return false;
    // The name is read even when only the comment is of interest, because reading it is what moves
    // pos to the comment.
    header.strName = GetGZFileName(pos, flags);
    if (withComment)
        header.strComment = GetGZFileComment(pos, flags);
    return true;
}

CString CGZipUnpacker::GetGZFileName(QWORD& pos, BYTE flags)
{
    if (!(flags & FNAME))
        return CString();
    const CString stored = ReadZeroTerminated(pos, kMaxName);
    // Only the part after the last separator of either kind is kept: "dir/a.txt" cuts at 3 and
    // gives "a.txt". With no separator both searches give -1, and Mid(0) keeps the whole name.
    const int cut = std::max(stored.ReverseFind(L'\\'), stored.ReverseFind(L'/'));
    return stored.Mid(cut + 1);
}

CString CGZipUnpacker::GetGZFileComment(QWORD& pos, BYTE flags)
{
    return (flags & FCOMMENT) ? ReadZeroTerminated(pos, kMaxComment) : CString();
}

CTime CGZipUnpacker::GetGZFileTime(const BYTE* mtime)
{
    // The stored seconds are unsigned, so 0xFFFFFFFF widens to 4294967295 rather than -1.
    return GetTarFileTime(static_cast<std::int64_t>(LittleEndian32(mtime)));
}

CString CGZipUnpacker::GetGZFileTypeOfFileSystem(BYTE os)
{
    static const wchar_t* const kNames[] = {L"FAT filesystem (MS-DOS, OS/2, NT/Win32)",
                                            L"Amiga",
                                            L"VMS (or OpenVMS)",
                                            L"Unix",
                                            L"VM/CMS",
                                            L"Atari TOS",
                                            L"HPFS filesystem (OS/2, NT)",
                                            L"Macintosh",
                                            L"Z-System",
                                            L"CP/M",
                                            L"TOPS-20",
                                            L"NTFS filesystem (NT)",
                                            L"QDOS",
                                            L"Acorn RISCOS"};
    // The table is indexed by the header byte, so its order must not change. Codes 14 to 254 give
    // an empty text.
    if (os < sizeof kNames / sizeof kNames[0])
        return CString(kNames[os]);
    return os == 255 ? CString(L"unknown") : CString();
}

// Reads four bytes starting fromEnd bytes before the end. A closed file counts as length -1 and so
// fails the length test; that, a file too short or a failed read all give 0.
DWORD CGZipUnpacker::ReadTrailerField(int fromEnd)
{
    const std::int64_t length = m_fileArchive.IsOpen() ? m_fileArchive.GetLength() : -1;
    BYTE field[4];
    if (length < fromEnd || m_fileArchive.ReadAt(field, 4, static_cast<QWORD>(length - fromEnd)) != 4)
        return 0;
    return LittleEndian32(field);
}

DWORD CGZipUnpacker::GetGZFileCRC32()
{
    return ReadTrailerField(8);
}

DWORD CGZipUnpacker::GetGZFileISize()
{
    return ReadTrailerField(4);
}

bool CGZipUnpacker::ReadMemberName(CString& name)
{
    GZIPHEADER header;
    if (!ReadHeader(header, false))
        return false;
    name = header.strName;
    return true;
}

CTime CGZipUnpacker::GetMemberTime()
{
    GZIPHEADER header;
    return ReadHeader(header, false) ? GetGZFileTime(header.fixed + kMtime) : CTime();
}

void CGZipUnpacker::GetMemberSizes(QWORD& size, QWORD& packedSize)
{
    FILESTATUS status;
    packedSize = GetArchiveStatus(status) ? status.qwSize : 0;
    size = GetGZFileISize();
}

QWORD CGZipUnpacker::GetProgressTotal()
{
    QWORD size = 0, packedSize = 0;
    GetMemberSizes(size, packedSize);
    // The trailer holds the uncompressed size modulo 2^32. It cannot serve as the total when it is
    // 0, nor when the packed file itself exceeds 4 GB; the packed size is used then. For 1000
    // bytes packed to 300 the total is 1000.
    return size == 0 || packedSize > 0xFFFFFFFFull ? packedSize : size;
}

QWORD CGZipUnpacker::GetCopyExpectedSize()
{
    return GetProgressTotal();
}

QWORD CGZipUnpacker::GetUnpackTotal()
{
    return GetProgressTotal();
}

// A bad header fails the record, whereas an unreadable trailer or status only leaves zeros in it.
bool CGZipUnpacker::FillMemberFullInfo(GZIPFILEFULLINFO& record)
{
    GZIPHEADER header;
    if (!ReadHeader(header, true))
        return false;
    record.strComment = header.strComment;
    record.strOS = GetGZFileTypeOfFileSystem(header.fixed[kOs]);
    record.bMethod = header.fixed[2];
    record.timeModified = GetGZFileTime(header.fixed + kMtime);
    record.dwCRC32 = GetGZFileCRC32();
    GetMemberSizes(record.qwSize, record.qwPackedSize);
    return true;
}

bool CGZipUnpacker::GetFileFullInfo(GZIPFILEFULLINFO& record)
{
    return GetFullInfo(record, [this](GZIPFILEFULLINFO& r) { return FillMemberFullInfo(r); });
}

CString CGZipUnpacker::GetMemberOutputInfo()
{
    GZIPFILEFULLINFO record;
    if (!GetFileFullInfo(record))
        return CString();
    CString text = FormatMemberInfo(record.timeModified, record.qwSize, record.qwPackedSize);
    // The CRC is printed as eight hex digits with leading zeros, so 0x1A2B appears as 00001a2b.
    text.AppendFormat(L", CRC - %08x, OS - %s", record.dwCRC32, record.strOS);
    if (record.bMethod == 8)
        text += L", Compression method - DEFLATE";
    return text;
}
