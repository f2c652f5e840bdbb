#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"

#include <cstdint>
#include <functional>
#include <memory>

struct ZIPCENTRALHEADER;
struct ZIPENDINFO;
class CZipReadWindow;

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

    CZipUnpacker();
    ~CZipUnpacker() override;

    // Opens the archive and checks its structure: the end record (and the
    // ZIP64 end record), and that every central header lies within the
    // central directory. Clears the yes-to-all answers and the password.
    // False: kErrorOpeningFile (no such regular file, or it cannot be
    // opened) or kErrorStructure as detailed text; false without a detailed
    // text when the file cannot be read. A failed open leaves nothing open.
    bool OpenArchive(const CString& path);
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

    // Whether the last failed open or extraction left a detailed text, and
    // that text (in parentheses).
    bool IsDetailedError() const { return m_bDetailedError != 0; }
    CString GetDetailedErrorMessage() const { return m_strDetailedError; }
    // The entry count of the end record (or of the ZIP64 end record).
    QWORD GetNumRecords() const { return m_qwEntries; }

protected:
    bool IsArchiveOpen() const { return m_fileArchive.IsOpen(); }
    void SetDetailedError(const wchar_t* text)
    {
        m_bDetailedError = 1;
        m_strDetailedError = text;
    }
    void ClearDetailedError()
    {
        m_bDetailedError = 0;
        m_strDetailedError.Empty();
    }

    // Reads the central header at file position pos; it must lie wholly
    // inside the central directory. variable points at its name, extra field
    // and comment, valid until the next read through the window.
    bool ReadCentralHeader(QWORD pos, ZIPCENTRALHEADER& header, const BYTE*& variable);
    // Reads the current entry's header (see m_qwWalkPos).
    bool ReadCurrentHeader(ZIPCENTRALHEADER& header, const BYTE*& variable);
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

    // Settings and answers.
    INIUNPACK m_iniUnpack;
    INIYESTOALL m_iniYesToAll;
    BYTE m_bPasswordKnown = 0; // a password has been accepted for this archive
    CString m_strPassword;

    BYTE m_bDetailedError = 0;
    CString m_strDetailedError;

private:
    bool CheckCentralDirectory();
    void ResetOpenState();

    std::unique_ptr<CZipReadWindow> m_pWindow;
};
