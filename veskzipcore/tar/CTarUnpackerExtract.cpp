// Extraction half of the tar reader: the replace rule, the safe target and
// the all-or-nothing write of each entry.
#include "veskzipcore/tar/CTarUnpacker.h"

#include "platform/SafePath.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/tar/TarFormat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

// A path made only of "." components and separators names the destination
// itself (GNU tar stores the archived folder "." as "./").
bool IsDestinationItself(const CString& path)
{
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

CTarUnpacker::ENTRYRESULT CTarUnpacker::CopyStoredData(QWORD pos, QWORD length, QWORD& done, QWORD total,
                                                       CFileHandle& file)
{
    bool kernelCopy = true;
    QWORD copied = 0;
    do {
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(kBlockSize, length - copied));
        const QWORD at = pos + copied;
        std::int64_t got = 0;
        const BYTE* cached = nullptr;
        if (want == 0) {
            got = 0;
        } else if (std::size_t n = m_pWindow->Peek(at, want, cached); n > 0) {
            if (!file.Write(cached, n))
                return FailEntry(kErrorWriting);
            got = static_cast<std::int64_t>(n);
        } else {
            got = kernelCopy ? KernelCopyRange(m_fileArchive.GetDescriptor(), at, file.GetDescriptor(), want) : -2;
            if (got == -2) {
                kernelCopy = false;
                if (m_copyBuffer.size() != kBlockSize)
                    m_copyBuffer.resize(kBlockSize);
                got = m_fileArchive.ReadAt(m_copyBuffer.data(), want, at);
                if (got > 0 && !file.Write(m_copyBuffer.data(), static_cast<std::size_t>(got)))
                    return FailEntry(kErrorWriting);
            }
            if (got < 0)
                return FailEntry(errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EFBIG
                                     ? kErrorWriting
                                     : kErrorTruncated);
        }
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

CTarUnpacker::ENTRYRESULT CTarUnpacker::CopyEntryData(const TARENTRY& entry, CFileHandle& file)
{
    QWORD done = 0;
    if (!entry.bSparse) {
        const QWORD length = entry.HasNoData() ? 0 : entry.qwSize;
        return CopyStoredData(entry.qwData, length, done, length, file);
    }
    // Each run at its offset; the holes between runs and after the last
    // are never written, so the file keeps them.
    QWORD stored = 0;
    for (const TARSPARSECHUNK& chunk : entry.sparseMap)
        stored += chunk.qwSize;
    QWORD pos = entry.qwData;
    for (const TARSPARSECHUNK& chunk : entry.sparseMap) {
        if (chunk.qwSize == 0)
            continue;
        if (file.Seek(static_cast<std::int64_t>(chunk.qwOffset), SEEK_SET) < 0)
            return FailEntry(kErrorWriting);
        if (const ENTRYRESULT result = CopyStoredData(pos, chunk.qwSize, done, stored, file);
            result != ENTRYRESULT::Done)
            return result;
        pos += chunk.qwSize;
    }
    if (!file.SetLength(entry.qwSize))
        return FailEntry(kErrorWriting);
    if (stored == 0) {
        UpdateProgress(0, 0, CString());
        if (PumpAndCheck())
            return ENTRYRESULT::Cancelled;
    }
    return ENTRYRESULT::Done;
}

CTarUnpacker::ENTRYRESULT CTarUnpacker::WriteEntryFile(const TARENTRY& entry, const CString& destination,
                                                       const CString& clean)
{
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    m_strLastPath = fullPath;

    const ENTRYRESULT decided = DecideReplace(fullPath, fileName, entry.qwSize, GetTarFileTime(entry.nModified),
                                              m_iniUnpack, m_iniYesToAll, m_pWriteFolder->GetFolder().get());
    if (decided != ENTRYRESULT::Done)
        return decided;

    m_bAborted = 0;
    BeginEntryProgress(fileName);

    // Permission bits of regular files only, never set-id bits; links and
    // devices keep the mode an empty file is created with.
    ENTRYRESULT copied = ENTRYRESULT::Done;
    switch (::WriteEntryFile(
        *m_pWriteFolder, fileName,
        [&](CFileHandle& file) {
            copied = CopyEntryData(entry, file);
            return copied == ENTRYRESULT::Done;
        },
        entry.nModified, entry.HasNoData() ? -1 : static_cast<int>(entry.nMode & 0777))) {
    case ENTRYFILE::Written:
        break;
    case ENTRYFILE::NotCreated:
        return FailEntry(kErrorCreating);
    case ENTRYFILE::NotCopied:
        return copied;
    case ENTRYFILE::NotFinished:
        return FailEntry(kErrorWriting);
    }
    UpdateFileTree(fullPath);
    return ENTRYRESULT::Done;
}

CTarUnpacker::ENTRYRESULT CTarUnpacker::UnpackEntry(const TARENTRY& entry, const CString& destination,
                                                    const CString& relative)
{
    ClearDetailedError();
    if (entry.bIsFolder && IsDestinationItself(relative))
        return ENTRYRESULT::Done;
    CString clean;
    if (!CleanEntryPath(relative, clean))
        return FailEntry(kErrorUnsafeName);
    auto report = [this](const CString& made) {
        m_strLastPath = made;
        UpdateFileTree(made);
    };
    // The folder stays open for the next entry, which mostly goes there too.
    if (!m_pWriteFolder->Enter(destination, entry.bIsFolder ? clean : GetParentPath(clean), report))
        return FailEntry(kErrorCreating);
    if (entry.bIsFolder)
        return ENTRYRESULT::Done;
    return WriteEntryFile(entry, destination, clean);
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
    name.TrimRight(L'/');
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
        SetDetailedError(IsDamaged() ? GetDamageText() : CString(kErrorNotFound));
        return false;
    }
    const TARENTRY& entry = *CurrentEntry();
    const CString relative =
        m_iniUnpack.bFilesWithoutPaths && !entry.bIsFolder ? GetFileNamePart(entry.strPath) : entry.strPath;
    const bool done = UnpackEntry(entry, destination, relative) == ENTRYRESULT::Done;
    m_pWriteFolder->Reset();
    return done;
}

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
    const bool stopped = WalkEntries([&](const TARENTRY& current) {
        any = true;
        CString relative;
        if (!select(current, relative))
            return true;
        handled = true;
        const ENTRYRESULT result = UnpackEntry(current, destination, relative);
        if (result == ENTRYRESULT::Failed || result == ENTRYRESULT::Cancelled) {
            failed = true;
            if (firstError.IsEmpty() && m_bDetailedError)
                firstError = m_strDetailedError;
        }
        if (result == ENTRYRESULT::Cancelled || m_bAborted) {
            failed = true;
            return false;
        }
        return true;
    });
    m_pWriteFolder->Reset();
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
    return (handled || (bEmptyIsDone && !any)) && !failed;
}

bool CTarUnpacker::UnpackFolder(const CString& folder, const CString& destination)
{
    const CFolderBatchTargets targets(folder, m_iniUnpack.bFoldersWithoutPaths != 0);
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
