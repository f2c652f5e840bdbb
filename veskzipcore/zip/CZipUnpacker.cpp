/*
 * Opens a ZIP archive, checks its central directory and walks the entries in directory order.
 * OpenArchive must succeed first: it sets the directory's bounds and entry count from the end
 * records, or from a directory rebuilt in memory out of local headers when the end record is
 * missing. GetDirectoryBytes hides which of the two sources is in use. FindFile and FindNextFileW
 * move one shared walk position, and the GetFile methods decode the header there. WalkEntries
 * drives both for the searches, so a search replaces a walk in progress.
 */
#include "veskzipcore/zip/CZipUnpacker.h"

#include "veskzipcore/zip/CZipExtractState.h"
#include "veskzipcore/zip/CZipReadWindow.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipLocalScan.h"
#include "veskzipcore/zip/ZipNames.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"
#include "veskzipcore/zip/ZipUndoRecord.h"

#include <string_view>
#include <vector>

CZipUnpacker::CZipUnpacker()
    : CEngineProtocol(kUnpackKind), m_pEndInfo(std::make_unique<ZIPENDINFO>()),
      m_pExtract(std::make_unique<CZipExtractState>()), m_pWindow(std::make_unique<CZipReadWindow>())
{
}

// Defined here, where the types the header only forward-declares are complete, as the unique_ptr
// members need to delete them.
CZipUnpacker::~CZipUnpacker() = default;

// Covers what belongs to one archive; the file handle, m_bRestored, the settings and the
// yes-to-all answers stay as they are.
void CZipUnpacker::ResetOpenState()
{
    *m_pEndInfo = ZIPENDINFO();
    // The window remembers positions but not the file they came from, so without this the next
    // archive could be given bytes of the previous one.
    m_pWindow->Reset();
    m_strArchivePath.Empty();
    m_qwEntries = m_qwCDOffset = m_qwCDSize = m_qwPrefix = 0;
    m_qwCDStartPos = m_qwCDEndPos = 0;
    m_qwWalkPos = 0;
    m_nWalkIndex = -1;
    m_bWalkCurrent = false;
    m_wNameLen = m_wExtraLen = m_wCommentLen = 0;
    m_bPasswordKnown = 0;
    WipeZipPassword(m_strPassword);
    m_pExtract->Clear();
    m_scannedDirectory.clear();
    m_scannedDirectory.shrink_to_fit();
    m_bScanned = false;
}

bool CZipUnpacker::OpenArchive(const CString& path)
{
    ClearDetailedError();
    ClearDamage();
    if (m_fileArchive.IsOpen())
        m_fileArchive.Close();
    ResetOpenState();

    // A change of the archive that was cut off is undone first; a record
    // this account did not write refuses the open.
    CString undoRefusal;
    // Runs before the file is opened, so the handle refers to what the restore left at the path.
    const ZIPUNDORESULT undo = RestoreZipArchiveIfInterrupted(path, &undoRefusal);
    if (undo == ZIPUNDORESULT::Refused) {
        SetDetailedError(undoRefusal);
        return false;
    }
    m_bRestored = undo == ZIPUNDORESULT::Restored;
    // Only a regular file: a FIFO or device never blocks the open, and the
    // type is that of the file opened, not of a path that may have changed.
    CString refusal;
    if (!OpenArchiveFile(m_fileArchive, path, refusal)) {
        SetDetailedError(refusal.IsEmpty() ? CString(kErrorOpeningFile) : refusal);
        return false;
    }

    ZipEndSearch found = FindZipEndRecords(m_fileArchive, *m_pEndInfo);
    if (found == ZipEndSearch::Found) {
        const ZIPENDINFO& end = *m_pEndInfo;
        m_qwEntries = end.qwEntries;
        m_qwCDOffset = end.qwCDOffset;
        m_qwCDSize = end.qwCDSize;
        m_qwPrefix = end.qwPrefix;
        m_qwCDStartPos = end.GetCDStartPos();
        m_qwCDEndPos = end.qwCDEndPos;
        // NotZip rather than Missing: an archive with an end record but a broken directory is
        // refused, without the fallback to local headers.
        if (!CheckCentralDirectory())
            found = ZipEndSearch::NotZip;
    }
    // A file cut short has lost its end record: its local headers list
    // what it still holds whole.
    if (found == ZipEndSearch::Missing && OpenFromLocalHeaders())
        found = ZipEndSearch::Found;
    if (found != ZipEndSearch::Found) {
        SetDetailedError(found == ZipEndSearch::ReadError ? kErrorOpeningFile : kErrorStructure);
        m_fileArchive.Close();
        ResetOpenState();
        return false;
    }
    // Stored only now, because OpenFromLocalHeaders resets the open state and would empty it.
    m_strArchivePath = path;
    m_iniYesToAll = INIYESTOALL();
    return true;
}

bool CZipUnpacker::OpenFromLocalHeaders()
{
    ClearDamage();
    ZIPLOCALSCAN scan;
    if (!ScanZipLocalHeaders(m_fileArchive, *m_pWindow, scan))
        return false;
    // Comes before the members below are filled, since it would clear them. It also leaves
    // m_qwCDStartPos at 0, which is where the rebuilt directory begins.
    ResetOpenState();
    m_scannedDirectory = std::move(scan.directory);
    m_bScanned = true;
    m_qwCDSize = m_scannedDirectory.size();
    m_qwCDEndPos = m_scannedDirectory.size();
    // Counts the rebuilt records and collects their data ranges just as for a directory in the
    // file; m_bScanned and the end position must be set by now.
    if (!CheckCentralDirectory()) {
        ResetOpenState();
        return false;
    }
    CString reason;
    switch (scan.stop) {
    case ZipScanStop::FileEnd:
        reason = L"the central directory is missing";
        break;
    case ZipScanStop::EndsInside:
        if (scan.strCutName.empty()) {
            reason.Format(L"the central directory is missing and the file ends inside the header at offset %I64u",
                          scan.qwStopPos);
        } else {
            // The cut entry has no central header, so a blank one carrying only its flags lets
            // FillZipShortInfo turn the raw name into a path as for other entries.
            ZIPCENTRALHEADER header;
            header.wFlags = scan.wCutFlags;
            ZIPFILESHORTINFO record;
            FillZipShortInfo(header, scan.strCutName, record);
            reason.Format(L"the central directory is missing and the file ends inside \"%s\"",
                          record.strPath.GetString());
        }
        break;
    case ZipScanStop::CentralDirectory:
        reason = L"the central directory is cut short and its end record is missing";
        break;
    case ZipScanStop::NoHeader:
        reason.Format(L"the central directory is missing and no entry header stands at offset %I64u", scan.qwStopPos);
        break;
    }
    // qwLastRecordPos counts in the rebuilt directory, so this lookup works only while m_bScanned
    // and the bounds are set.
    SetDamage(scan.qwEntries ? GetCentralHeaderPath(scan.qwLastRecordPos) : CString(), reason);
    return true;
}

// A pointer into the window lasts only until the next call, so callers fetch again after each one
// and keep no older pointer.
const BYTE* CZipUnpacker::GetDirectoryBytes(QWORD pos, std::size_t size)
{
    if (!m_bScanned)
        return m_pWindow->Get(m_fileArchive, pos, size);
    // Testing pos first keeps the unsigned subtraction from wrapping. With 100 bytes held, pos 60
    // and size 46 give 40 < 46, hence null.
    if (pos > m_scannedDirectory.size() || m_scannedDirectory.size() - pos < size)
        return nullptr;
    return m_scannedDirectory.data() + pos;
}

bool CZipUnpacker::CloseArchive()
{
    if (!m_fileArchive.IsOpen())
        return false;
    bool ok = m_fileArchive.Close();
    // The state is dropped even when closing failed; only the result tells the caller.
    ResetOpenState();
    return ok;
}

// Every central header of the central directory must lie wholly inside it;
// the records are counted to the directory's end (or to the first place
// where no central header begins), and that count is the walk's when the end
// record's differs, as the writer counts them. The entries' data ranges are
// kept: an entry whose data overlaps another's is not extracted.
bool CZipUnpacker::CheckCentralDirectory()
{
    QWORD pos = m_qwCDStartPos;
    QWORD count = 0;
    QWORD lastPos = m_qwCDEndPos; // the last central header read (none yet)
    std::vector<ZIPDATARANGE> ranges;
    while (pos < m_qwCDEndPos) {
        const QWORD left = m_qwCDEndPos - pos;
        // Fewer than 4 bytes may be left; asking for just those avoids a needless read failure,
        // and the test below then ends the loop.
        const BYTE* p = GetDirectoryBytes(pos, left < 4 ? static_cast<std::size_t>(left) : 4);
        if (!p)
            return false;
        if (left < 4 || GetLittleEndian32Bit(p) != ZIP_CENTRAL_HEADER_SIGNATURE) {
            // Only a digital signature record may stand between the last
            // central header and the end records; anything else cuts the
            // directory short.
            if (left < 4 || GetLittleEndian32Bit(p) != ZIP_DIGITAL_SIGNATURE_SIGNATURE) {
                CString reason;
                reason.Format(L"the central directory holds no header at offset %I64u", pos);
                SetDamage(GetCentralHeaderPath(lastPos), reason);
            }
            break;
        }
        ZIPCENTRALHEADER header;
        // A record that has the signature but does not fit fails the whole check, whereas a
        // missing signature above only ends the count.
        if (left < ZIP_CENTRAL_HEADER_SIZE)
            return false;
        p = GetDirectoryBytes(pos, ZIP_CENTRAL_HEADER_SIZE);
        if (!p || !ParseCentralHeader(p, header) || header.GetTotalSize() > left)
            return false;
        // The lengths are known only after the fixed part is parsed, hence the second fetch. Three
        // 16-bit lengths add at most 196,605 bytes to the 46 fixed ones, which fits the window's
        // 262,144.
        p = GetDirectoryBytes(pos, static_cast<std::size_t>(header.GetTotalSize()));
        if (!p)
            return false;
        ranges.push_back(GetZipDataRange(header, p + ZIP_CENTRAL_HEADER_SIZE + header.wNameLength, header.wExtraLength));
        lastPos = pos;
        pos += header.GetTotalSize();
        ++count;
    }
    // If the end record says 5 but a gap follows the third header, this becomes 3 and the walk
    // ends there.
    m_qwEntries = count;
    m_pExtract->ranges.Assign(std::move(ranges));
    return true;
}

bool CZipUnpacker::ReadCentralHeader(QWORD pos, ZIPCENTRALHEADER& header, const BYTE*& variable)
{
    variable = nullptr;
    // The range tests come before the subtraction, which would wrap for a pos beyond the end. They
    // also reject the end position itself, which CheckCentralDirectory passes for "no header yet".
    if (!m_fileArchive.IsOpen() || pos < m_qwCDStartPos || pos >= m_qwCDEndPos ||
        m_qwCDEndPos - pos < ZIP_CENTRAL_HEADER_SIZE)
        return false;
    const BYTE* p = GetDirectoryBytes(pos, ZIP_CENTRAL_HEADER_SIZE);
    if (!p || !ParseCentralHeader(p, header))
        return false;
    const QWORD total = header.GetTotalSize();
    if (total > m_qwCDEndPos - pos)
        return false;
    p = GetDirectoryBytes(pos, static_cast<std::size_t>(total));
    if (!p)
        return false;
    // Taken from the second fetch, because that one may have refilled the window and moved the
    // bytes.
    variable = p + ZIP_CENTRAL_HEADER_SIZE;
    return true;
}

CString CZipUnpacker::GetCentralHeaderPath(QWORD pos)
{
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    ZIPFILESHORTINFO record;
    if (ReadCentralHeader(pos, header, variable))
        FillZipShortInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                         record);
    return record.strPath;
}

bool CZipUnpacker::ReadCurrentHeader(ZIPCENTRALHEADER& header, const BYTE*& variable)
{
    variable = nullptr;
    if (!m_bWalkCurrent)
        return false;
    return ReadCentralHeader(m_qwWalkPos, header, variable);
}

bool CZipUnpacker::FindFile()
{
    m_nWalkIndex = -1;
    m_bWalkCurrent = false;
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCentralHeader(m_qwCDStartPos, header, variable))
        return false;
    m_qwWalkPos = m_qwCDStartPos;
    m_bWalkCurrent = true;
    // The lengths are kept so that FindNextFileW can step over this record without reading it
    // again.
    m_wNameLen = header.wNameLength;
    m_wExtraLen = header.wExtraLength;
    m_wCommentLen = header.wCommentLength;
    m_nWalkIndex = 0;
    return true;
}

// After the first call the index is the one-based number of the current entry. With 3 entries the
// calls give 1 true, 2 true, 3 false, and the third entry is still current and readable after that
// false.
bool CZipUnpacker::FindNextFileW()
{
    if (m_nWalkIndex < 0 || !m_bWalkCurrent)
        return false;
    if (m_nWalkIndex == 0) {
        m_nWalkIndex = 1;
        return m_qwEntries != 1;
    }
    // A header at 1000 with a 10-byte name and no extra field or comment puts the next one at
    // 1056.
    const QWORD next = m_qwWalkPos + ZIP_CENTRAL_HEADER_SIZE + m_wNameLen + m_wExtraLen + m_wCommentLen;
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCentralHeader(next, header, variable)) {
        // Ends the walk for good: further calls return false until FindFile or SetWalkPoint sets a
        // current entry.
        m_bWalkCurrent = false;
        return false;
    }
    m_qwWalkPos = next;
    ++m_nWalkIndex;
    m_wNameLen = header.wNameLength;
    m_wExtraLen = header.wExtraLength;
    m_wCommentLen = header.wCommentLength;
    return static_cast<QWORD>(m_nWalkIndex) != m_qwEntries;
}

bool CZipUnpacker::GetFileShortInfo(ZIPFILESHORTINFO& record)
{
    if (!m_fileArchive.IsOpen())
        return false;
    // Cleared before the header is read, so a failed read does not leave the previous entry's
    // names in a reused record.
    record.strExtension.Empty();
    record.strTitle.Empty();
    record.strFileName.Empty();
    record.strPath.Empty();
    record.bInFolder = 0;
    record.bIsFolder = 0;
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrentHeader(header, variable))
        return false;
    FillZipShortInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength), record);
    return true;
}

bool CZipUnpacker::GetFileFullInfo(ZIPFILEFULLINFO& record)
{
    if (!m_fileArchive.IsOpen())
        return false;
    record = ZIPFILEFULLINFO();
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrentHeader(header, variable))
        return false;
    // The extra field directly follows the name, hence the offset by the name length.
    FillZipFullInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                    variable + header.wNameLength, record);
    return true;
}

bool CZipUnpacker::WalkEntries(const std::function<bool(const ZIPFILEFULLINFO&)>& visit)
{
    ZIPFILEFULLINFO record;
    bool more = FindFile();
    while (more) {
        // Advances before reading: the first call stays on the first entry, and a false result
        // still leaves the last entry to be visited. Because the step is already done, a visit
        // that stops the walk leaves its own entry current.
        more = FindNextFileW();
        if (!GetFileFullInfo(record))
            return false;
        if (!visit(record))
            return true;
    }
    return false;
}

bool CZipUnpacker::LocateFile(const CString& path)
{
    // The visitor returns true to go on, so the walk stops at the first match; of several equal
    // paths the earliest in the directory wins.
    return WalkEntries([&](const ZIPFILEFULLINFO& record) { return record.strPath.CompareNoCase(path) != 0; });
}

bool CZipUnpacker::IsFolder(const CString& path)
{
    // The added slash keeps "docs" from matching "docs2/a.txt", while "docs/" and "docs/a.txt"
    // both match. Unlike LocateFile, the comparison is case-sensitive.
    const CString prefix = path + L'/';
    const std::wstring_view want(prefix.str());
    return WalkEntries([&](const ZIPFILEFULLINFO& record) {
        if (!record.bInFolder && !record.bIsFolder)
            return true;
        return !std::wstring_view(record.strPath.str()).starts_with(want);
    });
}
