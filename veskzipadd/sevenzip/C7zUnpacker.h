#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"

#include <cstdint>
#include <functional>

namespace SevenZip {
struct GUID;
struct IInArchive;
struct IInStream;
struct IArchiveOpenCallback;
class CLibrary;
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
    C7zUnpacker();
    ~C7zUnpacker() override;
    C7zUnpacker(const C7zUnpacker&) = delete;
    C7zUnpacker& operator=(const C7zUnpacker&) = delete;

    // Opens a 7z archive (also one behind a self-extractor stub). Closes an
    // archive still open first. When the headers are encrypted the library
    // asks for the password: m_strPassword when m_bUsePassword is set, else
    // the engine host's "Enter Password" (once; Cancel fails the open).
    // True: the archive is open; m_bPasswordEntered is 1 and m_strPassword
    // holds the password when the open had one (given or typed), whether or
    // not the archive needed it. False: nothing is open; the library cannot
    // be used, the file cannot be opened, it is no 7z archive or is damaged,
    // the password is wrong or was not entered. The yes-to-all answers are
    // cleared once the file is open.
    bool OpenArchive(const CString& path);
    // Opens a 7z archive stored as numbered volumes from the path of its
    // first one (name.001): the volumes beside it (name.002, ... name.010,
    // ...) are joined until one is missing or a folder, and the joined data
    // is opened as OpenArchive opens a file. A whole archive saved as
    // name.001 opens too. Results as OpenArchive.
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

    // Extraction is not part of this build yet: each of these fails with a
    // detailed text and writes nothing.
    bool UnpackFile(const CString& path, const CString& target);
    bool UnpackFolder(const CString& folder, const CString& target);
    bool UnpackArchive(const CString& target);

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
    // Makes the entry whose path equals path ignoring case current; false
    // when there is none. Moves the walk.
    bool LocateFile(const CString& path);

    // Shared end of both opens: opens stream with the 7z handler archive
    // through callback and takes the result.
    bool OpenStream(SevenZip::IInArchive* archive, SevenZip::IInStream* stream, SevenZip::IArchiveOpenCallback* callback);
    // Start of both opens: closes what is open, clears the error and the
    // password flag; the new 7z archive object, or null.
    SevenZip::IInArchive* BeginOpen();
    // The file as a stream holding one reference; null with the detailed
    // text set.
    SevenZip::IInStream* OpenFileStream(const CString& path);
    // Walks the entries reading each one's path and folder flag until match
    // says yes; that entry stays current. False when none matched or an
    // entry could not be read.
    bool FindEntry(const std::function<bool(const CString& path, bool isFolder)>& match);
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
    void SetDetailedError(const CString& text) { m_strDetailedError = text; }

    SevenZip::IInArchive* m_pArchive = nullptr;   // one counted reference while open
    const SevenZip::CLibrary* m_h7zLibrary = nullptr; // the library while an archive is open
    std::uint32_t m_nNumItems = 0;
    std::uint32_t m_nNextIndex = 0;
    std::uint32_t m_nCurrentIndex = 0;
    bool m_bCurrent = false; // m_nCurrentIndex names an entry
    CString m_strDetailedError;
};
