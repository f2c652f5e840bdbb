#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct ZIPCENTRALHEADER;
struct ZIPENDINFO;
class CZipReadWindow;
class CZipExtractState;
class CSafeWriteFolder;
class CZipExtractJob;
struct ZIPENTRYDATA;

// The ZIP reader. Lives for one operation of its caller: construct,
// OpenArchive, any number of walks, information texts and extractions,
// CloseArchive (or just destroy it: the destructor closes what is open).
// Paths inside the archive use "/" as separator and no leading "/"; a folder
// entry's path ends with "/"; a folder is named without it. Nothing throws.
class VESKZIPCORE_API CZipUnpacker : public CEngineProtocol
{
public:
    // Detailed error texts (what GetDetailedErrorMessage returns).
    static constexpr const wchar_t* kErrorOpeningFile = L"(Error opening file.)";
    static constexpr const wchar_t* kErrorStructure =
        L"(Error checking zip archive structure. The file is not a zip archive or is possibly corrupt.)";
    static constexpr const wchar_t* kErrorVerifyPassword = L"(Cannot verify password. The archive is possibly corrupt.)";
    static constexpr const wchar_t* kErrorMethodNotSupported = L"(This compression method is not supported.)";
    static constexpr const wchar_t* kErrorSignature =
        L"(Error checking file signature. The file is not a zip archive or is possibly corrupt.)";
    static constexpr const wchar_t* kErrorWriting = L"(Error writing extracted file.)";
    static constexpr const wchar_t* kErrorDecompressing = L"(Error decompressing data.)";
    static constexpr const wchar_t* kErrorCrc = L"(CRC error - the file is corrupt.)";
    // Texts of failures the classic set has no words for.
    static constexpr const wchar_t* kErrorAuthentication =
        L"(Authentication error - the file is corrupt or was changed.)";
    static constexpr const wchar_t* kErrorNoMemory = L"(Not enough memory to decompress the file.)";
    static constexpr const wchar_t* kErrorUnsafeName =
        L"(The file name leads outside the target folder. The file was not extracted.)";
    static constexpr const wchar_t* kErrorNotFound = L"(The file or folder is not in the archive.)";
    static constexpr const wchar_t* kErrorCreatingFile = L"(Cannot create the extracted file or its folder.)";
    static constexpr const wchar_t* kErrorFileInTheWay = kReplaceTextFileInTheWay;
    static constexpr const wchar_t* kErrorCreatingLink = kEntryTextCreatingLink;
    static constexpr const wchar_t* kErrorWrongPassword =
        L"(Wrong password: the password is not correct for this file.)";
    static constexpr const wchar_t* kErrorNoPassword = L"(The file is encrypted and no password was entered.)";
    // A traditionally encrypted entry whose data fails to decode or to match
    // its CRC: its one check byte lets one wrong password in 256 through.
    static constexpr const wchar_t* kErrorWrongPasswordOrCorrupt = L"(Wrong password, or the file is corrupt.)";
    static constexpr const wchar_t* kErrorZip64Field =
        L"(The ZIP64 extra field of the file is missing or too short. The archive is possibly corrupt.)";
    static constexpr const wchar_t* kErrorAesField =
        L"(The AES encryption field of the file is missing or damaged. The archive is possibly corrupt.)";
    // Not an error: OpenArchive found the undo record of a change that was
    // cut off and restored the last complete archive (WasArchiveRestored).
    static constexpr const wchar_t* kNoteArchiveRestored =
        L"(The archive was restored to its last complete state after an interrupted change.)";

    CZipUnpacker();
    ~CZipUnpacker() override;

    // Opens the archive and checks its structure: the end record (and the
    // ZIP64 end record), that every central header lies within the central
    // directory, and that no two entries' data overlap. The entries are
    // counted to the directory's end (the end record's count is not trusted
    // when it disagrees). An undo record of a change that was cut off is
    // applied first (WasArchiveRestored); a record this account did not
    // write refuses the open with a text that names it. Clears the yes-to-all answers and
    // the password. False: kErrorOpeningFile (no such regular file, it cannot
    // be opened or read) or kErrorStructure as detailed text. A failed open
    // leaves nothing open. A central directory whose headers stop before its
    // end opens with the entries before the gap: IsDamaged() is true, the
    // walk ends after them, and a batch extraction writes them and returns
    // false with GetDamageText(). A file that begins with a local header but
    // has no end record (a file cut short) opens damaged in the same way,
    // with the complete entries its local headers give (ZipLocalScan.h); an
    // archive with an end record never reads them.
    bool OpenArchive(const CString& path);
    // True when the last OpenArchive found the undo record of a change that
    // was cut off (a writer killed, a full disk) and put the last complete
    // archive back first; the caller tells the user (kNoteArchiveRestored).
    bool WasArchiveRestored() const { return m_bRestored; }
    // Closes the archive; false when none is open or closing fails.
    bool CloseArchive();

    void SetIni(const INIUNPACK& ini) { m_iniUnpack = ini; }
    void SetIniYesToAll(const INIYESTOALL& answers) { m_iniYesToAll = answers; }
    void GetIniYesToAll(INIYESTOALL& answers) const { answers = m_iniYesToAll; }

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // GetFileShortInfo(r) (leave when false); use r; }.
    // FindFile makes the first entry current; false when the archive has no
    // readable central header (or none is open).
    bool FindFile();
    // The first call after FindFile keeps the first entry; each later call
    // makes the next entry current. True when another entry follows the one
    // now current; false when it is the last by the end record's count, or
    // when no further header can be read (then no entry is current and
    // GetFileShortInfo returns false).
    bool FindNextFileW();
    // Fill the record from the current entry; false when there is none or
    // its header cannot be read. An entry with an empty name gives true and
    // an empty record.
    bool GetFileShortInfo(ZIPFILESHORTINFO& record);
    bool GetFileFullInfo(ZIPFILEFULLINFO& record);

    // Walks to the entry whose path equals path ignoring case and makes it
    // current; false when there is none. Ends any walk of the caller.
    bool LocateFile(const CString& path);
    // True when an entry that is a folder entry or lies in a folder has a
    // path beginning with path followed by "/"; that entry becomes current.
    bool IsFolder(const CString& path);

    // "Modified - ..., Size - ... bytes, Packed - ... bytes, Ratio - ..%,
    // CRC - ........, Compression method - ..."; empty when not found.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes, Packed - n bytes, Ratio - n%"
    // over the entries below the folder; empty when no archive is open.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the whole archive.
    CString GetArchiveOutputInfo();

    // Extraction. Every file is written to a temporary file beside its target
    // (unnamed where the file system allows, else ".vesk-unpack-<process
    // id>-<random>.tmp"; such files of a process that has ended are removed
    // by the next extraction into that folder) and given the target's name
    // only when complete and verified: a failed or
    // interrupted entry leaves an existing file as it was and no partial
    // file. Entry names that would lead outside the target folder (through
    // "..", or a symbolic link in the target tree) are refused for that entry
    // (kErrorUnsafeName). An entry whose data overlaps another's, or whose
    // size is all ones, is refused (kErrorStructure); so are a short ZIP64
    // field (kErrorZip64Field) and method 99 without its AES block
    // (kErrorAesField), before any password prompt. Unix modes pass the
    // umask. An entry made on Unix with a symbolic link's mode becomes a link
    // holding its data as text (no mode, no time; kErrorCreatingLink when no
    // link can be made of it). A run that fails or is interrupted removes the folders it made
    // and left empty.
    //
    // UnpackFile: one entry (its path, or only its name with
    // bFilesWithoutPaths) into the target folder; false when it is not found
    // (kErrorNotFound), the password prompt was cancelled or left empty
    // (kErrorNoPassword) or a wrong password was given up
    // (kErrorWrongPassword), the user said No
    // (kReplaceTextKept) or Cancel (kReplaceTextCancelled) to the replace
    // question, or the entry failed (its text).
    bool UnpackFile(const CString& path, const CString& target);
    // Every entry below the folder (bFoldersWithoutPaths keeps only the
    // folder's own name and what lies below it). True when at least one entry
    // was handled and none failed; No and Skip answers are not failures;
    // Cancel and a confirmed interruption end the batch with false. The
    // detailed text is that of the first entry that failed (or was
    // cancelled: kReplaceTextCancelled), naming the entry when its data is
    // damaged (kErrorCrc, kErrorDecompressing, kErrorSignature,
    // kErrorAuthentication inside FormatEntryDamageText); a confirmed
    // interruption leaves none and IsAborted() is true: the caller shows no
    // error for it. No entry in the folder: kErrorNotFound.
    bool UnpackFolder(const CString& folder, const CString& target);
    // Every entry of the archive (bArchivesWithoutPaths: all files straight
    // into the target); results as UnpackFolder.
    bool UnpackArchive(const CString& target);

    // How many entries UnpackFolder and UnpackArchive decode at once: 0 (the
    // default) for one per processor this process may run on, 1 for one after
    // the other. Results, texts, questions and reports are the same either way.
    void SetThreadCount(unsigned nThreads) { m_nThreads = nThreads; }

    // IsDetailedError / GetDetailedErrorMessage / IsAborted come from
    // CEngineProtocol.
    // The entry count: the records of the central directory (see OpenArchive).
    QWORD GetNumRecords() const { return m_qwEntries; }

protected:
    bool IsArchiveOpen() const { return m_fileArchive.IsOpen(); }

    // Reads the central header at file position pos; it must lie wholly
    // inside the central directory. variable points at its name, extra field
    // and comment, valid until the next read through the window.
    bool ReadCentralHeader(QWORD pos, ZIPCENTRALHEADER& header, const BYTE*& variable);
    // The path of the central header at pos; empty when it cannot be read.
    CString GetCentralHeaderPath(QWORD pos);
    // Reads the current entry's header (see m_qwWalkPos).
    bool ReadCurrentHeader(ZIPCENTRALHEADER& header, const BYTE*& variable);
    // A point of the walk: the entry current there becomes current again.
    struct WALKPOINT
    {
        QWORD qwPos = 0;
        std::int64_t nIndex = -1;
        bool bCurrent = false;
        WORD wNameLen = 0, wExtraLen = 0, wCommentLen = 0;
    };
    WALKPOINT GetWalkPoint() const
    {
        return {m_qwWalkPos, m_nWalkIndex, m_bWalkCurrent, m_wNameLen, m_wExtraLen, m_wCommentLen};
    }
    void SetWalkPoint(const WALKPOINT& point)
    {
        m_qwWalkPos = point.qwPos;
        m_nWalkIndex = point.nIndex;
        m_bWalkCurrent = point.bCurrent;
        m_wNameLen = point.wNameLen;
        m_wExtraLen = point.wExtraLen;
        m_wCommentLen = point.wCommentLen;
    }
    // Walks every entry from the first, calling visit with its full record;
    // visit returns false to stop with that entry current. Returns true when
    // visit stopped the walk. The walk ends at the last entry by the count or
    // at the first header that cannot be read.
    bool WalkEntries(const std::function<bool(const ZIPFILEFULLINFO&)>& visit);

    // Open state. The archive file, read with explicit positions only.
    CFileHandle m_fileArchive;
    CString m_strArchivePath;
    // What the end-record search found (end record, ZIP64 end record).
    std::unique_ptr<ZIPENDINFO> m_pEndInfo;
    QWORD m_qwEntries = 0;   // entry count of the end record or ZIP64 end record
    QWORD m_qwCDOffset = 0;  // offset of the central directory as stored
    QWORD m_qwCDSize = 0;
    QWORD m_qwPrefix = 0;    // bytes in front of the ZIP data (self-extractor stub)
    QWORD m_qwCDStartPos = 0; // file position of the central directory (m_qwPrefix + m_qwCDOffset)
    QWORD m_qwCDEndPos = 0;   // file position where it ends (the ZIP64 end record or end record)
    // Stored offsets (local headers) are relative to the ZIP data: the file
    // position of a local header is m_qwPrefix + qwLocalHeaderOffset.

    // Walk state: the current central header's file position, its index
    // (-1 before the walk) and its three lengths.
    QWORD m_qwWalkPos = 0;
    std::int64_t m_nWalkIndex = -1;
    bool m_bWalkCurrent = false; // m_qwWalkPos holds a readable header
    WORD m_wNameLen = 0;
    WORD m_wExtraLen = 0;
    WORD m_wCommentLen = 0;

    bool m_bRestored = false;

    // Settings and answers.
    INIUNPACK m_iniUnpack;
    INIYESTOALL m_iniYesToAll;
    BYTE m_bPasswordKnown = 0; // a password has been accepted for this archive
    CString m_strPassword;

    // An ENTRYRESULT is also the answer of the password prompts and of
    // each step of an entry: Done there means "go on".
    // Password prompts for the current entry (nMode 1 batch, 2 single
    // entry): Done when it is not encrypted or a password passed, Skipped when
    // the user skipped it, Cancelled when the user cancelled; either way
    // kErrorNoPassword is the text, or kErrorWrongPassword once a password
    // was tried.
    ENTRYRESULT CheckCurrentFile(const ZIPFILEFULLINFO& record, int nMode);
    // The entry is encrypted; fills the size and date texts of the prompts.
    bool IsEncrypted(const ZIPFILEFULLINFO& record, CString& strSize, CString& strDate) const;
    // Tests the typed password (each of its byte forms) against the entry;
    // the form that passes is kept for decrypting it.
    bool CheckPassword(const ZIPFILEFULLINFO& record);
    bool CheckCompressionMethod(DWORD dwFlags, DWORD dwMethod, DWORD dwAesMethod) const;

    // Writing the current entry to target/relative (relative already
    // cleaned), in three parts. StartEntryFile, on this thread: the record
    // (CheckEntryRecord), the replace rule, the local header and the cipher
    // (OpenEntryData) and the target's folder; Done hands over the job,
    // ready to run. Cancel at the replace question gives Cancelled with
    // bReplaceCancelled set (the caller sets m_bAborted when the entry's
    // turn comes); bAloneInRun says that no other entry of the run takes
    // relative or a path below it. Then the job runs (here or on a worker):
    // its temporary file beside the target, deciphered and decoded;
    // EndEntryFile renames that file over the target and reports it, or
    // removes it.
    ENTRYRESULT StartEntryFile(const ZIPFILEFULLINFO& record, const CString& target, const CString& relative,
                               std::unique_ptr<CZipExtractJob>& job, bool& bReplaceCancelled,
                               bool bAloneInRun = false);
    ENTRYRESULT EndEntryFile(CZipExtractJob& job);
    // All three here, with progress and the interruption question after
    // each block.
    ENTRYRESULT UnpackCurrentFile(const ZIPFILEFULLINFO& record, const CString& target, const CString& relative);
    // The record itself: method, ZIP64 values, AES block, sizes.
    ENTRYRESULT CheckEntryRecord(const ZIPFILEFULLINFO& record, ZIPENTRYDATA& data);
    // The local header and the cipher header: where the data lies.
    ENTRYRESULT OpenEntryData(const ZIPFILEFULLINFO& record, ZIPENTRYDATA& data);
    // The first time a folder is written to: temporary files that a killed
    // extraction left there are removed.
    void RemoveLeftovers(CSafeWriteFolder& folder, const CString& folderPath);

    // Before a file entry is written: CheckEntryRecord, then the password
    // prompts (CheckCurrentFile).
    ENTRYRESULT PrepareEntry(const ZIPFILEFULLINFO& record, int nMode);
    // One entry of a batch: folders and file. relative is the entry's
    // path below the target as the batch wants it (not yet cleaned).
    ENTRYRESULT UnpackBatchEntry(const ZIPFILEFULLINFO& record, const CString& target, const CString& relative);
    // The failure of a step to the entry's folder, by errno: a link in the
    // way makes the name unsafe; a file in the way is said as such.
    ENTRYRESULT FailFolderStep()
    {
        return FailEntry(FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreatingFile));
    }
    // The batch walk of UnpackFolder and UnpackArchive: select says whether
    // an entry belongs to the batch and where below the target it goes.
    // With more than one thread the files are decoded on workers while the
    // walk goes on (CZipUnpackerBatch.cpp); questions, renames, reports and
    // results stay on this thread in entry order.
    bool RunBatch(const CString& target, const std::function<bool(const ZIPFILEFULLINFO&, CString&)>& select);
    class CBatchRun;
    // Start and end of an extraction run: a failed or interrupted run takes
    // back the folders it made and left empty.
    void BeginUnpackRun();
    bool EndUnpackRun(bool ok);

private:
    bool CheckCentralDirectory();
    // The fallback of OpenArchive: the central directory made from the local
    // headers, and the damage that says why; false when the file does not
    // begin with a local header.
    bool OpenFromLocalHeaders();
    // size bytes of the central directory at position pos (a file position,
    // or one in m_scannedDirectory); null when they cannot be read.
    const BYTE* GetDirectoryBytes(QWORD pos, std::size_t size);
    void ResetOpenState();
    // Locates the local header and the data area of an entry.
    bool FindEntryData(const ZIPFILEFULLINFO& record, QWORD& qwDataPos);

    std::unique_ptr<CZipExtractState> m_pExtract;
    unsigned m_nThreads = 0;

    std::unique_ptr<CZipReadWindow> m_pWindow;
    // Made by OpenFromLocalHeaders: the central directory, whose positions
    // m_qwCDStartPos and m_qwCDEndPos then count in it; empty otherwise.
    std::vector<BYTE> m_scannedDirectory;
    bool m_bScanned = false;
};
