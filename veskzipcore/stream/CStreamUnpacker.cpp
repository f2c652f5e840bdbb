// The stream readers' frame: open, the tar test, the walk with the member as
// entry 0 and the inner tar after it, records, LocateFile and the texts.
#include "veskzipcore/stream/CStreamUnpacker.h"

#include "platform/SafePath.h"
#include "veskzipcore/stream/CInnerTarUnpacker.h"
#include "veskzipcore/stream/StreamDecoder.h"
#include "veskzipcore/stream/TarCopyFeed.h"

#include <cstring>

namespace {

// The stream readers take the copy window's stop as well as the unpack one's,
// and report every block.
const CEngineProtocol::KIND kStreamUnpackKind = {WM_UNPACK_PROGRESS, WM_UNPACK_STOP, WM_COPY_STOP,
                                                 L"Interrupt the unpack?", true};

// Header fields the tar test reads.
constexpr std::size_t kMagic = 257, kUName = 265, kGName = 297;

// A name that can stand as one file name: not empty, ".", ".." or a path.
bool IsSafeComponent(const CString& name)
{
    CString clean;
    // The name must come back from the cleaning unchanged; one that would need altering is
    // refused, so GetMemberName moves on to its next candidate instead of using an altered name.
    return !name.IsEmpty() && name != L"." && name != L".." && CleanEntryPath(name, clean) && clean == name;
}

CString FormatTotals(QWORD files, QWORD folders, QWORD size, QWORD packedSize)
{
    CString text;
    text.Format(L"Files - %s, Folders - %s, Size - %s bytes, Packed - %s bytes", FormatOfNumber64(files),
                FormatOfNumber64(folders), FormatOfNumber64(size), FormatOfNumber64(packedSize));
    return text;
}

} // namespace

CStreamUnpacker::CStreamUnpacker() : CEngineProtocol(kStreamUnpackKind), m_pTar(std::make_unique<CInnerTarUnpacker>())
{
}

CStreamUnpacker::~CStreamUnpacker() = default;

bool CStreamUnpacker::OpenArchive(const CString& path)
{
    ClearDetailedError();
    CloseArchive();
    CString error;
    if (!OpenRegularFile(m_fileArchive, path, error, kErrorOpeningFile)) {
        SetDetailedError(error);
        return false;
    }
    m_strArchivePath = path;
    if (!CheckOpenedFile()) {
        // A format's check that left its own text keeps it; the general text fills in only when
        // none was set, which relies on the text being cleared on entry.
        if (!m_bDetailedError)
            SetDetailedError(kErrorOpeningFile);
        m_fileArchive.Close();
        m_strArchivePath.Empty();
        return false;
    }
    m_bTarInside = IsTarFile() ? 1 : 0;
    m_iniYesToAll = INIYESTOALL();
    // The member is current straight after opening, so its record can be read without calling
    // FindFile first.
    m_bAtMember = 1;
    return true;
}

bool CStreamUnpacker::CloseArchive()
{
    // The tar reader closes before the feed is destroyed, because its window may still read
    // through that feed.
    bool ok = m_pTar->CloseArchive();
    // A copy that was not finished leaves nothing behind.
    m_pFeed.reset();
    m_strTarCopyPath.Empty();
    m_strTarCopySource.Empty();
    m_strCopyDamage.Empty();
    m_bMemberDamaged = false;
    m_pszMemberFailure = nullptr;
    m_bAtMember = m_bInTarCopy = m_bFirstStep = m_bTarInside = 0;
    m_strArchivePath.Empty();
    if (m_fileArchive.IsOpen())
        ok = m_fileArchive.Close() && ok;
    return ok;
}

bool CStreamUnpacker::ReopenArchive()
{
    // Lowered before the file is touched, so a reopening that fails leaves no current member. The
    // archive path stays, which lets a later FindFile try again.
    m_bAtMember = 0;
    m_fileArchive.Close();
    CString error;
    if (!OpenRegularFile(m_fileArchive, m_strArchivePath, error, kErrorOpeningFile)) {
        SetDetailedError(error);
        return false;
    }
    m_bAtMember = 1;
    return true;
}

bool CStreamUnpacker::IsTarFile()
{
    if (!m_fileArchive.IsOpen())
        return false;
    std::unique_ptr<CStreamDecoder> decoder = OpenDecoder();
    BYTE record[TAR_RECORD_SIZE];
    // A negative count is a decoding failure, a short one merely the end of the data: a member of
    // 300 bytes gives 300, which is no tar but no damage either.
    const std::int64_t got = decoder->ReadFull(record, sizeof record);
    // Data that cannot be decoded this far damages the member itself.
    m_bMemberDamaged = got < 0;
    // Only the pointer is kept while the decoder goes away on return, so the text has to outlive
    // its decoder.
    m_pszMemberFailure = got < 0 ? decoder->GetFailureText() : nullptr;
    if (got != static_cast<std::int64_t>(sizeof record) || IsEmptyRecord(record) || !IsTarChecksumValid(record))
        return false;
    // When either owner field passes its check the magic is required; eight zero bytes in its
    // place are enough only when neither does. Comparing five characters accepts both the POSIX
    // "ustar" with a zero after it and the GNU form followed by a space.
    if (IsUName(record + kUName) || IsGName(record + kGName))
        return std::memcmp(record + kMagic, "ustar", 5) == 0;
    static const BYTE kNoMagic[8] = {};
    return std::memcmp(record + kMagic, kNoMagic, 8) == 0 || std::memcmp(record + kMagic, "ustar", 5) == 0;
}

CString CStreamUnpacker::GetBZ2FileName(const CString& path)
{
    const CString file = GetFileNamePart(path);
    // A dot at the very front leaves nothing: ".gz" gives an empty name, and GetMemberName then
    // tries the whole file name.
    const int dot = file.ReverseFind(L'.');
    return dot < 0 ? file : file.Left(dot);
}

CTime CStreamUnpacker::GetBZ2FileTime(const CString& path)
{
    // The path is looked up again here, so a file replaced or removed since opening shows in the
    // result, whereas GetArchiveStatus asks the open file.
    const FILESTATUS status = GetFileStatus(path);
    return CTime(status.bExists ? status.nModified : 0);
}

QWORD CStreamUnpacker::GetBZ2FileSize(const CString& path)
{
    const FILESTATUS status = GetFileStatus(path);
    return status.bExists ? status.qwSize : 0;
}

bool CStreamUnpacker::GetArchiveStatus(FILESTATUS& status) const
{
    return m_fileArchive.IsOpen() && m_fileArchive.Stat(status);
}

CString CStreamUnpacker::FormatMemberInfo(const CTime& time, QWORD size, QWORD packedSize)
{
    CString text;
    text.Format(L"Modified - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%", time.Format(L"%x %X"),
                FormatOfNumber64(size), FormatOfNumber64(packedSize), CalcRatio(packedSize, size));
    return text;
}

CString CStreamUnpacker::GetMemberName()
{
    CString name;
    if (m_strArchivePath.IsEmpty() || !ReadMemberName(name))
        return CString();
    if (IsSafeComponent(name))
        return name;
    // Reached only when the record was read but its name is unusable: a stored ".." in x.gz gives
    // "x". A failed read has already returned empty.
    name = GetBZ2FileName(m_strArchivePath);
    if (IsSafeComponent(name))
        return name;
    name = GetFileNamePart(m_strArchivePath);
    return IsSafeComponent(name) ? name : CString();
}

bool CStreamUnpacker::FindFile()
{
    m_bTarCopyFailed = false;
    m_bInTarCopy = 0;
    m_bFirstStep = 0;
    // A walk that ended early left its copy unfinished: the decoder still
    // reads the open file, so the copy is finished before it is reopened.
    if (m_pFeed && !FinishTarCopy(false)) {
        m_bTarCopyFailed = true;
        return false;
    }
    if (m_strArchivePath.IsEmpty() || !ReopenArchive())
        return false;
    m_bFirstStep = 1;
    return true;
}

bool CStreamUnpacker::FindNextFileW()
{
    if (!m_fileArchive.IsOpen())
        return false;
    // After FindFile both m_bFirstStep and m_bAtMember are set. The first call lowers just
    // m_bFirstStep, so the member's record stays readable even when false is returned; the second
    // lowers m_bAtMember and enters the tar; later ones go to the tar reader. Without FindFile,
    // right after opening, the first call already enters the tar.
    if (m_bFirstStep) {
        m_bFirstStep = 0;
        return m_bTarInside != 0;
    }
    if (m_bInTarCopy)
        return m_pTar->FindNextFileW();
    if (!m_bAtMember)
        return false;
    m_bAtMember = 0;
    return m_bTarInside && EnterTarCopy(true);
}

bool CStreamUnpacker::EnterTarCopy(bool bWalk)
{
    // All positions are dropped first, so that a failure below leaves neither the member nor an
    // inner entry current.
    m_bAtMember = m_bInTarCopy = m_bFirstStep = 0;
    if (!m_bTarInside) {
        SetDetailedError(kErrorNoTarInside);
        return false;
    }
    if (m_pFeed && !FinishTarCopy(false)) {
        m_bTarCopyFailed = true;
        return false;
    }
    // A tar reader already open on this compressed file's copy goes on
    // reading it (its descriptor keeps the data even if the name is reused).
    const CString source = DescribeSource();
    // An empty description must not count as a match: m_strTarCopySource is empty too when no
    // finished copy is known, and the two would compare equal.
    if (!m_pTar->IsArchiveOpen() || source.IsEmpty() || source != m_strTarCopySource) {
        m_pTar->CloseArchive();
        m_strTarCopySource.Empty();
        if (!CopyingEmbeddedTar(bWalk)) {
            m_bTarCopyFailed = true;
            return false;
        }
        // A copy still being written gets its source when it is finished.
        if (!m_pFeed)
            m_strTarCopySource = source;
    }
    HandSettingsToTar();
    // Both results are ignored: a tar without entries is still entered, and its end shows when
    // InnerEntry finds no current entry.
    m_pTar->FindFile();
    m_pTar->FindNextFileW();
    m_bInTarCopy = 1;
    return true;
}

void CStreamUnpacker::HandSettingsToTar()
{
    m_pTar->SetIni(m_iniUnpack);
    m_pTar->SetIniYesToAll(m_iniYesToAll);
    m_pTar->SetHandleDialogProgress(m_hWndProgress);
    m_pTar->SetWndFileTree(m_pWndFileTree);
}

bool CStreamUnpacker::LeaveTarReader(bool result)
{
    // Taken back on failure as well, so an answer for all files given inside the tar holds for the
    // next operation.
    m_pTar->GetIniYesToAll(m_iniYesToAll);
    // A Cancel or a confirmed interruption inside the tar is this reader's.
    m_bAborted = m_pTar->IsAborted() ? 1 : 0;
    if (result)
        return true;
    // The tar reader's text wins, then one already set here; "not found" is the last resort.
    if (m_pTar->IsDetailedError())
        SetDetailedError(m_pTar->GetDetailedErrorMessage());
    else if (!m_bDetailedError)
        SetDetailedError(CTarUnpacker::kErrorNotFound);
    return false;
}

const TARENTRY* CStreamUnpacker::InnerEntry()
{
    if (!m_bInTarCopy || !m_pTar->IsArchiveOpen())
        return nullptr;
    const TARENTRY* entry = m_pTar->CurrentEntry();
    // The walk's end finishes the copy it read while it was written; a
    // copy that fails or is interrupted gives up the walk.
    if (!entry && m_pFeed && !FinishTarCopy(true))
        m_bTarCopyFailed = true;
    // The copy is finished above only when entry is null, so no pointer obtained before that step
    // is handed out.
    return entry;
}

bool CStreamUnpacker::GetFileShortInfo(GZIPFILESHORTINFO& record)
{
    EmptyShortInfo(record);
    if (IsAtMember())
        return FillMemberShortInfo(record);
    const TARENTRY* entry = InnerEntry();
    if (!entry)
        return false;
    FillTarShortInfo(*entry, record);
    return true;
}

CString CStreamUnpacker::ApplyPathRule(const CString& path) const
{
    // The first component goes by position and is not compared with the member's name:
    // "docs/a.txt" becomes "a.txt". Apply the rule once, and not to a path already relative to the
    // tar.
    const int slash = m_bTarInside ? path.Find(L'/') : -1;
    return slash < 0 ? path : path.Mid(slash + 1);
}

int CStreamUnpacker::StartAtMember(const CString& path)
{
    if (!FindFile())
        return -1;
    // The result only tells whether a tar follows; the member is current either way.
    FindNextFileW();
    const CString name = GetMemberName();
    if (name.IsEmpty()) {
        m_bAtMember = 0;
        SetDetailedError(kErrorNoMember);
        return -1;
    }
    return name.CompareNoCase(path) == 0 ? 1 : 0;
}

bool CStreamUnpacker::LocateFile(const CString& path)
{
    ClearDetailedError();
    const int atMember = StartAtMember(path);
    if (atMember != 0)
        return atMember > 0;
    if (!m_bTarInside) {
        m_bAtMember = 0;
        SetDetailedError(CTarUnpacker::kErrorNotFound);
        return false;
    }
    // The copy is made whole here, since bWalk is left false. If entering fails, its own text
    // stands and LeaveTarReader is not run.
    return EnterTarCopy() && LeaveTarReader(m_pTar->LocateFile(path));
}

bool CStreamUnpacker::IsFolder(const CString& path)
{
    ClearDetailedError();
    const CString inner = ApplyPathRule(path);
    return m_bTarInside && FindFile() && EnterTarCopy() && m_pTar->IsFolder(inner);
}

CString CStreamUnpacker::GetFileOutputInfo(const CString& path)
{
    ClearDetailedError();
    const int atMember = StartAtMember(path);
    if (atMember > 0)
        return GetMemberOutputInfo();
    if (atMember < 0 || !m_bTarInside || !EnterTarCopy())
        return CString();
    const CString text = m_pTar->GetFileOutputInfo(path);
    // Called for its effects, the answers and the error text; an empty text counts as failure.
    LeaveTarReader(!text.IsEmpty());
    return text;
}

CString CStreamUnpacker::GetFolderOutputInfo(const CString& folder)
{
    ClearDetailedError();
    if (!m_fileArchive.IsOpen())
        return CString();
    // Zero totals rather than an empty string, which callers receive when the information cannot
    // be had.
    if (!m_bTarInside)
        return FormatTotals(0, 0, 0, 0);
    if (!FindFile() || !EnterTarCopy())
        return CString();
    return m_pTar->GetFolderOutputInfo(folder);
}

CString CStreamUnpacker::GetArchiveOutputInfo()
{
    ClearDetailedError();
    if (!m_fileArchive.IsOpen())
        return CString();
    if (m_bTarInside) {
        if (!FindFile() || !EnterTarCopy())
            return CString();
        return m_pTar->GetArchiveOutputInfo();
    }
    // The member's name is not empty on success, so the empty path cannot match: 0 means the
    // member's record was read, and only -1 is a failure.
    if (StartAtMember(CString()) < 0)
        return CString();
    QWORD size = 0, packedSize = 0;
    GetMemberSizes(size, packedSize);
    return FormatTotals(1, 0, size, packedSize);
}
