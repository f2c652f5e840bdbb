#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct RARHeaderDataEx;

class CSafeWriteFolder;
class CEntryFileWriter;

// The RAR reader (RAR 4 and RAR 5, also volume sets and self-extractors)
// over the UnRAR library (libunrar). The library reads an archive forwards
// only, so every walk, search, information text and extraction opens it
// again from its first header. Lives for one operation of its caller:
// construct, set the password members when a password is known,
// OpenArchive, walks, texts and extractions, CloseArchive (or destroy it).
// Paths inside the archive use "/" and no trailing "/". Nothing throws and
// no operation shows a message of its own: a false result leaves a detailed
// text for the caller's report.
class VESKZIPADD_API CRarUnpacker : public CAddReaderBase
{
public:
    static constexpr const wchar_t* kErrorNotFound = L"(The file was not found in the archive.)";
    static constexpr const wchar_t* kErrorUnsafeName =
        L"(The file name leads outside the target folder. The file was not extracted.)";
    static constexpr const wchar_t* kErrorCreating = L"(Error creating the extracted file or its folder.)";
    static constexpr const wchar_t* kErrorWriting = L"(Error writing extracted file.)";
    static constexpr const wchar_t* kErrorNoPassword = L"(The archive is encrypted and no password was entered.)";
    static constexpr const wchar_t* kErrorWrongPassword = L"(The specified password is incorrect.)";
    static constexpr const wchar_t* kErrorCorrupt = L"(Corrupt file or wrong password.)";
    static constexpr const wchar_t* kErrorMissingVolume =
        L"(The next volume of the archive is missing, so the file cannot be read whole.)";
    static constexpr const wchar_t* kErrorLinkTargetMissing =
        L"(The file is a hard link to an entry that is not in the archive. The file was not extracted.)";

    CRarUnpacker();
    ~CRarUnpacker() override;
    CRarUnpacker(const CRarUnpacker&) = delete;
    CRarUnpacker& operator=(const CRarUnpacker&) = delete;

    // Closes what is open, opens the archive (the volumes that follow a
    // first volume with it) and clears the yes-to-all answers. When its
    // headers are encrypted the password is m_strPassword with
    // m_bUsePassword set, else the engine host's "Enter Password" is asked
    // once: OK sets m_bPasswordEntered and keeps the typed text in
    // m_strPassword; Cancel fails the open. A wrong password opens, and the
    // first header read then fails with kErrorWrongPassword. False, with a
    // detailed text, when the file is missing, no regular file, no RAR
    // archive or damaged.
    bool OpenArchive(const CString& path);
    // True unless the library says closing failed.
    bool CloseArchive();

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // if (!GetFileShortInfo(r)) break; use r; }.
    // FindFile opens the archive again at its first header.
    bool FindFile();
    // The first call after FindFile only counts; each later one passes over
    // the entry read last. The end shows in the next record read.
    bool FindNextFileW();
    // Read the next header into the record (cleared first); false at the
    // end of the archive, at damage (IsDamaged, GetDamageText) or a wrong or
    // missing password (the detailed text). A file that spans volumes is
    // one entry; bSplitAfter is set only when a volume it continues in is
    // missing.
    bool GetFileShortInfo(RARFILESHORTINFO& record);
    bool GetFileFullInfo(RARFILEFULLINFO& record);

    // True when a folder entry's path equals path, or an entry lies below
    // path + "/" (case counts). Moves the walk.
    bool IsFolder(const CString& path);

    // "Modified - ..., Size - ... bytes, Packed - ... bytes, Ratio - ..%,
    // CRC - ........" of the entry whose path equals path ignoring case;
    // empty when there is none.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes, Packed - n bytes, Ratio - n%"
    // over the entries below the folder; empty when nothing is open.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the whole archive.
    CString GetArchiveOutputInfo();

    // Extraction. Every target is joined safely below the destination (a
    // name with ".." or a path through a symbolic link is refused for that
    // entry). The library hands the data to this reader, which writes it
    // under no name (or a temporary one) beside the target and names the
    // file only when the library has checked it whole: a failed, short,
    // wrong-password, interrupted or killed file leaves the old target as it
    // was. Symbolic links are made as links holding their text; a hard link
    // becomes a second name of its target when that was written in the same
    // run, else a copy of the target's data; never an empty file. Existing
    // files are replaced by the replace rule. Encrypted file data asks the
    // engine host for the password once per operation (the typed password
    // serves every file of it); Cancel ends the operation.
    //
    // UnpackCurrentFile: the entry whose header was read last, to
    // folder/name. False when the user answered No (kReplaceTextKept) or
    // Cancel (kReplaceTextCancelled), or the entry failed or was interrupted.
    bool UnpackCurrentFile(const CString& name, const CString& folder);
    // One entry (only its name with bFilesWithoutPaths); false as above, or
    // when it is not found.
    bool UnpackFile(const CString& path, const CString& destination);
    // Every entry below the folder (bFoldersWithoutPaths keeps the folder's
    // own name and what lies below it). True when an entry matched and none
    // failed; No is not a failure; Cancel and a confirmed interruption end
    // the batch with false. The detailed text is the first failure's.
    bool UnpackFolder(const CString& folder, const CString& destination);
    // Every entry (bArchivesWithoutPaths: files straight into the
    // destination, no folders); results as UnpackFolder.
    bool UnpackArchive(const CString& destination);

    bool IsDetailedError() const { return !m_strDetailedError.IsEmpty(); }
    CString GetDetailedErrorMessage() const { return m_strDetailedError; }

    // Passwords of archives whose headers are encrypted. Before an open:
    // m_bUsePassword 1 hands m_strPassword to the library instead of asking.
    // After the open: m_bPasswordEntered is 1 when the user typed one, which
    // m_strPassword then holds. Wiped when the reader goes.
    CString m_strPassword;
    BYTE m_bUsePassword = 0;
    BYTE m_bPasswordEntered = 0;

protected:
    // The header read last, as the library gave it.
    struct CURRENTENTRY
    {
        CString strPath;
        std::uint64_t qwSize = 0;
        DWORD dwFlags = 0;
        DWORD dwHostOS = 0;
        DWORD dwAttributes = 0;
        DWORD dwDosDateTime = 0;
        std::int64_t nModified = 0; // seconds since 1970 UTC
        long nModifiedNanoseconds = 0;
        unsigned nRedirType = 0;    // 0 none, 1-3 symbolic link, 4 hard link, 5 copy of a file
        std::wstring strRedirName;  // link text or, for 4 and 5, the entry it names
    };

    // Opens the archive again at its first header; the answers stay.
    bool Reopen();
    bool OpenHandle();
    // False, with the text, when a FIFO or device in the archive's folder
    // bears the name of one of its volumes.
    bool CheckVolumeFolder();
    // False when the archive, or the last volume of a set, lacks its
    // closing end header (it was cut); a single RAR 4 archive may end
    // without one.
    bool EndsWhole() const;
    void CloseHandle();
    // The packed size of all parts of the file whose first part's header
    // is current, and the checksum its last part holds, read from a second
    // handle that lists the parts of a solid volume set (where passing over
    // a file follows it through its volumes at once). False when they
    // cannot be read.
    bool ReadSolidParts(std::uint64_t& packed, DWORD& crc);
    void CloseSideHandle();
    // When the volume that follows the current one stands as a folder,
    // FIFO or device, keeps the open helper's text for it as the damage
    // and returns true.
    bool RefuseNextVolume();
    // Walks from the first header, reading each into record, until visit
    // says no: true then, with that entry's header current; false at the
    // end or at a header that cannot be read. listing: the records as the
    // walk of GetFileFullInfo gives them (a file across volumes whole, with
    // its packed size and checksum; one that lacks a volume left out), for
    // texts, whose entries are not extracted.
    bool WalkRecords(const std::function<bool(const RARFILEFULLINFO&)>& visit, RARFILEFULLINFO& record,
                     bool listing = false);
    // Walks from the first header to the entry whose path equals path
    // ignoring case; its header is then the current one.
    bool LocateFile(const CString& path, RARFILEFULLINFO& record);
    // Reads the next header (continuations of a file already passed over
    // are passed over too) into the full record; the library's result.
    // listing: a file that continues in further volumes is followed through
    // them at once, so that one that lacks a volume is known.
    int ReadHeader(RARFILEFULLINFO& record, bool listing = false);
    // Follows the file whose first part's header is current through its
    // volumes (header gets the packed size of all parts and the last
    // part's checksum); one that lacks a part gets bSplitAfter.
    void FollowParts(RARHeaderDataEx& header, RARFILEFULLINFO& record);
    // Passes over the data of the entry read last; false when it cannot.
    bool SkipEntry();
    // Totals of the entries below prefix ("" for all).
    CString SumEntriesBelow(const CString& prefix);
    // The detailed text of a result of the library.
    CString ResultText(int result) const;
    // Notes damage for a result that means it; true when it did.
    bool NoteDamage(int result);

    // The current entry to destination/relative (relative not yet cleaned):
    // a folder is created, a file or link written with its folders.
    ENTRYRESULT UnpackEntry(const RARFILEFULLINFO& record, const CString& destination, const CString& relative);
    // The current file to destination/clean.
    ENTRYRESULT WriteCurrentFile(const CString& destination, const CString& clean);
    // The current file's data through the library into the writer's file.
    ENTRYRESULT ExtractData(const CString& target, const CString& fileName);
    ENTRYRESULT WriteSymbolicLink(const CString& destination, const CString& clean);
    ENTRYRESULT WriteHardLink(const CString& destination, const CString& clean);
    // The batch walk: select says whether an entry belongs to the batch and
    // where below the destination it goes.
    bool RunBatch(const CString& destination,
                  const std::function<bool(const RARFILEFULLINFO&, CString&)>& select);
    // Hard links and copies whose target was not written in the run get the
    // target's data in a second walk.
    bool WritePendingCopies();
    // Start of an extraction operation.
    void BeginOperation();
    ENTRYRESULT FailEntry(const CString& text)
    {
        m_strDetailedError = text;
        return ENTRYRESULT::Failed;
    }

    static int CallbackProc(UINT message, LPARAM userData, LPARAM p1, LPARAM p2);
    int OnPasswordRequest(LPARAM buffer, LPARAM size, bool wide);
    int OnVolume(LPARAM name, LPARAM mode, bool wide);
    int OnData(LPARAM data, LPARAM size);

    CString m_strCurrentPassword; // the password set on the handle
    CString m_strArchivePath;
    CString m_strVolume; // the volume the library reads now
    void* m_hArchive = nullptr;
    void* m_hSide = nullptr; // lists a solid set's file parts, a step behind the walk
    bool m_bSideFailed = false;
    DWORD m_dwLastUnpackVersion = 0; // version needed by the last file header read
    DWORD m_dwArchiveFlags = 0;
    std::int64_t m_nWalkPosition = 0;
    bool m_bCurrentPassed = false; // the current entry's data was already passed over
    std::uint64_t m_qwEntrySize = 0;
    DWORD m_dwEntryDosDateTime = 0;
    std::uint64_t m_qwBytesDone = 0;
    CString m_strEntryPath;
    CString m_strLastRead; // path of the last header read
    BYTE m_bPasswordSet = 0;
    CURRENTENTRY m_current;
    // The full record a short-record walk reads into.
    RARFILEFULLINFO m_walkRecord;
    CString m_strHeaderName; // the name of the last header read
    // The library's header record and link-target buffer, made once and
    // reused by every header read (about 30 KB together).
    std::unique_ptr<RARHeaderDataEx> m_pHeader;
    std::vector<wchar_t> m_redirect;

    // Extraction state of one operation.
    std::unique_ptr<CSafeWriteFolder> m_pFolders; // folder of the last entry, kept open during a batch
    std::unique_ptr<CEntryFileWriter> m_pWriter;  // the file the library's data goes to
    bool m_bWriteFailed = false;
    int m_nWriteError = 0; // errno of the failed write
    std::string m_linkText; // data of a link stored as data (RAR 4)
    bool m_bCollectLink = false;
    bool m_bVolumeMissing = false;
    CString m_strVolumeRefusal;
    CString m_strRunPassword;     // typed for encrypted data during this operation
    bool m_bRunPasswordKnown = false;
    bool m_bRunPasswordCancelled = false;
    unsigned m_umask = 022;
    // Files written in this operation: entry path -> target below its destination.
    struct WRITTEN
    {
        CString strDestination;
        CString strRelative;
    };
    std::unordered_map<std::wstring, WRITTEN> m_written;
    // Hard links and copies waiting for their target's data.
    struct PENDINGCOPY
    {
        std::wstring strSource; // the entry whose data it takes
        CString strDestination;
        CString strRelative;
        CString strEntryPath;
    };
    std::vector<PENDINGCOPY> m_pending;
};
