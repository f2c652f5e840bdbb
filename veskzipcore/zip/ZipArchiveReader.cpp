#include "veskzipcore/zip/ZipArchiveReader.h"

CZipArchiveReader::~CZipArchiveReader()
{
    Close();
}

bool CZipArchiveReader::Open(const CString& archivePath)
{
    m_bOpen = m_reader.OpenArchive(archivePath);
    return m_bOpen;
}

bool CZipArchiveReader::Close()
{
    if (!m_bOpen)
        return false;
    m_bOpen = false;
    m_bWalking = false;
    return m_reader.CloseArchive();
}

bool CZipArchiveReader::StartWalk(const CString&, bool bDetails)
{
    // The central directory is one list: the whole archive is walked.
    m_bDetails = bDetails;
    m_bWalking = m_reader.FindFile();
    return m_bWalking;
}

bool CZipArchiveReader::NextEntry(ARCHIVEENTRY& entry)
{
    if (!m_bWalking)
        return false;
    // The step's result tells whether another entry follows; the entry it
    // made current is read either way.
    m_bWalking = m_reader.FindNextFileW();
    entry = ARCHIVEENTRY();
    if (m_bDetails) {
        if (!m_reader.GetFileFullInfo(m_fullRecord)) {
            m_bWalking = false;
            return false;
        }
        entry.strPath = m_fullRecord.strPath;
        entry.bIsFolder = m_fullRecord.bIsFolder;
        entry.qwSize = m_fullRecord.qwSize;
        entry.qwPackedSize = m_fullRecord.qwPackedSize;
        entry.timeModified = CTime(DosDateTimeToTime(m_fullRecord.dwDosDateTime));
    } else {
        if (!m_reader.GetFileShortInfo(m_record)) {
            m_bWalking = false;
            return false;
        }
        entry.strPath = m_record.strPath;
        entry.bIsFolder = m_record.bIsFolder;
    }
    // A folder entry's record leaves bInFolder clear; here it tells the level.
    const std::wstring& path = entry.strPath.str();
    const std::size_t inner = path.find(L'/');
    entry.bInFolder = inner != std::wstring::npos && inner + 1 < path.size() ? 1 : 0;
    return true;
}

void CZipArchiveReader::PrepareUnpack(const INIUNPACK& ini, HWND progressWindow, CWnd* fileTree)
{
    m_reader.SetHandleDialogProgress(progressWindow);
    m_reader.SetWndFileTree(fileTree);
    m_reader.SetIni(ini);
}

bool CZipArchiveReader::UnpackFile(const CString& path, const CString& target)
{
    return m_reader.UnpackFile(path, target);
}

bool CZipArchiveReader::UnpackFolder(const CString& folder, const CString& target)
{
    return m_reader.UnpackFolder(folder, target);
}

bool CZipArchiveReader::UnpackArchive(const CString& target)
{
    return m_reader.UnpackArchive(target);
}

CString CZipArchiveReader::GetDetailedError() const
{
    return m_reader.IsDetailedError() ? m_reader.GetDetailedErrorMessage() : CString();
}

namespace {

bool ProbeZip(const CString& path)
{
    // A program file's ZIP archive lies behind its stub: only the end record tells.
    CZipUnpacker reader;
    if (!reader.OpenArchive(path))
        return false;
    reader.CloseArchive();
    return true;
}

ARCHIVEFORMAT ZipRow(int type, const wchar_t* name, std::vector<CString> extensions, int match, DWORD abilities)
{
    ARCHIVEFORMAT row;
    row.nType = type;
    row.strName = name;
    row.straExtensions = std::move(extensions);
    row.nMatch = match;
    row.fnProbe = ProbeZip;
    row.nProgramFileType = ARCHIVE_EXE_ZIP;
    row.fnCreateReader = [] { return std::unique_ptr<IArchiveReader>(std::make_unique<CZipArchiveReader>()); };
    row.dwAbilities = abilities;
    return row;
}

} // namespace

void AppendZipFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    const DWORD editable = ARCHIVE_CAN_EDIT | ARCHIVE_CAN_ADD;
    formats.push_back(ZipRow(ARCHIVE_ZIP, L"ZIP", {L"ZIP"}, MATCH_EXTENSIONS, editable));
    formats.push_back(ZipRow(ARCHIVE_JAR, L"JAR", {L"JAR"}, MATCH_EXTENSIONS, editable));
    formats.push_back(ZipRow(ARCHIVE_XAP, L"XAP", {L"XAP"}, MATCH_EXTENSIONS, editable));
    formats.push_back(ZipRow(ARCHIVE_CUSTOM_ZIP, L"Custom ZIP", {}, MATCH_CUSTOM_EXTENSIONS, 0));
    formats.push_back(ZipRow(ARCHIVE_EXE_ZIP, L"Program file", {L"EXE"}, MATCH_PROGRAM_FILE, 0));
}
