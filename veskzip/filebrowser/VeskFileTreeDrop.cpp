// Files and folders dropped on the file tree: copied into the folder dropped
// on, or unpacked there when they are archives and the options ask for it.
#include "veskzip/filebrowser/VeskFileTree.h"

#include "platform/EngineHost.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/dialogs/ConfirmReplace.h"
#include "veskzip/dialogs/PackProgress.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/Messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPumpInterval = std::chrono::milliseconds(50);
constexpr auto kRefreshInterval = std::chrono::milliseconds(200);

CString SystemText(int error)
{
    return CString::FromUtf8(std::strerror(error));
}

// Reads the path's own entry, so a link counts as present even when it leads nowhere. On failure
// errno holds the reason.
bool LinkStatus(const CString& path, struct stat& st)
{
    return ::lstat(NativePath(path).c_str(), &st) == 0;
}

// Whether the folder, or a folder above it, is the folder of device and
// inode: walks up through ".." (the real parents, whatever links the path
// went through).
bool IsFolderOrBelow(const CString& folder, dev_t device, ino_t inode)
{
    // O_PATH needs no read permission on the folder itself. If the open fails, the loop is skipped
    // and the answer is false.
    int fd = ::open(NativePath(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // One step up per round: for the folder /a/b/c and the inode of /a, the rounds look at c, b
    // and then a, which matches.
    while (fd >= 0) {
        struct stat st {};
        struct stat parent {};
        // The parent is opened through fd, so this has to come before fd is closed. If the status
        // cannot be read, up stays -1 and the walk ends.
        const int up = ::fstat(fd, &st) == 0 ? ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        if (st.st_dev == device && st.st_ino == inode) {
            if (up >= 0)
                ::close(up);
            return true;
        }
        // The root is its own parent.
        if (up < 0 || ::fstat(up, &parent) != 0 || (parent.st_dev == st.st_dev && parent.st_ino == st.st_ino)) {
            if (up >= 0)
                ::close(up);
            return false;
        }
        fd = up;
    }
    return false;
}

// Keeps a folder's mode (never set-user or set-group bits) and modification time.
bool KeepFolderModeAndTime(const CString& folder, const struct stat& source)
{
    // UTIME_OMIT leaves the access time alone; only the modification time is taken from the
    // source.
    const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
    const std::string path = NativePath(folder);
    // The mask keeps the permission bits and the sticky bit: 04755 becomes 0755. On failure errno
    // is left for the caller's message.
    return ::chmod(path.c_str(), source.st_mode & 01777) == 0 && ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

} // namespace

// One hook shared by all trees and empty until someone assigns to the returned reference.
// RunCopyFrame calls it with the progress dialog just before the copy starts.
std::function<void(CPackProgress*)>& CVeskFileTree::CopyStartHook()
{
    static std::function<void(CPackProgress*)> hook;
    return hook;
}

// Forgets the "yes to all" answers and the state of the delayed refresh. DropExternalFile does not
// do this itself, so the answers carry over from one dropped item to the next until this is
// called. The zero time lets the first ReportCopied through without a wait.
void CVeskFileTree::ResetExternalDrop()
{
    m_bYesToAllNormal = m_bYesToAllSystem = m_bYesToAllReadOnly = m_bYesToAllHidden = 0;
    m_tLastCopyRefresh = Clock::time_point();
    m_bCopyRefreshPending = false;
}

// Stays silent once the user has cancelled the copy, so callers may pass on any failure without
// telling the two apart. An empty text gets a general message.
void CVeskFileTree::ShowCopyError(const CString& text)
{
    if (m_bCopyCancelled)
        return;
    GetEngineHost().MessageBox(text.IsEmpty() ? CString(L"The copy failed.") : text, L"Vesk-ZIP Archiver",
                               MB_OK | MB_ICONERROR);
}

// Copies or unpacks one dropped path into the target's folder. False means that the copy was
// refused at the start, failed or was cancelled. True also covers items that are passed over after
// a message: one already in place, a folder dropped into itself, or a folder whose copy cannot be
// made.
bool CVeskFileTree::DropExternalFile(const CString& path, const wxTreeItemId& target, bool more)
{
    (void)more;
    // Left over from an earlier item, the cancel flag would silence the messages below and the old
    // error text could be shown for this one.
    m_strCopyError.Empty();
    m_bCopyCancelled = 0;
    CMainFrame* frame = GetFrame();
    if (!frame)
        return false;
    CString text;
    // One operation at a time.
    if (frame->IsAnyOperationRunning()) {
        text.Format(L"%s is not copied: another operation is running.", path.GetString());
        ShowCopyError(text);
        return false;
    }
    const CString folder = GetItemPath(target);
    if (!IsFolderPath(folder)) {
        text.Format(L"%s is not copied: the folder %s cannot be found.", path.GetString(), folder.GetString());
        ShowCopyError(text);
        return false;
    }
    const FILESTATUS status = GetFileStatus(path);
    // A path that does not count as existing but is a link still passes.
    if (!status.bExists && !status.bIsLink) {
        text.Format(L"%s cannot be found.", path.GetString());
        ShowCopyError(text);
        return false;
    }
    // Without the trim, "/a/b/" would give an empty name instead of "b", and the copy path would
    // be the target folder itself.
    const CString name = GetFileNamePart(TrimTrailingSlashes(path));
    const CString copyPath = JoinPath(folder, name);

    // Never onto itself, nor a folder into itself or below it.
    const FILESTATUS there = GetFileStatus(copyPath);
    // Device and inode are compared rather than the paths, so the same file is recognised under
    // another spelling or through a link. Dropping /a/x on /a gives the copy path /a/x, which is
    // the source.
    if (status.bExists && there.bExists && there.device == status.device && there.inode == status.inode) {
        text.Format(L"%s is already in the folder %s.", path.GetString(), folder.GetString());
        ShowCopyError(text);
        return true;
    }
    // Copying a folder below itself would make the copy part of its own source.
    if (status.bIsFolder && IsFolderOrBelow(folder, status.device, status.inode)) {
        text.Format(L"The folder %s cannot be copied into itself or into a folder below it.", path.GetString());
        ShowCopyError(text);
        return true;
    }

    const bool bRefreshEach = frame->GetOptions().m_bRefreshFileBrowserTreeWithAddingOfEachItem != 0;
    bool bDone;
    if (!status.bIsFolder) {
        if (UnpackDroppedArchive(path, folder))
            return true;
        // The one report of the file refreshes the tree at once.
        if (!bRefreshEach)
            frame->ForceFileTreeRefresh(true);
        bDone = RunCopyFrame([&] { return CopyItem(path, folder, false); });
    } else {
        // CreateFolderPath would accept a link to a folder as the folder, and the contents would
        // then be written to wherever the link leads. So the link itself is looked at first.
        struct stat st {};
        if (LinkStatus(copyPath, st) && S_ISLNK(st.st_mode)) {
            text.Format(L"The folder %s is not copied: the link %s is in the way.", path.GetString(),
                        copyPath.GetString());
            ShowCopyError(text);
            return true;
        }
        // A folder whose copy cannot be made is passed over.
        if (!CreateFolderPath(copyPath)) {
            ShowCopyError(m_strCopyError);
            return true;
        }
        if (!bRefreshEach)
            frame->ForceFileTreeRefresh(false);
        // The top folder is already there, so only its contents are copied. A folder of that name
        // that was there before is merged into, not replaced.
        bDone = RunCopyFrame([&] { return CopyFolderContents(path, copyPath); });
        // Without the refresh with each item, the tree refreshes once, down
        // to the last item written.
        if (!bRefreshEach) {
            frame->ForceFileTreeRefresh(true);
            if (m_pReportTree && !m_bCopyCancelled) {
                const CString last = frame->GetLastFileTreeUpdatePath();
                m_pReportTree->SendMessage(WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(last.GetString()));
            }
        }
    }
    // After a cancel this shows nothing, as ShowCopyError checks the flag.
    if (!bDone)
        ShowCopyError(m_strCopyError);
    return bDone;
}

// Runs the copy in place, between setting up the progress dialog, the timer and the running flag
// and taking them down again. It returns only when the copy has ended, with the copy's own result.
bool CVeskFileTree::RunCopyFrame(const std::function<bool()>& copy)
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return false;
    auto dialog = std::make_unique<CPackProgress>();
    dialog->SetTitle(wxS("Copy Progress"));
    StartPackTimer(dialog->GetSafeHwnd());
    frame->SetFilePackRunning(true);
    m_hCopyProgressWnd = dialog->GetSafeHwnd();
    // The zero time makes the first CopyProgressRoutine call serve the dialog at once.
    m_tLastCopyPump = Clock::time_point();
    if (CopyStartHook())
        CopyStartHook()(dialog.get());

    const bool bDone = copy();
    // After a cancel, a path still held back is not reported.
    if (!m_bCopyCancelled)
        FinishCopyReports();

    // The timer was given the dialog's window and CopyProgressRoutine sends to the stored handle,
    // so both are dropped before the window is destroyed.
    frame->SetFilePackRunning(false);
    StopPackTimer();
    m_hCopyProgressWnd = nullptr;
    dialog->Destroy();
    dialog.release(); // wx deletes the window once it is destroyed
    return bDone;
}

// True means that the archive was handed to the archive tree, whatever came of the extraction, and
// the caller must not copy the file as well. False means that it is to be copied like any other
// file.
bool CVeskFileTree::UnpackDroppedArchive(const CString& path, const CString& folder)
{
    CMainFrame* frame = GetFrame();
    if (!frame || !frame->GetOptions().m_bEnableUnpackingArchivesWhileDraggingFromOtherApplications)
        return false;
    CVeskArchiveTree* archiveTree = frame->GetArchiveTree();
    CString archivePath;
    // A file counts only if FindFormat names that same file as the archive. If it names another
    // path, the file is copied as it is.
    if (!archiveTree || !archiveTree->GetFormats().FindFormat(path, &archivePath) || archivePath != path)
        return false;
    // The extraction leaves the forced refresh as it needs it; a folder copy
    // around it goes on with its own.
    const bool bForced = frame->IsFileTreeRefreshForced();
    archiveTree->m_pReportTree = m_pReportTree;
    archiveTree->ExtractItem(path, folder);
    frame->ForceFileTreeRefresh(bForced);
    return true;
}

// Makes the missing folders from the top down by calling itself for the parent first. With only /a
// there, /a/b/c goes up to /a, then creates and reports /a/b and after it /a/b/c. On failure the
// reason is in m_strCopyError, and folders already made stay.
bool CVeskFileTree::CreateFolderPath(const CString& path)
{
    if (path.IsEmpty()) {
        m_strCopyError = L"No folder is named.";
        return false;
    }
    const FILESTATUS status = GetFileStatus(path);
    if (status.bExists) {
        if (!status.bIsFolder)
            m_strCopyError.Format(L"Cannot create the folder %s: a file of that name is in the way.",
                                  path.GetString());
        return status.bIsFolder;
    }
    const int slash = path.ReverseFind(L'/');
    if (slash < 0)
        return true;
    // For "/a" the slash is at 0 and Left(0) would be empty, which is refused above, so the root
    // is passed by name.
    if (!CreateFolderPath(slash == 0 ? CString(L"/") : path.Left(slash)))
        return false;
    if (!CreateDirectoryW(path)) {
        m_strCopyError.Format(L"Cannot create the folder %s: %s.", path.GetString(), SystemText(errno).GetString());
        return false;
    }
    ReportCopied(path);
    return true;
}

// Copies depth first into a target folder that must already exist. The first failure or cancel
// ends the whole walk, and what was copied until then stays.
bool CVeskFileTree::CopyFolderContents(const CString& source, const CString& target)
{
    std::vector<FOLDERITEM> items;
    if (!ListFolder(source, items)) {
        m_strCopyError.Format(L"Cannot read the folder %s: %s.", source.GetString(), SystemText(errno).GetString());
        return false;
    }
    for (const FOLDERITEM& item : items) {
        const CString from = JoinPath(source, item.strName);
        // Links are copied as links, never followed.
        if (item.bIsLink) {
            if (!CopyItem(from, target, true))
                return false;
            continue;
        }
        if (item.bIsFolder) {
            const CString to = JoinPath(target, item.strName);
            struct stat there {};
            // Remembers whether the folder is made here, since one that was there before keeps its
            // own mode and time. The link's own status is used, so a link to a folder counts as
            // being in the way.
            const bool bMade = !LinkStatus(to, there);
            if (bMade) {
                if (!CreateDirectoryW(to)) {
                    m_strCopyError.Format(L"Cannot create the folder %s: %s.", to.GetString(),
                                          SystemText(errno).GetString());
                    return false;
                }
                ReportCopied(to);
            } else if (!S_ISDIR(there.st_mode)) {
                m_strCopyError.Format(L"Cannot copy the folder %s: %s is in the way.", from.GetString(),
                                      to.GetString());
                return false;
            }
            if (!CopyFolderContents(from, to))
                return false;
            struct stat st {};
            // This has to wait until the contents are in: each new entry changes the folder's
            // modification time, and a mode without the write bit could stop the copy into it.
            if (bMade && (!LinkStatus(from, st) || !KeepFolderModeAndTime(to, st))) {
                m_strCopyError.Format(L"Cannot set the mode and time of the folder %s: %s.", to.GetString(),
                                      SystemText(errno).GetString());
                return false;
            }
            continue;
        }
        // FIFOs, sockets and devices are passed over.
        if (item.bIsOther)
            continue;
        // Archives inside a dropped folder are unpacked too, into the folder being filled.
        if (UnpackDroppedArchive(from, target))
            continue;
        if (!CopyItem(from, target, false))
            return false;
    }
    return true;
}

// Decides by the source's own status whether it is copied as a link or as a file. A source that
// cannot be read goes the file way and fails there.
bool CVeskFileTree::CopyOneFile(const CString& source, const CString& targetFolder)
{
    struct stat st {};
    return CopyItem(source, targetFolder, LinkStatus(source, st) && S_ISLNK(st.st_mode));
}

// Copies one file or link, asking first when the name is taken. True also covers the answer "no",
// so a folder copy goes on with the next item. False means a failure or a cancel, and
// m_bCopyCancelled tells which.
bool CVeskFileTree::CopyItem(const CString& source, const CString& targetFolder, bool bAsLink)
{
    m_strCopyFileName = GetFileNamePart(source);
    const CString target = JoinPath(targetFolder, m_strCopyFileName);
    struct stat there {};
    // A folder in the way is never replaced by a file.
    if (LinkStatus(target, there)) {
        if (S_ISDIR(there.st_mode)) {
            m_strCopyError.Format(L"Cannot copy %s: the folder %s is in the way.", source.GetString(),
                                  target.GetString());
            return false;
        }
        DWORD attributes = GetFileAttributesW(target);
        if (attributes == INVALID_FILE_ATTRIBUTES) // a link that leads nowhere
            attributes = m_strCopyFileName.Left(1) == L"." ? DWORD(FILE_ATTRIBUTE_HIDDEN) : DWORD(0);
        // Each kind of existing file has its own question and its own "yes to all", so agreeing
        // for normal files does not cover read-only ones. The first match counts: a file both
        // read-only and hidden is asked about as read-only.
        BYTE* pYesToAll = &m_bYesToAllNormal;
        const wchar_t* question = L"This folder already contains a file named";
        if (attributes & FILE_ATTRIBUTE_SYSTEM) {
            pYesToAll = &m_bYesToAllSystem;
            question = L"This folder already contains a system file named";
        } else if (attributes & FILE_ATTRIBUTE_READONLY) {
            pYesToAll = &m_bYesToAllReadOnly;
            question = L"This folder already contains a read-only file named";
        } else if (attributes & FILE_ATTRIBUTE_HIDDEN) {
            pYesToAll = &m_bYesToAllHidden;
            question = L"This folder already contains a hidden file named";
        }
        if (!*pYesToAll) {
            browsers::CConfirmReplace confirm;
            confirm.m_strQuestion = question;
            confirm.m_strName = L"'" + m_strCopyFileName + L"'.";
            confirm.m_strExistingPath = target;
            confirm.m_strNewPath = source;
            confirm.m_nExistingIconMode = confirm.m_nNewIconMode = 1;
            const FILESTATUS existing = GetFileStatus(target);
            if (existing.bExists) {
                confirm.m_strExistingDetail1 = FormatSizeLine(existing.qwSize);
                confirm.m_strExistingDetail2 = FormatTimeLine(L"modified: ", existing.nModified);
            }
            const FILESTATUS incoming = GetFileStatus(source);
            if (incoming.bExists) {
                confirm.m_strNewDetail1 = FormatSizeLine(incoming.qwSize);
                confirm.m_strNewDetail2 = FormatTimeLine(L"modified: ", incoming.nModified);
            }
            switch (confirm.DoModal()) {
            case REPLACE_YES:
                break;
            case REPLACE_YESTOALL:
                *pYesToAll = 1;
                break;
            case REPLACE_NO:
                return true;
            default:
                // Every answer other than yes, yes to all and no cancels the whole copy, not just
                // this file.
                m_bCopyCancelled = 1;
                return false;
            }
        }
    }

    m_bCopyStopRequested = 0;
    m_bCopyCancelled = 0;
    bool bDone;
    if (bAsLink) {
        // Making a link has no progress of its own, so the routine is called once with zeros to
        // serve the dialog and let the user stop before the link is made.
        bDone = CopyProgressRoutine(0, 0) && CopySymbolicLinkW(source, target, m_strCopyError);
    } else {
        bDone = CopyFileExW(
            source, target, [this](std::uint64_t total, std::uint64_t copied) { return CopyProgressRoutine(total, copied); },
            m_strCopyError);
    }
    if (!bDone)
        return false;
    m_strCopyError.Empty();
    ReportCopied(target);
    return true;
}

// Called during the copy with the bytes done so far; true lets the copy go on, false ends it.
bool CVeskFileTree::CopyProgressRoutine(std::uint64_t total, std::uint64_t copied)
{
    // The dialog and the queue are served at most every 50 ms.
    const Clock::time_point now = Clock::now();
    if (now - m_tLastCopyPump >= kPumpInterval) {
        // 50 of 200 bytes give 25 percent. A total of 0 gives 0 instead of a division by zero, and
        // counting in double keeps large sizes from overflowing.
        if (m_hCopyProgressWnd) {
            const WPARAM percent =
                total ? static_cast<WPARAM>(static_cast<double>(copied) / static_cast<double>(total) * 100.0) : 0;
            ::SendMessage(m_hCopyProgressWnd, WM_PACK_PROGRESS, percent,
                          m_strCopyFileName.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(m_strCopyFileName.GetString()));
        }
        PumpMessages();
        // Looked at right after the messages are pumped, as that is when a press of the stop
        // button can arrive.
        if (m_hCopyProgressWnd && TakePendingStop(m_hCopyProgressWnd, WM_PACK_STOP))
            m_bCopyStopRequested = 1;
        // Taken anew after the pumping, so that the interval runs from its end and slow handlers
        // do not lead straight to the next round.
        m_tLastCopyPump = Clock::now();
    }
    if (!m_bCopyStopRequested)
        return true;
    if (GetEngineHost().MessageBox(L"Interrupt the copy?", L"Vesk-ZIP Archiver", MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
        m_bCopyCancelled = 1;
        return false;
    }
    // Without this the question would come up again at the next call.
    m_bCopyStopRequested = 0;
    return true;
}

// Tells the report tree about a path just written. SendMessage returns only after the message is
// handled, so the path's own buffer can be passed.
void CVeskFileTree::ReportCopied(const CString& path)
{
    CMainFrame* frame = GetFrame();
    if (!m_pReportTree || !frame)
        return;
    // With the refresh for each item the tree relists at most once per
    // 200 ms (counted from the end of the last relisting), so a large copy
    // is not spent relisting; the last path waits for the end.
    if (frame->GetOptions().m_bRefreshFileBrowserTreeWithAddingOfEachItem) {
        // With quick relistings, reports at 0, 50, 120 and 250 ms send the first, hold back the
        // second, replace it by the third and send the fourth. Only the newest path held back is
        // remembered.
        if (Clock::now() - m_tLastCopyRefresh < kRefreshInterval) {
            frame->SetLastFileTreeUpdatePath(path);
            m_bCopyRefreshPending = true;
            return;
        }
        m_bCopyRefreshPending = false;
    }
    m_pReportTree->SendMessage(WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(path.GetString()));
    m_tLastCopyRefresh = Clock::now();
}

// Sends the path that ReportCopied held back last, if there is one. Without it the tree could miss
// what was written in the last 200 ms of the copy.
void CVeskFileTree::FinishCopyReports()
{
    CMainFrame* frame = GetFrame();
    if (!m_bCopyRefreshPending || !m_pReportTree || !frame)
        return;
    m_bCopyRefreshPending = false;
    const CString last = frame->GetLastFileTreeUpdatePath();
    m_pReportTree->SendMessage(WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(last.GetString()));
}
