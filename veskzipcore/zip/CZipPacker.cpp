// ZIP writer: creating and opening archives, the central directory held in
// memory, closing, the settings, the reports and the reading members.
#include "veskzipcore/zip/CZipPacker.h"

#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodEncoder.h"
#include "veskzipcore/zip/ZipNames.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"
#include "veskzipcore/zip/ZipRecordWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// The text the last WM_ARCHIVETREE_UPDATE points to; it stays valid until the
// next report. All engines run on the one user-interface thread.
CString& LastArchiveTreeItem()
{
    static CString path;
    return path;
}

} // namespace

CZipPacker::CZipPacker()
    : CEngineProtocol(kPackKind), m_pDirectory(std::make_unique<CZipCentralDirectory>()),
      m_pEncoder(std::make_unique<CZipMethodEncoder>())
{
}

CZipPacker::~CZipPacker()
{
    CloseArchive();
    WipeZipPassword(m_ini.strPassword);
}

void CZipPacker::ResetOpenState()
{
    m_fileArchive.Close();
    m_fileUpdate.Close();
    m_fileCreated.Close();
    m_pOutput = nullptr;
    m_archiveDevice = 0;
    m_archiveInode = 0;
    m_qwEntries = 0;
    m_qwCDOffset = 0;
    m_qwPrefix = 0;
    m_comment.clear();
    m_pDirectory->Clear();
    m_bCDPending = 0;
    m_nWalkIndex = -1;
    m_bWalkFirst = false;
}

bool CZipPacker::CreateArchive(const CString& path)
{
    CloseArchive();
    if (!m_fileCreated.Open(path, CFileHandle::modeReadWrite | CFileHandle::modeCreate | CFileHandle::modeTruncate))
        return false;
    FILESTATUS status;
    if (!m_fileCreated.Stat(status) || !status.bIsRegular) {
        m_fileCreated.Close();
        return false;
    }
    m_archiveDevice = status.device;
    m_archiveInode = status.inode;
    m_pOutput = &m_fileCreated;
    m_strArchivePath = path;
    m_strTreeItem = path;
    UpdateArchiveTree(path);
    return true;
}

bool CZipPacker::OpenArchive(const CString& path, bool bKeepPath)
{
    CloseArchive();
    if (!m_fileArchive.Open(path, CFileHandle::modeRead))
        return false;
    FILESTATUS status;
    ZIPENDINFO info;
    if (!m_fileArchive.Stat(status) || !status.bIsRegular || FindZipEndRecords(m_fileArchive, info) != ZipEndSearch::Found ||
        !ScanArchive(info)) {
        ResetOpenState();
        return false;
    }
    m_archiveDevice = status.device;
    m_archiveInode = status.inode;
    m_qwEntries = info.qwEntries;
    m_qwCDOffset = info.qwCDOffset;
    m_qwPrefix = info.qwPrefix;
    // The comment follows the end record; a comment cut short by the end of
    // the file keeps what is there.
    const QWORD commentPos = info.qwEndRecordPos + ZIP_END_RECORD_SIZE;
    const QWORD commentLength = std::min<QWORD>(info.endRecord.wCommentLength, info.qwFileSize - commentPos);
    m_comment.assign(static_cast<std::size_t>(commentLength), '\0');
    if (commentLength &&
        m_fileArchive.ReadAt(m_comment.data(), m_comment.size(), commentPos) != static_cast<std::int64_t>(commentLength))
        m_comment.clear();
    if (!bKeepPath)
        m_strArchivePath = path;
    return true;
}

// Loads every central record into memory: the directory is read in blocks,
// each record must lie wholly within it, and there must be as many records as
// the end record counts.
bool CZipPacker::ScanArchive(const ZIPENDINFO& info)
{
    m_pDirectory->Clear();
    const QWORD start = info.GetCDStartPos();
    const QWORD size = info.qwCDSize;
    // Two blocks: the largest record (46 + 3 x 65,535 bytes) always fits
    // behind a partly used block.
    std::vector<BYTE> buffer(2 * CZipCentralDirectory::kBlockSize);
    std::size_t have = 0, pos = 0;
    QWORD read = 0;
    for (QWORD n = 0; n < info.qwEntries; ++n) {
        // Refill when less than one block is left and more is to be read.
        if (read < size && have - pos < buffer.size() / 2) {
            std::memmove(buffer.data(), buffer.data() + pos, have - pos);
            have -= pos;
            pos = 0;
            const std::size_t want =
                static_cast<std::size_t>(std::min<QWORD>(buffer.size() - have, size - read));
            if (want && m_fileArchive.ReadAt(buffer.data() + have, want, start + read) != static_cast<std::int64_t>(want))
                return false;
            have += want;
            read += want;
        }
        ZIPCENTRALHEADER header;
        if (have - pos < ZIP_CENTRAL_HEADER_SIZE || !ParseCentralHeader(buffer.data() + pos, header))
            return false;
        const QWORD length = header.GetTotalSize();
        if (length > have - pos || !m_pDirectory->Append(buffer.data() + pos, static_cast<std::size_t>(length)))
            return false;
        pos += static_cast<std::size_t>(length);
    }
    return true;
}

bool CZipPacker::WriteArchiveEnd()
{
    if (!m_pOutput)
        return false;
    const QWORD start = m_qwCDOffset;
    const QWORD size = m_pDirectory->GetSize();
    std::vector<BYTE> end;
    BuildZipEndRecords(start, size, m_pDirectory->GetCount(), m_comment, end);
    // Old bytes behind the new end (a longer old directory or comment) are cut.
    if (!m_pDirectory->WriteTo(*m_pOutput, start) || !m_pOutput->WriteAt(end.data(), end.size(), start + size) ||
        !m_pOutput->SetLength(start + size + end.size()))
        return false;
    m_qwEntries = m_pDirectory->GetCount();
    m_bCDPending = 0;
    return true;
}

bool CZipPacker::CloseArchive()
{
    bool ok = true;
    if (m_bCDPending && m_pOutput)
        ok = WriteArchiveEnd();
    if (m_fileUpdate.IsOpen() && !m_fileUpdate.Close())
        ok = false;
    if (m_fileCreated.IsOpen() && !m_fileCreated.Close())
        ok = false;
    if (m_fileArchive.IsOpen() && !m_fileArchive.Close())
        ok = false;
    ResetOpenState();
    return ok;
}

void CZipPacker::SetIni(const INIPACK& ini)
{
    WipeZipPassword(m_ini.strPassword);
    m_ini = ini;
    m_nMethod = ini.nMethod;
    m_nLevel = ini.nLevel;
}

void CZipPacker::SetWndArchiveTree(CWnd* pWnd)
{
    m_pWndArchiveTree = pWnd;
    m_hWndArchiveTree = pWnd ? pWnd->GetSafeHwnd() : nullptr;
}

void CZipPacker::SetMapExtensionToMethod(const CMapStringToString* pMap)
{
    m_mapExtensionToMethod.RemoveAll();
    if (!pMap)
        return;
    for (const auto& [key, value] : *pMap)
        m_mapExtensionToMethod.SetAt(key, value);
}

void CZipPacker::GetMethodForExtension(const CString& filePath, int& nMethod, int& nLevel) const
{
    nMethod = ZIP_METHOD_DEFLATE;
    nLevel = 6;
    // The extension of the file's name: a dot in a folder name is none.
    CString name = filePath;
    name.Replace(L'\\', L'/');
    name = name.Mid(name.ReverseFind(L'/') + 1);
    const int dot = name.ReverseFind(L'.');
    if (dot < 0)
        return;
    CString extension = name.Mid(dot + 1);
    extension.MakeUpper();
    CString value;
    if (!m_mapExtensionToMethod.Lookup(extension, value) && !m_mapExtensionToMethod.Lookup(L"DEFAULT", value))
        return;
    auto leadingNumber = [](const CString& text) {
        int n = 0;
        for (int i = 0; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9' && n < 100000; ++i)
            n = n * 10 + (text[i] - L'0');
        return n;
    };
    const int comma = value.Find(L',');
    if (comma < 0) {
        nLevel = leadingNumber(value);
        return;
    }
    nLevel = leadingNumber(value.Mid(comma + 1));
    static const int kMethods[] = {ZIP_METHOD_STORE, ZIP_METHOD_DEFLATE, ZIP_METHOD_BZIP2, ZIP_METHOD_LZMA,
                                   ZIP_METHOD_PPMD};
    const CString digit = value.Left(comma);
    if (digit.GetLength() == 1 && digit[0] >= L'0' && digit[0] <= L'4')
        nMethod = kMethods[digit[0] - L'0'];
}

void CZipPacker::UpdateProgress(std::uint64_t done, std::uint64_t total, const CString& text)
{
    if (!m_hWndProgress)
        return;
    ::SendMessage(m_hWndProgress, WM_PACK_PROGRESS, CalcPercent(done, total),
                  text.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(text.GetString()));
}

void CZipPacker::UpdateArchiveTree(const CString& path)
{
    LastArchiveTreeItem() = path;
    if (m_hWndArchiveTree)
        ::SendMessage(m_hWndArchiveTree, WM_ARCHIVETREE_UPDATE, 0,
                      reinterpret_cast<LPARAM>(LastArchiveTreeItem().GetString()));
}

QWORD CZipPacker::GetNumRecords() const
{
    return m_pDirectory->GetCount();
}

bool CZipPacker::FindFile()
{
    m_nWalkIndex = -1;
    if (!IsOpen() || m_pDirectory->GetCount() == 0)
        return false;
    m_nWalkIndex = 0;
    m_bWalkFirst = true;
    return true;
}

bool CZipPacker::FindNextFileW()
{
    const std::int64_t count = static_cast<std::int64_t>(m_pDirectory->GetCount());
    if (m_nWalkIndex < 0 || m_nWalkIndex >= count)
        return false;
    if (m_bWalkFirst)
        m_bWalkFirst = false;
    else if (++m_nWalkIndex >= count)
        return false;
    return m_nWalkIndex + 1 < count;
}

bool CZipPacker::ReadCurrent(ZIPCENTRALHEADER& header, const BYTE*& variable) const
{
    return m_nWalkIndex >= 0 && m_pDirectory->GetHeader(static_cast<QWORD>(m_nWalkIndex), header, variable);
}

bool CZipPacker::GetFileShortInfo(ZIPFILESHORTINFO& record)
{
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrent(header, variable))
        return false;
    FillZipShortInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength), record);
    return true;
}

bool CZipPacker::GetFileFullInfo(ZIPFILEFULLINFO& record)
{
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrent(header, variable))
        return false;
    FillZipFullInfo(header, std::string_view(reinterpret_cast<const char*>(variable), header.wNameLength),
                    variable + header.wNameLength, record);
    return true;
}

bool CZipPacker::FileExists(const CString& path)
{
    CString wanted = path;
    wanted.Replace(L'\\', L'/');
    ZIPFILESHORTINFO record;
    for (bool ok = FindFile(); ok;) {
        ok = FindNextFileW();
        if (!GetFileShortInfo(record))
            break;
        if (record.strPath.CompareNoCase(wanted) == 0)
            return true;
    }
    return false;
}

bool CZipPacker::FolderExists(const CString& path)
{
    CString folder = path;
    folder.Replace(L'\\', L'/');
    folder.TrimRight(L'/');
    if (folder.IsEmpty())
        return false;
    folder += L'/';
    ZIPFILESHORTINFO record;
    for (bool ok = FindFile(); ok;) {
        ok = FindNextFileW();
        if (!GetFileShortInfo(record))
            break;
        if (record.strPath.Left(folder.GetLength()) == folder)
            return true;
    }
    return false;
}
