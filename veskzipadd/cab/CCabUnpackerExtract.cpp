// Extraction half of the cabinet reader: one copy pass per call, which
// chooses per notified file whether and where it is written, the replace
// rule, progress and interruption, and the all-or-nothing write of a file.
#include "veskzipadd/cab/CCabUnpacker.h"

#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "veskzipadd/cab/CabContext.h"
#include "veskzipadd/cab/CabPass.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Also sets how often a running file reports progress and can be interrupted: FDIWrite does both
// only when a block is full, so a file below this size has its one check in CloseFile.
constexpr std::size_t kBlockSize = 256 * 1024;
// Must differ from 0 and -1, which FDICopy takes from the callback as "skip" and "end the pass".
constexpr std::intptr_t kTargetHandle = 1; // one target at a time

constexpr const wchar_t* kErrorUnsafeName =
    L"(The file name leads outside the target folder. The file was not extracted.)";
constexpr const wchar_t* kErrorCreating = L"(Error creating the extracted file or its folder.)";
constexpr const wchar_t* kErrorWriting = L"(Error writing extracted file.)";
constexpr const wchar_t* kErrorChanged = L"(The cabinet changed while it was read.)";
constexpr const wchar_t* kErrorPartial =
    L"(The file begins in an earlier cabinet of the set. Extract it from that cabinet.)";
constexpr const wchar_t* kErrorNextMissing = L"(The next cabinet of the set, %s, is not in the cabinet's folder.)";
constexpr const wchar_t* kErrorWrongNext = L"(The next cabinet of the set does not continue this cabinet.)";
constexpr const wchar_t* kErrorCorrupt = L"(Error reading the cabinet's data. The cabinet is possibly corrupt.)";
constexpr const wchar_t* kErrorInterrupted = L"(The extraction was interrupted.)";

// The empty test comes first because GetAt would otherwise be asked for index -1.
bool IsFolderItem(const CString& name)
{
    return !name.IsEmpty() && name.GetAt(name.GetLength() - 1) == L'/';
}

std::uint32_t DosDateTime(std::uint16_t date, std::uint16_t time)
{
    // The cast comes before the shift so that a date of 0x8000 or more does not run into the sign
    // bit of an int. For 5 March 2024, 12:30:10, date 0x5865 and time 0x63C5 give 0x586563C5.
    return static_cast<std::uint32_t>(date) << 16 | time;
}

// The first failure of an item, kept for the pass's result.
void FailItem(CABPASS& pass, const CString& text)
{
    // Only marks the item; the pass goes on to the next file. RunCopyPass turns the mark into a
    // false result at the end. A text in strPassError, in contrast, belongs to a pass that is
    // being ended.
    pass.bFailed = true;
    if (pass.strFirstError.IsEmpty())
        pass.strFirstError = text;
}

// Writes what the buffer holds; false on a write error.
bool FlushTarget(CABPASS& pass)
{
    // An empty file, or one that ends exactly on a block boundary, has nothing left when CloseFile
    // flushes.
    if (pass.nFill == 0)
        return true;
    if (!pass.writer.File().Write(pass.buffer.data(), pass.nFill))
        return false;
    pass.nFill = 0;
    return true;
}

} // namespace

// Collects the decoder's pieces into full blocks. With 250000 bytes waiting and 32768 arriving,
// 12144 fill the block, it is written, and the other 20624 wait for the next call. Any result but
// count makes SysWrite mark the write as failed, which stops the extraction.
int CABPASS::FDIWrite(void* pv, std::intptr_t hf, const void* data, unsigned count)
{
    auto& pass = *static_cast<CABPASS*>(pv);
    CCabUnpacker& reader = *pass.pReader;
    if (!pass.writer.IsOpen() || hf != kTargetHandle)
        return -1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t left = count;
    while (left > 0) {
        const std::size_t n = std::min(left, pass.buffer.size() - pass.nFill);
        std::memcpy(pass.buffer.data() + pass.nFill, bytes, n);
        pass.nFill += n;
        bytes += n;
        left -= n;
        pass.qwWritten += n;
        // Room left in the buffer means the whole piece has been taken in.
        if (pass.nFill < pass.buffer.size())
            break;
        if (!FlushTarget(pass)) {
            // errno is read at once, before another call can change it. The text must be set here,
            // since RunCopyPass prefers it to the general error code.
            pass.strPassError = EntryWriteFailureText(errno, kErrorWriting);
            return -1;
        }
        reader.UpdateProgress(pass.qwWritten, pass.dwEntrySize, CString());
        if (reader.PumpAndCheck()) {
            pass.strPassError = kErrorInterrupted;
            return -1;
        }
    }
    return static_cast<int>(count);
}

// A file of the cabinet: prepares its target and answers the handle to write
// it to, 0 to skip it, -1 to end the pass.
std::intptr_t CABPASS::CopyFile(const FDINOTIFICATION& note)
{
    CABPASS& pass = *this;
    CCabUnpacker& reader = *pass.pReader;
    // The position counts in FDICopy's own file list, while m_arrItems comes from the scan.
    // Position and decoded name must both agree, or the size and attributes used below would
    // belong to another file.
    const std::size_t index = note.iFile;
    if (index >= reader.m_arrItems.size() ||
        reader.m_arrItems[index].m_strName != CCabUnpacker::DecodeName(note.psz1, note.attribs)) {
        pass.strPassError = kErrorChanged;
        return -1;
    }
    const CCabItemInfo& item = reader.m_arrItems[index];
    CString relative;
    if (pass.nMode == CABPASS::OneItem) {
        // The choice goes by position, so of two entries with the same path only the wanted one is
        // written. The other files of the cabinet are still notified and skipped here.
        if (static_cast<int>(index) != pass.nWantedItem)
            return 0;
        relative = pass.strWantedRelative;
    } else if (!pass.select(item, relative)) {
        return 0;
    }
    // Set before the first check that can fail, so a refused item reports its own error and not
    // that it was not found.
    pass.bHandled = true;

    CString clean;
    if (!CleanEntryPath(relative, clean)) {
        FailItem(pass, RefusedEntryPathText(relative, kErrorUnsafeName));
        return 0;
    }
    auto report = [&reader](const CString& made) {
        reader.m_strLastPath = made;
        reader.UpdateFileTree(made);
    };
    const bool isFolder = IsFolderItem(item.m_strName);
    // A folder entry is entered itself, a file's parent in its place; DecideReplace and Create
    // then work in the folder held by pass.folder. A failure costs only this item.
    if (!pass.folder.Enter(pass.strDestination, isFolder ? clean : GetParentPath(clean), report)) {
        FailItem(pass, FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating));
        return 0;
    }
    if (isFolder) {
        // A folder has no data and gets no CloseFile, so it counts as written here. Otherwise a
        // single folder entry would end in RunCopyPass as a file the user kept.
        pass.bWrote = true;
        return 0;
    }

    const CString fileName = GetFileNamePart(clean);
    const CString fullPath = JoinPath(pass.strDestination, clean);
    reader.m_strLastPath = fullPath;
    switch (reader.DecideReplace(fullPath, fileName, item.m_dwSize,
                                 DosDateTimeToTm(DosDateTime(note.date, note.time)), reader.m_iniUnpack,
                                 reader.m_iniYesToAll, pass.folder.GetFolder().get())) {
    case CEngineProtocol::ENTRYRESULT::Done:
        break;
    case CEngineProtocol::ENTRYRESULT::Cancelled:
        // Carried over because RunCopyPass sets the final text from strPassError; without it a
        // Cancel would be reported as corrupt data.
        pass.strPassError = reader.GetDetailedErrorMessage();
        return -1;
    case CEngineProtocol::ENTRYRESULT::Failed:
        FailItem(pass, reader.GetDetailedErrorMessage());
        return 0;
    // Neither bFailed nor bWrote is set, which lets RunCopyPass tell a kept file from a failed
    // one.
    default: // No: the file is passed over; the pass goes on
        return 0;
    }

    reader.BeginEntryProgress(fileName);
    if (!pass.writer.Create(pass.folder.GetFolder(), fileName)) {
        FailItem(pass, kErrorCreating);
        return 0;
    }
    // One CABPASS serves all files of the pass, so the counters start anew for each target. A
    // filled strEntry lets RunCopyPass name this item if its data cannot be decoded.
    pass.strFullPath = fullPath;
    pass.strEntry = item.m_strName;
    pass.nFill = 0;
    pass.qwWritten = 0;
    pass.dwEntrySize = item.m_dwSize;
    return kTargetHandle;
}

// The data of the target is complete: the rest is written, then its time and
// attributes are set and it takes its name.
std::intptr_t CABPASS::CloseFile(const FDINOTIFICATION& note)
{
    CABPASS& pass = *this;
    CCabUnpacker& reader = *pass.pReader;
    if (!pass.writer.IsOpen() || note.hf != kTargetHandle)
        return -1;
    // The data has been decoded by now, so a later failure must not be blamed on this entry.
    pass.strEntry.Empty();
    // Writes the last, partly filled block: of a 300000-byte file FDIWrite has written 262144
    // bytes, and 37856 remain.
    if (!FlushTarget(pass)) {
        pass.strPassError = EntryWriteFailureText(errno, kErrorWriting);
        return -1;
    }
    reader.UpdateProgress(pass.qwWritten, pass.dwEntrySize, CString());
    // The last chance to interrupt before the file takes its name; the uncommitted target is
    // dropped by Discard in RunCopyPass.
    if (reader.PumpAndCheck()) {
        pass.strPassError = kErrorInterrupted;
        return -1;
    }
    const int fd = pass.writer.File().GetDescriptor();
    struct stat st;
    bool done = ::fstat(fd, &st) == 0;
    // Read-only takes the write bits away; the other attributes mean nothing here.
    if (done && (note.attribs & 0x01))
        done = ::fchmod(fd, st.st_mode & 07555) == 0;
    // The time is set after the last write, which would change it again, and before Commit, so the
    // file appears under its name with mode and time in place. The first failing step stops the
    // chain and leaves its errno.
    done = done && pass.writer.SetModifiedTime(DosDateTimeToTime(DosDateTime(note.date, note.time)));
    done = done && pass.writer.Commit();
    if (!done) {
        // Kept before Discard, whose own calls may change errno.
        const int error = errno;
        pass.writer.Discard();
        FailItem(pass, EntryWriteFailureText(error, kErrorWriting));
        // FDICopy ends the pass on any answer but 1, so a failed item also answers 1 and the
        // following files are still extracted.
        return 1;
    }
    pass.bWrote = true;
    reader.m_strLastPath = pass.strFullPath;
    reader.UpdateFileTree(pass.strFullPath);
    return 1;
}

std::intptr_t CABPASS::FDICallback_Extract(FDINOTIFICATIONTYPE type, FDINOTIFICATION* note)
{
    auto& pass = *static_cast<CABPASS*>(note->pv);
    switch (type) {
    case fdintCOPY_FILE:
        return pass.CopyFile(*note);
    case fdintCLOSE_FILE_INFO:
        return pass.CloseFile(*note);
    case fdintPARTIAL_FILE:
        // Written from the cabinet where it begins, never from this one.
        if (pass.nMode == CABPASS::OneItem && static_cast<int>(note->iFile) == pass.nWantedItem) {
            // For a single item this gives the partial-file text in place of "not found". A batch
            // passes over such entries without counting them as handled or failed.
            pass.bHandled = true;
            FailItem(pass, kErrorPartial);
        }
        return 0;
    case fdintNEXT_CABINET: {
        // psz3 is the first cabinet's folder, psz1 a bare file name.
        const std::string path = std::string(note->psz3) + note->psz1;
        struct stat st;
        // Checked before FDICopy opens the file, so that the error can name the cabinet that is
        // needed. A folder of that name is refused as well.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            pass.strPassError.Format(kErrorNextMissing, CString::FromUtf8(note->psz1).GetString());
            return -1;
        }
        return 0;
    }
    case fdintCABINET_INFO:
    case fdintENUMERATE:
        return 0;
    }
    return 0;
}

bool CCabUnpacker::RunCopyPass(CABPASS& pass, const CString& destination)
{
    // The order of the checks below decides which text the caller gets: damage, an ended pass,
    // nothing selected, the first failed item, then a kept file.
    pass.pReader = this;
    pass.strDestination = destination;
    pass.buffer.resize(kBlockSize);
    // Both marks start anew with each pass; an m_bAborted left from an earlier one would hide the
    // damage text below.
    m_bAborted = 0;
    m_bStopRequested = 0;

    const bool ran = FDICopy(m_pContext->hfdi, NativePath(m_strCabinetName).c_str(),
                             NativePath(m_strCabinetFolder).c_str(), 0, CABPASS::FDICallback_Extract, &pass,
                             m_pContext->nCabinetOffset);
    // Drops a target left open when the pass ended early. It stands before every return, so no
    // result leaves an unfinished file behind.
    pass.writer.Discard();
    pass.folder.Reset();
    // A cabinet cut short fails with the damage text after what it held.
    if (IsDamaged() && !m_bAborted) {
        SetDetailedError(GetDamageText());
        return false;
    }
    if (!ran) {
        if (!pass.strPassError.IsEmpty()) {
            SetDetailedError(pass.strPassError);
        } else {
            switch (m_pContext->erf.erfOper) {
            case FDIERROR_CABINET_NOT_FOUND:
                SetDetailedError(kCabErrorOpeningFile);
                break;
            case FDIERROR_TARGET_FILE:
                SetDetailedError(EntryWriteFailureText(errno, kErrorWriting));
                break;
            case FDIERROR_WRONG_CABINET:
                SetDetailedError(kErrorWrongNext);
                break;
            default:
                // A batch names the item whose data could not be read.
                SetDetailedError(pass.nMode == CABPASS::OneItem || pass.strEntry.IsEmpty()
                                     ? CString(kErrorCorrupt)
                                     : FormatEntryDamageText(pass.strEntry, kErrorCorrupt));
                break;
            }
        }
        return false;
    }
    // No entry was selected, as when no item lies below the folder given to UnpackFolder.
    if (!pass.bHandled) {
        SetDetailedError(kCabErrorNotFound);
        return false;
    }
    if (pass.bFailed) {
        SetDetailedError(pass.strFirstError);
        return false;
    }
    // A file the user chose not to replace is no failure of a batch; the
    // one file asked for was not extracted.
    if (!pass.bWrote && pass.nMode == CABPASS::OneItem) {
        SetDetailedError(kReplaceTextKept);
        return false;
    }
    ClearDetailedError();
    return true;
}

bool CCabUnpacker::UnpackFile(const CString& path, const CString& destination)
{
    m_strDetailedError.Empty();
    if (!IsOpen()) {
        SetDetailedError(kCabErrorNotOpen);
        return false;
    }
    if (!LocateFile(path)) {
        SetDetailedError(kCabErrorNotFound);
        return false;
    }
    const CString& name = m_arrItems[m_nCurrentItem].m_strName;
    CABPASS pass;
    pass.nMode = CABPASS::OneItem;
    pass.nWantedItem = m_nCurrentItem;
    // With bFilesWithoutPaths "docs/a.txt" becomes "a.txt"; a folder entry keeps its whole path
    // even then.
    pass.strWantedRelative = m_iniUnpack.bFilesWithoutPaths && !IsFolderItem(name) ? GetFileNamePart(name) : name;
    return RunCopyPass(pass, destination);
}

bool CCabUnpacker::UnpackCurrentFile(const CString& name, const CString& destination)
{
    m_strDetailedError.Empty();
    if (!IsOpen()) {
        SetDetailedError(kCabErrorNotOpen);
        return false;
    }
    if (m_nCurrentItem < 0) {
        SetDetailedError(kCabErrorNoItem);
        return false;
    }
    // The walk's list is the scan's: make sure it still describes the file.
    const int current = m_nCurrentItem;
    // Scan may fill the list anew and rewind the walk, so both positions are saved and put back
    // for the caller's loop. The name is a copy, as a reference into m_arrItems could dangle.
    const std::uint16_t walk = m_nWalkIndex;
    const CString currentName = m_arrItems[current].m_strName;
    if (!Scan() || current >= static_cast<int>(m_arrItems.size()) || m_arrItems[current].m_strName != currentName) {
        SetDetailedError(kErrorChanged);
        return false;
    }
    m_nCurrentItem = current;
    m_nWalkIndex = walk;
    CString target = name;
    // Without its last "/" a folder's name still has a last component: "docs/sub/" gives "sub",
    // and a folder entry gets the "/" back below.
    target.TrimRight(L'/');
    CABPASS pass;
    pass.nMode = CABPASS::OneItem;
    pass.nWantedItem = current;
    pass.strWantedRelative = IsFolderItem(currentName) ? GetFileNamePart(target) + L'/' : GetFileNamePart(target);
    return RunCopyPass(pass, destination);
}

bool CCabUnpacker::UnpackFolder(const CString& folder, const CString& destination)
{
    m_strDetailedError.Empty();
    if (!Scan())
        return false;
    const CFolderBatchTargets targets(folder, m_iniUnpack.bFoldersWithoutPaths != 0);
    CABPASS pass;
    pass.nMode = CABPASS::Folder;
    // Holds targets by reference, which is enough because the pass runs and ends inside this
    // method.
    pass.select = [&targets](const CCabItemInfo& item, CString& relative) {
        return targets.Select(item.m_strName, relative);
    };
    return RunCopyPass(pass, destination);
}

bool CCabUnpacker::UnpackArchive(const CString& destination)
{
    m_strDetailedError.Empty();
    if (!Scan())
        return false;
    const bool withoutPaths = m_iniUnpack.bArchivesWithoutPaths != 0;
    CABPASS pass;
    pass.nMode = CABPASS::Cabinet;
    // Without paths "a/x.txt" and "b/x.txt" both aim at "x.txt"; the second then meets the replace
    // rule in CopyFile.
    pass.select = [withoutPaths](const CCabItemInfo& item, CString& relative) {
        return SelectArchiveBatchTarget(item.m_strName, IsFolderItem(item.m_strName), withoutPaths, relative);
    };
    return RunCopyPass(pass, destination);
}
