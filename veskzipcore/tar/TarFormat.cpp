#include "veskzipcore/tar/TarFormat.h"

#include "veskzipcore/tar/TarSparse.h"

#include "platform/CodePage.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>

namespace {

// Header fields: offset and width.
constexpr std::size_t kName = 0, kNameWidth = 100;
constexpr std::size_t kMode = 100;
constexpr std::size_t kSize = 124;
constexpr std::size_t kMtime = 136;
constexpr std::size_t kChecksum = 148, kChecksumWidth = 8;
constexpr std::size_t kTypeFlag = 156;
constexpr std::size_t kLinkName = 157;
constexpr std::size_t kMagic = 257;
constexpr std::size_t kUName = 265, kGName = 297, kOwnerWidth = 32;
constexpr std::size_t kPrefix = 345, kPrefixWidth = 155;

constexpr QWORD kMaxOffset = static_cast<QWORD>(std::numeric_limits<std::int64_t>::max());

std::string_view FieldText(const BYTE* field, std::size_t width)
{
    const char* p = reinterpret_cast<const char*>(field);
    const void* nul = std::memchr(p, 0, width);
    return std::string_view(p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : width);
}

// POSIX ustar ("ustar" NUL "00") keeps a path prefix at 345; the GNU header
// ("ustar  " NUL) keeps other fields there.
bool IsPosixUstar(const BYTE* record)
{
    return std::memcmp(record + kMagic, "ustar\0", 6) == 0;
}

// a + b, false when the sum leaves the range of file offsets.
bool AddOffset(QWORD a, QWORD b, QWORD& sum)
{
    if (a > kMaxOffset || b > kMaxOffset - a)
        return false;
    sum = a + b;
    return true;
}

bool PaddedLength(QWORD size, QWORD& padded)
{
    if (size > kMaxOffset - (TAR_RECORD_SIZE - 1))
        return false;
    padded = (size + (TAR_RECORD_SIZE - 1)) / TAR_RECORD_SIZE * TAR_RECORD_SIZE;
    return true;
}

// What the meta headers in front of an ordinary header said.
struct CMetaTexts
{
    bool bLongPath = false, bLongLink = false;
    std::string longPath, longLink;
    bool bPaxPath = false, bPaxLink = false, bPaxSize = false, bPaxMtime = false;
    bool bPaxUser = false, bPaxGroup = false;
    std::string paxPath, paxLink, paxUser, paxGroup;
    std::int64_t nPaxSize = 0, nPaxMtime = 0;
    // hdrcharset=BINARY: the pax texts are raw bytes, kept as they are.
    bool bPaxBinary = false;
    TARSPARSEKEYS sparse;
};

std::string LongText(std::string_view text)
{
    text = text.substr(0, std::min(text.size(), TAR_MAX_LONG_TEXT));
    // An empty record's view has no data pointer, which memchr must not see.
    if (text.empty())
        return std::string();
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    return std::string(text);
}

// Records of "length key=value\n"; parsing stops at the first that is malformed.
void ParsePaxRecords(std::string_view data, CMetaTexts& meta)
{
    while (!data.empty()) {
        std::size_t i = 0;
        std::uint64_t length = 0;
        while (i < data.size() && data[i] >= '0' && data[i] <= '9' && length <= data.size()) {
            length = length * 10 + static_cast<std::uint64_t>(data[i] - '0');
            ++i;
        }
        if (i == 0 || i >= data.size() || data[i] != ' ' || length <= i + 1 || length > data.size())
            return;
        std::string_view record = data.substr(i + 1, static_cast<std::size_t>(length) - i - 1);
        data.remove_prefix(static_cast<std::size_t>(length));
        if (record.empty() || record.back() != '\n')
            return;
        record.remove_suffix(1);
        const std::size_t eq = record.find('=');
        if (eq == std::string_view::npos)
            return;
        const std::string_view key = record.substr(0, eq);
        const std::string_view value = record.substr(eq + 1);
        std::int64_t number = 0;
        if (ParsePaxSparseKey(key, value, meta.sparse))
            continue;
        if (key == "path") {
            meta.bPaxPath = true;
            meta.paxPath = LongText(value);
        } else if (key == "linkpath") {
            meta.bPaxLink = true;
            meta.paxLink = LongText(value);
        } else if (key == "size") {
            if (ParseTarDecimal(value, number, false)) {
                meta.bPaxSize = true;
                meta.nPaxSize = number;
            }
        } else if (key == "mtime") {
            if (ParseTarDecimal(value, number, true)) {
                meta.bPaxMtime = true;
                meta.nPaxMtime = number;
            }
        } else if (key == "uname") {
            meta.bPaxUser = true;
            meta.paxUser = LongText(value);
        } else if (key == "gname") {
            meta.bPaxGroup = true;
            meta.paxGroup = LongText(value);
        } else if (key == "hdrcharset") {
            meta.bPaxBinary = value == "BINARY";
        }
    }
}

// Whether the record at pos is a tar header or an end record, or the file
// ends there.
bool HasHeaderAt(CFileHandle& file, CTarReadWindow& window, QWORD pos)
{
    const BYTE* record = window.Get(file, pos, TAR_RECORD_SIZE);
    if (!record) {
        FILESTATUS status;
        return file.Stat(status) && status.qwSize == pos;
    }
    return IsEmptyRecord(record) || IsTarChecksumValid(record);
}

} // namespace

namespace {

// Inlined in the walk's number fields (the exported OctCharToInt is called
// through the symbol table).
inline std::uint32_t OctalDigit(BYTE c)
{
    return c >= '0' && c <= '7' ? static_cast<std::uint32_t>(c - '0') : 0xFFFFFFFFu;
}

} // namespace

std::uint32_t OctCharToInt(BYTE c)
{
    return OctalDigit(c);
}

std::uint64_t OctStringToNumber(const BYTE* field, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const BYTE c = field[i];
        if (c == ' ')
            continue;
        const std::uint32_t digit = OctalDigit(c);
        if (digit == 0xFFFFFFFFu)
            break;
        // More digits than any field holds would only shift bits out.
        value = (value << 3) | digit;
    }
    return value;
}

bool GetTarNumber(const BYTE* field, int width, std::int64_t& value)
{
    if (width <= 0)
        return false;
    if (!(field[0] & 0x80)) {
        value = static_cast<std::int64_t>(OctStringToNumber(field, width) & static_cast<std::uint64_t>(kMaxOffset));
        return true;
    }
    const bool negative = (field[0] & 0x40) != 0;
    // The value's bits after the marker bit, two's complement when negative.
    std::uint64_t v = negative ? ~std::uint64_t(0) : 0;
    const BYTE fill = negative ? 0xFF : 0x00;
    for (int i = 0; i < width; ++i) {
        BYTE b = field[i];
        if (i == 0)
            b = negative ? static_cast<BYTE>(b | 0x80) : static_cast<BYTE>(b & 0x7F);
        // Bits that would be shifted out must be the sign's fill.
        if (static_cast<BYTE>(v >> 56) != fill)
            return false;
        v = (v << 8) | b;
    }
    const auto signedValue = static_cast<std::int64_t>(v);
    if (negative != (signedValue < 0))
        return false;
    value = signedValue;
    return true;
}

CString GetTarFileModeText(std::uint64_t mode)
{
    static const wchar_t kTypes[] = L"0pc3d5b7-9lBsDEF";
    wchar_t text[11];
    text[0] = kTypes[(mode >> 12) & 15];
    const wchar_t* rwx = L"rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        text[1 + i] = (mode & (0400u >> i)) ? rwx[i] : L'-';
    if (mode & 04000)
        text[3] = (mode & 0100) ? L's' : L'S';
    if (mode & 02000)
        text[6] = (mode & 010) ? L's' : L'S';
    if (mode & 01000)
        text[9] = (mode & 01) ? L't' : L'T';
    text[10] = 0;
    return CString(text);
}

CString GetTarFileMode(const BYTE* modeField)
{
    return GetTarFileModeText(OctStringToNumber(modeField, 8));
}

CTime GetTarFileTime(std::int64_t seconds)
{
    return CTime(seconds);
}

bool IsEmptyRecord(const BYTE* record)
{
    for (std::size_t i = 0; i < TAR_RECORD_SIZE; ++i) {
        if (record[i])
            return false;
    }
    return true;
}

bool IsUName(const BYTE* field)
{
    for (std::size_t i = 0; i < kOwnerWidth; ++i) {
        if (field[i])
            return true;
    }
    return false;
}

bool IsGName(const BYTE* field)
{
    return IsUName(field);
}

bool IsTarChecksumValid(const BYTE* record)
{
    // Every header of a walk is checked: the bytes are summed eight at a
    // time (four 16-bit lanes of byte sums, eight byte lanes counting the
    // bytes from 0x80, which the signed sum takes 256 less each).
    BYTE copy[TAR_RECORD_SIZE];
    std::memcpy(copy, record, sizeof copy);
    std::memset(copy + kChecksum, ' ', kChecksumWidth);
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    constexpr std::uint64_t kTopBits = 0x0101010101010101ull;
    std::uint64_t byteSums = 0; // at most 64 x 2 x 255 per lane
    std::uint64_t highBytes = 0; // at most 64 per lane
    for (std::size_t i = 0; i < TAR_RECORD_SIZE; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, copy + i, 8);
        byteSums += (word & kLowBytes) + ((word >> 8) & kLowBytes);
        highBytes += (word >> 7) & kTopBits;
    }
    auto addLanes = [](std::uint64_t lanes) {
        return (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    };
    const std::uint64_t unsignedSum = addLanes(byteSums);
    const std::uint64_t highCount = addLanes((highBytes & kLowBytes) + ((highBytes >> 8) & kLowBytes));
    const std::int64_t signedSum = static_cast<std::int64_t>(unsignedSum) - 256 * static_cast<std::int64_t>(highCount);
    const std::uint64_t stored = OctStringToNumber(record + kChecksum, static_cast<int>(kChecksumWidth));
    return stored == unsignedSum || static_cast<std::int64_t>(stored) == signedSum;
}

void DecodeTarTextTo(std::string_view bytes, CString& text)
{
    // Into the string's own storage: a walk decodes every header's texts.
    if (!text.AssignUtf8(bytes))
        text = DecodeCodePage(bytes, CP_ANSI1252);
}

CString DecodeTarText(std::string_view bytes)
{
    CString text;
    DecodeTarTextTo(bytes, text);
    return text;
}

bool CheckFolder(CStringArray* folders, const CString& path)
{
    if (!folders)
        return false;
    bool isNew = true;
    for (const CString& known : *folders) {
        if (known.CompareNoCase(path) == 0) {
            isNew = false;
            break;
        }
    }
    if (isNew)
        folders->Add(path);
    const int slash = path.ReverseFind(L'/');
    if (slash >= 0)
        return CheckFolder(folders, path.Left(slash));
    return isNew;
}

bool OpenRegularFile(CFileHandle& file, const CString& path, CString& error, const wchar_t* fallback)
{
    CString refusal;
    if (OpenArchiveFile(file, path, refusal))
        return true;
    error = refusal.IsEmpty() ? CString(fallback) : refusal;
    return false;
}

bool FileExists(const CString& path)
{
    return GetFileStatus(path).bExists;
}

bool SetFileTimeModified(const CString& path, const CTime& time)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.GetTime());
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

const BYTE* CTarReadWindow::Get(CFileHandle& file, QWORD pos, std::size_t size)
{
    const BYTE* data = nullptr;
    if (Peek(pos, size, data) == size && size > 0)
        return data;
    if (size > kBlockSize || pos > kMaxOffset)
        return nullptr;
    // A walk over small entries crosses the window's end: the next window
    // is a full one. A jump further on reads only what a header needs.
    const bool continues = m_nValid > 0 && pos >= m_qwStart && pos - m_qwStart <= m_nValid + kJumpSize;
    const std::size_t length = continues ? kBlockSize : std::max(size, kJumpSize);
    if (m_buffer.size() < length)
        m_buffer.resize(length);
    m_nValid = 0;
    m_qwStart = pos;
    const std::int64_t got = ReadAt(file, m_buffer.data(), length, pos);
    if (got <= 0)
        return nullptr;
    m_nValid = static_cast<std::size_t>(got);
    return m_nValid >= size ? m_buffer.data() : nullptr;
}

std::size_t CTarReadWindow::Peek(QWORD pos, std::size_t size, const BYTE*& data) const
{
    data = nullptr;
    if (pos < m_qwStart || pos - m_qwStart >= m_nValid)
        return 0;
    const std::size_t at = static_cast<std::size_t>(pos - m_qwStart);
    data = m_buffer.data() + at;
    return std::min(size, m_nValid - at);
}

TARREAD ReadTarEntry(CFileHandle& file, CTarReadWindow& window, QWORD offset, TARENTRY& entry, CString& reason)
{
    // The entry's strings and map keep their storage from entry to entry.
    entry.Clear();
    entry.qwFirstHeader = offset;
    reason.Empty();
    auto damaged = [&reason](const wchar_t* what, QWORD at) {
        reason.Format(what, at);
        return TARREAD::Damaged;
    };
    CMetaTexts meta;
    QWORD pos = offset;
    const BYTE* header = nullptr;
    std::string largeText;
    // Only a header that applies to the next entry announces one: a global
    // pax header followed by the end is an empty archive.
    bool announced = false;
    for (;;) {
        header = window.Get(file, pos, TAR_RECORD_SIZE);
        if (!header) {
            // Nothing at all after an entry is an end without end records;
            // a part of a record, or a position past the file's end (the
            // entry before promised more data), is damage.
            FILESTATUS status;
            if (!announced && file.Stat(status) && status.qwSize == pos)
                return TARREAD::End;
            if (file.Stat(status) && status.qwSize < pos)
                return damaged(L"the archive ends inside the data of that entry (the next header belongs at "
                               L"offset %I64u)",
                               pos);
            return damaged(L"the header at offset %I64u is cut off", pos);
        }
        if (IsEmptyRecord(header)) {
            if (!announced)
                return TARREAD::End;
            return damaged(L"the entry announced at offset %I64u has no header", pos);
        }
        if (!IsTarChecksumValid(header))
            return damaged(L"the header at offset %I64u has a wrong checksum", pos);
        const BYTE type = header[kTypeFlag];
        if (type != 'L' && type != 'K' && type != 'x' && type != 'g')
            break;
        announced = announced || type != 'g';
        std::int64_t size = 0;
        QWORD data = 0, padded = 0;
        if (!GetTarNumber(header + kSize, 12, size) || size < 0 || !AddOffset(pos, TAR_RECORD_SIZE, data) ||
            !PaddedLength(static_cast<QWORD>(size), padded))
            return damaged(L"the header at offset %I64u has a size that does not fit", pos);
        // A global pax header's settings are not applied: its text is not read.
        const std::size_t want =
            type == 'g' ? 0
                        : static_cast<std::size_t>(std::min<QWORD>(
                              static_cast<QWORD>(size), type == 'x' ? TAR_MAX_PAX_HEADER : TAR_MAX_LONG_TEXT));
        std::string_view text;
        if (want > CTarReadWindow::kBlockSize) {
            // A large pax header (a sparse map of many runs) is read on its own.
            largeText.resize(want);
            if (window.ReadAt(file, largeText.data(), want, data) != static_cast<std::int64_t>(want))
                return damaged(L"the text of the header at offset %I64u is cut off", pos);
            text = largeText;
        } else if (want > 0) {
            const BYTE* p = window.Get(file, data, want);
            if (!p)
                return damaged(L"the text of the header at offset %I64u is cut off", pos);
            text = std::string_view(reinterpret_cast<const char*>(p), want);
        }
        // An empty long name (or link) names nothing: the header's own field stands.
        if (type == 'L') {
            meta.longPath = LongText(text);
            meta.bLongPath = !meta.longPath.empty();
        } else if (type == 'K') {
            meta.longLink = LongText(text);
            meta.bLongLink = !meta.longLink.empty();
        } else if (type == 'x') {
            ParsePaxRecords(text, meta);
        } // 'g': global pax settings are not applied
        if (!AddOffset(data, padded, pos))
            return damaged(L"the header at offset %I64u has a size that does not fit", pos);
    }
    // A copy: reading a sparse map moves the window.
    BYTE record[TAR_RECORD_SIZE];
    std::memcpy(record, header, sizeof record);
    header = record;
    entry.qwHeader = pos;
    entry.chTypeFlag = header[kTypeFlag];
    std::int64_t size = 0, mtime = 0;
    if (!GetTarNumber(header + kSize, 12, size))
        return damaged(L"the header at offset %I64u has a size that does not fit", pos);
    if (meta.bPaxSize)
        size = meta.nPaxSize;
    if (size < 0)
        return damaged(L"the header at offset %I64u has a negative size", pos);
    if (!GetTarNumber(header + kMtime, 12, mtime))
        mtime = 0;
    if (meta.bPaxMtime)
        mtime = meta.nPaxMtime;
    QWORD padded = 0;
    if (!AddOffset(pos, TAR_RECORD_SIZE, entry.qwData) || !PaddedLength(static_cast<QWORD>(size), padded) ||
        !AddOffset(entry.qwData, padded, entry.qwNext))
        return damaged(L"the header at offset %I64u has a size that does not fit", pos);
    entry.qwSize = static_cast<QWORD>(size);
    entry.qwPackedSize = padded;
    // A hard link's data is its target's; writers that fill its size field
    // store nothing behind it all the same. A header (or the end) right
    // behind it is taken as the next entry.
    if (entry.chTypeFlag == '1' && size > 0 && HasHeaderAt(file, window, entry.qwData)) {
        entry.qwSize = entry.qwPackedSize = 0;
        entry.qwNext = entry.qwData;
    }
    entry.nModified = mtime;
    entry.nMode = OctStringToNumber(header + kMode, 8);
    if (const TARREAD sparse = ReadSparseMap(file, window, header, !IsPosixUstar(header), meta.sparse,
                                             static_cast<QWORD>(size), entry, reason);
        sparse != TARREAD::Entry)
        return sparse;

    // Pax texts in hdrcharset BINARY are raw bytes: kept as they are, as
    // the lossless conversion keeps any name.
    auto decodePax = [&meta](std::string_view bytes, CString& text) {
        if (meta.bPaxBinary)
            text = CString::FromUtf8(bytes);
        else
            DecodeTarTextTo(bytes, text);
    };
    // A ustar path is its prefix, "/" and its name, joined here.
    char joined[kPrefixWidth + 1 + kNameWidth];
    std::string_view path;
    bool paxPath = true;
    std::string sparseName;
    if ((entry.bSparse || !entry.strMapDamage.IsEmpty()) && meta.sparse.bName) {
        sparseName = LongText(meta.sparse.name);
        path = sparseName;
    } else if (meta.bPaxPath) {
        path = meta.paxPath;
    } else if (meta.bLongPath) {
        paxPath = false;
        path = meta.longPath;
    } else {
        paxPath = false;
        path = FieldText(header + kName, kNameWidth);
        if (IsPosixUstar(header)) {
            const std::string_view prefix = FieldText(header + kPrefix, kPrefixWidth);
            if (!prefix.empty()) {
                std::memcpy(joined, prefix.data(), prefix.size());
                joined[prefix.size()] = '/';
                if (!path.empty())
                    std::memcpy(joined + prefix.size() + 1, path.data(), path.size());
                path = std::string_view(joined, prefix.size() + 1 + path.size());
            }
        }
    }
    if (paxPath)
        decodePax(path, entry.strPath);
    else
        DecodeTarTextTo(path, entry.strPath);
    entry.bIsFolder = entry.chTypeFlag == '5' || (!path.empty() && path.back() == '/');
    if (entry.bIsFolder && !entry.strPath.IsEmpty() && entry.strPath[entry.strPath.GetLength() - 1] != L'/')
        entry.strPath += L'/';
    if (meta.bPaxLink)
        decodePax(meta.paxLink, entry.strLink);
    else
        DecodeTarTextTo(meta.bLongLink ? std::string_view(meta.longLink) : FieldText(header + kLinkName, kNameWidth),
                        entry.strLink);
    if (meta.bPaxUser)
        decodePax(meta.paxUser, entry.strUser);
    else
        DecodeTarTextTo(FieldText(header + kUName, kOwnerWidth), entry.strUser);
    if (meta.bPaxGroup)
        decodePax(meta.paxGroup, entry.strGroup);
    else
        DecodeTarTextTo(FieldText(header + kGName, kOwnerWidth), entry.strGroup);
    return TARREAD::Entry;
}
