#include "veskzipadd/rar/CRarUnpacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/SafePath.h"
#include "veskzipadd/common/InfoTotals.h"
#include "veskzipadd/rar/RarLayer.h"

#include <string_view>
#include <utility>

using namespace Rar;

namespace {

constexpr const wchar_t* kCaption = L"Vesk-ZIP Archiver";
constexpr const wchar_t* kErrorNotOpen = L"(No archive is open.)";

std::uint64_t Join(DWORD low, DWORD high)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

CRarUnpacker::CRarUnpacker() : m_pFolders(std::make_unique<CSafeWriteFolder>()) {}

CRarUnpacker::~CRarUnpacker()
{
    CloseHandle();
    WipeString(m_strPassword);
    WipeString(m_strCurrentPassword);
}

void CRarUnpacker::CloseHandle()
{
    if (m_hArchive) {
        RARCloseArchive(m_hArchive);
        m_hArchive = nullptr;
    }
}

bool CRarUnpacker::OpenArchive(const CString& path)
{
    CloseHandle();
    m_strDetailedError.Empty();
    ClearDamage();
    m_strArchivePath = path;
    m_iniYesToAll = INIYESTOALL();
    m_nWalkPosition = 0;
    RAROPENARCHIVEDATAEX data;
    data.strArcName = path;
    data.nOpenMode = 1;
    // Encrypted headers fail the open as any other failure: nobody is asked
    // for a password that could not be used.
    m_hArchive = RAROpenArchiveEx(data, &m_strDetailedError);
    return m_hArchive != nullptr;
}

bool CRarUnpacker::CloseArchive()
{
    if (m_hArchive && RARCloseArchive(std::exchange(m_hArchive, nullptr)) == ERAR_ECLOSE)
        return false;
    return true;
}

bool CRarUnpacker::Reopen()
{
    m_nWalkPosition = -1;
    m_strLastRead.Empty();
    // Unchanged volumes need not be read again to start at the first header.
    if (m_hArchive && RARRewindArchive(m_hArchive)) {
        m_nWalkPosition = 0;
        return true;
    }
    CloseHandle();
    if (m_strArchivePath.IsEmpty()) {
        m_strDetailedError = kErrorNotOpen;
        return false;
    }
    RAROPENARCHIVEDATAEX data;
    data.strArcName = m_strArchivePath;
    data.nOpenMode = 1;
    m_hArchive = RAROpenArchiveEx(data, &m_strDetailedError);
    if (!m_hArchive)
        return false;
    m_nWalkPosition = 0;
    return true;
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

bool CRarUnpacker::IsDamageResult(int result)
{
    // A password or a method this system lacks is no damage of the archive.
    return result != ERAR_SUCCESS && result != ERAR_END_ARCHIVE && result != ERAR_MISSING_PASSWORD &&
           result != ERAR_BAD_PASSWORD && result != ERAR_ENCRYPTION_UNSUPPORTED && result != ERAR_NO_MEMORY &&
           result != ERAR_STOPPED;
}

bool CRarUnpacker::SkipEntry()
{
    const int result = RARProcessFileW(m_hArchive, RAR_SKIP, CString(), CString());
    if (IsDamageResult(result)) {
        const CString text = RARGetErrorText(m_hArchive);
        SetDamage(m_strLastRead, text.IsEmpty() ? CString(L"the data of that entry cannot be passed over") : text);
    }
    return result == ERAR_SUCCESS;
}

int CRarUnpacker::ReadHeader(RARFILEFULLINFO& record)
{
    record = RARFILEFULLINFO();
    if (!m_hArchive)
        return ERAR_UNKNOWN;
    RARHEADERDATAEX header;
    const int result = RARReadHeaderEx(m_hArchive, header);
    if (result != ERAR_SUCCESS) {
        if (result != ERAR_END_ARCHIVE)
            m_strDetailedError = RARGetErrorText(m_hArchive);
        if (IsDamageResult(result))
            SetDamage(m_strLastRead, m_strDetailedError.IsEmpty() ? CString(L"a header cannot be read")
                                                                  : m_strDetailedError);
        // The end of what could be read of an archive that ends early.
        if (result == ERAR_END_ARCHIVE && !RARGetDamage(m_hArchive).IsEmpty())
            SetDamage(m_strLastRead, RARGetDamage(m_hArchive));
        return result;
    }
    const bool isFolder = (header.dwFlags & RHDF_DIRECTORY) != 0;
    SetArchiveEntryNames(record, header.strFileName, isFolder);
    m_strLastRead = record.strPath;
    record.bSplitAfter = (header.dwFlags & RHDF_SPLITAFTER) ? 1 : 0;
    if (isFolder)
        return ERAR_SUCCESS;
    record.dwVersionNeeded = record.dwVersionNeededCopy = header.dwUnpVer;
    record.dwFlags = header.dwFlags;
    record.dwMethod = header.dwMethod;
    record.dwDosDateTime = header.dwFileTime;
    record.dwCRC32 = header.dwFileCRC;
    record.dwPackedSizeLow = header.dwPackSize;
    record.dwPackedSizeHigh = header.dwPackSizeHigh;
    record.dwSizeLow = header.dwUnpSize;
    record.dwSizeHigh = header.dwUnpSizeHigh;
    record.dwAttributes = record.dwAttributesCopy = header.dwFileAttr;
    TakeEntry(record); // what UnpackCurrentFile shows of the new file
    return ERAR_SUCCESS;
}

bool CRarUnpacker::GetFileShortInfo(RARFILESHORTINFO& record)
{
    record = RARFILESHORTINFO();
    RARFILEFULLINFO full;
    // A walk shows no message: a header that cannot be read is damage, said
    // by the walk's end.
    if (ReadHeader(full) != ERAR_SUCCESS)
        return false;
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
    return ReadHeader(record) == ERAR_SUCCESS;
}

bool CRarUnpacker::WalkRecords(const std::function<bool(const RARFILEFULLINFO&)>& visit, RARFILEFULLINFO& record)
{
    bool more = FindFile();
    while (more) {
        more = FindNextFileW();
        if (ReadHeader(record) != ERAR_SUCCESS)
            return false;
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
        record);
}

CString CRarUnpacker::GetFileOutputInfo(const CString& path)
{
    RARFILEFULLINFO record;
    if (!LocateFile(path, record))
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
        record);
    return FormatInfoTotals(totals);
}

void CRarUnpacker::ReportEncrypted()
{
    m_strDetailedError = L"(" + CString(kErrorEncrypted) + L")";
    if (m_bEncryptionReported)
        return;
    m_bEncryptionReported = true;
    GetEngineHost().MessageBox(kErrorEncrypted, kCaption, MB_OK | MB_ICONERROR);
}
