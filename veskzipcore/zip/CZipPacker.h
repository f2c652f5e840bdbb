#pragma once

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CZipCentralDirectory;
class CZipMethodEncoder;
class CZipPasswordBytes;
struct ZIPCENTRALHEADER;
struct ZIPENDINFO;

// The ZIP writer. Lives for one operation of its caller: construct;
// CreateArchive for a new archive or OpenArchive for an existing one;
// SetWndArchiveTree, SetHandleDialogProgress, SetIni and (when the settings
// ask for it) SetMapExtensionToMethod; one adding operation per item;
// CloseArchive (the destructor closes too). Paths inside the archive use "/"
// as their only separator ("\" is a character of a name, as on the disk),
// never a leading "/"; folder entries end with "/". Nothing throws.
//
// Every record is made by host 3 (Unix): its external attributes hold the
// file's mode in the high half and the DOS folder and read-only bits in the
// low half. A symbolic link, met in a folder walk or named directly, is
// stored as itself (mode S_IFLNK, its text as the stored data) and never
// followed; a linked folder is never entered.
//
// The central directory lives in memory from the open on. Entries are
// appended where the central directory stood; after each added file or
// folder entry, and once at the end of a folder add, the directory and the
// end records are written behind them and the file is cut there, so that
// between two calls the archive on disk is complete. A failed or interrupted
// entry is removed again: the file is cut back to where the entry began and
// the directory written back. The archive comment is carried over.
//
// An in-place change is safe at every instant: before the first byte of an
// operation overwrites the old directory, an undo record of it (the bytes
// from the directory to the end of the file, and the file's size) is written
// and flushed beside the archive; it is removed once the new directory and
// end records are written and flushed. A write to the archive that fails (a
// full disk) puts the archive back byte for byte as it was before the
// operation; a process killed meanwhile leaves the record, and the next open
// (writer or reader) puts the last complete archive back and says so
// (WasArchiveRestored).
//
// The archive holds an exclusive advisory lock (flock) from the open to the
// close: a second writer is refused with kErrorLocked rather than mixing its
// bytes in. Every false leaves a detailed text (IsDetailedError,
// GetDetailedErrorMessage, inherited from CEngineProtocol); each public
// operation clears the text of the one before.
class VESKZIPCORE_API CZipPacker : public CEngineProtocol
{
public:
    // Detailed error texts (what GetDetailedErrorMessage returns).
    static constexpr const wchar_t* kErrorOpeningFile = CZipUnpacker::kErrorOpeningFile;
    static constexpr const wchar_t* kErrorStructure = CZipUnpacker::kErrorStructure;
    static constexpr const wchar_t* kErrorLocked = L"(The archive is being changed by another program.)";
    static constexpr const wchar_t* kErrorNotOpen = L"(No archive is open.)";
    static constexpr const wchar_t* kErrorPrefix =
        L"(The archive has data in front of it (a self-extractor) and cannot be changed.)";
    static constexpr const wchar_t* kErrorMethod = L"(The compression method or level is not supported.)";
    static constexpr const wchar_t* kErrorEncryption =
        L"(The encryption setting is not supported, or the password is empty or too long.)";
    static constexpr const wchar_t* kErrorEntryName = L"(The name in the archive is empty or too long.)";
    static constexpr const wchar_t* kErrorReadingFile = L"(Error reading the file to add.)";
    static constexpr const wchar_t* kErrorFileChanged = L"(The file to add changed while it was read.)";
    static constexpr const wchar_t* kErrorNotAFile = L"(The item to add is not a regular file or folder.)";
    static constexpr const wchar_t* kErrorCompressing = L"(Error compressing the file.)";
    static constexpr const wchar_t* kErrorWriting = L"(Error writing the archive. The disk may be full.)";
    static constexpr const wchar_t* kErrorUndoRecord =
        L"(Cannot write the undo record beside the archive. The disk may be full.)";
    static constexpr const wchar_t* kErrorRestoring =
        L"(An interrupted change of the archive could not be undone. The archive is kept with its undo record.)";
    static constexpr const wchar_t* kErrorNotFound = L"(The file or folder is not in the archive.)";
    static constexpr const wchar_t* kErrorNotReplaced = L"(The file in the archive was not replaced.)";
    static constexpr const wchar_t* kErrorTempArchive = L"(Cannot create the temporary archive.)";
    static constexpr const wchar_t* kErrorReplacing =
        L"(Cannot replace the archive with the temporary archive. The archive is unchanged.)";
    static constexpr const wchar_t* kErrorInterrupted = L"(The operation was interrupted.)";
    static constexpr const wchar_t* kErrorNaming =
        L"(The new archive cannot take its name. Nothing was written under the name.)";
    // Not an error: OpenArchive put the last complete archive back (see above).
    static constexpr const wchar_t* kNoteArchiveRestored = CZipUnpacker::kNoteArchiveRestored;

    CZipPacker();
    ~CZipPacker() override;

    // Starts a new archive that takes its name only at CloseArchive: it is
    // written without a name in the path's folder (or, over an existing file
    // or where the file system keeps no unnamed files, under a temporary
    // name beside it), so a killed process leaves nothing under the name and
    // an existing file stays as it was until the new archive replaces it in
    // one rename (keeping its permission bits). The path is reported to the
    // archive tree at once, and again once it names the archive. The first
    // entry goes to offset 0; a packer whose adds all failed, or that got
    // none, leaves a valid empty archive (the end record alone). False when
    // the file cannot be made (kErrorOpeningFile: also for a folder, FIFO or
    // device at the name, or a link to one) or another writer holds the
    // existing file (kErrorLocked).
    bool CreateArchive(const CString& path);
    // Opens an existing archive: takes the lock, removes a temporary archive
    // left by a killed edit, applies an undo record left by a killed change
    // (WasArchiveRestored), finds the end records (ZIP64 included) and loads
    // the central directory into memory, counting the records to the
    // directory's end as the reader does. False (nothing open):
    // kErrorOpeningFile (not a regular file, cannot be read), kErrorLocked,
    // kErrorRestoring, kErrorStructure (not a sound ZIP archive, or entries
    // whose data overlap), or a text that names the undo record found beside
    // the archive when this account did not write it (ZipUndoRecord.h: it is
    // left alone and nothing is written). bKeepPath keeps the path of the archive already
    // named (a check of a temporary archive).
    bool OpenArchive(const CString& path, bool bKeepPath = false);
    // The last OpenArchive restored the archive from an undo record.
    bool WasArchiveRestored() const { return m_bRestored; }
    // Writes the central directory when entries are pending and closes the
    // archive. True when every write and close succeeded, and when nothing
    // was open; may be called again. A directory that cannot be written puts
    // the archive back as it was before the pending change (kErrorWriting).
    // A created archive is flushed and then takes its name; when it cannot
    // (kErrorWriting, kErrorNaming) it is removed and the name stays as it was.
    bool CloseArchive();

    // While set, the adds of this packer (files, folders, folder entries)
    // join one change of the archive that the next CloseArchive finishes: one
    // undo record before the first byte, and the directory written and
    // flushed once at the close, not after each item. A process killed
    // meanwhile leaves the record, and the next open puts back the archive
    // as it was before the first add; a write that fails takes back every
    // add of the change. An edit through the temporary archive (a replaced
    // entry) finishes the change first. The archive tree is told of the last
    // item once the change is finished, or after each item (the directory
    // written, not flushed) when the settings ask for it. Off by default:
    // then every add is a change of its own. Outlives CloseArchive.
    void SetHoldChangeUntilClose(bool bHold) { m_bHoldChange = bHold; }

    void SetIni(const INIPACK& ini);
    // The archive tree told of each added item (WM_ARCHIVETREE_UPDATE); borrowed.
    void SetWndArchiveTree(CWnd* pWnd);
    // Copies the extension-to-method map: key an upper-case extension or
    // "DEFAULT", value "<method digit>,<level>" (0 store, 1 deflate, 2 bzip2,
    // 3 LZMA, 4 PPMd). Used when the settings' bUseExtensionMap is set.
    void SetMapExtensionToMethod(const CMapStringToString* pMap);

    // Adds one file in the fast way (appended; an entry of the same path is
    // not looked for). True: the entry is in the archive and the archive on
    // disk is complete. False: nothing was added and the archive is as
    // before - the settings are refused (kErrorMethod, kErrorEncryption), the
    // file cannot be read (kErrorReadingFile, kErrorNotAFile) or changed
    // while it was read (kErrorFileChanged), the file is the archive itself
    // (kErrorNotAFile), the user interrupted (kErrorInterrupted; IsAborted),
    // or a write failed (kErrorWriting; the archive is put back byte for byte).
    // The entry path is the file's path without its leading "/" (with
    // bFilesWithoutPaths only its name); AddFileToArchiveFolder puts it below
    // the archive folder. A symbolic link (to anything) is stored as a link.
    // Without bFastAppend a file goes the replacing way: an entry of the
    // same path (case ignored) is replaced - after the update confirmation
    // when bAskBeforeUpdating is set - through the temporary archive; No and
    // Cancel give false and leave the archive unchanged (Cancel also sets the
    // abort flag). A new path is appended in place as in the fast way.
    bool AddFileToArchive(const CString& filePath);
    bool AddFileToArchiveFolder(const CString& filePath, const CString& archiveFolder);

    // Adds a folder of the disk with everything below it (base: the folder
    // the user chose; the callers pass the folder as both). Entry paths: the
    // base folder's name and the path below it (bFoldersWithoutPaths), or the
    // whole path without its leading "/"; AddFolderToArchiveFolder puts them
    // below the archive folder. Every subfolder gets a folder entry before its
    // content; the chosen folder gets one when no file lies directly in it.
    // The walk goes in name order, stores symbolic links as links (a linked
    // folder, here or named as the folder itself, is never entered), and
    // skips FIFOs, sockets, devices and the archive itself. With bFastAppend, or
    // when the folder is new in the archive, entries are appended; otherwise
    // each file goes the replacing way and existing folder entries are kept.
    // Appended files are compressed by several threads at once (see
    // SetWorkerCount); the directory is written once, when the walk ends
    // (the undo record keeps an opened archive whole meanwhile). True when every item was
    // added; a failed item does not stop the walk (false at the end, with
    // the first item's text); an interruption stops it with false
    // (kErrorInterrupted) and what was added stays; a write to the archive
    // that fails (a full disk) takes the whole add back: the archive is
    // byte for byte as before (kErrorWriting).
    bool AddFolderToArchive(const CString& folder, const CString& baseFolder);
    bool AddFolderToArchiveFolder(const CString& folder, const CString& baseFolder, const CString& archiveFolder);
    // How many files a folder add compresses at once: 0 (the default) as
    // many as processors are online, 1 one after the other on the calling
    // thread. The archive is the same byte for byte whatever the count
    // (encrypted entries: the same but for their random salt or header); the
    // entries are written, and progress, questions and texts come, in the
    // walk's order on the calling thread.
    void SetWorkerCount(unsigned nWorkers) { m_nWorkers = nWorkers; }

    // The folder entry of one folder of the disk (its attributes and time),
    // written with the directory at once.
    bool CreateFolder(const CString& folder, const CString& baseFolder, const CString& archiveFolder);
    // A new empty folder entry (attributes 0x10, the current time) at a path
    // inside the archive, written with the directory at once; no search for
    // an existing entry.
    bool CreateEmptyFolder(const CString& path);

    // Edits through the temporary archive "_$_~" + the archive's name in
    // the archive's folder: the entries that stay are copied into it (local
    // header, extra field, data and any data descriptor), the directory and
    // end records (and the archive comment) are written, the file is flushed
    // and renamed over the archive, which is then open again. Any failure
    // or an interruption deletes the temporary archive and leaves the archive
    // unchanged (kErrorTempArchive, kErrorReplacing, kErrorInterrupted). An
    // archive with bytes in front of its data (a self-extractor) is not
    // edited (kErrorPrefix). Folders match whole path components: "docs"
    // never touches "docs2/". A missing entry or folder gives false
    // (kErrorNotFound).
    // RemoveFile: every entry of the path (case ignored).
    bool RemoveFile(const CString& path);
    // RemoveFolder: the folder entry and everything below it.
    bool RemoveFolder(const CString& path);
    // RenameFile: the entry of the path (case ignored) gets the new path.
    bool RenameFile(const CString& path, const CString& newPath);
    // RenameFolder: the folder's path is replaced in every entry below it.
    bool RenameFolder(const CString& path, const CString& newPath);

    // Reading members, over the central directory in memory (appended
    // entries included). The walk is the reader's: ok = FindFile();
    // while (ok) { ok = FindNextFileW(); GetFileShortInfo(r); ... }.
    bool FindFile();
    bool FindNextFileW();
    bool GetFileShortInfo(ZIPFILESHORTINFO& record);
    bool GetFileFullInfo(ZIPFILEFULLINFO& record);
    // An entry whose path equals path, case ignored; it becomes the
    // current record.
    bool FileExists(const CString& path);
    // An entry lies in the folder or is its folder entry (whole path
    // components: "docs" does not match "docs2/"); it becomes current.
    bool FolderExists(const CString& path);
    QWORD GetNumRecords() const;

    const CString& GetArchivePath() const { return m_strArchivePath; }

protected:
    // How one entry ended.
    enum class ADDRESULT { Added, Skipped, Failed };

    // Appends one file under entryPath without writing the central directory
    // (a folder walk calls it for each file and the close writes the
    // directory once). Skipped: the file is the archive itself; nothing
    // written. Failed: nothing added; the archive on disk was restored
    // (complete with the directory held in memory) when writing had begun.
    ADDRESULT FastPackFile(const CString& filePath, const CString& entryPath);
    // The archive path of a folder or file met in a folder walk ("/" form,
    // no trailing "/").
    CString GetArchiveItemPath(const CString& baseFolder, const CString& item, const CString& archiveFolder) const;
    // Appends a folder entry (entryPath ends with "/"); folderPath empty for a
    // new empty folder.
    bool AddFolderEntry(const CString& entryPath, const CString& folderPath);
    // One folder of a walk; bReplace: the replacing way.
    bool WalkFolderItems(const CString& folder, const CString& baseFolder, const CString& archiveFolder, bool bTop,
                         bool bReplace, bool& bFailed);

    // The fast walk of a folder with its files compressed at once (see
    // SetWorkerCount), and its items handed to the pipeline in walk order
    // (false: the walk ends).
    bool WalkInParallel(const CString& folder, const CString& baseFolder, const CString& archiveFolder,
                        bool& bFailed);
    bool ParallelAddFile(const CString& filePath, const CString& entryPath, QWORD qwListedSize);
    bool ParallelAddFolder(const CString& entryPath, const CString& folderPath);
    bool ParallelAddFailure(const CString& text);

    // A failed item of a walk: the walk goes on, the first text is kept.
    void NoteItemFailure(bool& bFailed);

    // The replacing add of one file (see AddFileToArchive).
    bool PackFile(const CString& filePath, const CString& entryPath);

    // What an edit does with one record: drop it, or keep it (with a new
    // name when newName is set).
    using EDITRULE = std::function<bool(const CString& path, std::string& newName)>;
    // Copies the archive through the temporary archive by the rule, calls
    // addAfter (when given) to append entries to it, and swaps it in.
    bool RewriteArchive(const EDITRULE& rule, const std::function<bool()>& addAfter);
    // The temporary archive's path.
    CString GetTempArchivePath() const;

    // Writes the central directory and the end records behind the last entry
    // and cuts the file there.
    bool WriteArchiveEnd();
    // Writes to the output; a failure marks the change as failed.
    bool WriteOutput(const void* data, std::size_t size, QWORD pos);

    // One in-place change of the archive: BeginChange (before the first
    // write; writes the undo record when the file holds an archive), the
    // work, then FinishChange: the directory written and flushed and the
    // record removed, or, after a failed write to the archive, the archive
    // put back as it was at BeginChange.
    bool BeginChange();
    bool FinishChange();
    // Runs work as one change (or as part of the held change, see
    // SetHoldChangeUntilClose); the result is work's unless the archive had
    // to be put back (then false with kErrorWriting or the write's text).
    bool RunChange(const std::function<bool()>& work);
    // Removes "_$_~" + the archive's name when it is a file (never a link):
    // the leftover of an edit that was killed. The lock is held.
    void RemoveLeftoverTempArchive(const CString& archivePath);

    // The entry path of a file for the two public adds.
    CString MakeEntryPath(const CString& filePath, const CString* pArchiveFolder) const;
    // Method and level for a file from the extension map.
    void GetMethodForExtension(const CString& filePath, int& nMethod, int& nLevel) const;

    // Keeps the text process-wide and sends WM_ARCHIVETREE_UPDATE.
    void UpdateArchiveTree(const CString& path);

    bool IsOpen() const { return m_pOutput != nullptr || m_fileArchive.IsOpen(); }

private:
    struct ENTRY;
    class CParallelPack; // a folder walk's files compressed at once (CZipPackerParallel.cpp)
    // How the data of one entry ended (EncodeEntryData); InPieces: not yet,
    // the parallel pack's workers have its pieces.
    enum class ENTRYDATA { Ok, FileChanged, Compressing, Encryption, Stopped, WriteFailed, InPieces };
    using ENTRYSINK = std::function<bool(const BYTE* data, std::size_t size)>;
    void ResetOpenState();
    // Gives a created archive its name (ok: everything before succeeded),
    // or removes it; true when it has the name.
    bool NameCreatedArchive(bool ok);
    bool ScanArchive(const ZIPENDINFO& info);
    void RollbackChange();
    bool PrepareOutput();
    // After a failed entry begun at qwStart: cut the entry away and write
    // the directory back.
    void RestoreAfterFailure(QWORD qwStart);
    bool ValidateSettings(int nMethod, int nLevel, CZipPasswordBytes& password);
    // The two public adds of one file, and the fast way of one file as one change.
    bool AddFileAt(const CString& filePath, const CString& entryPath);
    bool AppendFile(const CString& filePath, const CString& entryPath, bool bReportTree);
    // One file in steps: the name and settings checked (on the calling
    // thread; Failed leaves the text); the source opened and the header
    // fields set (on any thread, as the steps after it: they touch only the
    // entry, the encoder and the buffer; Failed gives the text, Skipped is
    // the archive itself); the place in the archive; the data, encrypted,
    // into a sink; the central record.
    ADDRESULT PrepareEntry(ENTRY& entry, const CString& filePath, const CString& entryPath);
    ADDRESULT OpenEntrySource(ENTRY& entry, const wchar_t*& pText) const;
    bool ReadLinkSource(ENTRY& entry) const;
    void SetEntryFields(ENTRY& entry) const;
    static void PlaceEntry(ENTRY& entry, QWORD qwOffset);
    // The local header, name and extra field; pPacked null: the provisional
    // header written before the data (no CRC, no compressed size).
    static std::vector<BYTE> BuildEntryLocalHeader(const ENTRY& entry, const QWORD* pPacked);
    static bool ReadFirstPassCRC(ENTRY& entry, std::vector<BYTE>& buffer);
    // The data after ReadFirstPassCRC (traditional encryption).
    static ENTRYDATA EncodeEntryData(ENTRY& entry, CZipMethodEncoder& encoder, std::vector<BYTE>& buffer,
                                     const ENTRYSINK& sink, const std::function<bool(QWORD qwPlain)>& progress);
    static const wchar_t* EntryDataText(ENTRYDATA result);
    // The parts of EncodeEntryData around the compressed data, for data
    // compressed elsewhere: what precedes it (the cipher's header), the
    // cipher applied in place, in order, and what follows it (the check of
    // the traditional cipher's first pass, the AES authentication code).
    static ENTRYDATA BeginEntryData(ENTRY& entry, const ENTRYSINK& sink);
    static bool EncryptEntryData(ENTRY& entry, BYTE* data, std::size_t size);
    static ENTRYDATA EndEntryData(ENTRY& entry, const ENTRYSINK& sink);
    bool AppendCentralRecord(ENTRY& entry, QWORD qwPacked);
    bool WriteLocalHeader(ENTRY& entry);
    bool WriteEntryData(ENTRY& entry);
    bool FinishEntry(ENTRY& entry);
    bool ReadCurrent(ZIPCENTRALHEADER& header, const BYTE*& variable) const;
    // The entries the rule keeps copied to target from qwPos (advanced),
    // entries lying back to back as one range, their records appended to
    // directory with their new offsets and names.
    bool CopyKeptEntries(const EDITRULE& rule, CFileHandle& target, QWORD& qwPos, CZipCentralDirectory& directory);
    // One run of kept entries copied to target at qwPos (advanced): length
    // bytes of the archive from from, in blocks, each block announced by the
    // entry it starts in (marks: the entries' offsets in the archive, rising,
    // and their record numbers).
    bool CopyArchiveRange(QWORD from, QWORD length, CFileHandle& target, QWORD& qwPos,
                          const std::vector<std::pair<QWORD, QWORD>>& marks);
    int AskUpdate(const ZIPFILEFULLINFO& existing, const CString& filePath);

    // The archive.
    CString m_strArchivePath;
    CFileHandle m_fileArchive;  // opened for reading by OpenArchive
    CFileHandle m_fileUpdate;   // the opened archive reopened for writing at the first entry
    CPendingFile m_created;     // the archive made by CreateArchive, until it has its name
    CFileHandle m_fileReplaced; // what stands at a created archive's name, locked until replaced
    CFileHandle* m_pOutput = nullptr; // m_created's file or m_fileUpdate
    dev_t m_archiveDevice = 0;
    ino_t m_archiveInode = 0;
    QWORD m_qwEntries = 0;      // entry count of the end record at open
    QWORD m_qwCDOffset = 0;     // where the next entry (or the central directory) goes
    QWORD m_qwPrefix = 0;       // bytes in front of the ZIP data
    std::string m_comment;      // the archive comment, carried over
    std::unique_ptr<CZipCentralDirectory> m_pDirectory;
    BYTE m_bCDPending = 0;      // entries were appended; the directory on disk is stale
    bool m_bRestored = false;   // the open applied an undo record
    bool m_bCreating = false;   // the output is m_created: no name yet, no undo record needed

    // The change in progress (see BeginChange).
    bool m_bChangeOpen = false;
    bool m_bUndoWritten = false;
    bool m_bWriteFailed = false; // a write to the archive failed during the change
    bool m_bHoldChange = false;  // SetHoldChangeUntilClose
    CString m_strHeldTreeItem;   // the last item's report, sent when the held change is finished
    QWORD m_qwChangeCount = 0;   // records in the directory at BeginChange
    QWORD m_qwChangeCDOffset = 0;
    QWORD m_qwChangeSize = 0;    // the file's size at BeginChange

    // The walk of the reading members.
    std::int64_t m_nWalkIndex = -1;
    bool m_bWalkFirst = false;
    // FileExists: the first record of each lowered path, for the records
    // indexed so far; forgotten whenever records are dropped.
    std::unordered_map<std::wstring, QWORD> m_nameIndex;
    QWORD m_qwIndexed = 0;
    void ForgetNameIndex()
    {
        m_nameIndex.clear();
        m_qwIndexed = 0;
    }

    // Settings.
    INIPACK m_ini;
    int m_nMethod = 8;
    int m_nLevel = 6;
    CMapStringToString m_mapExtensionToMethod;
    CWnd* m_pWndArchiveTree = nullptr;
    HWND m_hWndArchiveTree = nullptr;
    CString m_strTreeItem;
    BYTE m_bYesToAllUpdate = 0;
    CString m_strFirstItemError; // of the folder walk

    unsigned m_nWorkers = 0;                 // SetWorkerCount
    CParallelPack* m_pParallel = nullptr;    // during a parallel folder walk; borrowed
    std::unique_ptr<CZipMethodEncoder> m_pEncoder;
    std::vector<BYTE> m_buffer; // encryption and CRC pass buffer
    bool m_bKernelCopy = true;  // edits copy kept entries inside the kernel until it refuses
};
