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
#include <zlib.h>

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

CString StripLeadingSlashes(CString path)
{
    path.TrimLeft(L'/');
    return path;
}

} // namespace

CString CZipPacker::MakeEntryPath(const CString& filePath, const CString* pArchiveFolder) const
{
    CString path = filePath;
    path.Replace(L'\\', L'/');
    CString relative;
    if (m_ini.bFilesWithoutPaths)
        relative = path.Mid(path.ReverseFind(L'/') + 1);
    else
        relative = StripLeadingSlashes(path); // the root stands for the drive part
    if (pArchiveFolder) {
        CString folder = *pArchiveFolder;
        folder.Replace(L'\\', L'/');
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
    const bool ok = RunChange([&] {
        switch (FastPackFile(filePath, entryPath)) {
        case ADDRESULT::Added:
            return WriteArchiveEnd();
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

CZipPacker::ADDRESULT CZipPacker::FastPackFile(const CString& filePath, const CString& entryPath)
{
    if (!BeginChange())
        return ADDRESULT::Failed;
    auto entry = std::make_unique<ENTRY>();
    ENTRY& e = *entry;
    e.strFilePath = filePath;
    if (m_ini.bUseExtensionMap)
        GetMethodForExtension(filePath, m_nMethod, m_nLevel);
    e.nMethod = m_nMethod;
    e.nLevel = m_nLevel;

    // Everything that can be refused is checked before a byte is written.
    CString name = entryPath;
    name.Replace(L'\\', L'/');
    name = StripLeadingSlashes(name);
    e.name = name.ToUtf8();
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

    auto failed = [this](const wchar_t* text) {
        Fail(text);
        return ADDRESULT::Failed;
    };
    if (!e.source.Open(filePath, CFileHandle::modeRead | CFileHandle::modeRegularOnly))
        return failed(PathExists(filePath) && !GetFileStatus(filePath).bIsRegular ? kErrorNotAFile : kErrorReadingFile);
    FILESTATUS status;
    if (!e.source.Stat(status) || !status.bIsRegular)
        return failed(kErrorNotAFile);
    if (status.device == m_archiveDevice && status.inode == m_archiveInode)
        return ADDRESULT::Skipped;
    const DWORD attributes = GetFileAttributesW(filePath);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failed(kErrorReadingFile);
    e.dwAttributes = attributes & ~DWORD(FILE_ATTRIBUTE_REPARSE_POINT);
    e.qwSize = status.qwSize;
    e.dwDosDateTime = TimeToDosDateTime(status.nModified);
    if (e.bTraditional && !ReadFirstPassCRC(e))
        return failed(kErrorFileChanged);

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
    m_strTreeItem = m_strArchivePath + L'/' + name;
    return ADDRESULT::Added;
}

// Traditional encryption stores the CRC in its header, before the data: a
// first pass reads exactly the size the file had when it was opened.
bool CZipPacker::ReadFirstPassCRC(ENTRY& e)
{
    m_buffer.resize(ZIP_CODER_BLOCK);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    QWORD left = e.qwSize;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(left, m_buffer.size()));
        const std::int64_t got = e.source.Read(m_buffer.data(), want);
        if (got <= 0)
            return false;
        crc = ::crc32(crc, m_buffer.data(), static_cast<uInt>(got));
        left -= static_cast<QWORD>(got);
    }
    BYTE probe;
    if (e.source.Read(&probe, 1) != 0 || e.source.Seek(0, SEEK_SET) != 0)
        return false;
    e.dwFirstPassCRC = static_cast<DWORD>(crc);
    return true;
}

bool CZipPacker::WriteLocalHeader(ENTRY& e)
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
    if (e.bZip64 || e.qwLocalHeaderOffset >= ZIP64_SATURATED_32)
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

    ZIPLOCALHEADER header;
    header.wVersionNeeded = e.wVersionNeeded;
    header.wFlags = e.wFlags;
    header.wMethod = e.nAesStrength > 0 ? WORD(ZIP_METHOD_AES) : e.wMethod;
    header.wTime = static_cast<WORD>(e.dwDosDateTime);
    header.wDate = static_cast<WORD>(e.dwDosDateTime >> 16);
    header.dwSize = e.bZip64 ? ZIP64_SATURATED_32 : static_cast<DWORD>(e.qwSize);
    header.dwPackedSize = e.bZip64 ? ZIP64_SATURATED_32 : 0;
    header.wNameLength = static_cast<WORD>(e.name.size());
    header.wExtraLength = static_cast<WORD>(e.localExtra.size());
    std::vector<BYTE> bytes(ZIP_LOCAL_HEADER_SIZE);
    BuildLocalHeader(header, bytes.data());
    bytes.insert(bytes.end(), e.name.begin(), e.name.end());
    bytes.insert(bytes.end(), e.localExtra.begin(), e.localExtra.end());
    e.qwDataStart = e.qwLocalHeaderOffset + bytes.size();

    // What precedes the data: the traditional header, or salt and verifier.
    if (e.bTraditional) {
        BYTE head[CZipCryptoTraditional::kHeaderLength];
        if (!e.traditional.crypt_head(e.password, head, e.dwFirstPassCRC))
            return Fail(kErrorEncryption);
        bytes.insert(bytes.end(), head, head + sizeof head);
    } else if (e.nAesStrength > 0) {
        BYTE head[CZipCryptoAes::kMaxHeaderLength];
        std::size_t length = 0;
        if (e.aes.BeginEncryption(e.nAesStrength, e.password, head, length) != CZipCryptoAes::AES_OK)
            return Fail(kErrorEncryption);
        bytes.insert(bytes.end(), head, head + length);
    }
    if (!WriteOutput(bytes.data(), bytes.size(), e.qwLocalHeaderOffset))
        return false;
    e.qwPos = e.qwLocalHeaderOffset + bytes.size();
    return true;
}
