#pragma once

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
// ("\" is accepted and turned into "/"), never a leading "/"; folder entries
// end with "/". Nothing throws.
//
// The central directory lives in memory from the open on. Entries are
// appended where the central directory stood; after each public adding
// operation the directory and the end records are written behind the new
// entry and the file is cut there, so that between two calls the archive on
// disk is complete. A failed or interrupted entry is removed again: the file
// is cut back to where the entry began and the directory written back, so a
// failure never costs the archive its central directory. The archive comment
// is carried over.
class VESKZIPCORE_API CZipPacker : public CEngineProtocol
{
public:
    CZipPacker();
    ~CZipPacker() override;

    // Creates (or truncates) the file and reports it to the archive tree.
    // Nothing is written until the first entry: closing a packer that got no
    // entry leaves an empty file. False when the file cannot be created.
    bool CreateArchive(const CString& path);
    // Opens an existing archive: finds the end records (ZIP64 included) and
    // loads the central directory into memory. False (nothing open) when the
    // file cannot be read or is not a sound ZIP archive. bKeepPath keeps the
    // path of the archive already named (a check of a temporary archive).
    bool OpenArchive(const CString& path, bool bKeepPath = false);
    // Writes the central directory when entries are pending and closes the
    // archive. True when every write and close succeeded, and when nothing
    // was open; may be called again.
    bool CloseArchive();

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
    // before - the settings are refused (method, level, password), the file
    // cannot be read or changed size while it was read, the file is the
    // archive itself, the user interrupted, or a write failed (then the
    // archive is restored where the disk allows it).
    // The entry path is the file's path without its leading "/" (with
    // bFilesWithoutPaths only its name); AddFileToArchiveFolder puts it below
    // the archive folder.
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
    // The walk goes in name order, never into linked folders, and skips
    // FIFOs, sockets, devices and the archive itself. With bFastAppend, or
    // when the folder is new in the archive, entries are appended; otherwise
    // each file goes the replacing way and existing folder entries are kept.
    // True when every item was added; a failed item does not stop the walk
    // (false at the end); an interruption stops it with false.
    bool AddFolderToArchive(const CString& folder, const CString& baseFolder);
    bool AddFolderToArchiveFolder(const CString& folder, const CString& baseFolder, const CString& archiveFolder);
    // The folder entry of one folder of the disk (its attributes and time).
    bool CreateFolder(const CString& folder, const CString& baseFolder, const CString& archiveFolder);
    // A new empty folder entry (attributes 0x10, the current time) at a path
    // inside the archive; no search for an existing entry.
    bool CreateEmptyFolder(const CString& path);

    // Edits through the temporary archive "_$_~" + the archive's name in
    // the archive's folder: the entries that stay are copied into it (local
    // header, extra field, data and any data descriptor), the directory and
    // end records (and the archive comment) are written, the file is flushed
    // and renamed over the archive, which is then open again. Any failure
    // or an interruption deletes the temporary archive and leaves the archive
    // unchanged. An archive with bytes in front of its data (a self-extractor)
    // is not edited. Folders match whole path components: "docs" never
    // touches "docs2/". A missing entry or folder gives false.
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
    // An entry whose path equals path ("\" read as "/"), case ignored; it
    // becomes the current record.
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

    // The entry path of a file for the two public adds.
    CString MakeEntryPath(const CString& filePath, const CString* pArchiveFolder) const;
    // Method and level for a file from the extension map.
    void GetMethodForExtension(const CString& filePath, int& nMethod, int& nLevel) const;

    // Sends WM_PACK_PROGRESS for every report (also an unchanged percent).
    void UpdateProgress(std::uint64_t done, std::uint64_t total, const CString& text);
    // Keeps the text process-wide and sends WM_ARCHIVETREE_UPDATE.
    void UpdateArchiveTree(const CString& path);

    bool IsOpen() const { return m_pOutput != nullptr || m_fileArchive.IsOpen(); }

private:
    struct ENTRY;
    void ResetOpenState();
    bool ScanArchive(const ZIPENDINFO& info);
    bool PrepareOutput();
    // After a failed entry begun at qwStart: cut the entry away and write
    // the directory back.
    void RestoreAfterFailure(QWORD qwStart);
    bool ValidateSettings(int nMethod, int nLevel, CZipPasswordBytes& password) const;
    bool ReadFirstPassCRC(ENTRY& entry);
    bool WriteLocalHeader(ENTRY& entry);
    bool WriteEntryData(ENTRY& entry);
    bool FinishEntry(ENTRY& entry);
    bool ReadCurrent(ZIPCENTRALHEADER& header, const BYTE*& variable) const;
    bool CopyEntry(QWORD index, const std::string* pNewName, CFileHandle& target, QWORD& qwPos,
                   CZipCentralDirectory& directory);
    int AskUpdate(const ZIPFILEFULLINFO& existing, const CString& filePath);

    // The archive.
    CString m_strArchivePath;
    CFileHandle m_fileArchive;  // opened for reading by OpenArchive
    CFileHandle m_fileUpdate;   // the opened archive reopened for writing at the first entry
    CFileHandle m_fileCreated;  // the archive made by CreateArchive
    CFileHandle* m_pOutput = nullptr; // m_fileCreated or m_fileUpdate
    dev_t m_archiveDevice = 0;
    ino_t m_archiveInode = 0;
    QWORD m_qwEntries = 0;      // entry count of the end record at open
    QWORD m_qwCDOffset = 0;     // where the next entry (or the central directory) goes
    QWORD m_qwPrefix = 0;       // bytes in front of the ZIP data
    std::string m_comment;      // the archive comment, carried over
    std::unique_ptr<CZipCentralDirectory> m_pDirectory;
    BYTE m_bCDPending = 0;      // entries were appended; the directory on disk is stale

    // The walk of the reading members.
    std::int64_t m_nWalkIndex = -1;
    bool m_bWalkFirst = false;

    // Settings.
    INIPACK m_ini;
    int m_nMethod = 8;
    int m_nLevel = 6;
    CMapStringToString m_mapExtensionToMethod;
    CWnd* m_pWndArchiveTree = nullptr;
    HWND m_hWndArchiveTree = nullptr;
    CString m_strTreeItem;
    BYTE m_bYesToAllUpdate = 0;

    std::unique_ptr<CZipMethodEncoder> m_pEncoder;
    std::vector<BYTE> m_buffer; // encryption and CRC pass buffer
};
