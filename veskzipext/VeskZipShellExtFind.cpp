// "Find": the search of the selected archives for entries whose names match
// a mask, the hits in "Found Files" and the extraction of the ticked ones.
#include "veskzipext/VeskZipShellExt.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/finder/FindProgress.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipext/FindFiles.h"
#include "veskzipext/FoundFiles.h"
#include "veskzipext/ShellProgressFrame.h"

namespace {

constexpr const wchar_t* kTitle = L"Vesk-ZIP Archiver";

void Say(const CString& text, const wchar_t* caption, UINT icon)
{
    GetEngineHost().MessageBox(text, caption, MB_OK | icon);
}

// Puts a blank line between message and detail, and leaves the message alone when there is no
// detail.
CString WithDetail(const CString& text, const CString& detail)
{
    return detail.IsEmpty() ? text : text + L"\n\n" + detail;
}

} // namespace

// Empty when there is no application data folder; otherwise the result would wrongly start at the
// root of the file system.
CString CVeskZipShellExt::GetProfilePath()
{
    const CString appData = GetAppDataFolder();
    return appData.IsEmpty() ? CString() : appData + L"/Vesk Systems/veskzipext/profile.ini";
}

// Runs in stages: mask, search, list of hits, target folder, extraction. Cancelling the mask gives
// false, while finding nothing or cancelling one of the later dialogs gives true, since the search
// itself has run.
bool CVeskZipShellExt::OnFind(CWnd*)
{
    {
        CFindFiles dialog;
        const bool bFind = dialog.DoModal() == wxID_OK;
        m_strFindMask = dialog.m_strMask;
        if (!bFind)
            return false;
    }
    // The count and the list are reset together because AddFoundFile numbers the hits by the
    // count.
    m_nFoundCount = 0;
    m_arrFoundFiles.clear();
    m_find.m_pFormats = &m_formats;
    m_find.m_strFindEntryMask = m_strFindMask;
    m_find.m_bFindInArchiveFolder = false;
    m_find.m_bShellMode = true;
    m_find.Begin();
    {
        const auto progress = std::make_unique<CFindProgress>(CEngineDialog::GetFrontWindow());
        CFindProgress* window = progress.get();
        // The path is passed as a bare pointer into the caller's string, so the window may use it
        // only during this call.
        m_find.m_fnProgress = [window](const CString& path) {
            window->SendMessage(WM_FIND_PROGRESS, 0, reinterpret_cast<LPARAM>(path.GetString()));
        };
        // Handles waiting messages first, so that a stop pressed in the progress window can be
        // noticed while an archive is being searched.
        m_find.m_fnPump = [this, window] {
            PumpMessages();
            if (TakePendingStop(window->GetSafeHwnd(), WM_FIND_STOP))
                m_find.RequestStop();
        };
        m_find.m_fnAskInterrupt = [] {
            return GetEngineHost().MessageBox(L"Interrupt the find?", kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
        };
        m_find.m_fnAddArchiveItem = [this](const CFileInfo& hit) { AddFoundFile(hit); };
        // A confirmed stop ends the command: the archives after it are not opened.
        for (const CString& archive : m_arrSelectedFiles) {
            if (m_find.IsStopped())
                break;
            m_find.AnnouncePath(archive);
            FindInArchive(archive);
        }
        // m_find outlives this block, but two of the callbacks hold a pointer to the progress
        // window. They are cleared before that window is destroyed, so that no later search can
        // call into it.
        m_find.m_fnProgress = nullptr;
        m_find.m_fnPump = nullptr;
        m_find.m_fnAskInterrupt = nullptr;
        m_find.m_fnAddArchiveItem = nullptr;
    }
    // An archive that could not be read turns the closing message into a warning, even when there
    // are hits.
    const bool bUnread = !m_find.GetUnreadArchives().empty();
    Say(m_find.GetEndMessage(m_nFoundCount), kTitle, bUnread ? MB_ICONWARNING : MB_ICONINFORMATION);
    if (m_nFoundCount < 1)
        return true;

    CStringArray locations;
    CString first;
    {
        CFoundFiles dialog(m_arrFoundFiles, GetProfilePath());
        if (dialog.DoModal() != wxID_OK)
            return true;
        locations = dialog.m_arrLocations;
        first = dialog.m_strFirstLocation;
    }
    CString folder;
    bool bSeparate = false;
    {
        CExtractFromFound dialog;
        dialog.m_bSeparateEnabled = true;
        // Proposes a folder beside the archive of the first location: "/d/a.zip/docs/x.txt" lies
        // in "/d/a.zip", which gives "/d/a".
        dialog.m_strFolder = PathWithoutExtension(GetArchiveOfEntry(first));
        if (dialog.DoModal() != wxID_OK)
            return true;
        folder = dialog.m_strFolder;
        bSeparate = dialog.m_bSeparate;
    }
    // A relative name would depend on the helper's working folder.
    if (folder.IsEmpty() || folder[0] != L'/') {
        Say(L"Cannot create the folder:\n\n" + folder + L"\n\n(The folder must be given as an absolute path.)", kTitle,
            MB_ICONINFORMATION);
        return false;
    }
    if (!MakeFolder(nullptr, folder))
        return false;
    return ExtractFoundFiles(locations, folder, bSeparate);
}

// Makes its own copy, so the list does not depend on the record the search passed in.
void CVeskZipShellExt::AddFoundFile(const CFileInfo& record)
{
    auto hit = std::make_unique<CFileInfo>();
    hit->strName = record.strName;
    hit->strPath = record.strPath;
    hit->qwSize = record.qwSize;
    hit->timeModified = record.timeModified;
    hit->timeCreated = record.timeCreated;
    hit->nInArchive = record.nInArchive;
    // The number is taken before the count rises: the first hit gets 0, which is also its index in
    // m_arrFoundFiles.
    hit->nNumber = hit->nId = m_nFoundCount++;
    m_arrFoundFiles.push_back(std::move(hit));
}

// Selected files without an archive name are skipped without a message. The record starts with the
// archive's own name and path.
void CVeskZipShellExt::FindInArchive(CString path)
{
    if (!IsArchiveName(path))
        return;
    CFileInfo record;
    record.strName = GetFileNamePart(path);
    record.strPath = path;
    m_find.SearchInArchive(GetArchiveType(path), path, record);
}

// Walks up the location until something exists on disk. For "/d/a.zip/docs/x.txt" the first two
// tries find nothing and "/d/a.zip" is a file, so it is returned if the format table knows its
// type.
CString CVeskZipShellExt::GetArchiveOfEntry(const CString& location) const
{
    CString path = location;
    for (;;) {
        const FILESTATUS status = GetFileStatus(path);
        // A path ending in a dot is not accepted even if it exists; the walk goes on to its
        // parent.
        if (status.bExists && path[path.GetLength() - 1] != L'.') {
            // Reaching a real folder first means that no archive file stands on the way, for
            // example after "/d/a.zip" was deleted.
            if (status.bIsFolder)
                return CString();
            return GetArchiveType(path) != ARCHIVE_NONE ? path : CString();
        }
        const int slash = path.ReverseFind(L'/');
        // Stops when only the root or a name without a slash is left, which also ends the loop.
        if (slash <= 0)
            return CString();
        path = path.Left(slash);
    }
}

// Opens the archive anew for each location, even when several lie in the same one. Failures do not
// stop the loop, and an empty list gives true.
bool CVeskZipShellExt::ExtractFoundFiles(const CStringArray& locations, const CString& folder, bool bSeparate)
{
    m_iniYesToAll = INIYESTOALL();
    m_bCarryYesToAll = 1;
    bool bAllDone = true;
    {
        CShellProgressFrame frame(CShellProgressFrame::KIND::Unpack);
        for (const CString& location : locations) {
            const CString archive = GetArchiveOfEntry(location);
            if (archive.IsEmpty()) {
                // Gone since the search (deleted or renamed): the next location.
                Say(L"Cannot open the archive.\n\n(No archive holds " + location + L" any longer.)",
                    L"Error Opening Archive", MB_ICONERROR);
                bAllDone = false;
                continue;
            }
            // The subfolder keeps the extension: with "/out" and "/d/a.zip" it is "/out/a.zip".
            const CString destination = bSeparate ? JoinPath(folder, GetFileNamePart(archive)) : folder;
            if (!MakeFolder(nullptr, destination)) {
                bAllDone = false;
                continue;
            }
            const int type = GetArchiveType(archive);
            if (!OpenUnpacker(archive, type)) {
                Say(WithDetail(L"Cannot open the archive.\n\n" + archive, m_strLastError), L"Error Opening Archive",
                    MB_ICONERROR);
                bAllDone = false;
                continue;
            }
            // The extra 1 skips the slash after the archive: "/d/a.zip" has 8 characters, so
            // Mid(9) of "/d/a.zip/docs/x.txt" gives "docs/x.txt".
            const CString entry = location.Mid(archive.GetLength() + 1);
            if (!UnpackFileTo(entry, destination, type, frame.GetWindow())) {
                CString text;
                text.Format(L"Cannot unpack the file %s.", entry.GetString());
                Say(WithDetail(text, m_strLastError), L"Error Unpacking File", MB_ICONERROR);
                bAllDone = false;
            }
            // Reached after a failed entry too, so the reader does not stay open.
            CloseUnpacker(type);
        }
    }
    // Ends the carrying of answers, which UnpackWith does only while this is set.
    m_bCarryYesToAll = 0;
    return bAllDone;
}

// Capturing by reference is enough here, because UnpackWith runs the function before it returns.
bool CVeskZipShellExt::UnpackFileTo(const CString& entryPath, const CString& destination, int, HWND progressWindow)
{
    return UnpackWith(progressWindow,
                      [&](IArchiveReader& reader) { return reader.UnpackFile(entryPath, destination); });
}
