#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class CFileHandle;
class CSafeWriteFolder;
class CEntryFileWriter;

namespace SevenZip {
struct GUID;
struct IInArchive;
struct IInStream;
struct IArchiveOpenCallback;
class CLibrary;
class CPropVariant;
class C7zExtractCallback;
} // namespace SevenZip

// The 7z reader, over the 7-Zip library 7z.so (loaded once per process; see
// the README). Lives for one operation of its caller: construct, set the
// password members when a password is known, OpenArchive or
// OpenMultiVolumeArchive, walks and information texts, CloseArchive (or
// destroy it). Paths inside the archive use "/" and no trailing "/".
// Nothing throws; no operation shows a message of its own: a false result
// leaves a detailed text (GetDetailedErrorMessage) for the caller's report.
class VESKZIPADD_API C7zUnpacker : public CAddReaderBase
{
public:
    static constexpr const wchar_t* kErrorNotFound = L"(The file was not found in the archive.)";
    static constexpr const wchar_t* kErrorUnsafeName =
        L"(The file name leads outside the target folder. The file was not extracted.)";
    static constexpr const wchar_t* kErrorCreating = L"(Error creating the extracted file or its folder.)";
    static constexpr const wchar_t* kErrorFolderInTheWay = kReplaceTextFolderInTheWay;
    static constexpr const wchar_t* kErrorWriting = L"(Error writing extracted file.)";
    static constexpr const wchar_t* kErrorCreatingLink = kEntryTextCreatingLink;
    static constexpr const wchar_t* kErrorNoPassword = L"(The archive is encrypted and no password was entered.)";
    static constexpr const wchar_t* kErrorExtracting =
        L"(The 7-Zip library stopped the extraction. The archive is possibly corrupt.)";

    C7zUnpacker();
    ~C7zUnpacker() override;
    C7zUnpacker(const C7zUnpacker&) = delete;
    C7zUnpacker& operator=(const C7zUnpacker&) = delete;

    // Opens a 7z archive (also one behind a self-extractor stub). Closes an
    // archive still open first. When the headers are encrypted the library
    // asks for the password: m_strPassword when m_bUsePassword is set, else
    // the engine host's "Enter Password" naming the archive; a typed password
    // the library rejects is said to be wrong and asked again, until the open
    // succeeds or the user cancels, which fails the open.
    // True: the archive is open; m_bPasswordEntered is 1 and m_strPassword
    // holds the password when the open had one (given or typed), whether or
    // not the archive needed it. False: nothing is open; the library cannot
    // be used, the file cannot be opened, it is no 7z archive or is damaged,
    // the password is wrong or was not entered; a 7z archive whose list of
    // entries is cut off or damaged has the text "(The archive is damaged:
    // <what the library met>; ...)". The yes-to-all answers are
    // cleared once the file is open. An archive the library opens with only
    // the items before damage (it ends early, a header is damaged) is
    // damaged (IsDamaged): the walk ends damaged after them and an
    // extraction fails with GetDamageText() after writing them.
    bool OpenArchive(const CString& path);
    // Opens a 7z archive stored as numbered volumes from the path of its
    // first one (name.001): the volumes beside it (name.002, ... name.010,
    // ...) are joined until one is missing or a folder, and the joined data
    // is opened as OpenArchive opens a file. A whole archive saved as
    // name.001 opens too, and joined data that is a ZIP archive (a ZIP cut
    // into name.zip.001, ...) opens through the library's ZIP handler with
    // the same walk, texts and extraction. Results as OpenArchive.
    bool OpenMultiVolumeArchive(const CString& firstVolume);
    // Closes the archive; false when none is open.
    bool CloseArchive();

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // GetFileShortInfo(r); use r; }.
    // FindFile starts it; true when the archive has at least one entry.
    bool FindFile();
    // Makes the next entry current; false when the entry now current is the
    // last one (it is still current and readable) or when none was left.
    bool FindNextFileW();
    // Fill the record of the current entry (cleared first); false when no
    // archive is open, no entry is current or its path cannot be read.
    bool GetFileShortInfo(SEVENZIPFILESHORTINFO& record);
    bool GetFileFullInfo(SEVENZIPFILEFULLINFO& record);

    // True when a folder entry's path equals path or begins with path and
    // "/" (case counts). Moves the walk.
    bool IsFolder(const CString& path);

    // "Modified - ..., Size - ... bytes, Packed - ... bytes, Ratio - ..%,
    // CRC - ........" of the entry whose path equals path ignoring case;
    // empty when there is none. Moves the walk.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes, Packed - n bytes, Ratio - n%"
    // over the entries below the folder: files counted with their sizes,
    // folders by their distinct paths below it (and those paths' parents).
    // Empty when no archive is open. Moves the walk.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the whole archive.
    CString GetArchiveOutputInfo();

    // Extraction. Every target is joined safely below the destination: an
    // entry path is cleaned ("." and empty components, leading "/" and drive
    // prefixes dropped), a path with ".." is refused, and folders are
    // entered without following links. A file gets its name only when
    // complete (unnamed or under a temporary name beside it until then), an
    // existing one is replaced only by renaming the complete new file over
    // it, so a failed, cancelled, interrupted or killed entry leaves the old
    // file as it was and no part of the new one. Before an existing file
    // is replaced the engine host's "Confirm File Replace" is asked (by
    // bAskBeforeOverwriting and the yes-to-all answers). Entries get their
    // modification time, and their permission bits when the archive holds a
    // Unix mode (else a read-only attribute removes the write bits); an
    // entry whose Unix mode says symbolic link becomes a link holding its
    // data as text, unchanged (no mode, no time). The file
    // tree hears of every folder made and file written; the progress window
    // gets WM_UNPACK_PROGRESS per entry, and its WM_UNPACK_STOP asks
    // "Interrupt the unpack?". An encrypted entry uses the open's password
    // when it had one, else asks the engine host once per operation.
    //
    // Results: true when every entry asked for was written (or skipped by the
    // replace question's No in a batch). False when the user answered No
    // (UnpackFile: kReplaceTextKept) or Cancel (kReplaceTextCancelled, unless
    // an entry failed before), interrupted the extraction (no detailed text),
    // or when an entry failed: not found, unsafe name, a folder in the way,
    // a target that cannot be created or written, no password entered, a
    // wrong password or damaged data, an unsupported method (detailed text of
    // the first failure). A batch goes on after an entry that failed.

    // The entry whose path equals path ignoring case, below target (with
    // its folders unless bFilesWithoutPaths); a folder entry makes its folder.
    bool UnpackFile(const CString& path, const CString& target);
    // The entries below folder (a folder entry of that path too): with
    // bFoldersWithoutPaths from the folder's own name down, else with
    // their whole paths. No entry there: nothing written, true. A missing
    // target folder is created.
    bool UnpackFolder(const CString& folder, const CString& target);
    // Every entry (bArchivesWithoutPaths: every file straight into target,
    // no folders). A missing target folder is created.
    bool UnpackArchive(const CString& target);
    // The current entry (after the walk or a lookup) as folder/name; name is
    // one component; folder must exist.
    bool UnpackCurrentFile(const CString& name, const CString& folder);

    // Whether the last failed operation left a detailed text, and that text.
    bool IsDetailedError() const { return !m_strDetailedError.IsEmpty(); }
    CString GetDetailedErrorMessage() const { return m_strDetailedError; }

    // Passwords. Before an open: m_bUsePassword 1 hands m_strPassword to the
    // library instead of asking. After a successful open: m_bPasswordEntered
    // is 1 when it had a password, and m_strPassword is that password. The
    // password is wiped when the reader goes.
    BYTE m_bPasswordEntered = 0;
    BYTE m_bUsePassword = 0;
    CString m_strPassword;

protected:
    friend class SevenZip::C7zExtractCallback;

    // Makes the entry whose path equals path ignoring case current; false
    // when there is none. Moves the walk.
    bool LocateFile(const CString& path);

    // The per-entry decisions of the extraction, called by the extract
    // callback when the library asks for an entry's stream. Each reads the
    // entry at index, decides its target (creating its folders), and asks
    // the replace question; true when the entry is to be written (its
    // folder made, or the file to be created as m_strTargetName in
    // m_strTargetFolder). False skips it: not part of the batch, the
    // question answered No (the detailed text kReplaceTextKept), Cancel
    // (m_bReplaceCancelled), or a failure (m_bEntryFailed with the detailed
    // text; Cancel counts as one, so that the first text is kept).
    bool ProcessUnpackCurrentFile(const CString& name, const CString& folder);
    bool ProcessUnpackFolder(const CString& folder, const CString& destination, std::uint32_t index);
    bool ProcessUnpackArchive(const CString& destination, std::uint32_t index);

    // Starts the file for m_strTargetName in the entered folder
    // (CEntryFileWriter: nothing under that name until it is complete);
    // TargetFile is the file the library's stream writes to. bLink: the
    // entry is a symbolic link, whose data is the link's text.
    bool CreateTargetFile(bool bLink);
    CFileHandle& TargetFile();
    // Ends the file CreateTargetFile made. ok: permissions and time given,
    // and the file takes its name; else (and when any of that fails) it is
    // removed, with the entry failed by failure text.
    struct ENTRYFINISH
    {
        bool ok = false;
        CString failure; // the detailed text when not ok
        bool modifiedDefined = false;
        std::int64_t modifiedSeconds = 0;
        std::uint32_t modifiedNanoseconds = 0;
        bool attributesDefined = false;
        std::uint32_t attributes = 0;
    };
    void FinishTargetFile(const ENTRYFINISH& finish);
    // Removes the file CreateTargetFile made (an interruption).
    void DiscardTargetFile();
    // After written bytes of the current entry: progress, the pump and the
    // interruption question. False when the extraction must stop.
    bool OnEntryData(std::uint64_t written);
    // The pump and the interruption question; force pumps even when the
    // last pump was recent. False when the extraction must stop.
    bool PumpAndCheckStop(bool force);
    // Marks the current entry failed; the first text of an operation is kept.
    bool FailEntry(const CString& text);

private:
    // Makes entry index current and reads its record into the entry state.
    bool ReadEntryAt(std::uint32_t index, SEVENZIPFILEFULLINFO& record);
    // The target of an entry of a batch: the relative path cleaned, its
    // folders made; a file goes on to the replace question.
    bool DecideTarget(const SEVENZIPFILEFULLINFO& record, const CString& destination, const CString& relative);
    // Enters destination/relative as the folder of the next target.
    bool EnterTargetFolder(const CString& destination, const CString& relative);
    // The current entry as the file folder/name once its folder is entered.
    bool UnpackEntryFile(const CString& name, const CString& folder);
    // Makes a missing destination folder of a batch.
    bool MakeDestination(const CString& target);
    // Clears the state of an extraction operation; false when no archive is open.
    bool BeginUnpack(std::uint32_t mode);
    // One run of the library over the entries (all of them for count
    // 0xFFFFFFFF) and the operation's result.
    // False when an entry's coder claims a dictionary above the decoders'
    // memory limit (indices: count entries, or every entry when none).
    bool DictionariesWithinLimit(const std::uint32_t* indices, std::uint32_t count);
    bool RunExtract(const std::uint32_t* indices, std::uint32_t count, const CString& directory,
                    const CString& fileName);

protected:
    // Runs open (one attempt at path) again while the user typed a password
    // that the library rejected, saying so each time.
    bool OpenAskingAgain(const CString& path, const std::function<bool()>& open);
    bool OpenArchiveOnce(const CString& path);
    bool OpenMultiVolumeArchiveOnce(const CString& firstVolume);
    // Shared end of both opens: opens stream with the handler archive (7z,
    // or ZIP for volumes that join into a ZIP archive) through callback and
    // takes the result.
    bool OpenStream(SevenZip::IInArchive* archive, SevenZip::IInStream* stream, SevenZip::IArchiveOpenCallback* callback);
    // Start of both opens: closes what is open, clears the error and the
    // password flag; the new 7z archive object, or null.
    SevenZip::IInArchive* BeginOpen();
    // The file as a stream holding one reference; null with the detailed
    // text set.
    SevenZip::IInStream* OpenFileStream(const CString& path);
    // Walks the entries reading each one's path and folder flag until match
    // says yes; that entry stays current. False when none matched or an
    // entry could not be read. The path is null-terminated after the view.
    bool FindEntry(const std::function<bool(std::wstring_view path, bool isFolder)>& match);
    // A new archive object of the library's handler classId (7z or split),
    // holding one reference; null with the detailed text set.
    SevenZip::IInArchive* CreateHandler(const SevenZip::GUID& classId);
    // The totals text over the entries whose path begins with prefix; a
    // folder entry adds its path after prefix to the folder map.
    CString SumEntriesBelow(const CString& prefix);
    // Closes and releases the archive object.
    void ReleaseArchive();
    // The current entry's path and folder flag.
    bool ReadCurrentEntry(CString& path, bool& isFolder);
    // The same without a copy of the path where none is needed: path views
    // the library's text held by name, or converted when the text needs
    // converting (null-terminated after the view either way).
    bool ReadCurrentEntry(SevenZip::CPropVariant& name, CString& converted, std::wstring_view& path, bool& isFolder);
    // A number of the current entry (kpidSize, kpidPackSize...); 0 when it has none.
    std::uint64_t ReadNumber(std::uint32_t property);
    void SetDetailedError(const CString& text) { m_strDetailedError = text; }

    SevenZip::IInArchive* m_pArchive = nullptr;   // one counted reference while open
    const SevenZip::CLibrary* m_h7zLibrary = nullptr; // the library while an archive is open
    std::uint32_t m_nNumItems = 0;
    std::uint32_t m_nNextIndex = 0;
    std::uint32_t m_nCurrentIndex = 0;
    bool m_bCurrent = false; // m_nCurrentIndex names an entry

    // Extraction state.
    std::uint32_t m_nMode = 0; // 1 one entry, 2 a folder, 3 the whole archive
    CString m_strFolderInArchive;
    CString m_strDestination;
    std::uint64_t m_qwEntrySize = 0;
    std::uint32_t m_dwEntryDosDateTime = 0;
    CString m_strTargetName;   // file name the entry is written under
    CString m_strTargetFolder; // folder it is written into
    CString m_strTargetPath;   // the two joined
    BYTE m_bReplaceCancelled = 0;
    bool m_bEntryFailed = false;      // an entry of this operation failed
    bool m_bEntryEncrypted = false;   // the current entry's method holds a cipher
    CString m_strEntryPath;           // the current entry's path in the archive
    bool m_bPasswordCancelled = false; // the password question was cancelled
    bool m_bTypedPasswordRejected = false; // the last open failed on a typed password
    CString m_strArchivePath;          // the archive the password questions name
    CString m_strFirstError;
    std::unique_ptr<CSafeWriteFolder> m_pWriteFolder; // folder of the current target
    std::unique_ptr<CEntryFileWriter> m_pTargetFile; // the current file on its way to its name
    unsigned m_umask = 022; // the process's, read at the start of a run
    std::chrono::steady_clock::time_point m_lastPump;
};
