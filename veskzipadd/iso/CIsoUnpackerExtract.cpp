// The disc image reader's information texts and extraction: the data of an
// entry is copied straight from the image, after its ranges were checked.
#include "veskzipadd/iso/CIsoUnpacker.h"

#include "platform/SafePath.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Largest step of a copy, and so the most that is written between two checks for an interruption.
// A range of 600 KiB goes in steps of 256, 256 and 88 KiB when each step completes in full.
constexpr std::size_t kBlockSize = 256 * 1024;
// The low 30 bits of a UDF extent's length field are its byte count; the top two bits hold the
// extent's type. A field of 0x40000800 thus gives 2048 bytes.
constexpr DWORD kLengthMask = 0x3FFFFFFF;

constexpr const wchar_t* kErrorNotFound = L"(The file was not found in the image.)";
constexpr const wchar_t* kErrorNotOpen = L"(No image is open.)";
constexpr const wchar_t* kErrorOutside =
    L"(The file's data lies outside the image or its partition. The image is possibly corrupt.)";
constexpr const wchar_t* kErrorShort =
    L"(The file's data ends before its size. The image is possibly corrupt or truncated.)";
constexpr const wchar_t* kErrorReading = L"(Error reading the image.)";
constexpr const wchar_t* kErrorWriting = L"(Error writing extracted file.)";
constexpr const wchar_t* kErrorCreating = L"(Error creating the extracted file or its folder.)";
constexpr const wchar_t* kErrorUnsafeName =
    L"(The file name leads outside the target folder. The file was not extracted.)";

// Running sums for the information texts. Folders are kept by path in a map, and its size is the
// number shown, so no separate counter has to agree with it.
struct TOTALS
{
    QWORD qwFiles = 0;
    QWORD qwSize = 0;
    QWORD qwPacked = 0;
    CFolderMap folders;
};

} // namespace

void CIsoUnpacker::GetSizes(const CIsoItemInfo& item, QWORD& size, QWORD& packed) const
{
    if (m_bUdf) {
        size = item.m_qwSize;
        // Recorded blocks are whole sectors, so packed can exceed size: 5000 bytes in 3 blocks of
        // 2048 give 6144. With no blocks recorded, packed falls back to the plain size.
        packed = item.m_qwBlocksRecorded != 0 ? item.m_qwBlocksRecorded * m_dwSectorSize : item.m_qwSize;
    } else {
        size = item.m_qwIsoSize;
        packed = item.m_qwIsoSize;
    }
}

// LocateFile changes the current entry, so a later UnpackCurrentFile acts on the entry asked about
// here.
CString CIsoUnpacker::GetFileOutputInfo(const CString& path)
{
    if (!LocateFile(path))
        return CString();
    const CIsoItemInfo& item = *m_pCurrentItem;
    QWORD size = 0;
    QWORD packed = 0;
    GetSizes(item, size, packed);
    CString text;
    if (m_bUdf) {
        text.Format(L"Modified - %s, Accessed - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                    item.m_timeModified.Format(L"%x %X"), item.m_timeAccessed.Format(L"%x %X"),
                    FormatOfNumber64(size), FormatOfNumber64(packed), CalcRatio(packed, size));
    } else {
        text.Format(L"Modified - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                    item.m_timeModified.Format(L"%x %X"), FormatOfNumber64(size), FormatOfNumber64(packed),
                    CalcRatio(packed, size));
    }
    return text;
}

CString CIsoUnpacker::SumEntriesBelow(const CString& prefix)
{
    TOTALS totals;
    for (const auto& pItem : m_arrItems) {
        const CIsoItemInfo& item = *pItem;
        // A plain, case-sensitive prefix test. The prefix "docs/" takes "docs/a.txt" but neither
        // "docs2/a.txt" nor the folder entry "docs" itself.
        if (!std::wstring_view(item.m_strPath.str()).starts_with(prefix.str()))
            continue;
        if (item.m_bIsFolder) {
            const CString relative = item.m_strPath.Mid(prefix.GetLength());
            if (!relative.IsEmpty())
                CheckFolderMap(totals.folders, relative);
            continue;
        }
        QWORD size = 0;
        QWORD packed = 0;
        GetSizes(item, size, packed);
        ++totals.qwFiles;
        totals.qwSize += size;
        totals.qwPacked += packed;
    }
    CString text;
    text.Format(L"Files - %s, Folders - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                FormatOfNumber64(totals.qwFiles), FormatOfNumber64(totals.folders.size()),
                FormatOfNumber64(totals.qwSize), FormatOfNumber64(totals.qwPacked),
                CalcRatio(totals.qwPacked, totals.qwSize));
    return text;
}

CString CIsoUnpacker::GetFolderOutputInfo(const CString& folder)
{
    // The added slash keeps out neighbours whose names merely begin with the folder's name, and
    // the folder's own entry.
    return SumEntriesBelow(folder + L'/');
}

CString CIsoUnpacker::GetArchiveOutputInfo()
{
    // Each path starts with the empty prefix, so nothing is left out.
    return SumEntriesBelow(CString());
}

// Works out where the data lies without reading any of it, so a damaged entry is refused before a
// target file exists. Embedded data leaves ranges empty and succeeds; CopyData then takes the
// bytes from the item.
bool CIsoUnpacker::GetDataRanges(const CIsoItemInfo& item, std::vector<std::pair<QWORD, QWORD>>& ranges, QWORD& size)
{
    ranges.clear();
    QWORD covered = 0;
    if (m_bUdf) {
        size = item.m_qwSize;
        if (item.m_bEmbedded) {
            if (item.m_arrEmbedded.size() < size) {
                SetDetailedError(kErrorShort);
                return false;
            }
            return true;
        }
        for (const ISOEXTENT& extent : item.m_arrExtents) {
            if (covered >= size)
                break;
            // The last extent is cut to what the size still needs: for 5000 bytes in two extents
            // of 4096, the ranges are 4096 and 904 long. Extents after that point are neither
            // checked nor read.
            const QWORD length = std::min<QWORD>(extent.dwLength & kLengthMask, size - covered);
            if (length == 0)
                continue; // no data: where it points is never read
            QWORD start = 0;
            // Length is compared with the room left after start, because start + length could wrap
            // around and pass. The test of start comes first, so the subtraction cannot go below
            // zero.
            if (!ExtentStart(static_cast<int>(item.m_nVolume), extent.wPartition, extent.dwPosition, length, start) ||
                start > m_qwImageSize || length > m_qwImageSize - start) {
                SetDetailedError(kErrorOutside);
                return false;
            }
            ranges.emplace_back(start, length);
            covered += length;
        }
    } else {
        size = item.m_qwIsoSize;
        for (const ISOEXTENT& extent : item.m_arrExtents) {
            if (extent.dwLength == 0)
                continue; // no data: where it points is never read
            // Widened before multiplying, since the product can exceed 32 bits: block 3,000,000 at
            // 2048 bytes starts at 6,144,000,000.
            const QWORD start = static_cast<QWORD>(extent.dwPosition) * m_dwBlockSize;
            if (start > m_qwImageSize || extent.dwLength > m_qwImageSize - start) {
                SetDetailedError(kErrorOutside);
                return false;
            }
            ranges.emplace_back(start, extent.dwLength);
            covered += extent.dwLength;
        }
    }
    // Also catches a file with a size but no extents. An empty file without extents passes with 0
    // of 0 covered.
    if (covered < size) {
        SetDetailedError(kErrorShort);
        return false;
    }
    return true;
}

// Appends the ranges to the file one after another, so their order is the order of the file's
// content. They must come from GetDataRanges for this same item, as their bounds are not checked
// again here.
CIsoUnpacker::ENTRYRESULT CIsoUnpacker::CopyData(const CIsoItemInfo& item,
                                                 const std::vector<std::pair<QWORD, QWORD>>& ranges, QWORD size,
                                                 CFileHandle& file)
{
    QWORD done = 0;
    if (m_bUdf && item.m_bEmbedded) {
        if (size > 0 && !file.Write(item.m_arrEmbedded.data(), static_cast<std::size_t>(size)))
            return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
        UpdateProgress(size, size, CString());
        return PumpAndCheck() ? ENTRYRESULT::Cancelled : ENTRYRESULT::Done;
    }
    // Declared outside the loop over the ranges: once the kernel copy answers -2, the rest of this
    // file goes through the buffer. The next file tries the kernel copy again.
    bool kernelCopy = true;
    for (const auto& [start, length] : ranges) {
        QWORD copied = 0;
        while (copied < length) {
            const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(kBlockSize, length - copied));
            std::int64_t got =
                kernelCopy ? KernelCopyRange(m_fileImage.GetDescriptor(), start + copied, file.GetDescriptor(), want) : -2;
            if (got == -2) {
                kernelCopy = false;
                // The buffer is allocated at the first need and kept in the object, so later
                // entries reuse it.
                if (m_copyBuffer.size() != kBlockSize)
                    m_copyBuffer.resize(kBlockSize);
                got = m_fileImage.ReadAt(m_copyBuffer.data(), want, start + copied);
                if (got > 0 && !file.Write(m_copyBuffer.data(), static_cast<std::size_t>(got)))
                    return FailEntry(EntryWriteFailureText(errno, kErrorWriting));
            }
            // The kernel copy reads and writes in one call, so a negative result may come from the
            // target's side. A full disk or an exhausted quota is told apart by errno and reported
            // as a write failure.
            if (got < 0)
                return FailEntry(errno == ENOSPC || errno == EDQUOT ? EntryWriteFailureText(errno, kErrorWriting) : kErrorReading);
            // Without this test a result of zero would leave copied unchanged and the loop would
            // never end.
            if (got == 0)
                return FailEntry(kErrorShort); // the image became shorter
            // Advances by what was really copied, not by want, so a short step is continued from
            // where it stopped.
            copied += static_cast<QWORD>(got);
            done += static_cast<QWORD>(got);
            UpdateProgress(done, size, CString());
            if (PumpAndCheck())
                return ENTRYRESULT::Cancelled;
        }
    }
    return ENTRYRESULT::Done;
}

// Expects UnpackItem to have entered the target's folder in m_pWriteFolder, since only the bare
// file name is passed on for writing. The full path serves the replace decision and the reports.
CIsoUnpacker::ENTRYRESULT CIsoUnpacker::WriteItemFile(const CIsoItemInfo& item, const CString& destination,
                                                      const CString& clean)
{
    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(destination, clean);
    m_strLastPath = fullPath;

    std::vector<std::pair<QWORD, QWORD>> ranges;
    QWORD size = 0;
    // Checked before the replace decision, so the user is not asked about a file whose data cannot
    // be read.
    if (!GetDataRanges(item, ranges, size))
        return ENTRYRESULT::Failed;

    const ENTRYRESULT decided = DecideReplace(fullPath, fileName, size, item.m_timeModified, m_iniUnpack,
                                              m_iniYesToAll, m_pWriteFolder->GetFolder().get());
    if (decided != ENTRYRESULT::Done)
        return decided;

    // Cleared only after the decision: a Cancel there has already returned, leaving the abort
    // state for RunBatch to see.
    m_bAborted = 0;
    BeginEntryProgress(fileName);

    // The callback can only answer true or false, so the exact result is kept here. NotCopied
    // returns it, which keeps Cancelled apart from Failed.
    ENTRYRESULT copied = ENTRYRESULT::Done;
    switch (::WriteEntryFile(
        *m_pWriteFolder, fileName,
        [&](CFileHandle& file) {
            copied = CopyData(item, ranges, size, file);
            return copied == ENTRYRESULT::Done;
        },
        item.m_timeModified.GetTime())) {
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

// Works from the outside in by calling itself for the parent: with only "a" present, "a/b/c" makes
// and reports "a/b", then "a/b/c". An existing path succeeds only if it is a folder. An empty
// parent, or one equal to the path, ends the recursion with false.
bool CIsoUnpacker::MakeDestination(const CString& path)
{
    const FILESTATUS status = GetFileStatus(path);
    if (status.bExists)
        return status.bIsFolder;
    const CString parent = GetParentPath(path);
    if (parent.IsEmpty() || parent == path || !MakeDestination(parent) || !CreateDirectoryW(path))
        return false;
    m_strLastPath = path;
    UpdateFileTree(path);
    return true;
}

CIsoUnpacker::ENTRYRESULT CIsoUnpacker::UnpackItem(const CIsoItemInfo& item, const CString& destination,
                                                   const CString& relative)
{
    ClearDetailedError();
    CString clean;
    // The path from the image is cleaned before anything is made on disk; a refused one fails this
    // entry alone.
    if (!CleanEntryPath(relative, clean))
        return FailEntry(RefusedEntryPathText(relative, kErrorUnsafeName));
    auto report = [this](const CString& made) {
        m_strLastPath = made;
        UpdateFileTree(made);
    };
    // The destination itself is made when missing; below it every folder
    // is made without following links. The folder stays open for the next
    // entry, which mostly goes there too.
    if (!IsFolderPath(destination) && !MakeDestination(destination))
        return FailEntry(kErrorCreating);
    // For a folder entry the whole path is entered, which already creates it, so nothing remains
    // to be done below. For a file only its parent is entered.
    if (!m_pWriteFolder->Enter(destination, item.m_bIsFolder ? clean : GetParentPath(clean), report))
        return FailEntry(FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating));
    if (item.m_bIsFolder)
        return ENTRYRESULT::Done;
    return WriteItemFile(item, destination, clean);
}

bool CIsoUnpacker::UnpackCurrentFile(const CString& name, const CString& destination)
{
    ClearDetailedError();
    if (name.IsEmpty() || !m_pCurrentItem || !m_fileImage.IsOpen()) {
        SetDetailedError(m_fileImage.IsOpen() ? kErrorNotFound : kErrorNotOpen);
        return false;
    }
    const bool done = UnpackItem(*m_pCurrentItem, destination, GetFileNamePart(name)) == ENTRYRESULT::Done;
    // No further entry follows, so the folder kept open by UnpackItem is released, after success
    // and failure alike.
    m_pWriteFolder->Reset();
    return done;
}

bool CIsoUnpacker::UnpackFile(const CString& path, const CString& destination)
{
    ClearDetailedError();
    if (!m_fileImage.IsOpen()) {
        SetDetailedError(kErrorNotOpen);
        return false;
    }
    if (!LocateFile(path)) {
        // In a damaged image the entry may be absent because the scan could not list it, so the
        // damage is the more useful answer.
        SetDetailedError(IsDamaged() ? GetDamageText() : CString(kErrorNotFound));
        return false;
    }
    const CIsoItemInfo& item = *m_pCurrentItem;
    // The option shortens files only: "docs/a.txt" becomes "a.txt", while a folder entry keeps its
    // full path.
    const CString relative = m_iniUnpack.bFilesWithoutPaths && !item.m_bIsFolder ? item.m_strName : item.m_strPath;
    const bool done = UnpackItem(item, destination, relative) == ENTRYRESULT::Done;
    m_pWriteFolder->Reset();
    return done;
}

bool CIsoUnpacker::RunBatch(const CString& destination,
                            const std::function<bool(const CIsoItemInfo&, CString&)>& select)
{
    ClearDetailedError();
    if (!m_fileImage.IsOpen()) {
        SetDetailedError(kErrorNotOpen);
        return false;
    }
    m_bAborted = 0;
    bool handled = false;
    bool failed = false;
    // UnpackItem clears the error text at the start of each entry, so the first failure is saved
    // here and put back at the end.
    CString firstError;
    bool more = FindFile();
    while (more) {
        // Advances before the entry is used. At the last entry this returns false but leaves it
        // current, so it is still handled in this pass; a list of one entry runs the loop once.
        more = FindNextFileW();
        const CIsoItemInfo& item = *m_pCurrentItem;
        CString relative;
        if (!select(item, relative))
            continue;
        handled = true;
        const ENTRYRESULT result = UnpackItem(item, destination, relative);
        // Other results, such as a No to replacing a file, do not count as a failure.
        if (result == ENTRYRESULT::Failed || result == ENTRYRESULT::Cancelled) {
            failed = true;
            if (firstError.IsEmpty())
                firstError = m_strDetailedError;
        }
        if (result == ENTRYRESULT::Cancelled || m_bAborted) {
            failed = true;
            break;
        }
    }
    m_pWriteFolder->Reset();
    // An image with damage fails with its text after what could be read.
    if (IsDamaged() && !m_bAborted) {
        // Takes the place of a single entry's error, and applies even when each selected entry was
        // written. After an abort this is passed over and the first error stands.
        SetDetailedError(GetDamageText());
        return false;
    }
    SetDetailedError(firstError);
    if (!handled)
        SetDetailedError(kErrorNotFound);
    return handled && !failed;
}

bool CIsoUnpacker::UnpackFolder(const CString& folder, const CString& destination)
{
    const bool withoutPaths = m_iniUnpack.bFoldersWithoutPaths != 0;
    const CFolderBatchTargets targets(folder, withoutPaths);
    return RunBatch(destination, [&](const CIsoItemInfo& item, CString& relative) {
        // The folder's own entry is matched here, apart from the entries below it. Without paths,
        // "a/b" is created as "b"; otherwise as "a/b".
        if (item.m_bIsFolder && item.m_strPath == folder) {
            relative = withoutPaths ? GetFileNamePart(folder) : folder;
            return true;
        }
        return targets.Select(item.m_strPath, relative);
    });
}

bool CIsoUnpacker::UnpackArchive(const CString& destination)
{
    // An image that holds nothing extracts whole with nothing written.
    if (m_fileImage.IsOpen() && m_arrItems.empty() && !IsDamaged()) {
        // Answered here because RunBatch treats a batch that handled no entry as "not found" and
        // returns false.
        ClearDetailedError();
        return true;
    }
    return RunBatch(destination, [&](const CIsoItemInfo& item, CString& relative) {
        return SelectArchiveBatchTarget(item.m_strPath, item.m_bIsFolder != 0,
                                        m_iniUnpack.bArchivesWithoutPaths != 0, relative);
    });
}
