// Extraction half of the ZIP reader: prompts, the replace rule, decryption,
// decoding and the safe, all-or-nothing write of each entry.
#include "veskzipcore/zip/CZipUnpacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/SafePath.h"
#include "veskzipcore/common/ReplaceRule.h"
#include "veskzipcore/zip/CZipExtractState.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD kFlagEncrypted = 0x1;
constexpr DWORD kFlagStrongEncryption = 0x40;
constexpr std::size_t kMaxPasswordBytes = 2047;

bool IsExtractableMethod(DWORD method)
{
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 98;
}

CString DosTimeText(DWORD dosDateTime)
{
    std::tm tm = DosDateTimeToTm(dosDateTime);
    return FormatTimeInUserLocale(tm, L"%x, %X");
}

// Name of the temporary file an entry is written to before it is renamed
// over its target.
CString TemporaryName()
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".vesk-";
    for (int i = 0; i < 10; ++i)
        name += digits[random() % (sizeof digits - 1)];
    name += ".tmp";
    return CString::FromUtf8(name);
}

// The permissions an extracted file gets: the stored Unix mode (permission
// bits only, never set-id bits) for entries made on Unix, else the DOS
// read-only bit removes the write bits of what the file was created with.
bool ApplyEntryAttributes(int fd, const ZIPFILEFULLINFO& record)
{
    constexpr DWORD kHostUnix = 3;
    const DWORD host = record.dwVersionMadeBy >> 8;
    const DWORD unixMode = record.dwExternalAttributes >> 16;
    if (host == kHostUnix && unixMode != 0) {
        const DWORD type = unixMode & S_IFMT;
        if (type != 0 && type != S_IFREG)
            return true; // a link or device entry: written as plain data, default mode
        return ::fchmod(fd, static_cast<mode_t>(unixMode & 0777)) == 0;
    }
    if (record.dwExternalAttributes & 0x1) {
        struct stat st{};
        if (::fstat(fd, &st) != 0)
            return false;
        return ::fchmod(fd, st.st_mode & 07555) == 0;
    }
    return true;
}

// The entry's decoder failure as the reader's detailed text.
const wchar_t* DecodeFailureText(ZIPCODERESULT result, DWORD method)
{
    switch (result) {
    case ZIPCODERESULT::DataError:
        // LZMA and PPMd damage shows in the CRC, as does a short store.
        return (method == 8 || method == 12) ? CZipUnpacker::kErrorDecompressing : CZipUnpacker::kErrorCrc;
    case ZIPCODERESULT::SizeMismatch:
        return CZipUnpacker::kErrorCrc;
    case ZIPCODERESULT::ReadError:
        return CZipUnpacker::kErrorDecompressing;
    case ZIPCODERESULT::WriteError:
        return CZipUnpacker::kErrorWriting;
    case ZIPCODERESULT::NoMemory:
        return CZipUnpacker::kErrorNoMemory;
    default:
        return CZipUnpacker::kErrorMethodNotSupported;
    }
}

} // namespace

bool CZipUnpacker::CheckCompressionMethod(DWORD dwFlags, DWORD dwMethod, DWORD dwAesMethod) const
{
    if ((dwFlags & kFlagEncrypted) && (dwFlags & kFlagStrongEncryption))
        return false;
    if (dwMethod == CZipCryptoAes::kMethodAes)
        return IsExtractableMethod(dwAesMethod);
    return IsExtractableMethod(dwMethod);
}

bool CZipUnpacker::IsEncrypted(const ZIPFILEFULLINFO& record, CString& strSize, CString& strDate) const
{
    if (!(record.dwFlags & kFlagEncrypted))
        return false;
    strSize = L"size: " + FormatOfNumber64(record.qwSize) + L" bytes";
    strDate = L"modified: " + DosTimeText(record.dwDosDateTime);
    return true;
}

bool CZipUnpacker::FindEntryData(const ZIPFILEFULLINFO& record, QWORD& qwDataPos)
{
    const QWORD headerPos = m_qwPrefix + record.qwLocalHeaderOffset;
    if (headerPos < m_qwPrefix)
        return false;
    BYTE raw[ZIP_LOCAL_HEADER_SIZE];
    ZIPLOCALHEADER local;
    if (m_fileArchive.ReadAt(raw, sizeof raw, headerPos) != static_cast<std::int64_t>(sizeof raw) ||
        !ParseLocalHeader(raw, local))
        return false;
    qwDataPos = headerPos + ZIP_LOCAL_HEADER_SIZE + local.wNameLength + local.wExtraLength;
    return true;
}

bool CZipUnpacker::CheckPassword(const ZIPFILEFULLINFO& record)
{
    ClearDetailedError();
    m_pExtract->entryPassword.Clear();
    QWORD dataPos = 0;
    if (!FindEntryData(record, dataPos))
        return false;
    const bool aes = record.dwMethod == CZipCryptoAes::kMethodAes;
    const int strength = static_cast<int>(record.dwAesStrength);
    if (aes && (strength < 1 || strength > 3)) {
        SetDetailedError(kErrorVerifyPassword);
        return false;
    }
    BYTE header[CZipCryptoAes::kMaxHeaderLength > CZipCryptoTraditional::kHeaderLength
                    ? CZipCryptoAes::kMaxHeaderLength
                    : CZipCryptoTraditional::kHeaderLength];
    const std::size_t headerLength = aes ? CZipCryptoAes::GetHeaderLength(strength) : CZipCryptoTraditional::kHeaderLength;
    if (m_fileArchive.ReadAt(header, headerLength, dataPos) != static_cast<std::int64_t>(headerLength))
        return false;
    for (CZipPasswordBytes& form : GetZipPasswordForms(m_strPassword)) {
        if (form.size() > kMaxPasswordBytes)
            continue;
        bool passed;
        if (aes) {
            CZipCryptoAes cipher;
            passed = cipher.BeginDecryption(strength, form, header) == CZipCryptoAes::AES_OK;
        } else {
            CZipCryptoTraditional cipher;
            passed = cipher.CheckHeader(form, header,
                                        CZipCryptoTraditional::GetCheckByte(record.dwFlags, record.dwCRC32,
                                                                            record.dwDosDateTime));
        }
        if (passed) {
            m_pExtract->entryPassword = std::move(form);
            return true;
        }
    }
    return false;
}

int CZipUnpacker::CheckCurrentFile(const ZIPFILEFULLINFO& record, int nMode)
{
    CString strSize, strDate;
    if (!IsEncrypted(record, strSize, strDate))
        return 1;
    IEngineHost& host = GetEngineHost();
    auto ask = [&]() {
        CString typed;
        int answer = host.AskPassword(record.strPath, typed);
        WipeZipPassword(m_strPassword);
        m_strPassword = typed;
        WipeZipPassword(typed);
        if (answer != PASSWORD_OK)
            return false;
        m_bPasswordKnown = 1;
        return true;
    };
    if (!m_bPasswordKnown && !ask())
        return 3;
    if (CheckPassword(record))
        return 1;
    for (;;) {
        PASSWORDFILESQUESTION question;
        question.strFileName = L"'" + record.strPath + L"'.";
        question.strSize = strSize;
        question.strDate = strDate;
        question.strPath = record.strPath;
        question.nMode = nMode;
        int answer = host.ConfirmPasswordFiles(question);
        if (answer == PASSWORDFILES_SKIP && nMode == 1)
            return 2;
        if (answer != PASSWORDFILES_YES)
            return 3;
        if (!ask())
            return 3;
        if (CheckPassword(record))
            return 1;
    }
}

bool CZipUnpacker::CreateTargetFolders(const CString& target, const CString& relative)
{
    if (relative.IsEmpty())
        return true;
    return SafeCreateFolders(target, relative, [this](const CString& made) {
        m_strLastPath = made;
        UpdateFileTree(made);
    });
}

CZipUnpacker::ENTRYRESULT CZipUnpacker::UnpackCurrentFile(const ZIPFILEFULLINFO& record, const CString& target,
                                                          const CString& relative)
{
    ClearDetailedError();
    const CString fileName = GetFileNamePart(relative);
    const CString fullPath = JoinPath(target, relative);
    m_strLastPath = fullPath;

    if (!CheckCompressionMethod(record.dwFlags, record.dwMethod, record.dwAesMethod))
        return FailEntry(kErrorMethodNotSupported);

    switch (ApplyReplaceRule(fullPath, fileName, record.qwSize, DosDateTimeToTm(record.dwDosDateTime), m_iniUnpack,
                             m_iniYesToAll, m_bAborted)) {
    case REPLACEACTION::Write:
        break;
    case REPLACEACTION::Skip:
        return ENTRYRESULT::Skipped;
    case REPLACEACTION::Cancel:
        return ENTRYRESULT::Cancelled;
    case REPLACEACTION::Fail:
        return ENTRYRESULT::Failed;
    }

    m_bAborted = 0;
    BeginEntryProgress(record.strFileName);

    QWORD dataPos = 0;
    if (!FindEntryData(record, dataPos))
        return FailEntry(kErrorSignature);

    // Encryption: the header in front of the data, the code behind it.
    const bool encrypted = (record.dwFlags & kFlagEncrypted) != 0;
    const bool aes = record.dwMethod == CZipCryptoAes::kMethodAes;
    const DWORD method = aes ? record.dwAesMethod : record.dwMethod;
    CZipCryptoAes aesCipher;
    CZipCryptoTraditional traditional;
    QWORD dataLength = record.qwPackedSize;
    if (aes) {
        const int strength = static_cast<int>(record.dwAesStrength);
        if (strength < 1 || strength > 3)
            return FailEntry(kErrorVerifyPassword);
        const std::size_t headerLength = CZipCryptoAes::GetHeaderLength(strength);
        if (dataLength < CZipCryptoAes::GetOverhead(strength))
            return FailEntry(kErrorDecompressing);
        BYTE header[CZipCryptoAes::kMaxHeaderLength];
        if (m_fileArchive.ReadAt(header, headerLength, dataPos) != static_cast<std::int64_t>(headerLength) ||
            aesCipher.BeginDecryption(static_cast<int>(strength), m_pExtract->entryPassword, header) !=
                CZipCryptoAes::AES_OK)
            return FailEntry(kErrorVerifyPassword);
        dataPos += headerLength;
        dataLength -= CZipCryptoAes::GetOverhead(strength);
    } else if (encrypted) {
        if (dataLength < CZipCryptoTraditional::kHeaderLength)
            return FailEntry(kErrorDecompressing);
        BYTE header[CZipCryptoTraditional::kHeaderLength];
        if (m_fileArchive.ReadAt(header, sizeof header, dataPos) != static_cast<std::int64_t>(sizeof header))
            return FailEntry(kErrorDecompressing);
        // The prompts tested this password; here the header only sets the keys.
        traditional.CheckHeader(m_pExtract->entryPassword, header,
                                CZipCryptoTraditional::GetCheckByte(record.dwFlags, record.dwCRC32,
                                                                    record.dwDosDateTime));
        dataPos += sizeof header;
        dataLength -= sizeof header;
    }

    // The new file is written beside its target under a temporary name.
    const CString parent = GetParentPath(relative);
    CFileHandle file;
    CString tempRelative;
    for (int attempt = 0; attempt < 16 && !file.IsOpen(); ++attempt) {
        tempRelative = parent.IsEmpty() ? TemporaryName() : parent + L"/" + TemporaryName();
        SafeOpenForWrite(target, tempRelative, CFileHandle::modeExclusive, file, 0666);
    }
    if (!file.IsOpen())
        return ENTRYRESULT::Failed; // the target cannot be created
    const CString tempPath = JoinPath(target, tempRelative);
    auto discard = [&](ENTRYRESULT result, const wchar_t* text) {
        file.Close();
        DeleteFileW(tempPath);
        if (text)
            SetDetailedError(text);
        return result;
    };

    QWORD readPos = dataPos;
    QWORD left = dataLength;
    bool decryptFailed = false;
    ZIPCODERSTREAMS streams;
    streams.read = [&](BYTE* buffer, std::size_t size) -> std::ptrdiff_t {
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(size, left));
        if (want == 0)
            return 0;
        const std::int64_t got = m_fileArchive.ReadAt(buffer, want, readPos);
        if (got < 0)
            return -1;
        if (got == 0) {
            left = 0; // truncated archive: the data ends early
            return 0;
        }
        const auto n = static_cast<std::size_t>(got);
        if (aes) {
            if (!aesCipher.DecryptBuffer(buffer, n)) {
                decryptFailed = true;
                return -1;
            }
        } else if (encrypted) {
            traditional.DecryptBuffer(buffer, n);
        }
        readPos += n;
        left -= n;
        return static_cast<std::ptrdiff_t>(n);
    };
    streams.write = [&](const BYTE* data, std::size_t size) { return file.Write(data, size); };
    streams.progress = [&](QWORD qwPlain, QWORD) {
        UpdateProgress(qwPlain, record.qwSize, CString());
        return !PumpAndCheck();
    };

    CZipMethodDecoder& decoder = m_pExtract->decoder;
    const ZIPCODERESULT result = decoder.Decode(static_cast<WORD>(method), record.qwSize, streams);
    if (m_bAborted || result == ZIPCODERESULT::Stopped)
        return discard(ENTRYRESULT::Cancelled, nullptr);
    if (decryptFailed)
        return discard(ENTRYRESULT::Failed, kErrorAuthentication);
    if (result != ZIPCODERESULT::Ok)
        return discard(ENTRYRESULT::Failed, DecodeFailureText(result, method));

    if (aes) {
        // Whatever the decoder left unread still belongs to the MAC.
        while (left > 0) {
            BYTE rest[4096];
            const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(sizeof rest, left));
            if (m_fileArchive.ReadAt(rest, want, readPos) != static_cast<std::int64_t>(want) ||
                !aesCipher.DecryptBuffer(rest, want))
                return discard(ENTRYRESULT::Failed, kErrorAuthentication);
            readPos += want;
            left -= want;
        }
        BYTE code[CZipCryptoAes::kAuthCodeLength];
        if (m_fileArchive.ReadAt(code, sizeof code, readPos) != static_cast<std::int64_t>(sizeof code) ||
            !aesCipher.CheckAuthenticationCode(code))
            return discard(ENTRYRESULT::Failed, kErrorAuthentication);
    }
    // A stored CRC of 0 (AE-2 entries) is not tested.
    if (record.dwCRC32 != 0 && decoder.GetTotals().dwCRC32 != record.dwCRC32)
        return discard(ENTRYRESULT::Failed, kErrorCrc);

    ApplyEntryAttributes(file.GetDescriptor(), record);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(DosDateTimeToTime(record.dwDosDateTime));
    times[1].tv_nsec = 0;
    ::futimens(file.GetDescriptor(), times);
    if (!file.Close())
        return discard(ENTRYRESULT::Failed, kErrorWriting);
    if (!MoveFileW(tempPath, fullPath)) {
        DeleteFileW(tempPath);
        return FailEntry(kErrorWriting);
    }
    UpdateFileTree(fullPath);
    return ENTRYRESULT::Done;
}

CZipUnpacker::ENTRYRESULT CZipUnpacker::UnpackBatchEntry(const ZIPFILEFULLINFO& record, const CString& target,
                                                         const CString& relative)
{
    ClearDetailedError();
    CString clean;
    if (!CleanEntryPath(relative, clean))
        return FailEntry(kErrorUnsafeName);
    if (record.bIsFolder)
        return CreateTargetFolders(target, clean) ? ENTRYRESULT::Done : ENTRYRESULT::Failed;
    if (!CreateTargetFolders(target, GetParentPath(clean)))
        return ENTRYRESULT::Failed;
    return UnpackCurrentFile(record, target, clean);
}

bool CZipUnpacker::UnpackFile(const CString& path, const CString& target)
{
    if (!IsArchiveOpen() || !LocateFile(path))
        return false;
    ZIPFILEFULLINFO record;
    if (!GetFileFullInfo(record))
        return false;
    if (!record.bIsFolder && CheckCurrentFile(record, 2) != 1)
        return false;
    const CString relative = m_iniUnpack.bFilesWithoutPaths && !record.bIsFolder ? GetFileNamePart(record.strPath)
                                                                                : record.strPath;
    return UnpackBatchEntry(record, target, relative) == ENTRYRESULT::Done;
}

bool CZipUnpacker::RunBatch(const CString& target,
                            const std::function<bool(const ZIPFILEFULLINFO&, CString&)>& select)
{
    if (!IsArchiveOpen())
        return false;
    m_bAborted = 0;
    bool handled = false;
    bool failed = false;
    CString firstError;
    WalkEntries([&](const ZIPFILEFULLINFO& record) {
        CString relative;
        if (!select(record, relative))
            return true;
        handled = true;
        ENTRYRESULT result = ENTRYRESULT::Done;
        if (!record.bIsFolder) {
            switch (CheckCurrentFile(record, 1)) {
            case 2:
                result = ENTRYRESULT::Skipped;
                break;
            case 3:
                result = ENTRYRESULT::Cancelled;
                break;
            default:
                break;
            }
        }
        if (result == ENTRYRESULT::Done)
            result = UnpackBatchEntry(record, target, relative);
        if (result == ENTRYRESULT::Failed) {
            failed = true;
            if (firstError.IsEmpty() && m_bDetailedError)
                firstError = m_strDetailedError;
        }
        if (result == ENTRYRESULT::Cancelled || m_bAborted) {
            failed = true;
            return false;
        }
        return true;
    });
    if (!firstError.IsEmpty())
        SetDetailedError(firstError);
    return handled && !failed;
}

bool CZipUnpacker::UnpackFolder(const CString& folder, const CString& target)
{
    const CString prefix = folder + L'/';
    const int ownNameAt = folder.ReverseFind(L'/') + 1;
    return RunBatch(target, [&](const ZIPFILEFULLINFO& record, CString& relative) {
        if (!std::wstring_view(record.strPath.str()).starts_with(prefix.str()))
            return false;
        relative = m_iniUnpack.bFoldersWithoutPaths ? record.strPath.Mid(ownNameAt) : record.strPath;
        return true;
    });
}

bool CZipUnpacker::UnpackArchive(const CString& target)
{
    return RunBatch(target, [&](const ZIPFILEFULLINFO& record, CString& relative) {
        if (m_iniUnpack.bArchivesWithoutPaths) {
            if (record.bIsFolder)
                return false;
            relative = GetFileNamePart(record.strPath);
        } else {
            relative = record.strPath;
        }
        return true;
    });
}
