#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/tar/TarFormat.h"

#include <cstdint>
#include <functional>
#include <memory>

class CStreamDecoder;
class CInnerTarUnpacker;
class CTarCopyFeed;

// The frame of the gzip, bzip2 and xz readers (CGZipUnpacker,
// CBZip2Unpacker, CXzUnpacker): a compressed file presented as a small
// archive. Entry 0 is the member, the decompressed data, named by the format
// (never empty, ".", ".." or holding a "/"). When the member is a tar (tar
// inside), the inner tar's entries follow it, read by the tar reader from a
// decompressed copy of the member (the tar copy).
//
// The walk that makes the copy reads the tar's headers from the decoded
// blocks while they are written to it, so the member is decoded once; the
// copy is finished when the walk ends (or by the next operation, which needs
// it whole) and discarded when the archive closes before that.
//
// The tar copy lives in GetUserTempPath() + "/Vesk-ZIP.Temp" under the
// member's name and outlives the reader. It is written under a temporary
// name with the host's "Copy Progress" window ("Interrupt the copy?" on its
// Stop) and renamed when complete; beside it "<name>.vesk-source" records
// the compressed file it came from (path, device, inode, size, modification
// time) and the copy's own size and time. A later walk reuses the copy only
// when both still agree, else it is made anew.
//
// Paths. Inner entries are named by their tar path ("/" separators, a folder
// entry ends with "/", no member prefix). LocateFile, GetFileOutputInfo and
// GetFolderOutputInfo take that path. IsFolder, UnpackFile and UnpackFolder
// take the path as the archive browser shows it, with the member's name as
// its first component ("x.tar/docs/readme.txt"): with tar inside, everything
// up to and including the first "/" is dropped first; a path without "/" is
// the member itself or a top-level inner entry.
//
// Failures leave a detailed text (GetDetailedErrorMessage); nothing throws.
class VESKZIPCORE_API CStreamUnpacker : public CEngineProtocol
{
public:
    static constexpr const wchar_t* kErrorOpeningFile = L"(Error opening file.)";
    static constexpr const wchar_t* kErrorDamaged =
        L"(Error reading the compressed data: it is damaged or ends early. The file is possibly corrupt.)";
    static constexpr const wchar_t* kErrorNoMember = L"(The compressed file's header cannot be read.)";
    static constexpr const wchar_t* kErrorTempFolder = L"(The temporary folder cannot be used.)";
    static constexpr const wchar_t* kErrorCopyWriting = L"(Error writing the temporary copy of the inner tar.)";
    static constexpr const wchar_t* kErrorCopyInterrupted = L"(The copy of the inner tar was interrupted.)";
    static constexpr const wchar_t* kErrorCopyNoRoom =
        L"(The copy of the inner tar was stopped and removed: it would leave less than 1 GiB or 5 % of the "
        L"temporary folder's file system free.)";
    static constexpr const wchar_t* kErrorNoTarInside = L"(The compressed file holds no tar.)";
    static constexpr const wchar_t* kErrorInterrupted = L"(The extraction was interrupted.)";

    ~CStreamUnpacker() override;

    // Closes what is open, opens the regular file for reading, checks the
    // format's signature where the format asks for it, runs the tar test and
    // clears the yes-to-all answers; the walk stands at the member. False
    // (kErrorOpeningFile, or the format's text) when the path is empty, the
    // file cannot be opened or is not of the format.
    bool OpenArchive(const CString& path);
    // Closes the compressed file and the tar copy; true when nothing was open
    // or everything closed. The copy stays in the temporary folder.
    bool CloseArchive();

    // The tar test: the first 512 decompressed bytes are a tar header (ustar
    // magic with a user or group name, or an old header with no magic). An
    // empty member, a shorter one, 512 zero bytes or data that cannot be
    // decoded are no tar; data that cannot be decoded also makes the archive
    // damaged at its first entry (IsDamaged).
    bool IsTarFile();
    bool IsTarInside() const { return m_bTarInside != 0; }
    // The path rule of IsFolder, UnpackFile and UnpackFolder: with a tar
    // inside, the path without the member's component; else unchanged.
    CString ApplyPathRule(const CString& path) const;
    // The member is walked and extracted as the only entry (UnpackArchive
    // then writes the decompressed tar itself).
    void SetShellMode() { m_bTarInside = 0; }

    void SetIni(const INIUNPACK& ini) { m_iniUnpack = ini; }
    void SetIniYesToAll(const INIYESTOALL& answers) { m_iniYesToAll = answers; }
    void GetIniYesToAll(INIYESTOALL& answers) const { answers = m_iniYesToAll; }

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // if (!GetFileShortInfo(r)) break; use r; }.
    // FindFile finishes a copy that a walk left unfinished, reopens the
    // compressed file and stands at the member; clears m_bTarCopyFailed.
    // False when no archive is open or it cannot be reopened, or (with
    // m_bTarCopyFailed set) the unfinished copy fails or is interrupted.
    bool FindFile();
    // First step: stays at the member and returns IsTarInside() (false: the
    // member is the only entry). Second step: reuses the tar copy, or begins
    // it, and stands on its first entry; false, with m_bTarCopyFailed set,
    // when the copy cannot be begun. Later steps move through the tar (true
    // while it is open; the end shows as a failed record read, which also
    // finishes a copy begun by this walk: a copy that fails or is
    // interrupted then sets m_bTarCopyFailed).
    bool FindNextFileW();
    // The current entry's record; false when the walk has ended, or the
    // member's record cannot be read (a gzip header that is not one).
    bool GetFileShortInfo(GZIPFILESHORTINFO& record);

    // Walks to the entry whose path equals path ignoring case (the member
    // first) and makes it current; false when there is none.
    bool LocateFile(const CString& path);
    // After the path rule: an inner entry lies below path (see CTarUnpacker).
    bool IsFolder(const CString& path);

    // The member's text is the format's; an inner entry's "Modified - ...,
    // Size - ... bytes, Packed - ... bytes, Mode - ..., User - ..., Group -
    // ..." (", Link - ..." for a link). Empty when the entry is not found.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes, Packed - n bytes" over the inner
    // entries below the folder; empty when the tar copy cannot be had.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the inner entries (the member is not counted); without tar
    // inside Files 1, Folders 0 and the member's sizes.
    CString GetArchiveOutputInfo();

    // Extraction. A member is written under a temporary name beside its
    // target and renamed over it only when complete (damaged or truncated
    // data, a write error or an interruption leave no file and any existing
    // file as it was), with the member's time; inner entries are written by
    // the tar reader with the same all-or-nothing rule. Every target is
    // joined safely below the destination.
    //
    // UnpackCurrentFile: the current entry into destination, named by the last
    // component of entryPath. False when the user answered No or Cancel, the
    // write was interrupted, or it failed.
    bool UnpackCurrentFile(const CString& entryPath, const CString& destination);
    // One entry (path rule first): the member, or an inner entry with its
    // folders below destination (only its name with bFilesWithoutPaths).
    bool UnpackFile(const CString& path, const CString& destination);
    // Every inner entry below the folder (path rule first). True when at least
    // one entry matched and none failed other than by the user's No.
    bool UnpackFolder(const CString& folder, const CString& destination);
    // With tar inside every inner entry, else the member into destination;
    // results as UnpackFolder.
    bool UnpackArchive(const CString& destination);

    // Damage of the inner tar, or of the compressed data below it: a tar copy
    // whose data is damaged or ends early keeps what could be decoded, so
    // the entries before the damage list and extract, and every walk over
    // it ends damaged ("after" the last inner entry read).
    bool IsDamaged() const;
    CString GetDamageText() const;

    // Set by FindNextFileW (and any operation that needs the copy) when the
    // tar copy failed or was interrupted; cleared by FindFile.
    bool m_bTarCopyFailed = false;

protected:
    CStreamUnpacker();

    // What each format supplies.
    // A decoder over the open compressed file from its start.
    virtual std::unique_ptr<CStreamDecoder> OpenDecoder() = 0;
    // The format's signature test at open (xz); false leaves the text.
    virtual bool CheckOpenedFile() { return true; }
    // The member's name as the format stores or derives it (unchecked);
    // false when the member's record cannot be read.
    virtual bool ReadMemberName(CString& name) = 0;
    virtual CTime GetMemberTime() = 0;
    // The sizes the member's record shows.
    virtual void GetMemberSizes(QWORD& size, QWORD& packedSize) = 0;
    // Progress totals: of the tar copy, and of the member's extraction.
    virtual QWORD GetCopyExpectedSize() = 0;
    virtual QWORD GetUnpackTotal() = 0;
    // The member's information text; empty when its record cannot be read.
    virtual CString GetMemberOutputInfo() = 0;

    // "Modified - ..., Size - ... bytes, Packed - ... bytes, Ratio - n%", the
    // start of every member's information text.
    static CString FormatMemberInfo(const CTime& time, QWORD size, QWORD packedSize);
    // The member's name: the format's, else (empty, ".", "..", or not a
    // single safe component) the archive's file name without its last
    // extension, else the archive's file name. Empty when the record fails.
    CString GetMemberName();
    // The archive's file name without its folder and its last extension
    // (backup.tar.bz2 gives backup.tar, data.tgz gives data).
    static CString GetBZ2FileName(const CString& path);
    static CTime GetBZ2FileTime(const CString& path);
    static QWORD GetBZ2FileSize(const CString& path);
    // The open compressed file's status; false when none is open.
    bool GetArchiveStatus(FILESTATUS& status) const;

    bool IsAtMember() const { return m_bAtMember != 0 && m_fileArchive.IsOpen(); }
    // The current inner entry; null outside the tar or at its end.
    const TARENTRY* InnerEntry();
    template <typename RECORD>
    bool FillMemberShortInfo(RECORD& record)
    {
        const CString name = GetMemberName();
        if (name.IsEmpty())
            return false;
        SetRecordNameParts(record, name, false);
        record.chTypeFlag = ' ';
        return true;
    }
    // The full record of the current entry through fillMember at the member.
    template <typename RECORD, typename FILL>
    bool GetFullInfo(RECORD& record, FILL fillMember)
    {
        EmptyFullInfo(record);
        if (IsAtMember())
            return FillMemberShortInfo(record) && fillMember(record);
        const TARENTRY* entry = InnerEntry();
        if (!entry)
            return false;
        FillTarFullInfo(*entry, record);
        return true;
    }

    // Opens the compressed file again; on success the walk stands at the member.
    bool ReopenArchive();
    // Opens the tar reader on a copy of this compressed file to reuse, else
    // makes the copy: whole before it returns, or (bWalk) read by the walk
    // while it is written (m_pFeed). m_strTarCopyPath names a finished copy.
    bool CopyingEmbeddedTar(bool bWalk);
    // Finishes the copy of m_pFeed: decodes the rest, gives the copy its
    // name (the member's time its modification time) and the record beside
    // it, and leaves the tar reader open on it. Data that is damaged or ends
    // early leaves the copy of what was decoded, marked damaged in its
    // record. bWalkEnded: the walk over the copy read it to its end, so its
    // last entry read is the one before the damage. False (the copy is
    // discarded, the tar reader closed) when the copy failed or was
    // interrupted.
    bool FinishTarCopy(bool bWalkEnded);


    CFileHandle m_fileArchive;
    CString m_strArchivePath;

private:
    // FindFile and the first step, then the member's name against path: 1 the
    // member matches (and is current), 0 it does not, -1 the walk or the
    // member's record fails.
    int StartAtMember(const CString& path);
    // Moves the walk into the tar copy (made or reused) at its first entry,
    // with this reader's settings handed to the tar reader. bWalk: a copy to
    // be made is read while it is written.
    bool EnterTarCopy(bool bWalk = false);
    // This reader's settings, answers and windows to the tar reader.
    void HandSettingsToTar();
    // Takes back the tar reader's answers and detailed text after it worked.
    bool LeaveTarReader(bool result);
    // The same after a batch (UnpackFolder, UnpackArchive), which fails with
    // the damage text when the archive is damaged.
    bool LeaveTarBatch(bool result);
    // A member extraction that met damaged data marks the member damaged
    // and fails with the damage text; other results pass unchanged.
    ENTRYRESULT NoteMemberDamage(ENTRYRESULT result);
    // Writes the member to destination/relative (relative one safe
    // component or a cleaned path).
    ENTRYRESULT WriteMember(const CString& destination, const CString& relative);
    // The member decompressed into the open file; Done, Failed or Cancelled.
    ENTRYRESULT DecodeMember(CFileHandle& file, const std::function<bool(QWORD)>& afterBlock);
    // The identity of the open compressed file and of a copy, as kept beside the copy.
    CString DescribeSource() const;
    // Whether the copy folder/name was made from this compressed file; bDamaged
    // tells a copy that holds only what was decoded before damage.
    bool IsCopyOfThisArchive(const CString& folder, const CString& name, bool& bDamaged) const;
    // The damage text of a copy that ends where the data was damaged: after
    // the last entry its walk reads.
    static CString DescribeCopyDamage(const CString& copy);

    // Declared first, so the tar reader that reads through it goes first.
    std::unique_ptr<CTarCopyFeed> m_pFeed; // the copy a walk reads while it is written
    std::unique_ptr<CInnerTarUnpacker> m_pTar;
    CString m_strTarCopyPath;
    CString m_strTarCopySource; // DescribeSource() when m_pTar was opened on the copy
    bool m_bDataDamaged = false;   // the last DecodeMember met damaged data
    CString m_strCopyDamage;       // the damage text of a tar copy cut short by damaged data
    bool m_bMemberDamaged = false; // the member's data cannot be decoded (met by the tar test or an extraction)
    const wchar_t* m_pszMemberFailure = nullptr; // the decoder's text for it, when it has one
    INIYESTOALL m_iniYesToAll;
    INIUNPACK m_iniUnpack;
    BYTE m_bAtMember = 0;
    BYTE m_bTarInside = 0;
    BYTE m_bFirstStep = 0;
    BYTE m_bInTarCopy = 0;
};
