// The disc image reader's frame: recognition, opening, the walk over the item
// list, records, LocateFile and IsFolder.
#include "veskzipadd/iso/CIsoUnpacker.h"

#include "platform/SafePath.h"

#include <cstring>
#include <sys/stat.h>
#include <string_view>

namespace {

// Sixteen blocks of 2048 bytes lie before the first descriptor: 16 x 2048 = 32768.
constexpr std::size_t kRecognitionBlock = 2048;
constexpr QWORD kRecognitionStart = 32768;
// Volume recognition and volume descriptor sets are short; a longer run of
// descriptors is no disc image's.
constexpr int kMaxRecognitionBlocks = 1024;

bool IsIdentifier(const CString& id, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names) {
        if (id == name)
            return true;
    }
    return false;
}

} // namespace

// The base constructor turns bAskBeforeOverwriting on, so the reset has to come after it, here in
// the body.
CIsoUnpacker::CIsoUnpacker() : m_pWriteFolder(std::make_unique<CSafeWriteFolder>())
{
    // The disc image reader starts with every extraction switch clear.
    m_iniUnpack = INIUNPACK();
}

CIsoUnpacker::~CIsoUnpacker()
{
    CloseArchive();
}

// The bound is tested by subtraction because offset + size could wrap. In an image of 4096 bytes,
// 100 bytes at 4000 are refused, as only 96 are left. A short read counts as a failure.
bool CIsoUnpacker::ReadImage(QWORD offset, std::size_t size, BYTE* buffer)
{
    if (offset > m_qwImageSize || size > m_qwImageSize - offset)
        return false;
    return m_fileImage.ReadAt(buffer, size, offset) == static_cast<std::int64_t>(size);
}

// Byte 0 is the descriptor's type, so the identifier is bytes 1 to 5; the buffer must hold at
// least 6 bytes.
CString CIsoUnpacker::GetStandardIdentifier(const BYTE* descriptor)
{
    wchar_t id[6] = {};
    for (int i = 0; i < 5; ++i)
        id[i] = static_cast<wchar_t>(descriptor[1 + i]);
    return CString(id, 5);
}

bool CIsoUnpacker::IsPrimaryVolumeDescriptor(const BYTE* sector)
{
    return sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0 && sector[6] == 1;
}

// Sets at most one of the two flags. UDF is tried first, because a bridge image also carries an
// ISO 9660 descriptor and would otherwise be taken for plain ISO 9660. A file that cannot be
// opened leaves both flags clear.
void CIsoUnpacker::CheckIsoImage(const CString& path)
{
    m_bIso9660 = 0;
    m_bUdf = 0;
    CFileHandle image;
    CString refusal;
    if (!OpenArchiveFile(image, path, refusal))
        return;
    BYTE block[kRecognitionBlock];
    // The descriptors are 2048 bytes apart, or a sector apart when sectors are larger.
    bool udf = false;
    // With 4096-byte sectors the first pass reads 34816, finds no known identifier there and
    // stops; the second pass then goes from 32768 to 36864.
    for (std::size_t step : {kRecognitionBlock, 2 * kRecognitionBlock}) {
        QWORD at = kRecognitionStart;
        for (int n = 0; n < kMaxRecognitionBlocks && !udf; ++n, at += step) {
            if (image.ReadAt(block, sizeof block, at) != static_cast<std::int64_t>(sizeof block))
                break;
            const CString id = GetStandardIdentifier(block);
            if (IsPrimaryVolumeDescriptor(block)) {
                // A bridge image's volume size tells a UDF side cut short.
                const DWORD blockSize = static_cast<DWORD>(block[128]) | static_cast<DWORD>(block[129]) << 8;
                // Block count times block size, widened to 64 bits before the product so that
                // volumes of 4 GB and more do not overflow.
                m_qwDeclaredSize = static_cast<QWORD>(GetLittleEndian32Bit(block + 80)) * blockSize;
            }
            if (IsIdentifier(id, {L"NSR02", L"NSR03"}))
                udf = true;
            else if (!IsIdentifier(id, {L"BEA01", L"BOOT2", L"CD001", L"CDW02", L"TEA01"}))
                break;
        }
        if (udf)
            break;
    }
    if (udf) {
        m_bUdf = 1;
        return;
    }
    // The Primary Volume Descriptor stands at block 16 of an ISO 9660 image;
    // a search of the whole file would read a large non-image to its end.
    QWORD offset = 0;
    // Reads from offset 0 up to block 1039 at most, so an ordinary large file is given up after
    // about 2 MB.
    for (int n = 0; n < 16 + kMaxRecognitionBlocks; ++n, offset += kRecognitionBlock) {
        if (image.ReadAt(block, sizeof block, offset) != static_cast<std::int64_t>(sizeof block))
            break;
        if (IsPrimaryVolumeDescriptor(block)) {
            m_bIso9660 = 1;
            return;
        }
    }
}

// Closes the previous image, recognises the format, opens it, then scans the folder tree into
// m_arrItems. Damage met in a UDF scan can still leave the open successful, with the damage
// recorded.
bool CIsoUnpacker::OpenArchive(const CString& path)
{
    if (!CloseArchive()) {
        SetDetailedError(L"(The image open before cannot be closed.)");
        return false;
    }
    ClearDetailedError();
    ClearDamage();
    if (path.IsEmpty()) {
        SetDetailedError(L"(No image was named.)");
        return false;
    }
    // Only a regular file: opening a FIFO would wait for a writer.
    CFileHandle image;
    CString refusal;
    // A failure without a refusal text goes on: recognition then finds nothing, and the branch
    // below tells a missing file from one that is no image.
    if (!OpenArchiveFile(image, path, refusal) && !refusal.IsEmpty()) {
        SetDetailedError(refusal);
        return false;
    }
    image.Close();
    m_timeOpened = CTime::GetCurrentTime();
    m_dwSectorSize = 0;
    // Has to be cleared before CheckIsoImage, which sets it only when it meets a Primary Volume
    // Descriptor.
    m_qwDeclaredSize = 0;
    CheckIsoImage(path);
    bool opened = false;
    if (m_bIso9660) {
        opened = OpenISO9660(path);
    } else if (m_bUdf) {
        RemoveUDFAllItems();
        opened = OpenUDF(path);
    } else {
        if (!PathExists(path))
            SetDetailedError(L"(The image file cannot be opened.)");
        else
            SetDetailedError(L"(The file is neither an ISO 9660 nor a UDF image.)");
        return false;
    }
    if (!opened) {
        if (m_bUdf && m_qwDeclaredSize > m_qwImageSize) {
            SetDetailedError(L"(The archive is damaged: " + CutShortReason() + L".)");
        } else if (!IsDetailedError())
            SetDetailedError(L"(The image cannot be read: it is damaged or of a kind this reader does not read.)");
        return false;
    }
    RemoveAllItems();
    // Block numbers of an earlier image would make folders of this one look already visited.
    m_mapVisited.clear();
    m_bScanFull = false;
    m_qwScanBudget = 2 * m_qwImageSize + kMaxDirectorySize;
    bool scanned = true;
    if (m_bIso9660) {
        // Only m_bScanFull fails an ISO 9660 open here.
        InitScanISO9660(m_dwRootExtent, m_dwRootSize, CString(), 0);
        scanned = !m_bScanFull;
    } else {
        m_bUdfUnsupported = false;
        scanned = InitScanUDF();
        // A structure that cannot be read is damage: what was read before it
        // stays listed. A bound of the scan, or a first structure of a kind
        // this reader does not read, fails the open.
        if (!scanned && !m_bScanFull && !(m_bUdfUnsupported && m_arrItems.empty())) {
            // The detailed error becomes the damage text, so it is read before it is cleared.
            SetDamage(LastItemPath(), IsDetailedError() ? GetDetailedErrorMessage()
                                                        : CString(L"the image's folder tree cannot be read"));
            ClearDetailedError();
            scanned = true;
        }
    }
    m_mapVisited.clear();
    // Yes-to-all answers given for one image do not carry over to the next.
    m_iniYesToAll = INIYESTOALL();
    if (scanned && m_qwDeclaredSize > m_qwImageSize)
        SetDamage(LastItemPath(), CutShortReason());
    if (!scanned && !IsDetailedError())
        SetDetailedError(L"(The image's folder tree is damaged.)");
    return scanned;
}

CString CIsoUnpacker::CutShortReason() const
{
    CString reason;
    reason.Format(L"the image is cut short (its volume holds %I64u bytes, the file %I64u)", m_qwDeclaredSize,
                  m_qwImageSize);
    return reason;
}

// Succeeds when nothing is open, so it may be called repeatedly. The item list is left alone.
bool CIsoUnpacker::CloseArchive()
{
    m_pWriteFolder->Reset();
    if (!m_fileImage.IsOpen())
        return true;
    return m_fileImage.Close();
}

void CIsoUnpacker::RemoveAllItems()
{
    // The current item points into the list, which owns it, so the pointer goes first.
    m_pCurrentItem = nullptr;
    m_nWalkIndex = 0;
    m_arrItems.clear();
}

void CIsoUnpacker::RemoveUDFAllItems()
{
    m_arrPartitions.clear();
    m_arrVolumes.clear();
}

// Takes ownership of the item. At the limit it is dropped and m_bScanFull is set, which keeps
// OpenArchive from treating the stop as mere damage.
bool CIsoUnpacker::AppendItem(std::unique_ptr<CIsoItemInfo> item)
{
    if (m_arrItems.size() >= kMaxItems) {
        m_bScanFull = true;
        SetDetailedError(L"(The image holds more entries than this reader lists.)");
        return false;
    }
    m_arrItems.push_back(std::move(item));
    return true;
}

bool CIsoUnpacker::EnterDirectory(DWORD volume, DWORD partition, DWORD block, const CString& path, CString& first)
{
    // emplace keeps the path of the first visit; a second visit gets that path in first, which
    // stays untouched for a new directory.
    const auto [at, added] = m_mapVisited.emplace(std::make_tuple(volume, partition, block), path);
    if (!added)
        first = at->second;
    return added;
}

void CIsoUnpacker::SetFolderSeenDamage(const CString& path, const CString& first)
{
    // The added slash keeps siblings apart: "a/b" holds "a/b/c" but not "a/bc". An empty first
    // path is the root, which holds everything.
    const bool holds = first.IsEmpty() || std::wstring_view(path.str()).starts_with(first.str() + L'/');
    SetDamage(LastItemPath(), FolderText(path) + (holds ? L" leads back to " : L" holds the same records as ") +
                                  FolderText(first) + (holds ? L", which holds it" : L""));
}

CString CIsoUnpacker::FolderText(const CString& path)
{
    return path.IsEmpty() ? CString(L"the root folder") : L"the folder \"" + path + L"\"";
}

// Bounds the directory data read in total. With 100 left, 60 is granted and leaves 40; another 60
// is refused. Testing first keeps the unsigned budget from wrapping.
bool CIsoUnpacker::TakeScanBudget(QWORD size)
{
    if (size > m_qwScanBudget) {
        m_bScanFull = true;
        SetDetailedError(L"(The image's folders share their data over and over; the scan stops.)");
        return false;
    }
    m_qwScanBudget -= size;
    return true;
}

// An all-zero date gives the time the image was opened, an out-of-range one an empty CTime. Days
// are checked only against 31, whatever the month.
CTime CIsoUnpacker::MakeRecordingTime(int year, int month, int day, int hour, int minute, int second) const
{
    if (year == 0 && month == 0 && day == 0 && hour == 0 && minute == 0 && second == 0)
        return m_timeOpened;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        hour < 0 || minute < 0 || second < 0)
        return CTime();
    return CTime(LocalTimeToTime(year, month, day, hour, minute, second));
}

bool CIsoUnpacker::FindFile()
{
    m_nWalkIndex = 0;
    m_pCurrentItem = nullptr;
    return !m_arrItems.empty();
}

// Steps to the next item and returns whether more follow it. Three items give true, true, false,
// and the third is current despite the false, so callers handle the item before testing the
// result.
bool CIsoUnpacker::FindNextFileW()
{
    if (m_arrItems.empty())
        return false;
    if (m_nWalkIndex >= m_arrItems.size()) {
        m_pCurrentItem = m_arrItems.back().get();
        return false;
    }
    m_pCurrentItem = m_arrItems[m_nWalkIndex++].get();
    return m_nWalkIndex < m_arrItems.size();
}

void CIsoUnpacker::EmptyShortInfo(ISOFILESHORTINFO& record)
{
    record = ISOFILESHORTINFO();
}

void CIsoUnpacker::EmptyFullInfo(ISOFILEFULLINFO& record)
{
    record = ISOFILEFULLINFO();
}

namespace {

// Name parts from the entry's own name (a dot in a folder name plays no part).
template <typename RECORD>
void SetIsoNameParts(RECORD& record, const CIsoItemInfo& item)
{
    record.strPath = item.m_strPath;
    record.strFileName = item.m_strName;
    record.bIsFolder = item.m_bIsFolder;
    record.bInFolder = item.m_strPath.Find(L'/') >= 0 ? 1 : 0;
    // "x.tar.gz" gives title "x.tar" and extension "gz"; a name without a dot is all title.
    const int dot = item.m_strName.ReverseFind(L'.');
    record.strExtension = dot < 0 ? CString() : item.m_strName.Mid(dot + 1);
    record.strTitle = dot < 0 ? item.m_strName : item.m_strName.Left(dot);
}

} // namespace

// Needs a current item from FindNextFileW or LocateFile; without one the record comes back empty.
bool CIsoUnpacker::GetFileShortInfo(ISOFILESHORTINFO& record)
{
    EmptyShortInfo(record);
    if (!m_pCurrentItem)
        return false;
    SetIsoNameParts(record, *m_pCurrentItem);
    return true;
}

bool CIsoUnpacker::GetFileFullInfo(ISOFILEFULLINFO& record)
{
    EmptyFullInfo(record);
    if (!m_pCurrentItem)
        return false;
    const CIsoItemInfo& item = *m_pCurrentItem;
    SetIsoNameParts(record, item);
    record.dwExtent = item.m_dwExtent;
    record.dwSize = item.m_dwSize;
    record.timeModified = item.m_timeModified;
    record.timeAccessed = item.m_timeAccessed;
    record.bHidden = item.m_bHidden;
    record.qwSize = item.m_qwSize;
    // Three recorded blocks of 2048 bytes give 6144; with none recorded, the information length
    // stands in.
    record.qwPackedSize = item.m_qwBlocksRecorded != 0 ? item.m_qwBlocksRecorded * m_dwSectorSize : item.m_qwSize;
    return true;
}

// Takes the first match, ignoring case, and leaves it current for the record getters. A miss
// leaves no current item.
bool CIsoUnpacker::LocateFile(const CString& path)
{
    bool more = FindFile();
    while (more) {
        more = FindNextFileW();
        if (m_pCurrentItem->m_strPath.CompareNoCase(path) == 0)
            return true;
    }
    m_pCurrentItem = nullptr;
    return false;
}

// A folder also counts when it is only implied: "a" is found through a listed folder "a/b". Files
// are passed over, and case matters here, unlike in LocateFile. The walk restarts, so the current
// item changes.
bool CIsoUnpacker::IsFolder(const CString& path)
{
    const std::wstring below = path.str() + L'/';
    bool more = FindFile();
    while (more) {
        more = FindNextFileW();
        const CIsoItemInfo& item = *m_pCurrentItem;
        if (item.m_bIsFolder && (item.m_strPath == path || std::wstring_view(item.m_strPath.str()).starts_with(below)))
            return true;
    }
    return false;
}
