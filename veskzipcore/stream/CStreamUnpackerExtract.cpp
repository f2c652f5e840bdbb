// The stream readers' frame: the tar copy in the temporary folder, and the
// extraction of the member and (through the tar reader) of inner entries.
#include "veskzipcore/stream/CStreamUnpacker.h"

#include "platform/EngineHost.h"
#include "platform/SafePath.h"
#include "platform/UserFolders.h"
#include "veskzipcore/common/DecoderMemoryLimit.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/stream/CInnerTarUnpacker.h"
#include "veskzipcore/stream/StreamDecoder.h"
#include "veskzipcore/stream/TarCopyFeed.h"

#include <cwchar>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Copies made from different archives share this folder, so two archives whose members have the
// same name also share one copy path. The record beside the copy tells which archive it came from.
constexpr const wchar_t* kTempFolderName = L"Vesk-ZIP.Temp";
// The record stands next to its copy: "x.tar" has its record in "x.tar.vesk-source".
constexpr const wchar_t* kSourceSuffix = L".vesk-source";
// A longer record is not read and then counts as no record, so the copy is made anew.
constexpr std::size_t kMaxSourceText = 64 * 1024;
// The last line of the record of a copy that ends where the data was damaged.
constexpr const char* kDamagedLine = "damaged\n";
constexpr const wchar_t* kDamagedReason = L"the compressed data is damaged or ends early";

// Size and modification time (to the nanosecond) of a regular file that is
// not a link; empty when there is none.
std::string DescribeCopy(const CString& path)
{
    struct stat st{};
    // lstat looks at the link itself, so a symbolic link at this path fails the regular-file test
    // and counts as no copy.
    if (::lstat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    // A copy of 10240 bytes gives "copy 10240 1700000000.5" and a newline. The nanoseconds carry
    // no leading zeros, which does no harm because the text is compared as a whole and not parsed.
    return "copy " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "\n";
}

// Returns an empty text on every failure. IsCopyOfThisArchive compares it with a text that is not
// empty, so an unreadable record means the copy is not reused.
std::string ReadSmallFile(const CString& path)
{
    CFileHandle file;
    FILESTATUS status;
    if (!file.Open(path, CFileHandle::modeRead | CFileHandle::modeNoFollow) || !file.Stat(status) ||
        !status.bIsRegular || status.qwSize > kMaxSourceText)
        return std::string();
    std::string text(static_cast<std::size_t>(status.qwSize), '\0');
    // A file that shrank after Stat gives fewer bytes than asked for and is refused rather than
    // returned with zeros at its end.
    if (file.ReadAt(text.data(), text.size(), 0) != static_cast<std::int64_t>(text.size()))
        return std::string();
    return text;
}

} // namespace

// Identifies the archive by path, device, inode, size and modification time. fstat asks the open
// descriptor, so the numbers belong to the file being read even when another file has taken its
// path since.
CString CStreamUnpacker::DescribeSource() const
{
    struct stat st{};
    if (!m_fileArchive.IsOpen() || ::fstat(m_fileArchive.GetDescriptor(), &st) != 0)
        return CString();
    std::string text = "source " + m_strArchivePath.ToUtf8() + "\n" + std::to_string(st.st_dev) + " " +
                       std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    return CString::FromUtf8(text);
}

// A copy is reused only when its record equals, byte for byte, the text built now from the archive
// and the copy. A change to the size or time of either one makes the texts differ. FinishTarCopy
// writes the same text in the same order, so both places must change together.
bool CStreamUnpacker::IsCopyOfThisArchive(const CString& folder, const CString& name, bool& bDamaged) const
{
    bDamaged = false;
    const CString copy = JoinPath(folder, name);
    const std::string copyText = DescribeCopy(copy);
    const CString source = DescribeSource();
    // Without this test, a record written while one half was empty could match on the other half
    // alone.
    if (copyText.empty() || source.IsEmpty())
        return false;
    const std::string record = ReadSmallFile(copy + kSourceSuffix);
    const std::string whole = source.ToUtf8() + copyText;
    if (record == whole + kDamagedLine) {
        bDamaged = true;
        return true;
    }
    return record == whole;
}

// Damage can come from four places: the member's own extraction, the tar copy, the base protocol
// and the inner tar reader. GetDamageText must find a text for each of them.
bool CStreamUnpacker::IsDamaged() const
{
    return m_bMemberDamaged || !m_strCopyDamage.IsEmpty() || CEngineProtocol::IsDamaged() || m_pTar->IsDamaged();
}

// The first cause found wins. The copy's text comes first because it can name the last entry that
// was read, while the member's text is formatted with an empty path.
CString CStreamUnpacker::GetDamageText() const
{
    if (!m_strCopyDamage.IsEmpty())
        return m_strCopyDamage;
    // Data refused for the memory it claims is named by the limit.
    if (m_bMemberDamaged && m_pszMemberFailure && std::wcscmp(m_pszMemberFailure, kErrorDecoderMemoryLimit) == 0)
        return kErrorDecoderMemoryLimit;
    if (m_bMemberDamaged)
        return FormatDamageText(CString(), kDamagedReason);
    return CEngineProtocol::IsDamaged() ? CEngineProtocol::GetDamageText() : m_pTar->GetDamageText();
}

// Takes one of three ways: it opens a copy that still matches the archive, starts a feed that the
// tar reader walks while the copy is being decoded, or decodes the whole copy at once. After the
// second way m_strTarCopyPath is still empty and m_pFeed is set, and FinishTarCopy has to complete
// the copy later.
bool CStreamUnpacker::CopyingEmbeddedTar(bool bWalk)
{
    // Emptied first, so that each failing return below leaves no path of an earlier copy.
    m_strTarCopyPath.Empty();
    const CString temp = GetUserTempPath();
    const CString folder = JoinPath(temp, kTempFolderName);
    if (temp.IsEmpty() || !PreparePrivateFolder(folder, false)) {
        SetDetailedError(kErrorTempFolder);
        return false;
    }
    const CString name = GetMemberName();
    if (name.IsEmpty()) {
        SetDetailedError(kErrorNoMember);
        return false;
    }
    bool bDamaged = false;
    if (IsCopyOfThisArchive(folder, name, bDamaged)) {
        const CString copy = JoinPath(folder, name);
        if (!m_pTar->OpenArchive(copy)) {
            SetDetailedError(kErrorCopyWriting);
            return false;
        }
        m_strTarCopyPath = copy;
        // The record says only that the copy is damaged, not where, so the place is found by
        // walking the copy again.
        m_strCopyDamage = bDamaged ? DescribeCopyDamage(copy) : CString();
        return true;
    }
    m_strCopyDamage.Empty();
    auto feed = std::make_unique<CTarCopyFeed>();
    // The feed moves into m_pFeed only after Begin succeeds. One that fails is destroyed here, and
    // FinishTarCopy does not see it.
    if (!feed->Begin(OpenDecoder(), folder, name, GetCopyExpectedSize())) {
        SetDetailedError(feed->GetFailureText());
        return false;
    }
    m_pFeed = std::move(feed);
    CFileHandle copy;
    // When no handle for reading can be opened, the walk is still served: control falls through
    // and the copy is completed before it is read.
    if (bWalk && m_pFeed->OpenForReading(copy)) {
        m_pTar->OpenOnFeed(std::move(copy), JoinPath(folder, name), *m_pFeed);
        return true;
    }
    return FinishTarCopy(false);
}

// Uses a tar reader of its own, so the position of m_pTar is not moved. It walks as far as the
// headers can be read, and the last path read marks where the damage begins.
CString CStreamUnpacker::DescribeCopyDamage(const CString& copy)
{
    CInnerTarUnpacker tar;
    if (tar.OpenArchive(copy)) {
        TARFILESHORTINFO record;
        for (bool more = tar.FindFile(); more;) {
            // The record is fetched after each step, also after the one that returns false, so the
            // last entry is still visited before the loop ends.
            more = tar.FindNextFileW();
            if (!tar.GetFileShortInfo(record))
                break;
        }
    }
    return FormatDamageText(tar.GetLastReadPath(), kDamagedReason);
}

// Ends the feed and turns its output into a copy that can be reused. The order matters: the old
// record is deleted, the copy is committed, and the new record is written last because it
// describes the committed file.
bool CStreamUnpacker::FinishTarCopy(bool bWalkEnded)
{
    // Taking the feed out of the member means each return destroys it, and a second call finds
    // none and returns true.
    const std::unique_ptr<CTarCopyFeed> feed = std::move(m_pFeed);
    if (!feed)
        return true;
    m_pTar->LeaveFeed();
    feed->Drain();
    const CTarCopyFeed::STATE state = feed->GetState();
    if (state == CTarCopyFeed::STATE::Interrupted || state == CTarCopyFeed::STATE::Failed) {
        m_pTar->GiveUpFeed();
        // An interruption keeps a text of its own, because CStreamArchiveReader::IsInterrupted
        // recognizes it by comparing the message.
        SetDetailedError(state == CTarCopyFeed::STATE::Interrupted ? kErrorCopyInterrupted : feed->GetFailureText());
        return false;
    }
    // A copy of what was decoded before damage serves the entries before it.
    const bool bDamaged = state == CTarCopyFeed::STATE::Damaged;
    CEntryFileWriter& writer = feed->Writer();
    CSafeWriteFolder& dir = feed->Folder();
    const CString target = feed->GetName();
    // The old record goes first, so a copy never stands beside a record of
    // another source.
    const CString record = target + kSourceSuffix;
    // When the time or Finish fails, the old record is left in place and nothing is committed.
    bool ok = writer.SetModifiedTime(GetMemberTime().GetTime()) && writer.Finish();
    if (ok) {
        dir.Delete(record);
        ok = writer.Commit();
    }
    const CString copy = JoinPath(feed->GetFolderPath(), target);
    // After a walk over the feed the tar reader is already open. Otherwise it opens the copy here,
    // at its final path.
    if (!ok || (!m_pTar->IsArchiveOpen() && !m_pTar->OpenArchive(copy))) {
        m_pTar->GiveUpFeed();
        SetDetailedError(kErrorCopyWriting);
        return false;
    }
    m_strTarCopyPath = copy;
    m_strTarCopySource = DescribeSource();
    m_strCopyDamage.Empty();
    // A walk that ended has brought m_pTar to the damage, so its last path serves. Otherwise the
    // copy is walked once more to find the place.
    if (bDamaged)
        m_strCopyDamage = bWalkEnded ? FormatDamageText(m_pTar->GetLastReadPath(), kDamagedReason)
                                     : DescribeCopyDamage(copy);

    // Without its record the copy is only made anew next time.
    const std::string text =
        DescribeSource().ToUtf8() + DescribeCopy(copy) + (bDamaged ? kDamagedLine : "");
    CEntryFileWriter side;
    // A failure here is ignored on purpose: the copy itself is complete and usable for this run.
    if (side.Create(dir.GetFolder(), record) && side.File().Write(text.data(), text.size()))
        side.Commit();
    return true;
}

// Decodes from a fresh decoder into file, block by block. afterBlock receives the total written so
// far, and its false stops the work as Cancelled. m_bDataDamaged is reset on each call and set
// only when the decoder fails without a cause of its own, so a write error does not count as
// damage.
CStreamUnpacker::ENTRYRESULT CStreamUnpacker::DecodeMember(CFileHandle& file,
                                                           const std::function<bool(QWORD)>& afterBlock)
{
    std::unique_ptr<CStreamDecoder> decoder = OpenDecoder();
    std::vector<BYTE> buffer(CStreamDecoder::kBlockSize);
    QWORD done = 0;
    m_bDataDamaged = false;
    for (;;) {
        const std::int64_t got = decoder->Read(buffer.data(), buffer.size());
        if (got < 0) {
            // A claim beyond the decoder's memory limit is refused, not damage.
            const wchar_t* cause = decoder->GetFailureText();
            if (!cause)
                m_bDataDamaged = true;
            SetDetailedError(cause ? cause : kErrorDamaged);
            return ENTRYRESULT::Failed;
        }
        // Tested before the write, so an empty member is Done without a call to afterBlock.
        if (got == 0)
            return ENTRYRESULT::Done;
        if (!file.Write(buffer.data(), static_cast<std::size_t>(got))) {
            // errno is read directly after the failed write, before another call can change it.
            SetDetailedError(EntryWriteFailureText(errno, CTarUnpacker::kErrorWriting));
            return ENTRYRESULT::Failed;
        }
        done += static_cast<QWORD>(got);
        if (!afterBlock(done))
            return ENTRYRESULT::Cancelled;
    }
}

// Writes the decompressed member below destination. Commit is reached only after the whole member
// was decoded, since each other result returns before it.
CStreamUnpacker::ENTRYRESULT CStreamUnpacker::WriteMember(const CString& destination, const CString& relative)
{
    CString clean;
    if (!CleanEntryPath(relative, clean)) {
        SetDetailedError(RefusedEntryPathText(relative, CTarUnpacker::kErrorUnsafeName));
        return ENTRYRESULT::Failed;
    }
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    m_strLastPath = fullPath;
    QWORD size = 0, packedSize = 0;
    GetMemberSizes(size, packedSize);
    const CTime time = GetMemberTime();
    const ENTRYRESULT decided = DecideReplace(fullPath, fileName, size, time, m_iniUnpack, m_iniYesToAll);
    // A skipped, cancelled or failed decision ends here, before a folder or file is created.
    if (decided != ENTRYRESULT::Done)
        return decided;

    m_bAborted = 0;
    BeginEntryProgress(fileName);
    CSafeWriteFolder folder;
    auto report = [this](const CString& made) {
        m_strLastPath = made;
        UpdateFileTree(made);
    };
    CEntryFileWriter writer;
    if (!folder.Enter(destination, GetParentPath(clean), report) || !writer.Create(folder.GetFolder(), fileName)) {
        SetDetailedError(CTarUnpacker::kErrorCreating);
        return ENTRYRESULT::Failed;
    }
    // Read once before decoding starts. For an xz file whose Indexes cannot be read this is 0.
    const QWORD total = GetUnpackTotal();
    const ENTRYRESULT result = DecodeMember(writer.File(), [&](QWORD done) {
        UpdateProgress(done, total, CString());
        // PumpAndCheck returns true to stop, the opposite of what DecodeMember expects, hence the
        // negation.
        return !PumpAndCheck();
    });
    if (result == ENTRYRESULT::Cancelled)
        SetDetailedError(kErrorInterrupted);
    if (result != ENTRYRESULT::Done)
        return result;
    if (!writer.SetModifiedTime(time.GetTime()) || !writer.Commit()) {
        SetDetailedError(EntryWriteFailureText(errno, CTarUnpacker::kErrorWriting));
        return ENTRYRESULT::Failed;
    }
    UpdateFileTree(fullPath);
    return ENTRYRESULT::Done;
}

// Turns the damage flag of one run into the lasting m_bMemberDamaged, which IsDamaged reports from
// then on. The flag has to be set before GetDamageText is called, because that text depends on it.
// Other results pass through unchanged.
CStreamUnpacker::ENTRYRESULT CStreamUnpacker::NoteMemberDamage(ENTRYRESULT result)
{
    if (result == ENTRYRESULT::Failed && m_bDataDamaged) {
        m_bMemberDamaged = true;
        SetDetailedError(GetDamageText().GetString());
    }
    return result;
}

// LeaveTarReader runs first, so the damage text set below replaces what it left. A batch that was
// aborted keeps its own result.
bool CStreamUnpacker::LeaveTarBatch(bool result)
{
    result = LeaveTarReader(result);
    // A batch over a copy that ends at damage never looks complete.
    if (IsDamaged() && !m_pTar->IsAborted()) {
        SetDetailedError(GetDamageText().GetString());
        return false;
    }
    return result;
}

bool CStreamUnpacker::UnpackCurrentFile(const CString& entryPath, const CString& destination)
{
    ClearDetailedError();
    if (IsAtMember()) {
        CString name = entryPath;
        // The member of an archive with a tar inside may arrive as "x.tar/". Without the trim, the
        // part after the last slash would be empty.
        name.TrimRight(L'/');
        return NoteMemberDamage(WriteMember(destination, GetFileNamePart(name))) == ENTRYRESULT::Done;
    }
    if (!InnerEntry()) {
        SetDetailedError(CTarUnpacker::kErrorNotFound);
        return false;
    }
    HandSettingsToTar();
    return LeaveTarReader(m_pTar->UnpackCurrentFile(entryPath, destination));
}

bool CStreamUnpacker::UnpackFile(const CString& path, const CString& destination)
{
    ClearDetailedError();
    const CString inner = ApplyPathRule(path);
    // Below 0 is a failure, above 0 means the path names the member itself, and 0 leaves the path
    // to the inner tar.
    const int atMember = StartAtMember(inner);
    if (atMember < 0)
        return false;
    if (atMember > 0)
        return NoteMemberDamage(WriteMember(destination, GetMemberName())) == ENTRYRESULT::Done;
    if (!m_bTarInside) {
        SetDetailedError(CTarUnpacker::kErrorNotFound);
        return false;
    }
    return EnterTarCopy() && LeaveTarReader(m_pTar->UnpackFile(inner, destination));
}

bool CStreamUnpacker::UnpackFolder(const CString& folder, const CString& destination)
{
    ClearDetailedError();
    if (!m_fileArchive.IsOpen()) {
        SetDetailedError(kErrorOpeningFile);
        return false;
    }
    if (!m_bTarInside) {
        SetDetailedError(CTarUnpacker::kErrorNotFound);
        return false;
    }
    const CString inner = ApplyPathRule(folder);
    // Each step runs only if the one before it succeeded, so the tar reader is not asked to unpack
    // without its copy.
    return FindFile() && EnterTarCopy() && LeaveTarBatch(m_pTar->UnpackFolder(inner, destination));
}

bool CStreamUnpacker::UnpackArchive(const CString& destination)
{
    ClearDetailedError();
    if (!m_fileArchive.IsOpen()) {
        SetDetailedError(kErrorOpeningFile);
        return false;
    }
    if (m_bTarInside)
        return FindFile() && EnterTarCopy() && LeaveTarBatch(m_pTar->UnpackArchive(destination));
    if (StartAtMember(CString()) < 0)
        return false;
    // WriteMember clears the flag only after the replace question, so a skipped member would
    // otherwise keep the value of an earlier run.
    m_bAborted = 0;
    // A batch of one: the user's No is no failure.
    const ENTRYRESULT result = NoteMemberDamage(WriteMember(destination, GetMemberName()));
    if (result == ENTRYRESULT::Skipped)
        ClearDetailedError();

    return result == ENTRYRESULT::Done || result == ENTRYRESULT::Skipped;
}
