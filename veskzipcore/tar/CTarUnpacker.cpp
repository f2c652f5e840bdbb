// The tar reader: open, walk, entry records and information texts.
#include "veskzipcore/tar/CTarUnpacker.h"

#include "platform/CTime.h"
#include "platform/SafePath.h"
#include "veskzipcore/tar/TarFormat.h"

#include <string_view>

namespace {

// Totals gathered during one walk. Files are added through AddFile, while the folder count is the
// size of the map, which the visitor fills itself through CheckFolderMap.
struct CTarTotals
{
    QWORD qwFiles = 0;
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
    CFolderMap folders;

    void AddFile(const TARENTRY& entry)
    {
        ++qwFiles;
        qwSize += entry.qwSize;
        qwPackedSize += entry.qwPackedSize;
    }

    CString Format() const
    {
        CString text;
        text.Format(L"Files - %s, Folders - %s, Size - %s bytes, Packed - %s bytes", FormatOfNumber64(qwFiles),
                    FormatOfNumber64(folders.size()), FormatOfNumber64(qwSize), FormatOfNumber64(qwPackedSize));
        return text;
    }
};

} // namespace

CTarUnpacker::CTarUnpacker()
    : CEngineProtocol(kUnpackEveryReportKind), m_pWindow(std::make_unique<CTarReadWindow>()),
      m_pEntry(std::make_unique<TARENTRY>()), m_pWriteFolder(std::make_unique<CSafeWriteFolder>())
{
}

CTarUnpacker::~CTarUnpacker() = default;

bool CTarUnpacker::OpenArchive(const CString& path)
{
    ClearDetailedError();
    CloseArchive();
    CString error;
    if (!OpenRegularFile(m_fileArchive, path, error, kErrorOpeningFile)) {
        SetDetailedError(error);
        return false;
    }
    m_strArchivePath = path;
    m_iniYesToAll = INIYESTOALL();
    ClearDamage();
    return true;
}

bool CTarUnpacker::CloseArchive()
{
    m_pWindow->SetFeed(nullptr); // empties the window too
    m_bEntryRead = m_bEntryValid = false;
    m_qwHeaderOffset = 0;
    m_bFirstStep = 0;
    m_strArchivePath.Empty();
    if (!m_fileArchive.IsOpen())
        return true;
    return m_fileArchive.Close();
}

// The record at m_qwHeaderOffset is read once and cached, and so is a failed read: further calls
// give null without reading again. Code that moves the offset must clear m_bEntryRead, or the old
// entry would stay current. The returned pointer is to the shared m_pEntry, which the next read
// overwrites.
const TARENTRY* CTarUnpacker::CurrentEntry()
{
    if (!IsArchiveOpen())
        return nullptr;
    if (!m_bEntryRead) {
        CString reason;
        const TARREAD read = ReadTarEntry(m_fileArchive, *m_pWindow, m_qwHeaderOffset, *m_pEntry, reason);
        m_bEntryValid = read == TARREAD::Entry;
        m_bEntryRead = true;
        if (read == TARREAD::Damaged)
            SetDamage(GetLastReadPath(), reason);
        else if (m_bEntryValid)
            m_qwLastRead = m_qwHeaderOffset + 1;
    }
    return m_bEntryValid ? m_pEntry.get() : nullptr;
}

// m_qwLastRead holds the header offset plus 1, so that 0 can mean no entry yet: a header at offset
// 0 is kept as 1. The local entry leaves m_pEntry untouched.
CString CTarUnpacker::GetLastReadPath()
{
    // Read again only when damage is met: a walk keeps no path per entry.
    TARENTRY entry;
    CString reason;
    if (m_qwLastRead == 0 ||
        ReadTarEntry(m_fileArchive, *m_pWindow, m_qwLastRead - 1, entry, reason) != TARREAD::Entry)
        return CString();
    return entry.strPath;
}

// Only rewinds; nothing is read, so true says that an archive is open, not that it has an entry.
bool CTarUnpacker::FindFile()
{
    if (!IsArchiveOpen())
        return false;
    m_qwHeaderOffset = 0;
    m_bEntryRead = false;
    m_bFirstStep = 1;
    m_qwLastRead = 0;
    return true;
}

// True says only that an archive is open; the end or damage shows when the record getters return
// false. The first call after FindFile stays at offset 0, the second moves to that entry's qwNext.
bool CTarUnpacker::FindNextFileW()
{
    if (!IsArchiveOpen())
        return false;
    if (m_bFirstStep) {
        m_bFirstStep = 0;
        return true;
    }
    // Past the end nothing follows: the next record read fails again.
    if (const TARENTRY* entry = CurrentEntry()) {
        m_qwHeaderOffset = entry->qwNext;
        m_bEntryRead = false;
    }
    return true;
}

bool CTarUnpacker::GetFileShortInfo(TARFILESHORTINFO& record)
{
    EmptyShortInfo(record);
    const TARENTRY* entry = CurrentEntry();
    if (!entry)
        return false;
    FillTarShortInfo(*entry, record);
    return true;
}

bool CTarUnpacker::GetFileFullInfo(TARFILEFULLINFO& record)
{
    EmptyFullInfo(record);
    const TARENTRY* entry = CurrentEntry();
    if (!entry)
        return false;
    FillTarFullInfo(*entry, record);
    return true;
}

// True means visit returned false, with that entry still cached for the record getters; false
// means the end, damage or no open archive. The walk shares its position with FindFile and
// FindNextFileW, so it upsets an enumeration in progress.
bool CTarUnpacker::WalkEntries(const std::function<bool(const TARENTRY&)>& visit)
{
    if (!FindFile())
        return false;
    // The entry where visit stops is current, and the next step leaves it.
    m_bFirstStep = 0;
    for (;;) {
        const TARENTRY* entry = CurrentEntry();
        if (!entry)
            return false;
        if (!visit(*entry))
            return true;
        m_qwHeaderOffset = entry->qwNext;
        m_bEntryRead = false;
    }
}

// The lambda asks to go on while the paths differ, so the first match regardless of case wins.
bool CTarUnpacker::LocateFile(const CString& path)
{
    return WalkEntries([&](const TARENTRY& entry) { return entry.strPath.CompareNoCase(path) != 0; });
}

bool CTarUnpacker::IsFolder(const CString& path)
{
    // The slash keeps folder docs from matching docs2/a.txt; docs/a.txt matches even without an
    // entry for the folder itself.
    const CString prefix = path + L'/';
    const std::wstring_view want(prefix.str());
    return WalkEntries([&](const TARENTRY& entry) {
        if (!entry.bIsFolder && entry.strPath.Find(L'/') < 0)
            return true;
        return !std::wstring_view(entry.strPath.str()).starts_with(want);
    });
}

CString CTarUnpacker::GetFileOutputInfo(const CString& path)
{
    TARFILEFULLINFO record;
    // LocateFile leaves the match current and GetFileFullInfo takes it from there, so the order
    // matters.
    if (!LocateFile(path) || !GetFileFullInfo(record))
        return CString();
    CString text;
    text.Format(L"Modified - %s, Size - %s bytes, Packed - %s bytes, Mode - %s, User - %s, Group - %s",
                record.timeModified.Format(L"%x %X"), FormatOfNumber64(record.qwSize),
                FormatOfNumber64(record.qwPackedSize), record.strMode, record.strUser, record.strGroup);
    if (!record.strLink.IsEmpty())
        text += L", Link - " + record.strLink;
    return text;
}

CString CTarUnpacker::GetFolderOutputInfo(const CString& folder)
{
    if (!IsArchiveOpen())
        return CString();
    const CString prefix = folder + L'/';
    const std::wstring_view want(prefix.str());
    CTarTotals totals;
    // The visitor goes on each time, so the walk ends at the archive's end or at damage, and the
    // totals cover what came before.
    WalkEntries([&](const TARENTRY& entry) {
        const std::wstring_view path(entry.strPath.str());
        if (!path.starts_with(want))
            return true;
        if (!entry.bIsFolder)
            totals.AddFile(entry);
        // For folder docs, docs/a/b.txt leaves a/b.txt, whose slash sends it to the folder map;
        // docs/c.txt leaves c.txt, which does not go there.
        CString rest(path.substr(want.size()));
        if (rest.Find(L'/') >= 0)
            CheckFolderMap(totals.folders, rest);
        return true;
    });
    return totals.Format();
}

CString CTarUnpacker::GetArchiveOutputInfo()
{
    if (!IsArchiveOpen())
        return CString();
    CTarTotals totals;
    WalkEntries([&](const TARENTRY& entry) {
        if (!entry.bIsFolder)
            totals.AddFile(entry);
        // The paths of files are passed on too, not just those of folder entries.
        if (entry.strPath.Find(L'/') >= 0)
            CheckFolderMap(totals.folders, entry.strPath);
        return true;
    });
    return totals.Format();
}
