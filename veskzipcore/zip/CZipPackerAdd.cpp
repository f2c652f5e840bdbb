// ZIP writer: adding one file in the fast way - the entry path, checks made
// before anything is written, the local header, the data through the method
// encoder and the ciphers, the central record, and the restore after a
// failure.
#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipcore/zip/CZipPackerEntry.h"

#include "platform/CTime.h"
#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodEncoder.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"
#include "veskzipcore/zip/ZipRecordWriter.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr WORD kVersionZip64 = 45;
constexpr WORD kVersionBzip2 = 46;
constexpr WORD kVersionAes = 51;
constexpr WORD kVersionLzmaPPMd = 63;
constexpr WORD kFlagLevelBit1 = 0x2;
constexpr WORD kFlagLevelBit2 = 0x4;
// The traditional header's password buffer held 2,048 bytes with its end mark.
constexpr std::size_t kMaxTraditionalPassword = 2047;
constexpr std::size_t kLocalZip64ExtraData = 16;
// Link texts are at most PATH_MAX bytes on Linux; anything longer is refused.
constexpr std::size_t kMaxLinkText = std::size_t(1) << 20;

CString StripLeadingSlashes(CString path)
{
    path.TrimLeft(L'/');
    return path;
}

} // namespace

CString CZipPacker::MakeEntryPath(const CString& filePath, const CString* pArchiveFolder) const
{
    // "/" is the only separator: a "\" is a character of a name, on the
    // disk as in the archive.
    CString relative;
    if (m_ini.bFilesWithoutPaths)
        relative = GetFileNamePart(filePath);
    else
        relative = StripLeadingSlashes(filePath); // the root stands for the drive part
    if (pArchiveFolder) {
        CString folder = *pArchiveFolder;
        folder.TrimRight(L'/');
        if (!folder.IsEmpty())
            relative = folder + L'/' + relative;
    }
    return StripLeadingSlashes(relative);
}

bool CZipPacker::AddFileToArchive(const CString& filePath)
{
    return AddFileAt(filePath, MakeEntryPath(filePath, nullptr));
}

bool CZipPacker::AddFileToArchiveFolder(const CString& filePath, const CString& archiveFolder)
{
    return AddFileAt(filePath, MakeEntryPath(filePath, &archiveFolder));
}

bool CZipPacker::AddFileAt(const CString& filePath, const CString& entryPath)
{
    m_bAborted = 0;
    ClearDetailedError();
    if (!m_ini.bFastAppend)
        return PackFile(filePath, entryPath);
    return AppendFile(filePath, entryPath, true);
}

bool CZipPacker::AppendFile(const CString& filePath, const CString& entryPath, bool bReportTree)
{
    // The directory is written when the change is finished.
    const bool ok = RunChange([&] {
        switch (FastPackFile(filePath, entryPath)) {
        case ADDRESULT::Added:
            return true;
        case ADDRESULT::Skipped:
            return Fail(kErrorNotAFile); // the archive itself
        default:
            return false;
        }
    });
    if (ok && bReportTree)
        UpdateArchiveTree(m_strTreeItem);
    return ok;
}

bool CZipPacker::ValidateSettings(int nMethod, int nLevel, CZipPasswordBytes& password)
{
    if (nMethod < 0 || nMethod > 0xFFFF ||
        CZipMethodEncoder::CheckMethod(static_cast<WORD>(nMethod), nLevel) != ZIPCODERESULT::Ok)
        return Fail(kErrorMethod);
    if (!m_ini.bEncrypt)
        return true;
    if (m_ini.nEncryption < 0 || m_ini.nEncryption > 3)
        return Fail(kErrorEncryption);
    std::vector<CZipPasswordBytes> forms = GetZipPasswordForms(m_ini.strPassword);
    if (forms.empty() || forms[0].empty())
        return Fail(kErrorEncryption);
    const std::size_t limit = m_ini.nEncryption == 0 ? kMaxTraditionalPassword : CZipCryptoAes::kMaxPasswordLength;
    if (forms[0].size() > limit)
        return Fail(kErrorEncryption);
    password = std::move(forms[0]);
    return true;
}

bool CZipPacker::PrepareOutput()
{
    if (m_pOutput)
        return true;
    if (!m_fileArchive.IsOpen())
        return Fail(kErrorNotOpen);
    // The archive read at open is reopened for writing; it must still be the
    // same file.
    FILESTATUS status;
    if (!m_fileUpdate.Open(m_strArchivePath, CFileHandle::modeReadWrite | CFileHandle::modeRegularOnly) ||
        !m_fileUpdate.Stat(status) || status.device != m_archiveDevice || status.inode != m_archiveInode) {
        m_fileUpdate.Close();
        return Fail(kErrorOpeningFile);
    }
    m_pOutput = &m_fileUpdate;
    return true;
}

void CZipPacker::RestoreAfterFailure(QWORD qwStart)
{
    m_qwCDOffset = qwStart;
    m_bCDPending = 1;
    // The entry's own text stays; a directory the disk refuses marks the
    // change as failed, and the whole change is then taken back.
    const CString text = GetDetailedErrorMessage();
    if (m_bWriteFailed || !WriteArchiveEnd())
        m_bWriteFailed = true;
    if (!text.IsEmpty())
        SetDetailedError(text);
}

CZipPacker::ADDRESULT CZipPacker::PrepareEntry(ENTRY& e, const CString& filePath, const CString& entryPath)
{
    e.strFilePath = filePath;
    if (m_ini.bUseExtensionMap)
        GetMethodForExtension(filePath, m_nMethod, m_nLevel);
    e.nMethod = m_nMethod;
    e.nLevel = m_nLevel;

    // Everything that can be refused is checked before a byte is written.
    e.name = StripLeadingSlashes(entryPath).ToUtf8();
    if (e.name.empty() || e.name.size() > 0xFFFF) {
        Fail(kErrorEntryName);
        return ADDRESULT::Failed;
    }
    if (!ValidateSettings(e.nMethod, e.nLevel, e.password))
        return ADDRESULT::Failed;
    if (m_ini.bEncrypt) {
        e.nAesStrength = m_ini.nEncryption;
        e.bTraditional = m_ini.nEncryption == 0;
    }

    return ADDRESULT::Added;
}

CZipPacker::ADDRESULT CZipPacker::OpenEntrySource(ENTRY& e, const wchar_t*& pText) const
{
    auto failed = [&pText](const wchar_t* text) {
        pText = text;
        return ADDRESULT::Failed;
    };
    const CString& filePath = e.strFilePath;
    // Never through a link: a link is refused by the open (the one call a
    // regular file costs) and then stored as itself.
    if (!e.source.Open(filePath, CFileHandle::modeRead | CFileHandle::modeRegularOnly | CFileHandle::modeNoFollow)) {
        if (errno == ELOOP)
            return ReadLinkSource(e) ? ADDRESULT::Added : failed(kErrorReadingFile);
        return failed(PathExists(filePath) && !GetFileStatus(filePath).bIsRegular ? kErrorNotAFile : kErrorReadingFile);
    }
    FILESTATUS status;
    if (!e.source.Stat(status) || !status.bIsRegular)
        return failed(kErrorNotAFile);
    if (status.device == m_archiveDevice && status.inode == m_archiveInode)
        return ADDRESULT::Skipped;
    e.dwAttributes = MakeZipExternalAttributes(status.mode);
    e.qwSize = status.qwSize;
    e.dwDosDateTime = TimeToDosDateTime(status.nModified);
    SetEntryFields(e);
    return ADDRESULT::Added;
}

// A symbolic link's entry: its mode (S_IFLNK), its own time and its text
// unchanged as the data, stored (the text is short, and readers expect it
// plain). False when the path is no link any more or cannot be read.
bool CZipPacker::ReadLinkSource(ENTRY& e) const
{
    const std::string path = NativePath(e.strFilePath);
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    // st_size is the text's length on most file systems; a text that fills
    // the buffer may be longer.
    std::string text(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            break;
        }
        if (text.size() >= kMaxLinkText)
            return false;
        text.resize(text.size() * 2);
    }
    e.bLink = true;
    e.linkText = std::move(text);
    e.nLinkRead = 0;
    e.nMethod = ZIP_METHOD_STORE;
    e.nLevel = 0;
    e.dwAttributes = MakeZipExternalAttributes(st.st_mode);
    e.qwSize = e.linkText.size();
    e.dwDosDateTime = TimeToDosDateTime(static_cast<std::int64_t>(st.st_mtim.tv_sec));
    SetEntryFields(e);
    return true;
}

CZipPacker::ADDRESULT CZipPacker::FastPackFile(const CString& filePath, const CString& entryPath)
{
    if (!BeginChange())
        return ADDRESULT::Failed;
    auto entry = std::make_unique<ENTRY>();
    ENTRY& e = *entry;
    if (PrepareEntry(e, filePath, entryPath) != ADDRESULT::Added)
        return ADDRESULT::Failed;
    const wchar_t* text = nullptr;
    const ADDRESULT opened = OpenEntrySource(e, text);
    if (opened != ADDRESULT::Added) {
        if (text)
            Fail(text);
        return opened;
    }
    if (e.bTraditional && !ReadFirstPassCRC(e, m_buffer)) {
        Fail(kErrorFileChanged);
        return ADDRESULT::Failed;
    }

    const QWORD start = m_qwCDOffset;
    e.qwLocalHeaderOffset = start;
    m_bCDPending = 1;
    if (!WriteLocalHeader(e) || !WriteEntryData(e) || !FinishEntry(e)) {
        if (!IsDetailedError())
            SetDetailedError(m_bAborted ? kErrorInterrupted : kErrorWriting);
        RestoreAfterFailure(start);
        return ADDRESULT::Failed;
    }
    m_qwCDOffset = e.qwPos;
    m_strTreeItem = m_strArchivePath + L'/' + CString::FromUtf8(e.name);
    return ADDRESULT::Added;
}

// The header fields that do not depend on where the entry goes.
void CZipPacker::SetEntryFields(ENTRY& e) const
{
    e.wFlags = ZIP_FLAG_UTF8;
    if (m_ini.bEncrypt)
        e.wFlags |= ZIP_FLAG_ENCRYPTED;
    if (e.nMethod == ZIP_METHOD_DEFLATE) {
        if (e.nLevel >= 8)
            e.wFlags |= kFlagLevelBit1;
        else if (e.nLevel == 2)
            e.wFlags |= kFlagLevelBit2;
        else if (e.nLevel == 1)
            e.wFlags |= kFlagLevelBit1 | kFlagLevelBit2;
    }
    if (e.nMethod == ZIP_METHOD_LZMA)
        e.wFlags |= kFlagLevelBit1; // the stream ends with its end marker
    e.bZip64 = e.qwSize >= ZIP64_SATURATED_32;
    // An empty file is stored whatever the method; flags and version stay.
    e.wMethod = e.qwSize == 0 ? WORD(ZIP_METHOD_STORE) : static_cast<WORD>(e.nMethod);

    WORD version = CZipPacker::ENTRY::kVersionDefault;
    if (e.bZip64)
        version = std::max(version, kVersionZip64);
    if (e.nMethod == ZIP_METHOD_BZIP2)
        version = std::max(version, kVersionBzip2);
    if (e.nMethod == ZIP_METHOD_LZMA || e.nMethod == ZIP_METHOD_PPMD)
        version = std::max(version, kVersionLzmaPPMd);
    if (e.nAesStrength > 0)
        version = std::max(version, kVersionAes);
    e.wVersionNeeded = version;

    e.localExtra.clear();
    if (e.bZip64) {
        BYTE data[kLocalZip64ExtraData] = {};
        PutLittleEndian64Bit(data, e.qwSize); // the compressed size follows when known
        AppendExtraBlock(e.localExtra, ZIP_EXTRA_ZIP64, data, sizeof data);
    }
    if (e.nAesStrength > 0) {
        CZipCryptoAes::GetAESExtraField(e.aesExtra, (e.nAesStrength + 1) * 64, e.wMethod);
        e.localExtra.insert(e.localExtra.end(), e.aesExtra, e.aesExtra + sizeof e.aesExtra);
    }
}

// Places the entry at qwOffset: the version needed rises to 45 there from 4 GiB on.
void CZipPacker::PlaceEntry(ENTRY& e, QWORD qwOffset)
{
    e.qwLocalHeaderOffset = qwOffset;
    if (qwOffset >= ZIP64_SATURATED_32)
        e.wVersionNeeded = std::max(e.wVersionNeeded, kVersionZip64);
    e.qwDataStart = qwOffset + ZIP_LOCAL_HEADER_SIZE + e.name.size() + e.localExtra.size();
}

std::vector<BYTE> CZipPacker::BuildEntryLocalHeader(const ENTRY& e, const QWORD* pPacked)
{
    ZIPLOCALHEADER header;
    header.wVersionNeeded = e.wVersionNeeded;
    header.wFlags = e.wFlags;
    header.wMethod = e.nAesStrength > 0 ? WORD(ZIP_METHOD_AES) : e.wMethod;
    header.wTime = static_cast<WORD>(e.dwDosDateTime);
    header.wDate = static_cast<WORD>(e.dwDosDateTime >> 16);
    header.dwSize = e.bZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(e.qwSize);
    // Before the data: CRC 0 and a compressed size yet to come.
    header.dwPackedSize = e.bZip64 ? ZIP64_SATURATED_32 : 0;
    if (pPacked) {
        header.dwCRC32 = e.dwCRC;
        header.dwPackedSize = (e.bZip64 || *pPacked >= ZIP64_SATURATED_32) ? ZIP64_SATURATED_32
                                                                            : static_cast<DWORD>(*pPacked);
    }
    header.wNameLength = static_cast<WORD>(e.name.size());
    header.wExtraLength = static_cast<WORD>(e.localExtra.size());
    std::vector<BYTE> bytes(ZIP_LOCAL_HEADER_SIZE);
    BuildLocalHeader(header, bytes.data());
    bytes.insert(bytes.end(), e.name.begin(), e.name.end());
    const std::size_t extraAt = bytes.size();
    bytes.insert(bytes.end(), e.localExtra.begin(), e.localExtra.end());
    if (pPacked && e.bZip64) // id, data size, uncompressed size, then the compressed size
        PutLittleEndian64Bit(bytes.data() + extraAt + 4 + 8, *pPacked);
    return bytes;
}

bool CZipPacker::WriteLocalHeader(ENTRY& e)
{
    PlaceEntry(e, e.qwLocalHeaderOffset);
    const std::vector<BYTE> bytes = BuildEntryLocalHeader(e, nullptr);
    if (!WriteOutput(bytes.data(), bytes.size(), e.qwLocalHeaderOffset))
        return false;
    e.qwPos = e.qwLocalHeaderOffset + bytes.size();
    return true;
}
