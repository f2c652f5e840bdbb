#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct TARENTRY;
class CTarReadWindow;
class CSafeWriteFolder;

// The tar reader: POSIX ustar (path prefix joined), the older header without
// magic, GNU long names and link texts, pax extended headers (path,
// linkpath, size, mtime, uname, gname, hdrcharset BINARY; global headers are
// skipped), octal and base-256 numbers, and sparse members (old GNU 'S'
// headers with extension records, pax formats 0.0, 0.1 and 1.0), listed
// with their real names and sizes and extracted with their holes. Lives for one operation of its caller: construct,
// OpenArchive, walks, texts and extractions, CloseArchive (or destroy it).
// Entry paths are the stored names as `tar tf` lists them ("/" separators,
// "./" kept; only the first 512 bytes of a longer name); a folder entry's
// path ends with "/", a folder is named without it. Names are UTF-8 when they
// are valid UTF-8, else CP1252, for listing, matching and targets alike.
// Nothing throws.
//
// The archive ends at the first all-zero record or exactly at the file's
// end. A record cut off, a header whose checksum is wrong or a size that
// does not fit is damage: the walk ends there too (what lies behind is never
// listed), IsDamaged() becomes true with GetDamageText() naming the last
// entry read and what failed, and every extraction or text that needed what
// lies behind reports it.
class VESKZIPCORE_API CTarUnpacker : public CEngineProtocol
{
public:
    // Detailed error texts (what GetDetailedErrorMessage returns).
    static constexpr const wchar_t* kErrorOpeningFile = L"(Error opening file.)";
    static constexpr const wchar_t* kErrorNotFound = L"(The file was not found in the archive.)";
    static constexpr const wchar_t* kErrorTruncated =
        L"(Error reading the archive: the file's data ends early. The archive is possibly corrupt.)";
    static constexpr const wchar_t* kErrorWriting = L"(Error writing extracted file.)";
    static constexpr const wchar_t* kErrorCreating = L"(Error creating the extracted file or its folder.)";
    static constexpr const wchar_t* kErrorFolderInTheWay = kReplaceTextFolderInTheWay;
    static constexpr const wchar_t* kErrorFileInTheWay = kReplaceTextFileInTheWay;
    static constexpr const wchar_t* kErrorLinkTargetMissing =
        L"(The file the hard link names is not in the archive before it. The link was not extracted.)";
    static constexpr const wchar_t* kErrorLinkTargetFolder =
        L"(The hard link names a folder. The link was not extracted.)";
    static constexpr const wchar_t* kErrorCreatingLink = kEntryTextCreatingLink;
    static constexpr const wchar_t* kErrorUnsafeName =
        L"(The file name leads outside the target folder. The file was not extracted.)";

    CTarUnpacker();
    ~CTarUnpacker() override;

    // Closes what is open, then opens the regular file for reading and clears
    // the yes-to-all answers. The content is not examined: a file that is no
    // tar opens and its walk ends at once. False (kErrorOpeningFile) for an
    // empty path or a file that cannot be opened.
    bool OpenArchive(const CString& path);
    // True when nothing was open or the file closed without error.
    bool CloseArchive();

    void SetIni(const INIUNPACK& ini) { m_iniUnpack = ini; }
    void SetIniYesToAll(const INIYESTOALL& answers) { m_iniYesToAll = answers; }
    void GetIniYesToAll(INIYESTOALL& answers) const { answers = m_iniYesToAll; }

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // if (!GetFileShortInfo(r)) break; use r; }.
    // FindFile rewinds to the first entry; false when no archive is open.
    bool FindFile();
    // The first call after FindFile stays on the first entry; each later
    // call moves past the current entry's headers and data. The step never
    // reports the end (true while an archive is open): the next record read
    // does, by returning false.
    bool FindNextFileW();
    // Fill the record from the current entry; false (and an empty record) at
    // the end of the archive, at damage (IsDamaged) or when nothing is open. Never a meta header:
    // 'L', 'K', 'x' and 'g' headers belong to the entry they precede.
    bool GetFileShortInfo(TARFILESHORTINFO& record);
    bool GetFileFullInfo(TARFILEFULLINFO& record);

    // Walks to the entry whose path equals path ignoring case and makes it
    // current (the next record read gives it, long names and all); false when
    // there is none.
    bool LocateFile(const CString& path);
    // True when an entry that is a folder entry or lies in a folder has a path
    // beginning with path + "/" (case counts).
    bool IsFolder(const CString& path);

    // "Modified - ..., Size - ... bytes, Packed - ... bytes, Mode - ...,
    // User - ..., Group - ..." and ", Link - ..." when the entry has one;
    // empty when the entry is not found.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes, Packed - n bytes" over the
    // entries below the folder; empty when no archive is open.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the whole archive.
    CString GetArchiveOutputInfo();

    // Extraction. Every target is joined safely below the destination (an
    // entry naming "..", or a path through a symbolic link in the
    // destination, is refused for that entry). A file is written under a
    // temporary name beside its target and renamed over it only when
    // complete: a failed, short or interrupted entry leaves any existing
    // file as it was and no partial file. A symbolic link (type 2) becomes a
    // link holding the stored text unchanged (its mode and time are not
    // set). A hard link (type 1) becomes a second name of its target when
    // the target was extracted in this run; otherwise (one entry alone, a
    // folder without the target, a target refused or kept) the target's data
    // is written as a plain file, and a target the archive does not hold
    // before it fails the entry (kErrorLinkTargetMissing). Devices and FIFOs
    // become empty files. Regular files get the entry's permission bits
    // (never set-id bits) and its modification time; a sparse member's runs
    // are written at their offsets and its holes stay holes (the file is cut
    // to its real size), so only the data the map holds is read. A symbolic
    // link in the destination is never followed: an entry below it fails
    // (kErrorUnsafeName).
    //
    // UnpackCurrentFile: the current entry (after LocateFile) into
    // destination, named by the last component of entryPath. False when the
    // user answered No (kReplaceTextKept) or Cancel (kReplaceTextCancelled;
    // Cancel also sets the abort state of a running batch) to the replace
    // question, the entry was interrupted, or it failed (see
    // GetDetailedErrorMessage).
    bool UnpackCurrentFile(const CString& entryPath, const CString& destination);
    // One entry, with its folders below destination (only its name with
    // bFilesWithoutPaths); false as above, or when it is not found.
    bool UnpackFile(const CString& path, const CString& destination);
    // Every entry below the folder (bFoldersWithoutPaths keeps the folder's
    // own name and what lies below it). True when at least one entry matched
    // and none failed; No is not a failure; Cancel and a confirmed
    // interruption end the batch with false. A walk that meets damage writes
    // the entries before it and returns false with the damage text. The
    // detailed text is otherwise that of the first entry that failed, or
    // kErrorNotFound when no entry matched.
    bool UnpackFolder(const CString& folder, const CString& destination);
    // Every entry of the archive (bArchivesWithoutPaths: every file straight
    // into the destination, no folders); results as UnpackFolder, except
    // that an archive without entries succeeds with nothing written.
    bool UnpackArchive(const CString& destination);

protected:
    bool IsArchiveOpen() const { return m_fileArchive.IsOpen(); }

    // The entry that begins at the walk's position, read once and kept.
    const TARENTRY* CurrentEntry();
    // The path of the last entry this walk read; empty when it read none.
    CString GetLastReadPath();
    // Walks every entry from the first; visit returns false to stop with
    // that entry current. True when visit stopped the walk.
    bool WalkEntries(const std::function<bool(const TARENTRY&)>& visit);
    // One entry below destination at relative (not yet cleaned): a folder is
    // created, a file written with its folders.
    ENTRYRESULT UnpackEntry(const TARENTRY& entry, const CString& destination, const CString& relative);
    // The replace question for destination/clean (size: of what the entry
    // writes); on Done the entry's progress begins.
    ENTRYRESULT DecideEntryName(const TARENTRY& entry, const CString& destination, const CString& clean, QWORD size);
    // Writes a file entry to destination/clean; its folders exist. bDecided:
    // the replace question was answered for this name already.
    ENTRYRESULT WriteEntryFile(const TARENTRY& entry, const CString& destination, const CString& clean,
                               bool bDecided = false);
    // Copies the entry's data into the open file (a sparse member's runs at
    // their offsets, its holes left as holes); Done, Failed or Cancelled.
    ENTRYRESULT CopyEntryData(const TARENTRY& entry, CFileHandle& file);
    // length stored bytes at pos to the file's position, in blocks; done
    // counts the bytes of the entry copied so far (of total), for progress.
    ENTRYRESULT CopyStoredData(QWORD pos, QWORD length, QWORD& done, QWORD total, CFileHandle& file);
    // A symbolic-link entry as a link at destination/clean; its folder is entered.
    ENTRYRESULT WriteSymbolicLink(const TARENTRY& entry, const CString& destination, const CString& clean);
    // A hard-link entry at destination/clean (see the extraction above).
    ENTRYRESULT WriteHardLink(const TARENTRY& entry, const CString& destination, const CString& clean);
    // The last entry before offset whose cleaned path is path, read into
    // found (hard links followed to the entry that holds the data); false
    // when there is none.
    bool FindLinkTarget(const CString& path, QWORD before, TARENTRY& found, int depth = 0);
    // The entry's end noted for the hard links after it.
    void NoteEntryResult(const TARENTRY& entry, const CString& destination, const CString& clean, ENTRYRESULT result);
    // Forgets the notes of the last run; bHeadersComplete: a batch walk
    // notes every entry's header as it goes, from its first hard link on.
    void BeginLinkRun(bool bHeadersComplete);
    // A batch's first hard link, at before: the notes of the entries walked
    // until then, from their headers read again and their kept results.
    void NoteEntriesBefore(QWORD before, const CString& destination,
                           const std::function<bool(const TARENTRY&, CString&)>& select);
    // The batch walk of UnpackFolder and UnpackArchive: select says whether
    // an entry belongs to the batch and where below the destination it goes.
    // bEmptyIsDone: no entry selected is success when the archive has none.
    bool RunBatch(const CString& destination, const std::function<bool(const TARENTRY&, CString&)>& select,
                  bool bEmptyIsDone);

    CFileHandle m_fileArchive;
    CString m_strArchivePath;
    std::unique_ptr<CTarReadWindow> m_pWindow;
    std::unique_ptr<TARENTRY> m_pEntry; // the parsed current entry
    bool m_bEntryRead = false;          // m_pEntry describes m_qwHeaderOffset
    bool m_bEntryValid = false;         // ... and an entry was found there
    QWORD m_qwLastRead = 0;             // 1 + offset of the last entry this walk read; 0: none
    QWORD m_qwHeaderOffset = 0;         // first header of the current entry
    BYTE m_bFirstStep = 0;
    std::vector<BYTE> m_copyBuffer; // data that the kernel cannot copy directly
    std::unique_ptr<CSafeWriteFolder> m_pWriteFolder; // folder of the last file written

    // For the hard links of one extraction run, by cleaned archive path: the
    // first header of the last entry walked (complete while a batch walks),
    // and where the entries of this run were written (destination and
    // cleaned path below it), with the archive path written there last.
    struct WRITTENENTRY
    {
        CString strDestination;
        CString strRelative;
        QWORD qwSize = 0;
    };
    std::unordered_map<CString, QWORD> m_entryHeaders;
    std::unordered_map<CString, WRITTENENTRY> m_writtenEntries;
    std::unordered_map<CString, CString> m_writtenBy; // destination + "/" + relative -> archive path
    bool m_bHeadersComplete = false; // m_entryHeaders holds every entry before the current one
    // Until a batch meets a hard link it notes no paths (an archive without
    // links would keep them all for nothing), only each extracted entry's
    // first header and result.
    bool m_bNotingLinks = true;
    mode_t m_umask = 0777; // the process's, read as an extraction begins
    std::vector<std::pair<QWORD, ENTRYRESULT>> m_unnotedResults;

    INIYESTOALL m_iniYesToAll;
    INIUNPACK m_iniUnpack;
};
