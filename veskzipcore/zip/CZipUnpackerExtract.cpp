// Extraction half of the ZIP reader: prompts, the replace rule, decryption,
// decoding and the safe, all-or-nothing write of each entry.
#include "veskzipcore/zip/CZipUnpacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/SafePath.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/zip/CZipExtractState.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD kFlagEncrypted = 0x1;
constexpr DWORD kFlagStrongEncryption = 0x40;
constexpr std::size_t kMaxPasswordBytes = 2047;

// A record with any other method code is turned away in CheckEntryRecord, before a password
// prompt, a folder or a file is made for it.
bool IsExtractableMethod(DWORD method)
{
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 98;
}

CString DosTimeText(DWORD dosDateTime)
{
    std::tm tm = DosDateTimeToTm(dosDateTime);
    return FormatTimeInUserLocale(tm, L"%x, %X");
}

} // namespace

// The strong encryption bit counts only together with the encrypted bit: flags 0x41 are refused at
// once, while 0x40 alone goes on to the method test.
bool CZipUnpacker::CheckCompressionMethod(DWORD dwFlags, DWORD dwMethod, DWORD dwAesMethod) const
{
    if ((dwFlags & kFlagEncrypted) && (dwFlags & kFlagStrongEncryption))
        return false;
    // For an AES entry the outer method only says that the data is enciphered. The coder that must
    // be supported is the one named in dwAesMethod.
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

// Gives the archive position of the first byte behind the local header, which for an encrypted
// entry is still its encryption header. CheckPassword and OpenEntryData both start from it. On
// false, qwDataPos is left as it was.
bool CZipUnpacker::FindEntryData(const ZIPFILEFULLINFO& record, QWORD& qwDataPos)
{
    const QWORD headerPos = m_qwPrefix + record.qwLocalHeaderOffset;
    // The sum is unsigned, so an offset near the top of the range wraps round to a value below the
    // prefix. That is how an overflow shows.
    if (headerPos < m_qwPrefix)
        return false;
    BYTE raw[ZIP_LOCAL_HEADER_SIZE];
    ZIPLOCALHEADER local;
    if (m_fileArchive.ReadAt(raw, sizeof raw, headerPos) != static_cast<std::int64_t>(sizeof raw) ||
        !ParseLocalHeader(raw, local))
        return false;
    // The lengths come from the local header, as its extra field may differ in size from the
    // central one. A header at 1000 with a name of 8 and an extra field of 20 bytes puts the data
    // at 1000 + 30 + 8 + 20 = 1058.
    qwDataPos = headerPos + ZIP_LOCAL_HEADER_SIZE + local.wNameLength + local.wExtraLength;
    return true;
}

// Tests m_strPassword against the encryption header alone; no entry data is decoded. False stands
// for a wrong password as well as for a header that can't be read, and only a bad AES strength
// leaves a detailed error, which giveUp in CheckCurrentFile then keeps.
bool CZipUnpacker::CheckPassword(const ZIPFILEFULLINFO& record)
{
    ClearDetailedError();
    // Cleared first, so that after a failed test no password of an earlier entry is left for
    // OpenEntryData to use.
    m_pExtract->entryPassword.Clear();
    QWORD dataPos = 0;
    if (!FindEntryData(record, dataPos))
        return false;
    const bool aes = record.dwMethod == CZipCryptoAes::kMethodAes;
    const int strength = static_cast<int>(record.dwAesStrength);
    // Must come before GetHeaderLength, whose result sets how many bytes are read into the fixed
    // buffer below.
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
    // One typed password can have several byte forms. They are tried in turn with a new cipher
    // each, and the first that passes is kept for this entry.
    for (CZipPasswordBytes& form : GetZipPasswordForms(m_strPassword)) {
        // A form that is too long is passed over, not cut; a shorter form of the same password
        // still gets its turn.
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

// Returns Done when the entry needs no password or once one passes, which then stands in
// m_pExtract->entryPassword. The loop has no limit of tries: it ends with a password that passes
// or with the user giving up.
CZipUnpacker::ENTRYRESULT CZipUnpacker::CheckCurrentFile(const ZIPFILEFULLINFO& record, int nMode)
{
    CString strSize, strDate;
    if (!IsEncrypted(record, strSize, strDate))
        return ENTRYRESULT::Done;
    IEngineHost& host = GetEngineHost();
    auto ask = [&]() {
        CString typed;
        int answer = host.AskPassword(record.strPath, typed);
        // The old password is wiped before it is replaced, and the local copy once it has been
        // handed over, so that the member is the one place here that keeps the text.
        WipeZipPassword(m_strPassword);
        m_strPassword = typed;
        WipeZipPassword(typed);
        if (answer != PASSWORD_OK)
            return false;
        // Stays set for the following entries: they try this password first and prompt only when
        // it fails.
        m_bPasswordKnown = 1;
        return true;
    };
    // An entry given up says why: no password, or (once one was tried) a
    // wrong one; a damaged AES block says so itself.
    bool wrongTried = false;
    auto giveUp = [&](ENTRYRESULT result) {
        if (!IsDetailedError())
            SetDetailedError(wrongTried ? kErrorWrongPassword : kErrorNoPassword);
        return result;
    };
    if (!m_bPasswordKnown && !ask())
        return giveUp(ENTRYRESULT::Cancelled);
    if (CheckPassword(record))
        return ENTRYRESULT::Done;
    // An empty password doesn't count as a try, so giving up after one reports that there is no
    // password, not that it is wrong.
    wrongTried = !m_strPassword.IsEmpty();
    for (;;) {
        PASSWORDFILESQUESTION question;
        question.strFileName = L"'" + record.strPath + L"'.";
        question.strSize = strSize;
        question.strDate = strDate;
        question.strPath = record.strPath;
        question.nMode = nMode;
        int answer = host.ConfirmPasswordFiles(question);
        // Skip is honoured in mode 1 only. With another mode, such as the 2 that UnpackFile
        // passes, the same answer falls through to the next test and ends as Cancelled.
        if (answer == PASSWORDFILES_SKIP && nMode == 1)
            return giveUp(ENTRYRESULT::Skipped);
        if (answer != PASSWORDFILES_YES || !ask())
            return giveUp(ENTRYRESULT::Cancelled);
        if (CheckPassword(record))
            return ENTRYRESULT::Done;
        wrongTried = wrongTried || !m_strPassword.IsEmpty();
    }
}

// Judges the entry by its central record alone and fills in how its data is to be read. It runs
// twice per file, from PrepareEntry and from StartEntryFile. ReadCurrentHeader takes no position,
// so record must be the entry the reader stands on.
CZipUnpacker::ENTRYRESULT CZipUnpacker::CheckEntryRecord(const ZIPFILEFULLINFO& record, ZIPENTRYDATA& data)
{
    if (!CheckCompressionMethod(record.dwFlags, record.dwMethod, record.dwAesMethod))
        return FailEntry(kErrorMethodNotSupported);
    ZIPCENTRALHEADER header;
    const BYTE* variable = nullptr;
    if (!ReadCurrentHeader(header, variable))
        return FailEntry(kErrorStructure);
    const BYTE* extra = variable + header.wNameLength;
    if (!HasZip64Values(extra, header.wExtraLength, header))
        return FailEntry(kErrorZip64Field);
    // Data that another entry claims too is refused: eight records over one
    // large entry would otherwise write it eight times.
    if (m_pExtract->ranges.Overlaps(GetZipDataRange(header, extra, header.wExtraLength)))
        return FailEntry(kErrorStructure);
    // A size of all ones is no size: the size check would be switched off.
    if (record.qwSize == ZIP_CODER_UNKNOWN_SIZE || record.qwPackedSize == ZIP_CODER_UNKNOWN_SIZE)
        return FailEntry(kErrorStructure);
    data.bAes = record.dwMethod == CZipCryptoAes::kMethodAes;
    // AES entries carry the encrypted flag too, so they have to be excluded here or both
    // decryption paths would claim them.
    data.bTraditional = !data.bAes && (record.dwFlags & kFlagEncrypted) != 0;
    // From here on dwMethod names the real coder: an AES entry with dwAesMethod 8 is decoded as
    // method 8.
    data.dwMethod = data.bAes ? record.dwAesMethod : record.dwMethod;
    if (data.bAes) {
        data.nAesVersion = GetAesVersion(extra, header.wExtraLength);
        // OpenEntryData takes header and overhead lengths from this strength without testing it
        // again, so the range 1 to 3 has to be settled here.
        if (data.nAesVersion == 0 || record.dwAesStrength < 1 || record.dwAesStrength > 3)
            return FailEntry(kErrorAesField);
    }
    return ENTRYRESULT::Done;
}

// Narrows qwPos and qwLength down to the compressed bytes and leaves the cipher keyed for the
// first of them. Needs the flags set by CheckEntryRecord and, for an encrypted entry, the password
// kept by CheckPassword.
CZipUnpacker::ENTRYRESULT CZipUnpacker::OpenEntryData(const ZIPFILEFULLINFO& record, ZIPENTRYDATA& data)
{
    if (!FindEntryData(record, data.qwPos))
        return FailEntry(kErrorSignature);
    data.qwLength = record.qwPackedSize;
    // Encryption: the header in front of the data, the code behind it.
    if (data.bAes) {
        const int strength = static_cast<int>(record.dwAesStrength);
        const std::size_t headerLength = CZipCryptoAes::GetHeaderLength(strength);
        // Without this test the unsigned subtraction below would wrap to a huge length.
        if (data.qwLength < CZipCryptoAes::GetOverhead(strength))
            return FailEntry(kErrorDecompressing);
        BYTE header[CZipCryptoAes::kMaxHeaderLength];
        data.aes = std::make_unique<CZipCryptoAes>();
        if (m_fileArchive.ReadAt(header, headerLength, data.qwPos) != static_cast<std::int64_t>(headerLength) ||
            data.aes->BeginDecryption(strength, m_pExtract->entryPassword, header) != CZipCryptoAes::AES_OK)
            return FailEntry(kErrorVerifyPassword);
        data.qwPos += headerLength;
        // The position moves past the header only, but the length also loses the code at the end.
        // At strength 3 (18 bytes in front, 10 behind) a packed size of 128 at 1000 becomes 100
        // bytes at 1018.
        data.qwLength -= CZipCryptoAes::GetOverhead(strength);
    } else if (data.bTraditional) {
        if (data.qwLength < CZipCryptoTraditional::kHeaderLength)
            return FailEntry(kErrorDecompressing);
        BYTE header[CZipCryptoTraditional::kHeaderLength];
        if (m_fileArchive.ReadAt(header, sizeof header, data.qwPos) != static_cast<std::int64_t>(sizeof header))
            return FailEntry(kErrorDecompressing);
        // The prompts tested this password; here the header only sets the keys.
        data.traditional = std::make_unique<CZipCryptoTraditional>();
        data.traditional->CheckHeader(m_pExtract->entryPassword, header,
                                     CZipCryptoTraditional::GetCheckByte(record.dwFlags, record.dwCRC32,
                                                                         record.dwDosDateTime));
        data.qwPos += sizeof header;
        data.qwLength -= sizeof header;
    }
    return ENTRYRESULT::Done;
}

// insert reports true only for a path not yet in the set, so a folder is searched once however
// many entries go into it. Folders this run made never enter the set.
void CZipUnpacker::RemoveLeftovers(CSafeWriteFolder& folder, const CString& folderPath)
{
    // A folder this run made holds no file of an earlier one: no look inside.
    if (!folder.IsMade() && m_pExtract->cleanedFolders.insert(folderPath).second)
        folder.RemoveFilesIf(CEntryFileWriter::IsLeftoverName);
}

// Does everything for an entry up to the decoding, which is left to job->Run. The job is created
// before the first check and is there on failure too, so that the caller can read bShown and call
// Discard whatever the result.
CZipUnpacker::ENTRYRESULT CZipUnpacker::StartEntryFile(const ZIPFILEFULLINFO& record, const CString& target,
                                                        const CString& relative,
                                                        std::unique_ptr<CZipExtractJob>& job,
                                                        bool& bReplaceCancelled, bool bAloneInRun)
{
    ClearDetailedError();
    bReplaceCancelled = false;
    job = std::make_unique<CZipExtractJob>();
    job->record = record;
    job->strFullPath = JoinPath(target, relative);
    m_strLastPath = job->strFullPath;
    ENTRYRESULT result = CheckEntryRecord(record, job->data);
    if (result != ENTRYRESULT::Done)
        return result;

    // The target's folder, reached without following a link and kept open
    // for the next entry of the same folder (the batch has entered it).
    CSafeWriteFolder& folder = m_pExtract->folder;
    if (!folder.Enter(target, GetParentPath(relative)))
        return FailFolderStep();
    // The job keeps its own hold on the folder, because m_pExtract->folder is shared and moves on
    // with the next entry's Enter.
    job->folder = folder.GetFolder();

    // Entries ahead of the batch's turn decide here: a Cancel stops the
    // batch only when this entry's turn comes (bReplaceCancelled).
    // A folder this run made holds only what the run put there: a path no
    // other entry of the run takes is free there without a look at the disk.
    if (!bAloneInRun || !folder.IsMade()) {
        // DecideReplace may change m_bAborted on a Cancel. The old value is put back and the
        // Cancel handed out in bReplaceCancelled, which UnpackCurrentFile turns into m_bAborted at
        // its turn.
        const BYTE aborted = m_bAborted;
        result = DecideReplace(job->strFullPath, GetFileNamePart(relative), record.qwSize,
                               DosDateTimeToTm(record.dwDosDateTime), m_iniUnpack, m_iniYesToAll, job->folder.get());
        if (result == ENTRYRESULT::Cancelled) {
            m_bAborted = aborted;
            bReplaceCancelled = true;
        }
        if (result != ENTRYRESULT::Done)
            return result;
    }

    // From here the entry counts as begun: UnpackCurrentFile shows its progress even when opening
    // the data fails. An entry refused or skipped earlier is not shown.
    job->bShown = true;
    if ((result = OpenEntryData(record, job->data)) != ENTRYRESULT::Done)
        return result;
    // Comes after OpenEntryData, so an entry whose data can't be opened removes nothing from the
    // folder.
    RemoveLeftovers(folder, GetParentPath(job->strFullPath));
    if (job->data.dwMethod == ZIP_METHOD_PPMD) {
        // The model's size is in the parameter word, readable when not enciphered.
        BYTE word[2];
        // The read is tried only for plain data, and a short read counts as unknown too; the
        // estimate then has to do without the word.
        const bool known = !job->data.bAes && !job->data.bTraditional &&
                           m_fileArchive.ReadAt(word, sizeof word, job->data.qwPos) == 2;
        job->nMemory = CZipExtractJob::EstimateMemory(job->data.dwMethod, record.qwSize, known ? word : nullptr);
    } else {
        job->nMemory = CZipExtractJob::EstimateMemory(job->data.dwMethod, record.qwSize, nullptr);
    }
    return ENTRYRESULT::Done;
}

// The rename is tried only after a complete run, and a failed rename ends like a failed decoding,
// with the job's own error text. A stopped job gives Cancelled and sets no error.
CZipUnpacker::ENTRYRESULT CZipUnpacker::EndEntryFile(CZipExtractJob& job)
{
    if (job.result == CZipExtractJob::RESULT::Done && job.Rename()) {
        m_strLastPath = job.strFullPath;
        UpdateFileTree(job.strFullPath);
        return ENTRYRESULT::Done;
    }
    // No partial file: the temporary file goes (the target is untouched).
    job.Discard();
    if (job.result == CZipExtractJob::RESULT::Stopped)
        return ENTRYRESULT::Cancelled;
    return FailEntry(job.pszError);
}

// Takes one entry through StartEntryFile, Run and EndEntryFile in a row, on the calling thread's
// shared decoder.
CZipUnpacker::ENTRYRESULT CZipUnpacker::UnpackCurrentFile(const ZIPFILEFULLINFO& record, const CString& target,
                                                          const CString& relative)
{
    std::unique_ptr<CZipExtractJob> job;
    bool bReplaceCancelled = false;
    const ENTRYRESULT result = StartEntryFile(record, target, relative, job, bReplaceCancelled);
    if (bReplaceCancelled)
        m_bAborted = 1;
    // Can't undo the abort set just above: a cancelled replace returns before bShown is set.
    if (job->bShown) {
        m_bAborted = 0;
        BeginEntryProgress(record.strFileName);
    }
    if (result != ENTRYRESULT::Done) {
        job->Discard();
        return result;
    }
    job->Run(m_pExtract->decoder, m_fileArchive, [&](QWORD written) {
        UpdateProgress(written, record.qwSize, CString());
        return !PumpAndCheck();
    });
    return EndEntryFile(*job);
}

CZipUnpacker::ENTRYRESULT CZipUnpacker::PrepareEntry(const ZIPFILEFULLINFO& record, int nMode)
{
    // A damaged record says so before anyone is asked for a password.
    ZIPENTRYDATA data;
    // The data filled in here is dropped; StartEntryFile makes the check again for the job's own
    // copy.
    const ENTRYRESULT result = CheckEntryRecord(record, data);
    return result == ENTRYRESULT::Done ? CheckCurrentFile(record, nMode) : result;
}

// The path is cleaned before anything on disk is touched, and only the cleaned form is used
// afterwards. A file a/b/c.txt gets the folders a/b made first, since StartEntryFile only enters
// them; a folder entry has its whole path made and is then finished.
CZipUnpacker::ENTRYRESULT CZipUnpacker::UnpackBatchEntry(const ZIPFILEFULLINFO& record, const CString& target,
                                                         const CString& relative)
{
    ClearDetailedError();
    CString clean;
    if (!CleanEntryPath(relative, clean))
        return FailEntry(RefusedEntryPathText(relative, kErrorUnsafeName));
    const CString folders = record.bIsFolder ? clean : GetParentPath(clean);
    if (!CreateTargetFolders(m_pExtract->folder, target, folders))
        return FailFolderStep();
    if (record.bIsFolder) {
        KeepCreatedFolder(target, clean);
        return ENTRYRESULT::Done;
    }
    return UnpackCurrentFile(record, target, clean);
}

void CZipUnpacker::BeginUnpackRun()
{
    m_bAborted = 0;
    m_pExtract->folder.Reset();
    BeginCreatedFolders();
}

// The held folder is let go before the cleanup, which may have to remove that very folder. Only
// empty folders go, so files already extracted stay.
bool CZipUnpacker::EndUnpackRun(bool ok)
{
    m_pExtract->folder.Reset();
    if (!ok)
        RemoveCreatedEmptyFolders();
    return ok;
}

bool CZipUnpacker::UnpackFile(const CString& path, const CString& target)
{
    ClearDetailedError();
    if (!IsArchiveOpen())
        return Fail(kErrorOpeningFile);
    if (!LocateFile(path)) {
        SetDetailedError(IsDamaged() ? GetDamageText() : CString(kErrorNotFound));
        return false;
    }
    ZIPFILEFULLINFO record;
    if (!GetFileFullInfo(record))
        return Fail(kErrorStructure);
    BeginUnpackRun();
    // Nothing has been entered or created yet, so this exit needs no EndUnpackRun.
    if (!record.bIsFolder && PrepareEntry(record, 2) != ENTRYRESULT::Done)
        return false;
    // With the option on, a/b/c.txt is written as c.txt. A folder entry keeps its full path.
    const CString relative = m_iniUnpack.bFilesWithoutPaths && !record.bIsFolder ? GetFileNamePart(record.strPath)
                                                                                : record.strPath;
    return EndUnpackRun(UnpackBatchEntry(record, target, relative) == ENTRYRESULT::Done);
}

bool CZipUnpacker::UnpackFolder(const CString& folder, const CString& target)
{
    // The added slash keeps docs/x.txt out when the folder is doc.
    const CString prefix = folder + L'/';
    // ReverseFind gives -1 without a slash, so a top folder starts at 0 and keeps its whole path.
    // For a/b the result is 2, and a/b/c.txt becomes b/c.txt.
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
    // An archive without entries extracts whole with nothing written.
    if (IsArchiveOpen() && m_qwEntries == 0 && !IsDamaged()) {
        ClearDetailedError();
        m_bAborted = 0;
        return true;
    }
    return RunBatch(target, [&](const ZIPFILEFULLINFO& record, CString& relative) {
        if (m_iniUnpack.bArchivesWithoutPaths) {
            // Without paths a folder entry has nothing to create. Files of different folders can
            // then meet: a/x.txt and b/x.txt both aim at x.txt.
            if (record.bIsFolder)
                return false;
            relative = GetFileNamePart(record.strPath);
        } else {
            relative = record.strPath;
        }
        return true;
    });
}
