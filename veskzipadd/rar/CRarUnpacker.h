#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"

#include <cstdint>
#include <functional>
#include <memory>

class CSafeWriteFolder;

namespace Rar {
struct CRarHandle;
}

// The RAR reader (RAR 4 and RAR 5, also volume sets and self-extractors):
// file headers from the 7-Zip library's RAR handlers, file data from
// libarchive. The archive is read forwards only, so every walk, search,
// information text and extraction opens it again from its first header.
// Lives for one operation of its caller: construct, OpenArchive, walks,
// texts and extractions, CloseArchive (or destroy it). Paths inside the
// archive use "/" and no trailing "/". Nothing throws.
//
// Encrypted RAR archives are not supported: an archive with encrypted
// headers does not open (no password is asked), and an encrypted file fails
// with "Encrypted RAR archives are not supported on this system." (shown
// once per operation). The password members are never filled.
class VESKZIPADD_API CRarUnpacker : public CAddReaderBase
{
public:
    static constexpr const wchar_t* kErrorEncrypted = L"Encrypted RAR archives are not supported on this system.";

    CRarUnpacker();
    ~CRarUnpacker() override;
    CRarUnpacker(const CRarUnpacker&) = delete;
    CRarUnpacker& operator=(const CRarUnpacker&) = delete;

    // Closes what is open, opens the archive (the volumes that follow a
    // first volume with it) and clears the yes-to-all answers. False, with a
    // detailed text and no message, when it is missing, no RAR archive,
    // damaged, or its headers are encrypted.
    bool OpenArchive(const CString& path);
    // True unless closing failed.
    bool CloseArchive();

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // if (!GetFileShortInfo(r)) break; use r; }.
    // FindFile opens the archive again at its first header.
    bool FindFile();
    // The first call after FindFile only counts; each later one passes over
    // the entry read last. The end shows in the next record read.
    bool FindNextFileW();
    // Read the next header into the record (cleared first); false at the
    // end of the archive. Neither shows a message: a header or an entry's
    // data that cannot be read is damage (IsDamaged, with the layer's reason
    // in GetDamageText()): the walk ends there, and a batch fails with that
    // text. A file that spans volumes is one entry; bSplitAfter is set only
    // when the volume it continues in is missing.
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
    // entry). A file gets its name only when complete (unnamed or under a
    // temporary name beside it until then); a failed, short, interrupted or
    // killed file leaves nothing under its name. Links become small files holding the
    // link's text. Existing files are replaced by the replace rule.
    //
    // UnpackCurrentFile: the entry whose header was read last, to
    // folder/name (name a relative path). False when the user answered No
    // (the entry is passed over: kReplaceTextKept) or Cancel (the batch
    // stops: kReplaceTextCancelled), the entry failed or was interrupted (see
    // GetDetailedErrorMessage: damaged data says so there, never in a
    // message; a folder step that meets a file says kReplaceTextFileInTheWay).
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

    // Password members of the reader interface. Nothing here decodes RAR
    // encryption, so they are never used and never filled.
    CString m_strPassword;
    BYTE m_bUsePassword = 0;
    BYTE m_bPasswordEntered = 0;

protected:
    // Opens the archive again at its first header; the answers stay.
    bool Reopen();
    void CloseHandle();
    // Walks from the first header, reading each into record, until visit
    // says no: true then, with that entry's header current; false at the
    // end or at a header that cannot be read.
    bool WalkRecords(const std::function<bool(const RARFILEFULLINFO&)>& visit, RARFILEFULLINFO& record);
    // Walks from the first header to the entry whose path equals path
    // ignoring case; its header is then the current one.
    bool LocateFile(const CString& path, RARFILEFULLINFO& record);
    // Reads the next header into the full record; the error code of the layer.
    int ReadHeader(RARFILEFULLINFO& record);
    // Passes over the data of the entry read last; false when it cannot
    // (damage is noted).
    bool SkipEntry();
    // Whether a result of the layer means the archive is damaged.
    static bool IsDamageResult(int result);
    // Totals of the entries below prefix ("" for all).
    CString SumEntriesBelow(const CString& prefix);

    // The current entry to destination/relative (relative not yet cleaned):
    // a folder is created, a file written with its folders.
    ENTRYRESULT UnpackEntry(const RARFILEFULLINFO& record, const CString& destination, const CString& relative);
    // The current file to destination/clean, whose folders exist.
    ENTRYRESULT WriteCurrentFile(const CString& destination, const CString& clean);
    // The batch walk: select says whether an entry belongs to the batch and
    // where below the destination it goes.
    bool RunBatch(const CString& destination,
                  const std::function<bool(const RARFILEFULLINFO&, CString&)>& select);
    // Once per operation: the message that encrypted files are not supported.
    void ReportEncrypted();
    ENTRYRESULT FailEntry(const CString& text)
    {
        m_strDetailedError = text;
        return ENTRYRESULT::Failed;
    }
    void TakeEntry(const RARFILEFULLINFO& record);

    static int CallbackProc(UINT message, LPARAM userData, LPARAM p1, LPARAM p2);

    CString m_strCurrentPassword;
    CString m_strArchivePath;
    Rar::CRarHandle* m_hArchive = nullptr;
    std::int64_t m_nWalkPosition = 0;
    std::uint64_t m_qwEntrySize = 0;
    DWORD m_dwEntryDosDateTime = 0;
    std::uint64_t m_qwBytesDone = 0;
    CString m_strEntryPath;
    CString m_strLastRead; // path of the last header read
    BYTE m_bPasswordSet = 0;
    bool m_bEncryptionReported = false;
    std::unique_ptr<CSafeWriteFolder> m_pFolders; // folder of the last entry, kept open during a batch
};
