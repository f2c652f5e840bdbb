#include "veskzipadd/rar/CRarUnpacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "veskzipadd/common/InfoTotals.h"
#include "veskzipadd/rar/RarLibrary.h"
#include "veskzipadd/rar/RarLocale.h"
#include "veskzipcore/common/EntryFileWriting.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <string_view>
#include <utility>

namespace {

constexpr const wchar_t* kErrorNotOpen = L"(No archive is open.)";
constexpr unsigned kCommentSize = 16384;
constexpr unsigned kHostUnix = 3;

std::uint64_t Join(DWORD low, DWORD high)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::uint32_t Crc32Of(const unsigned char* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Seconds since 1970 from a Windows file time (100 ns steps since 1601).
std::int64_t FromFileTime(std::uint64_t fileTime, long& nanoseconds)
{
    constexpr std::uint64_t kEpoch = 116444736000000000ull;
    if (fileTime < kEpoch) {
        nanoseconds = 0;
        return 0;
    }
    const std::uint64_t since = fileTime - kEpoch;
    nanoseconds = static_cast<long>(since % 10000000ull) * 100;
    return static_cast<std::int64_t>(since / 10000000ull);
}

// Every field of a record back to its start; the texts keep their buffers.
void ResetRecord(RARFILEFULLINFO& record)
{
    CString texts[] = {std::move(record.strExtension), std::move(record.strTitle), std::move(record.strFileName),
                       std::move(record.strPath), std::move(record.strReserved)};
    record = RARFILEFULLINFO();
    CString* fields[] = {&record.strExtension, &record.strTitle, &record.strFileName, &record.strPath,
                         &record.strReserved};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        texts[i].Empty();
        *fields[i] = std::move(texts[i]);
    }
}

} // namespace

CRarUnpacker::CRarUnpacker()
    : m_pFolders(std::make_unique<CSafeWriteFolder>()), m_pWriter(std::make_unique<CEntryFileWriter>())
{
}

CRarUnpacker::~CRarUnpacker()
{
    CloseHandle();
    WipeString(m_strPassword);
    WipeString(m_strCurrentPassword);
    WipeString(m_strRunPassword);
}

void CRarUnpacker::CloseHandle()
{
    CloseSideHandle();
    if (m_hArchive) {
        Rar::CUtf8Locale utf8;
        RARCloseArchive(m_hArchive);
        m_hArchive = nullptr;
    }
}

bool CRarUnpacker::OpenHandle()
{
    CloseHandle();
    m_dwArchiveFlags = 0;
    m_dwLastUnpackVersion = 0;
    m_strVolume = m_strArchivePath;
    m_bSideFailed = false;
    // Only a regular file opens (never a FIFO or device waited on).
    CFileHandle probe;
    CString refusal;
    if (!OpenArchiveFile(probe, m_strArchivePath, refusal)) {
        m_strDetailedError = !refusal.IsEmpty() ? refusal : ResultText(ERAR_EOPEN);
        return false;
    }
    probe.Close();
    Rar::CUtf8Locale utf8;
    std::wstring name = m_strArchivePath.str();
    std::vector<char> comment(kCommentSize);
    RAROpenArchiveDataEx data;
    std::memset(&data, 0, sizeof data);
    data.ArcNameW = name.data();
    data.OpenMode = RAR_OM_EXTRACT;
    data.CmtBuf = comment.data();
    data.CmtBufSize = kCommentSize;
    m_hArchive = RAROpenArchiveEx(&data);
    if (!m_hArchive || data.OpenResult != ERAR_SUCCESS) {
        if (m_hArchive)
            RARCloseArchive(std::exchange(m_hArchive, nullptr));
        m_strDetailedError = ResultText(data.OpenResult ? static_cast<int>(data.OpenResult) : ERAR_UNKNOWN);
        return false;
    }
    m_dwArchiveFlags = data.Flags;
    if ((m_dwArchiveFlags & ROADF_VOLUME) && !CheckVolumeFolder()) {
        RARCloseArchive(std::exchange(m_hArchive, nullptr));
        return false;
    }
    // Volumes, data and password requests come through the callback; a
    // walk needs it for the volumes.
    RARSetCallback(m_hArchive, &CRarUnpacker::CallbackProc, reinterpret_cast<LPARAM>(this));
    if ((m_dwArchiveFlags & ROADF_ENCHEADERS) && m_bPasswordSet) {
        std::string password = m_strCurrentPassword.ToUtf8();
        RARSetPassword(m_hArchive, password.data());
        std::fill(password.begin(), password.end(), '\0');
    }
    m_nWalkPosition = 0;
    m_bCurrentPassed = false;
    return true;
}

bool CRarUnpacker::EndsWhole() const
{
    // The library tells an archive cut inside a file's data, or a set whose
    // last volume is cut, from its end only by a message of its own. A RAR 5
    // archive (headers not encrypted) always closes each volume with its
    // end-of-archive header; so does a RAR 4 volume, and a RAR 4 archive
    // written by a version that knows the RAR 3 method, whose end block
    // ends the file.
    if (m_dwArchiveFlags & ROADF_ENCHEADERS)
        return true;
    const bool volume = (m_dwArchiveFlags & ROADF_VOLUME) != 0;
    const CString& path = volume && !m_strVolume.IsEmpty() ? m_strVolume : m_strArchivePath;
    CFileHandle file;
    CString refusal;
    unsigned char start[8] = {};
    if (!OpenArchiveFile(file, path, refusal) || file.Read(start, sizeof start) != sizeof start)
        return true;
    static const unsigned char kRar5[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    static const unsigned char kRar4[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    const std::int64_t size = file.GetLength();
    if (std::memcmp(start, kRar5, sizeof kRar5) == 0) {
        unsigned char end[8] = {};
        if (size < 16 || file.ReadAt(end, sizeof end, static_cast<std::uint64_t>(size) - sizeof end) != sizeof end)
            return false;
        const std::uint32_t stored =
            end[0] | (end[1] << 8) | (end[2] << 16) | (static_cast<std::uint32_t>(end[3]) << 24);
        return end[4] == 0x03 && end[5] == 0x05 && stored == Crc32Of(end + 4, 4);
    }
    // A self-extractor starts with its stub; RAR 2 archives may end without
    // an end block.
    if (std::memcmp(start, kRar4, sizeof kRar4) != 0 || (!volume && m_dwLastUnpackVersion < 29))
        return true;
    // The end block (type 0x7B) fills the file's last bytes: seven, and its
    // optional checksum, volume number and reserved space.
    if (size < 14)
        return false;
    unsigned char tail[32] = {};
    const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(size - 7, sizeof tail));
    if (file.ReadAt(tail, length, static_cast<std::uint64_t>(size) - length) != static_cast<std::int64_t>(length))
        return false;
    for (std::size_t at = 0; at + 7 <= length; ++at) {
        const std::size_t blockSize = tail[at + 5] | (static_cast<std::size_t>(tail[at + 6]) << 8);
        const std::uint32_t stored = tail[at] | (static_cast<std::uint32_t>(tail[at + 1]) << 8);
        if (tail[at + 2] == 0x7B && blockSize >= 7 && at + blockSize == length &&
            (Crc32Of(tail + at + 2, blockSize - 2) & 0xFFFFu) == stored)
            return true;
    }
    return false;
}

bool CRarUnpacker::CheckVolumeFolder()
{
    // The library opens the volumes that follow by itself, where a FIFO or
    // a device would hold it: any such file of the set's name is refused at
    // the open. The set's files share the name up to its first dot.
    const std::string path = m_strArchivePath.ToUtf8();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = name.substr(0, name.find('.')) + '.';
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return true; // the library says what it cannot open
    bool ok = true;
    while (const dirent* item = ::readdir(listing)) {
        const std::string other = item->d_name;
        if (other == name || !other.starts_with(stem))
            continue;
        struct stat status{};
        if (::fstatat(::dirfd(listing), item->d_name, &status, 0) != 0)
            continue;
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
            CFileHandle probe;
            CString refusal;
            OpenArchiveFile(probe, CString::FromUtf8(folder + other), refusal);
            m_strDetailedError = refusal.IsEmpty() ? CString(L"(" + CString::FromUtf8(folder + other) +
                                                             L" is not a regular file.)")
                                                   : refusal;
            ok = false;
            break;
        }
    }
    ::closedir(listing);
    return ok;
}

namespace {

// The name the library gives the volume after current: "x.part09.rar" →
// "x.part10.rar", "x.rar" → "x.r00", "x.r99" → "x.s00"; empty for another
// name.
std::wstring NextVolumeName(std::wstring name)
{
    const std::size_t slash = name.rfind(L'/');
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) || name.size() - dot != 4)
        return std::wstring();
    const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    std::size_t last = name.size() - 1;
    bool counted = false;
    if (CString(name.substr(dot)).CompareNoCase(CString(L".rar")) == 0) {
        // A "partN" before the extension is counted; else the old scheme.
        std::size_t first = dot;
        while (first > 0 && digit(name[first - 1]))
            --first;
        if (first == dot || first < 4 || CString(name.substr(first - 4, 4)).CompareNoCase(CString(L"part")) != 0) {
            name.replace(dot + 2, 2, L"00");
            return name;
        }
        last = dot - 1;
        counted = true;
    } else if (!digit(name[last]) || !digit(name[last - 1])) {
        return std::wstring();
    }
    for (std::size_t at = last;; --at) {
        if (!digit(name[at])) {
            if (counted)
                name.insert(at + 1, 1, L'1');
            else
                ++name[at]; // "r99" → "s00"
            break;
        }
        if (name[at] != L'9') {
            ++name[at];
            break;
        }
        name[at] = L'0';
    }
    return name;
}

} // namespace

bool CRarUnpacker::RefuseNextVolume()
{
    if (!(m_dwArchiveFlags & ROADF_VOLUME))
        return false;
    const std::wstring next = NextVolumeName(m_strVolume.str());
    struct stat status{};
    if (next.empty() || ::stat(CString(next).ToUtf8().c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return false;
    CFileHandle probe;
    CString refusal;
    OpenArchiveFile(probe, CString(next), refusal);
    if (refusal.IsEmpty())
        return false;
    m_strVolumeRefusal = refusal;
    m_strDetailedError = refusal;
    if (m_strDamage.IsEmpty())
        m_strDamage = refusal;
    return true;
}

bool CRarUnpacker::OpenArchive(const CString& path)
{
    CloseHandle();
    m_strDetailedError.Empty();
    ClearDamage();
    m_strArchivePath = path;
    m_iniYesToAll = INIYESTOALL();
    m_bPasswordSet = 0;
    m_bPasswordEntered = 0;
    WipeString(m_strCurrentPassword);
    if (!OpenHandle())
        return false;
    if (!(m_dwArchiveFlags & ROADF_ENCHEADERS))
        return true;
    if (m_bUsePassword) {
        m_strCurrentPassword = m_strPassword;
    } else {
        CString typed;
        if (GetEngineHost().AskArchivePassword(typed, m_strArchivePath) != PASSWORD_OK) {
            WipeString(typed);
            CloseHandle();
            m_strDetailedError = kErrorNoPassword;
            return false;
        }
        m_strCurrentPassword = typed;
        WipeString(m_strPassword);
        m_strPassword = typed;
        WipeString(typed);
        m_bPasswordEntered = 1;
    }
    m_bPasswordSet = 1;
    std::string password = m_strCurrentPassword.ToUtf8();
    {
        Rar::CUtf8Locale utf8;
        RARSetPassword(m_hArchive, password.data());
    }
    std::fill(password.begin(), password.end(), '\0');
    return true;
}

bool CRarUnpacker::CloseArchive()
{
    if (!m_hArchive)
        return true;
    Rar::CUtf8Locale utf8;
    return RARCloseArchive(std::exchange(m_hArchive, nullptr)) != ERAR_ECLOSE;
}

bool CRarUnpacker::Reopen()
{
    m_nWalkPosition = -1;
    m_strLastRead.Empty();
    if (m_strArchivePath.IsEmpty()) {
        m_strDetailedError = kErrorNotOpen;
        return false;
    }
    return OpenHandle();
}

bool CRarUnpacker::FindFile()
{
    return Reopen();
}

bool CRarUnpacker::FindNextFileW()
{
    if (m_nWalkPosition == 0) {
        m_nWalkPosition = 1;
        return true;
    }
    ++m_nWalkPosition;
    return m_hArchive && SkipEntry();
}

CString CRarUnpacker::ResultText(int result) const
{
    switch (result) {
    case ERAR_NO_MEMORY:
        return L"(Not enough memory to read the archive.)";
    case ERAR_BAD_DATA:
        return kErrorCorrupt;
    case ERAR_BAD_ARCHIVE:
        return L"(The archive is damaged.)";
    case ERAR_UNKNOWN_FORMAT:
        return L"(The file is no RAR archive, or of a RAR version the UnRAR library does not know.)";
    case ERAR_EOPEN:
        if (!m_strVolumeRefusal.IsEmpty())
            return m_strVolumeRefusal;
        return m_bVolumeMissing ? CString(kErrorMissingVolume) : CString(L"(The archive cannot be opened.)");
    case ERAR_ECREATE:
        return kErrorCreating;
    case ERAR_ECLOSE:
        return L"(The archive cannot be closed.)";
    case ERAR_EREAD:
        return L"(Error reading the archive.)";
    case ERAR_EWRITE:
        return kErrorWriting;
    case ERAR_SMALL_BUF:
        return L"(A text of the archive is too long for the UnRAR library's buffer.)";
    case ERAR_MISSING_PASSWORD:
        return kErrorNoPassword;
    case ERAR_EREFERENCE:
        return L"(The file refers to data in another file that cannot be read.)";
    case ERAR_BAD_PASSWORD:
        return kErrorWrongPassword;
    default:
        return L"(The UnRAR library failed with an unknown error.)";
    }
}

bool CRarUnpacker::NoteDamage(int result)
{
    CString reason;
    switch (result) {
    case ERAR_BAD_DATA:
    case ERAR_BAD_ARCHIVE:
        reason = L"a header is damaged or the archive ends early";
        break;
    case ERAR_EREAD:
        if (RefuseNextVolume())
            return true;
        reason = L"the archive cannot be read further";
        break;
    case ERAR_EOPEN:
        if (RefuseNextVolume())
            return true;
        if (!m_bVolumeMissing)
            return false;
        reason = L"the next volume is missing";
        break;
    default:
        return false;
    }
    SetDamage(m_strLastRead, reason);
    return true;
}

bool CRarUnpacker::SkipEntry()
{
    if (m_bCurrentPassed) {
        m_bCurrentPassed = false;
        return true;
    }
    Rar::CUtf8Locale utf8;
    m_bVolumeMissing = false;
    const int result = RARProcessFileW(m_hArchive, RAR_SKIP, nullptr, nullptr);
    if (result != ERAR_SUCCESS) {
        m_strDetailedError = ResultText(result);
        NoteDamage(result);
    }
    return result == ERAR_SUCCESS;
}

int CRarUnpacker::ReadHeader(RARFILEFULLINFO& record, bool listing)
{
    // Every field is reset; the texts keep their buffers, so a walk that
    // reads into one record allocates nothing per entry for them.
    ResetRecord(record);
    CString currentPath = std::move(m_current.strPath);
    std::wstring currentRedirect = std::move(m_current.strRedirName);
    m_current = CURRENTENTRY();
    currentPath.Empty();
    currentRedirect.clear();
    m_current.strPath = std::move(currentPath);
    m_current.strRedirName = std::move(currentRedirect);
    if (!m_hArchive)
        return ERAR_UNKNOWN;
    Rar::CUtf8Locale utf8;
    if (!m_pHeader) {
        m_pHeader = std::make_unique<RARHeaderDataEx>();
        std::memset(m_pHeader.get(), 0, sizeof *m_pHeader);
        m_redirect.resize(4096);
    }
    RARHeaderDataEx* header = m_pHeader.get();
    std::vector<wchar_t>& redirect = m_redirect;
    int result = ERAR_SUCCESS;
    for (;;) {
        // The record is 14 KB, most of it name buffers that every read
        // writes and reserved words that stay zero: only the names' starts
        // and the fields from Flags to the reserved words are cleared.
        header->ArcName[0] = header->FileName[0] = '\0';
        header->ArcNameW[0] = header->FileNameW[0] = L'\0';
        std::memset(&header->Flags, 0,
                    offsetof(RARHeaderDataEx, Reserved) - offsetof(RARHeaderDataEx, Flags));
        redirect[0] = L'\0';
        header->RedirName = redirect.data();
        header->RedirNameSize = static_cast<unsigned>(redirect.size());
        m_bVolumeMissing = false;
        result = RARReadHeaderEx(m_hArchive, header);
        // The rest of a file that was passed over in the volume before.
        if (result == ERAR_SUCCESS && (header->Flags & RHDF_SPLITBEFORE)) {
            m_bVolumeMissing = false;
            const int skipped = RARProcessFileW(m_hArchive, RAR_SKIP, nullptr, nullptr);
            if (skipped != ERAR_SUCCESS) {
                result = skipped;
                break;
            }
            continue;
        }
        // Every entry has a name: a header without one was read from bytes
        // past a cut.
        if (result == ERAR_SUCCESS && header->FileNameW[0] == L'\0')
            result = ERAR_BAD_DATA;
        break;
    }
    m_bCurrentPassed = false;
    if (result != ERAR_SUCCESS) {
        if (result == ERAR_END_ARCHIVE) {
            if (!m_strLastRead.IsEmpty() && !EndsWhole())
                SetDamage(m_strLastRead, L"the archive ends early");
            return result;
        }
        // Headers that a wrong password decrypts fail their checks like
        // damaged ones: the walk ends on the password's text.
        const bool password = result == ERAR_BAD_PASSWORD || result == ERAR_MISSING_PASSWORD ||
                              (result == ERAR_BAD_DATA && (m_dwArchiveFlags & ROADF_ENCHEADERS));
        m_strDetailedError = ResultText(result);
        if (password) {
            if (m_strDamage.IsEmpty())
                m_strDamage = m_strDetailedError;
        } else {
            NoteDamage(result);
        }
        return result;
    }
    const bool isFolder = (header->Flags & RHDF_DIRECTORY) != 0;
    header->FileNameW[std::size(header->FileNameW) - 1] = L'\0';
    m_strHeaderName.str().assign(header->FileNameW);
    SetArchiveEntryNames(record, m_strHeaderName, isFolder);
    m_current.strPath = record.strPath;
    m_current.qwSize = Join(header->UnpSize, header->UnpSizeHigh);
    m_current.dwFlags = header->Flags;
    m_current.dwHostOS = header->HostOS;
    m_current.dwAttributes = header->FileAttr;
    m_current.dwDosDateTime = header->FileTime;
    const std::uint64_t modified = Join(header->MtimeLow, header->MtimeHigh);
    m_current.nModified = modified ? FromFileTime(modified, m_current.nModifiedNanoseconds)
                                   : DosDateTimeToTime(header->FileTime);
    m_current.nRedirType = header->RedirType;
    redirect.back() = L'\0';
    m_current.strRedirName.assign(redirect.data());
    record.bSplitAfter = 0;
    if (!isFolder)
        m_dwLastUnpackVersion = header->UnpVer;
    if (listing && (header->Flags & RHDF_SPLITAFTER))
        FollowParts(*header, record);
    else if (header->Flags & RHDF_SPLITAFTER)
        record.bSplitAfter = 1;
    // A file that lacks a part is not listed: damage found on the way is
    // after the entry before it.
    if (!record.bSplitAfter || !listing)
        m_strLastRead = record.strPath;
    if (isFolder)
        return ERAR_SUCCESS;
    record.dwVersionNeeded = record.dwVersionNeededCopy = header->UnpVer;
    record.dwFlags = header->Flags;
    record.dwMethod = header->Method;
    record.dwDosDateTime = header->FileTime;
    record.dwCRC32 = header->FileCRC;
    record.dwPackedSizeLow = header->PackSize;
    record.dwPackedSizeHigh = header->PackSizeHigh;
    record.dwSizeLow = header->UnpSize;
    record.dwSizeHigh = header->UnpSizeHigh;
    // A Unix mode goes to the high half with 0x8000, as in ZIP and 7z records.
    record.dwAttributes = header->HostOS == kHostUnix ? (header->FileAttr << 16) | 0x8000 : header->FileAttr;
    record.dwAttributesCopy = record.dwAttributes;
    m_strEntryPath = record.strPath;
    m_qwEntrySize = m_current.qwSize;
    m_dwEntryDosDateTime = record.dwDosDateTime;
    return ERAR_SUCCESS;
}

void CRarUnpacker::FollowParts(RARHeaderDataEx& header, RARFILEFULLINFO& record)
{
    // The packed size is that of all parts; the checksum of the whole file
    // stands in the last one.
    std::uint64_t packed = Join(header.PackSize, header.PackSizeHigh);
    m_bVolumeMissing = false;
    int step = RARProcessFileW(m_hArchive, RAR_SKIP, nullptr, nullptr);
    if (m_dwArchiveFlags & ROADF_SOLID) {
        // Passing over a file of a solid set decodes it, through all its
        // volumes: the next header is the next entry's.
        if (step == ERAR_SUCCESS) {
            m_bCurrentPassed = true;
            DWORD crc = 0;
            if (ReadSolidParts(packed, crc)) {
                header.FileCRC = crc;
                header.PackSize = static_cast<unsigned>(packed);
                header.PackSizeHigh = static_cast<unsigned>(packed >> 32);
            }
            return;
        }
    } else {
        auto part = std::make_unique<RARHeaderDataEx>();
        while (step == ERAR_SUCCESS) {
            m_bVolumeMissing = false;
            std::memset(part.get(), 0, sizeof *part);
            step = RARReadHeaderEx(m_hArchive, part.get());
            if (step == ERAR_SUCCESS && !(part->Flags & RHDF_SPLITBEFORE))
                step = ERAR_BAD_ARCHIVE; // a part is missing from the volume
            if (step != ERAR_SUCCESS)
                break;
            packed += Join(part->PackSize, part->PackSizeHigh);
            if (!(part->Flags & RHDF_SPLITAFTER)) {
                header.FileCRC = part->FileCRC;
                header.PackSize = static_cast<unsigned>(packed);
                header.PackSizeHigh = static_cast<unsigned>(packed >> 32);
                return; // the last part is now current
            }
            step = RARProcessFileW(m_hArchive, RAR_SKIP, nullptr, nullptr);
        }
    }
    record.bSplitAfter = 1;
    m_bCurrentPassed = true;
    if (m_bVolumeMissing && !RefuseNextVolume())
        return; // not listed; the walk goes on behind it
    m_strDetailedError = ResultText(step);
    // The set ends while the file says it goes on: the volume holding its
    // rest was cut.
    if (step == ERAR_END_ARCHIVE)
        SetDamage(m_strLastRead, L"the archive ends early");
    else if (!NoteDamage(step))
        SetDamage(m_strLastRead, L"a header is damaged or the archive ends early");
}

bool CRarUnpacker::ReadSolidParts(std::uint64_t& packed, DWORD& crc)
{
    if (m_bSideFailed)
        return false;
    Rar::CUtf8Locale utf8;
    if (!m_hSide) {
        std::wstring name = m_strArchivePath.str();
        RAROpenArchiveDataEx data;
        std::memset(&data, 0, sizeof data);
        data.ArcNameW = name.data();
        data.OpenMode = RAR_OM_LIST_INCSPLIT;
        m_hSide = RAROpenArchiveEx(&data);
        if (m_hSide && data.OpenResult == ERAR_SUCCESS) {
            // Volumes that are there are taken; none is asked for.
            RARSetCallback(
                m_hSide,
                [](UINT message, LPARAM, LPARAM, LPARAM mode) -> int {
                    return (message == UCM_CHANGEVOLUMEW || message == UCM_CHANGEVOLUME) && mode == RAR_VOL_ASK ? -1
                                                                                                               : 0;
                },
                0);
            if ((data.Flags & ROADF_ENCHEADERS) && m_bPasswordSet) {
                std::string password = m_strCurrentPassword.ToUtf8();
                RARSetPassword(m_hSide, password.data());
                std::fill(password.begin(), password.end(), '\0');
            }
        } else {
            CloseSideHandle();
            m_bSideFailed = true;
            return false;
        }
    }
    // The side handle stands behind the walk: it moves on to this file's
    // first part, then through its parts.
    auto part = std::make_unique<RARHeaderDataEx>();
    bool found = false;
    std::uint64_t sum = 0;
    for (;;) {
        std::memset(part.get(), 0, sizeof *part);
        if (RARReadHeaderEx(m_hSide, part.get()) != ERAR_SUCCESS)
            break;
        part->FileNameW[std::size(part->FileNameW) - 1] = L'\0';
        if (!found) {
            found = !(part->Flags & RHDF_SPLITBEFORE) && m_strHeaderName.str() == part->FileNameW;
        } else if (!(part->Flags & RHDF_SPLITBEFORE)) {
            break; // the parts ended before the last one
        }
        if (found) {
            sum += Join(part->PackSize, part->PackSizeHigh);
            if (!(part->Flags & RHDF_SPLITAFTER)) {
                packed = sum;
                crc = part->FileCRC;
                return true;
            }
        }
        if (RARProcessFileW(m_hSide, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS)
            break;
    }
    CloseSideHandle();
    m_bSideFailed = true;
    return false;
}

void CRarUnpacker::CloseSideHandle()
{
    if (m_hSide) {
        Rar::CUtf8Locale utf8;
        RARCloseArchive(std::exchange(m_hSide, nullptr));
    }
}

bool CRarUnpacker::GetFileShortInfo(RARFILESHORTINFO& record)
{
    // The header goes to the reader's own full record, whose texts are
    // copied into the caller's buffers: no allocation per entry in a walk.
    RARFILEFULLINFO& full = m_walkRecord;
    if (ReadHeader(full, true) != ERAR_SUCCESS) {
        record = RARFILESHORTINFO();
        return false;
    }
    record.strExtension = full.strExtension;
    record.strTitle = full.strTitle;
    record.strFileName = full.strFileName;
    record.strPath = full.strPath;
    record.bInFolder = full.bInFolder;
    record.bIsFolder = full.bIsFolder;
    record.bSplitAfter = full.bSplitAfter;
    return true;
}

bool CRarUnpacker::GetFileFullInfo(RARFILEFULLINFO& record)
{
    return ReadHeader(record, true) == ERAR_SUCCESS;
}

bool CRarUnpacker::WalkRecords(const std::function<bool(const RARFILEFULLINFO&)>& visit, RARFILEFULLINFO& record,
                               bool listing)
{
    bool more = FindFile();
    while (more) {
        more = FindNextFileW();
        if (!more || ReadHeader(record, listing) != ERAR_SUCCESS)
            return false;
        if (listing && record.bSplitAfter)
            continue; // a file that lacks a volume is not listed
        if (!visit(record))
            return true;
    }
    return false;
}

bool CRarUnpacker::LocateFile(const CString& path, RARFILEFULLINFO& record)
{
    return WalkRecords([&](const RARFILEFULLINFO& entry) { return entry.strPath.CompareNoCase(path) != 0; }, record);
}

bool CRarUnpacker::IsFolder(const CString& path)
{
    const std::wstring below = path.str() + L'/';
    RARFILEFULLINFO record;
    return WalkRecords(
        [&](const RARFILEFULLINFO& entry) {
            const bool isFolder = entry.bIsFolder || entry.bInFolder;
            return !((isFolder && entry.strPath == path) || std::wstring_view(entry.strPath.str()).starts_with(below));
        },
        record, true);
}

CString CRarUnpacker::GetFileOutputInfo(const CString& path)
{
    RARFILEFULLINFO record;
    if (!WalkRecords([&](const RARFILEFULLINFO& entry) { return entry.strPath.CompareNoCase(path) != 0; }, record,
                     true))
        return CString();
    const std::uint64_t size = Join(record.dwSizeLow, record.dwSizeHigh);
    const std::uint64_t packed = Join(record.dwPackedSizeLow, record.dwPackedSizeHigh);
    CString text;
    text.Format(L"Modified - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%, CRC - %08x",
                FormatTimeInUserLocale(DosDateTimeToTm(record.dwDosDateTime), L"%x %X"), FormatOfNumber64(size),
                FormatOfNumber64(packed), CalcRatio(packed, size), record.dwCRC32);
    return text;
}

CString CRarUnpacker::GetFolderOutputInfo(const CString& folder)
{
    return SumEntriesBelow(folder + L'/');
}

CString CRarUnpacker::GetArchiveOutputInfo()
{
    return SumEntriesBelow(CString());
}

CString CRarUnpacker::SumEntriesBelow(const CString& prefix)
{
    if (!m_hArchive && m_strArchivePath.IsEmpty()) {
        m_strDetailedError = kErrorNotOpen;
        return CString();
    }
    INFOTOTALS totals;
    RARFILEFULLINFO record;
    WalkRecords(
        [&](const RARFILEFULLINFO& entry) {
            if (!std::wstring_view(entry.strPath.str()).starts_with(prefix.str()))
                return true;
            if (entry.bIsFolder || entry.bInFolder) {
                const CString relative = entry.strPath.Mid(prefix.GetLength());
                if (!relative.IsEmpty())
                    CheckFolderMap(totals.folders, relative);
                return true;
            }
            ++totals.qwFiles;
            totals.qwSize += Join(entry.dwSizeLow, entry.dwSizeHigh);
            totals.qwPacked += Join(entry.dwPackedSizeLow, entry.dwPackedSizeHigh);
            return true;
        },
        record, true);
    return FormatInfoTotals(totals);
}
