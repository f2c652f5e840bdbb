// Extraction half of the tar reader: the replace rule, the safe target and
// the all-or-nothing write of each entry.
#include "veskzipcore/tar/CTarUnpacker.h"

#include "platform/SafePath.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/common/ReplaceRule.h"
#include "veskzipcore/tar/TarFormat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Upper bound of one copy round and the size of the fallback buffer, so progress and the
// interruption check come round at least once per 256 KiB copied.
constexpr std::size_t kBlockSize = 256 * 1024;

// A path made only of "." components and separators names the destination
// itself (GNU tar stores the archived folder "." as "./").
bool IsDestinationItself(const CString& path)
{
    // Tokenize signals the end through a negative start, so that test must come before the part is
    // looked at. "./" yields "." and then the end, which gives true; "./a" yields "." and then
    // "a", which gives false.
    int start = 0;
    for (;;) {
        CString part = path.Tokenize(L"/", start);
        if (start < 0)
            return true;
        if (part != L".")
            return false;
    }
}

} // namespace

// Copies in rounds, each using the first source that serves: bytes Peek can hand out, a copy
// inside the kernel, or a read into m_copyBuffer. A round may move less than it asked for, because
// the next one starts at pos + copied. With full rounds, 600 KiB goes as 256, 256 and 88 KiB. The
// caller positions the file beforehand and owns done, which keeps growing over several calls for a
// sparse member.
CTarUnpacker::ENTRYRESULT CTarUnpacker::CopyStoredData(QWORD pos, QWORD length, QWORD& done, QWORD total,
                                                       CFileHandle& file)
{
    bool kernelCopy = true;
    QWORD copied = 0;
    // The test stands at the end so that an empty entry still gets one round: want is 0, nothing
    // is copied, but progress is reported and an interruption is noticed.
    do {
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(kBlockSize, length - copied));
        const QWORD at = pos + copied;
        std::int64_t got = 0;
        const BYTE* cached = nullptr;
        if (want == 0) {
            got = 0;
        } else if (std::size_t n = m_pWindow->Peek(at, want, cached); n > 0) {
            if (!file.Write(cached, n))
                return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
            got = static_cast<std::int64_t>(n);
        } else {
            // A result of -2 means the kernel cannot copy between these two files. The flag then
            // keeps the remaining rounds of this call on the buffer, without asking the kernel
            // again.
            got = kernelCopy ? KernelCopyRange(m_fileArchive.GetDescriptor(), at, file.GetDescriptor(), want) : -2;
            if (got == -2) {
                kernelCopy = false;
                // The buffer is a member allocated at its first use and kept, so later entries
                // reuse it.
                if (m_copyBuffer.size() != kBlockSize)
                    m_copyBuffer.resize(kBlockSize);
                got = m_fileArchive.ReadAt(m_copyBuffer.data(), want, at);
                if (got > 0 && !file.Write(m_copyBuffer.data(), static_cast<std::size_t>(got)))
                    return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
            }
            // A kernel copy reads and writes in one step, so errno has to tell the sides apart: a
            // full disk, an exceeded quota, an I/O error or a file size limit gets the writing
            // text, anything else counts as archive data that ends early.
            if (got < 0)
                return FailEntry(errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EFBIG
                                     ? EntryWriteFailureText(errno, kErrorWriting)
                                     : kErrorTruncated);
        }
        // Without this test a read at the archive's end would add 0 to copied and the loop would
        // never finish.
        if (want > 0 && got == 0)
            return FailEntry(kErrorTruncated); // the archive ends inside the entry
        copied += static_cast<QWORD>(got);
        done += static_cast<QWORD>(got);
        UpdateProgress(done, total, CString());
        if (PumpAndCheck())
            return ENTRYRESULT::Cancelled;
    } while (copied < length);
    return ENTRYRESULT::Done;
}

// Sparse data is stored back to back in the archive, so pos advances by run sizes while the file
// position jumps to each run's offset. With runs of 4096 bytes at 0 and 512 at 1048576, the second
// is read from qwData + 4096 and written at 1048576. A damaged map is refused before anything is
// written.
CTarUnpacker::ENTRYRESULT CTarUnpacker::CopyEntryData(const TARENTRY& entry, CFileHandle& file)
{
    QWORD done = 0;
    if (!entry.strMapDamage.IsEmpty())
        return FailEntry(FormatEntryDamageText(entry.strPath, entry.strMapDamage).GetString());
    if (!entry.bSparse) {
        const QWORD length = entry.HasNoData() ? 0 : entry.qwSize;
        return CopyStoredData(entry.qwData, length, done, length, file);
    }
    // Each run at its offset; the holes between runs and after the last
    // are never written, so the file keeps them.
    QWORD stored = 0;
    // Progress counts stored bytes, not the real size: the two runs of 4096 and 512 bytes make a
    // total of 4608, however large the holes are.
    for (const TARSPARSECHUNK& chunk : entry.sparseMap)
        stored += chunk.qwSize;
    QWORD pos = entry.qwData;
    for (const TARSPARSECHUNK& chunk : entry.sparseMap) {
        if (chunk.qwSize == 0)
            continue;
        if (file.Seek(static_cast<std::int64_t>(chunk.qwOffset), SEEK_SET) < 0)
            return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
        if (const ENTRYRESULT result = CopyStoredData(pos, chunk.qwSize, done, stored, file);
            result != ENTRYRESULT::Done)
            return result;
        pos += chunk.qwSize;
    }
    // Seeking alone does not lengthen a file, so a hole after the last run, or a member that is
    // one single hole, gets its size here.
    if (!file.SetLength(entry.qwSize))
        return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
    // With no stored bytes no run was copied, so the progress report and interruption check that
    // CopyStoredData makes have to happen here.
    if (stored == 0) {
        UpdateProgress(0, 0, CString());
        if (PumpAndCheck())
            return ENTRYRESULT::Cancelled;
    }
    return ENTRYRESULT::Done;
}

// Needs m_pWriteFolder to have entered the target's folder already, because the question is
// decided against that open folder. Only Done clears the abort state and begins progress; after
// Cancel the state stays set, and RunBatch stops on it.
CTarUnpacker::ENTRYRESULT CTarUnpacker::DecideEntryName(const TARENTRY& entry, const CString& destination,
                                                        const CString& clean, QWORD size)
{
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    m_strLastPath = fullPath;
    const ENTRYRESULT decided = DecideReplace(fullPath, fileName, size, GetTarFileTime(entry.nModified), m_iniUnpack,
                                              m_iniYesToAll, m_pWriteFolder->GetFolder().get());
    if (decided == ENTRYRESULT::Done) {
        m_bAborted = 0;
        BeginEntryProgress(fileName);
    }
    return decided;
}

// The entry supplies data, size, mode and time, while clean supplies the name. The two differ when
// WriteHardLink passes the target's entry under the link's name.
CTarUnpacker::ENTRYRESULT CTarUnpacker::WriteEntryFile(const TARENTRY& entry, const CString& destination,
                                                       const CString& clean, bool bDecided)
{
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    if (!bDecided) {
        const ENTRYRESULT decided = DecideEntryName(entry, destination, clean, entry.qwSize);
        if (decided != ENTRYRESULT::Done)
            return decided;
    }

    // Permission bits of regular files only, never set-id bits; links and
    // devices keep the mode an empty file is created with.
    ENTRYRESULT copied = ENTRYRESULT::Done;
    // The helper learns from the callback just whether the copy succeeded. The exact result is
    // kept in copied, so that NotCopied can return Cancelled apart from Failed, with the error
    // text CopyEntryData has set. The mask turns a stored mode of 04755 into 0755, and -1 stands
    // for no mode to set.
    switch (::WriteEntryFile(
        *m_pWriteFolder, fileName,
        [&](CFileHandle& file) {
            copied = CopyEntryData(entry, file);
            return copied == ENTRYRESULT::Done;
        },
        entry.nModified, entry.HasNoData() ? -1 : static_cast<int>(entry.nMode & 0777), m_umask)) {
    case ENTRYFILE::Written:
        break;
    case ENTRYFILE::NotCreated:
        return FailEntry(kErrorCreating);
    case ENTRYFILE::NotCopied:
        return copied;
    case ENTRYFILE::NotFinished:
        return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
    }
    UpdateFileTree(fullPath);
    return ENTRYRESULT::Done;
}

CTarUnpacker::ENTRYRESULT CTarUnpacker::WriteSymbolicLink(const TARENTRY& entry, const CString& destination,
                                                          const CString& clean)
{
    const ENTRYRESULT decided = DecideEntryName(entry, destination, clean, entry.qwSize);
    if (decided != ENTRYRESULT::Done)
        return decided;
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    // The link text goes in as stored, without CleanEntryPath: it is content here, and just the
    // link's own name was cleaned.
    if (!PlaceEntryLink(*m_pWriteFolder->GetFolder(), fileName, entry.strLink.ToUtf8()))
        return FailEntry(kErrorCreatingLink);
    UpdateFileTree(fullPath);
    return ENTRYRESULT::Done;
}

// Works in two steps: find the header offset of the last entry named path before the given offset,
// then read that entry and, if it is itself a hard link, repeat with its target. Path must be
// cleaned already, since it is compared with cleaned names. On false, found may hold a partly
// followed chain and must not be used.
bool CTarUnpacker::FindLinkTarget(const CString& path, QWORD before, TARENTRY& found, int depth)
{
    // A chain of hard links is followed back a few steps at most.
    if (depth > 8)
        return false;
    QWORD at = 0;
    if (m_bHeadersComplete) {
        // A batch notes every entry it walks: no walk per link.
        const auto known = m_entryHeaders.find(path);
        // A target has to lie before the link. Since each step passes its own header as the new
        // limit, offsets strictly fall, and a link that names itself ends here.
        if (known == m_entryHeaders.end() || known->second >= before)
            return false;
        at = known->second;
    } else {
        // One entry alone: a walk from the start to the link (once per link).
        CTarReadWindow window;
        // A window and entry of its own leave the walk's current entry untouched; the caller still
        // holds a reference to it.
        TARENTRY entry;
        CString reason, clean;
        bool any = false;
        // The scan does not stop at the first match, because a later entry of the same name
        // replaces an earlier one on extraction. An entry that does not move the offset forward
        // ends it, which rules out an endless loop.
        for (QWORD offset = 0; offset < before; offset = entry.qwNext) {
            if (ReadTarEntry(m_fileArchive, window, offset, entry, reason) != TARREAD::Entry || entry.qwNext <= offset)
                break;
            if (CleanEntryPath(entry.strPath, clean) && clean == path) {
                at = offset;
                any = true;
            }
        }
        if (!any)
            return false;
    }
    CTarReadWindow window;
    CString reason, next;
    if (ReadTarEntry(m_fileArchive, window, at, found, reason) != TARREAD::Entry)
        return false;
    if (found.chTypeFlag != '1')
        return true;
    // The recursion overwrites found, so its offset is saved and its link text cleaned into next
    // before the call.
    const QWORD self = found.qwFirstHeader;
    return CleanEntryPath(found.strLink, next) && FindLinkTarget(next, self, found, depth + 1);
}

// Tries a real second name first, which needs the target's file from this run to be still in
// place, and otherwise writes the target's data from the archive. Links are looked up by cleaned
// archive path, not by the path on disk.
CTarUnpacker::ENTRYRESULT CTarUnpacker::WriteHardLink(const TARENTRY& entry, const CString& destination,
                                                      const CString& clean)
{
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    m_strLastPath = fullPath;
    CString target;
    if (!CleanEntryPath(entry.strLink, target))
        return FailEntry(kErrorLinkTargetMissing);

    // The target written in this run, and still standing where it was written.
    const auto written = m_writtenEntries.find(target);
    if (written != m_writtenEntries.end() && written->second.strDestination == destination) {
        const CString& relative = written->second.strRelative;
        const auto by = m_writtenBy.find(JoinPath(destination, relative));
        // Two archive paths can land on one file when folders are dropped. If x/a and then y/a
        // were both written to "a", m_writtenBy names y/a, so a link to x/a must not be tied to
        // that file and takes its data from the archive.
        if (by != m_writtenBy.end() && by->second == target) {
            // Must come before the replace question: going on would ask to replace the file with a
            // link to itself.
            if (relative == clean)
                return ENTRYRESULT::Done; // the link names the file itself
            const ENTRYRESULT decided = DecideEntryName(entry, destination, clean, written->second.qwSize);
            if (decided != ENTRYRESULT::Done)
                return decided;
            const std::shared_ptr<CSafeFolder> source = SafeOpenFolder(destination, GetParentPath(relative));
            if (source && PlaceEntryHardLink(*source, GetFileNamePart(relative), *m_pWriteFolder->GetFolder(),
                                             fileName)) {
                UpdateFileTree(fullPath);
                return ENTRYRESULT::Done;
            }
            // A file system without hard links gets the data.
            TARENTRY data;
            if (!FindLinkTarget(target, entry.qwFirstHeader, data))
                return FailEntry(kErrorLinkTargetMissing);
            if (data.bIsFolder || data.chTypeFlag == '2')
                return FailEntry(kErrorCreatingLink);
            // True because the user has answered for this name above; otherwise the same question
            // would come twice.
            return WriteEntryFile(data, destination, clean, true);
        }
    }
    // Else the entry that holds the data gives it to this name.
    TARENTRY data;
    if (!FindLinkTarget(target, entry.qwFirstHeader, data))
        return FailEntry(kErrorLinkTargetMissing);
    if (data.bIsFolder)
        return FailEntry(kErrorLinkTargetFolder);
    // A hard link to a symbolic link becomes another symbolic link with the same text.
    if (data.chTypeFlag == '2')
        return WriteSymbolicLink(data, destination, clean);
    return WriteEntryFile(data, destination, clean);
}

// While a batch has met no hard link, just the offset and result are kept; NoteEntriesBefore turns
// them into full notes later. Otherwise a Done entry is recorded both ways: archive path to file,
// and file to the archive path that wrote it last.
void CTarUnpacker::NoteEntryResult(const TARENTRY& entry, const CString& destination, const CString& clean,
                                   ENTRYRESULT result)
{
    if (!m_bNotingLinks) {
        m_unnotedResults.emplace_back(entry.qwFirstHeader, result);
        return;
    }
    CString path;
    if (entry.bIsFolder || !CleanEntryPath(entry.strPath, path))
        return;
    // Drops an older note for the same path too. After a No or a failure, the file standing there
    // does not hold this entry's data, so a later hard link must not be tied to it.
    if (result != ENTRYRESULT::Done) {
        m_writtenEntries.erase(path);
        return;
    }
    m_writtenEntries[path] = WRITTENENTRY{destination, clean, entry.qwSize};
    m_writtenBy[JoinPath(destination, clean)] = path;
}

// A batch starts with noting off and trusts m_entryHeaders as complete; with false, FindLinkTarget
// walks the archive instead. RunBatch also calls this with false at its end to drop the notes, and
// shrink_to_fit gives back memory that clear alone would keep.
void CTarUnpacker::BeginLinkRun(bool bHeadersComplete)
{
    m_entryHeaders.clear();
    m_writtenEntries.clear();
    m_writtenBy.clear();
    m_bHeadersComplete = bHeadersComplete;
    m_bNotingLinks = !bHeadersComplete;
    m_unnotedResults.clear();
    m_unnotedResults.shrink_to_fit();
}

void CTarUnpacker::NoteEntriesBefore(QWORD before, const CString& destination,
                                     const std::function<bool(const TARENTRY&, CString&)>& select)
{
    // Has to be set first: otherwise NoteEntryResult would append to m_unnotedResults, the list
    // being read below.
    m_bNotingLinks = true;
    // The walk's own steps again: an entry that was extracted meets its
    // result at its first header, in the same order.
    CTarReadWindow window;
    TARENTRY entry;
    CString reason, path, relative, clean;
    std::size_t result = 0;
    for (QWORD offset = 0; offset < before; offset = entry.qwNext) {
        if (ReadTarEntry(m_fileArchive, window, offset, entry, reason) != TARREAD::Entry || entry.qwNext <= offset)
            break;
        // Both sequences are in archive order, so one index is enough. With entries at 0, 1024 and
        // 3072 and results for 0 and 3072, the entry at 1024 matches nothing and the index waits.
        // Folders and skipped entries have no result.
        if (result < m_unnotedResults.size() && m_unnotedResults[result].first == entry.qwFirstHeader) {
            clean.Empty();
            // The target name was not kept, so select is asked again; it must give the same answer
            // for the same entry as during the walk.
            if (select(entry, relative))
                CleanEntryPath(relative, clean);
            NoteEntryResult(entry, destination, clean, m_unnotedResults[result].second);
            ++result;
        }
        if (CleanEntryPath(entry.strPath, path))
            m_entryHeaders[path] = entry.qwFirstHeader;
    }
    m_unnotedResults.clear();
    m_unnotedResults.shrink_to_fit();
}

// The order matters: the name is cleaned, then the folder is entered, and then the writers run,
// which all work in the folder m_pWriteFolder holds open. A folder entry is finished once Enter
// has made its path, and leaves no note for hard links.
CTarUnpacker::ENTRYRESULT CTarUnpacker::UnpackEntry(const TARENTRY& entry, const CString& destination,
                                                    const CString& relative)
{
    ClearDetailedError();
    if (entry.bIsFolder && IsDestinationItself(relative))
        return ENTRYRESULT::Done;
    CString clean;
    if (!CleanEntryPath(relative, clean))
        return FailEntry(RefusedEntryPathText(relative, kErrorUnsafeName));
    auto report = [this](const CString& made) {
        m_strLastPath = made;
        UpdateFileTree(made);
    };
    // The folder stays open for the next entry, which mostly goes there too.
    if (!m_pWriteFolder->Enter(destination, entry.bIsFolder ? clean : GetParentPath(clean), report))
        return FailEntry(FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating));
    if (entry.bIsFolder)
        return ENTRYRESULT::Done;
    ENTRYRESULT result;
    switch (entry.chTypeFlag) {
    case '1':
        result = WriteHardLink(entry, destination, clean);
        break;
    case '2':
        result = WriteSymbolicLink(entry, destination, clean);
        break;
    // Devices and FIFOs come here too; HasNoData makes their copy zero bytes long.
    default:
        result = WriteEntryFile(entry, destination, clean);
        break;
    }
    NoteEntryResult(entry, destination, clean, result);
    return result;
}

bool CTarUnpacker::UnpackCurrentFile(const CString& entryPath, const CString& destination)
{
    ClearDetailedError();
    const TARENTRY* current = CurrentEntry();
    if (entryPath.IsEmpty() || !current) {
        SetDetailedError(kErrorNotFound);
        return false;
    }
    CString name = entryPath;
    // A folder entry's path ends with "/", which would leave an empty last component: "a/b/"
    // becomes "a/b", and the name is then "b".
    name.TrimRight(L'/');
    m_umask = GetProcessUmask();
    BeginLinkRun(false);
    const bool done = UnpackEntry(*current, destination, GetFileNamePart(name)) == ENTRYRESULT::Done;
    m_pWriteFolder->Reset();
    return done;
}

bool CTarUnpacker::UnpackFile(const CString& path, const CString& destination)
{
    ClearDetailedError();
    if (!IsArchiveOpen())
        return false;
    if (!LocateFile(path)) {
        // A failed search in a damaged archive proves nothing about the entry, so the damage is
        // reported instead of "not found".
        SetDetailedError(IsDamaged() ? GetDamageText() : CString(kErrorNotFound));
        return false;
    }
    const TARENTRY& entry = *CurrentEntry();
    // The stored path is used, not the caller's, because LocateFile ignores case and the two may
    // differ. A folder keeps its whole path even when paths are dropped.
    const CString relative =
        m_iniUnpack.bFilesWithoutPaths && !entry.bIsFolder ? GetFileNamePart(entry.strPath) : entry.strPath;
    BeginLinkRun(false);
    const bool done = UnpackEntry(entry, destination, relative) == ENTRYRESULT::Done;
    m_pWriteFolder->Reset();
    return done;
}

// Three flags decide the outcome: any (the archive had an entry), handled (select took one) and
// failed. Select may be called twice for an entry, here and in NoteEntriesBefore, so it must have
// no lasting effects.
bool CTarUnpacker::RunBatch(const CString& destination,
                            const std::function<bool(const TARENTRY&, CString&)>& select, bool bEmptyIsDone)
{
    ClearDetailedError();
    if (!IsArchiveOpen())
        return false;
    m_bAborted = 0;
    bool handled = false;
    bool failed = false;
    bool any = false;
    CString firstError;
    m_umask = GetProcessUmask();
    BeginLinkRun(true);
    // Every entry walked is noted for the hard links after it, also one
    // outside the batch (whose data such a link then gets).
    auto noteHeader = [this](const TARENTRY& current) {
        CString path;
        if (m_bNotingLinks && CleanEntryPath(current.strPath, path))
            m_entryHeaders[path] = current.qwFirstHeader;
    };
    const bool stopped = WalkEntries([&](const TARENTRY& current) {
        any = true;
        CString relative;
        if (!select(current, relative)) {
            noteHeader(current);
            return true;
        }
        handled = true;
        // Runs before the link is extracted, since WriteHardLink needs the notes of the entries
        // before it. It happens once per batch, as it switches noting on.
        if (!m_bNotingLinks && current.chTypeFlag == '1')
            NoteEntriesBefore(current.qwFirstHeader, destination, select);
        const ENTRYRESULT result = UnpackEntry(current, destination, relative);
        // Noted after the extraction, so that a link looking for an earlier entry of its own path
        // does not find itself.
        noteHeader(current);
        if (result == ENTRYRESULT::Failed || result == ENTRYRESULT::Cancelled) {
            failed = true;
            if (firstError.IsEmpty() && m_bDetailedError)
                firstError = m_strDetailedError;
        }
        // An abort ends the walk even if this entry finished, and the batch then counts as failed.
        if (result == ENTRYRESULT::Cancelled || m_bAborted) {
            failed = true;
            return false;
        }
        return true;
    });
    m_pWriteFolder->Reset();
    BeginLinkRun(false);
    // Clears the text the last entry left, so that the choice below alone decides what the caller
    // sees.
    ClearDetailedError();
    // Damage behind the last entry read outweighs an entry's own failure.
    if (!stopped && IsDamaged()) {
        SetDetailedError(GetDamageText());
        return false;
    }
    if (!firstError.IsEmpty())
        SetDetailedError(firstError);
    else if (!handled && !(bEmptyIsDone && !any))
        SetDetailedError(kErrorNotFound);
    // With bEmptyIsDone an archive without entries gives true, but one whose entries were all
    // passed over by select gives false with the not-found text.
    return (handled || (bEmptyIsDone && !any)) && !failed;
}

bool CTarUnpacker::UnpackFolder(const CString& folder, const CString& destination)
{
    const CFolderBatchTargets targets(folder, m_iniUnpack.bFoldersWithoutPaths != 0);
    // The lambda holds targets by reference, which is sound because RunBatch finishes with it
    // before returning. The final false makes a folder without matches a failure, even in an empty
    // archive.
    return RunBatch(destination, [&](const TARENTRY& entry, CString& relative) {
        return targets.Select(entry.strPath, relative);
    }, false);
}

bool CTarUnpacker::UnpackArchive(const CString& destination)
{
    return RunBatch(destination, [&](const TARENTRY& entry, CString& relative) {
        return SelectArchiveBatchTarget(entry.strPath, entry.bIsFolder, m_iniUnpack.bArchivesWithoutPaths != 0,
                                        relative);
    }, true);
}
