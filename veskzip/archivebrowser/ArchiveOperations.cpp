#include "veskzip/archivebrowser/ArchiveOperations.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/VeskDragDropTree.h"
#include "veskzip/common/DefaultProgram.h"
#include "veskzip/dialogs/UnpackProgress.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/Messages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <wx/toplevel.h>

namespace {

// The fixed settings of an opened or dragged entry: no stored paths, no question.
INIUNPACK FixedUnpackSettings()
{
    INIUNPACK ini;
    ini.bFilesWithoutPaths = 1;
    ini.bFoldersWithoutPaths = 1;
    ini.bArchivesWithoutPaths = 1;
    ini.bAskBeforeOverwriting = 0;
    return ini;
}

// Removes every execute bit of a regular file (never through a link).
void RemoveExecuteBits(const CString& path)
{
    struct stat st {};
    if (::fstatat(AT_FDCWD, NativePath(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    ::fchmodat(AT_FDCWD, NativePath(path).c_str(), st.st_mode & 0666, 0);
}

// An entry opened for viewing stays a file: a symbolic link it became is
// replaced by a file holding the link's text (never followed). False when
// that cannot be done.
bool KeepOpenedEntryAFile(const CString& path)
{
    const std::shared_ptr<CSafeFolder> folder = SafeOpenFolder(GetParentPath(path), CString());
    const CString name = GetFileNamePart(path);
    const std::string native = name.ToUtf8();
    struct stat st {};
    if (!folder || ::fstatat(folder->GetDescriptor(), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISLNK(st.st_mode))
        return true;
    std::string text(4096, '\0');
    const ssize_t length = ::readlinkat(folder->GetDescriptor(), native.c_str(), text.data(), text.size());
    if (length < 0)
        return false;
    text.resize(static_cast<std::size_t>(length));
    CFileHandle file;
    CString temporary;
    if (!folder->CreateTemporaryFile(".vesk-open-", file, temporary, 0644))
        return false;
    if (file.Write(text.data(), text.size()) && file.Close() && folder->Rename(temporary, name))
        return true;
    folder->Delete(temporary);
    return false;
}

// The part of path after the archive path and its "/"; empty for the archive itself.
CString GetEntryPart(const CString& path, const CString& archivePath)
{
    if (path.GetLength() <= archivePath.GetLength() + 1 || path.CompareNoCase(archivePath) == 0)
        return CString();
    return path.Mid(archivePath.GetLength() + 1);
}

bool IsCreatingArchive()
{
    CVeskZipApp* app = GetVeskZipApp();
    return app && app->m_bCreatingArchive;
}

// A text with the reader's detailed text after a blank line, when it has one.
CString WithDetail(const CString& text, const CString& detail)
{
    return detail.IsEmpty() ? text : text + L"\n\n" + detail;
}

// The first entry ("path*password") whose key is archivePath; -1 when none.
// Paths on disk compare exactly: X.7z and x.7z are two archives.
int FindPasswordEntry(const CStringArray& list, const CString& archivePath)
{
    for (int i = 0; i < list.GetSize(); ++i) {
        const int star = list[i].Find(L'*');
        if (star >= 0 && list[i].Left(star) == archivePath)
            return i;
    }
    return -1;
}

} // namespace

// The reader slot for one operation: taken (the operation is busy) from the
// open to the end, the reader closed and destroyed whichever way it ends.
class CArchiveOperations::CReaderSlot
{
public:
    explicit CReaderSlot(CArchiveOperations& operations) : m_operations(operations)
    {
        m_operations.m_bBusy = true;
    }
    ~CReaderSlot()
    {
        if (m_operations.m_pReader)
            m_operations.m_pReader->Close();
        m_operations.m_pReader.reset();
        m_operations.m_bBusy = false;
    }
    CReaderSlot(const CReaderSlot&) = delete;
    CReaderSlot& operator=(const CReaderSlot&) = delete;

    // Opens the archive with the format's reader; false (the failure shown)
    // when it cannot be opened.
    bool Open(const ARCHIVEFORMAT* format, const CString& archivePath)
    {
        CString detail;
        m_operations.m_pReader = m_operations.OpenReader(format, archivePath, detail);
        if (m_operations.m_pReader)
            return true;
        m_operations.ShowError(WithDetail(L"Cannot open the archive.", detail), L"Error Opening Archive");
        return false;
    }

private:
    CArchiveOperations& m_operations;
};

// The life of one extraction's window side: the progress dialog, its
// one-second tick, the frame's busy flag and the window a stop goes to.
class CArchiveOperations::CUnpackScope
{
public:
    CUnpackScope(CArchiveOperations& operations, CMainFrame& frame)
        : m_operations(operations), m_frame(frame), m_pDialog(std::make_unique<CUnpackProgress>())
    {
        m_operations.m_hUnpackProgressWnd = m_pDialog->GetSafeHwnd();
        m_operations.m_unpackTimer.Start(1000);
        m_frame.SetArchiveUnpackRunning(true);
        m_operations.m_hUnpackStopWnd = m_pDialog->GetSafeHwnd();
        if (UnpackStartHook())
            UnpackStartHook()(m_pDialog.get());
    }
    ~CUnpackScope()
    {
        m_frame.SetArchiveUnpackRunning(false);
        m_operations.m_unpackTimer.Stop();
        m_operations.m_hUnpackProgressWnd = nullptr;
        m_pDialog->Destroy();
        m_pDialog.release(); // wx deletes the window once it is destroyed
    }
    CUnpackScope(const CUnpackScope&) = delete;
    CUnpackScope& operator=(const CUnpackScope&) = delete;

    HWND GetWindow() const { return m_pDialog->GetSafeHwnd(); }

private:
    CArchiveOperations& m_operations;
    CMainFrame& m_frame;
    std::unique_ptr<CUnpackProgress> m_pDialog;
};

CArchiveOperations::CArchiveOperations(wxWindow* owner) : m_pOwner(owner)
{
    m_unpackTimer.SetOwner(this, static_cast<int>(kUnpackTimerId));
    Bind(wxEVT_TIMER, &CArchiveOperations::OnTimer, this);
}

CArchiveOperations::~CArchiveOperations()
{
    m_unpackTimer.Stop();
}

std::function<void(CUnpackProgress*)>& CArchiveOperations::UnpackStartHook()
{
    static std::function<void(CUnpackProgress*)> hook;
    return hook;
}

std::function<bool(const CString&, CString&)>& CArchiveOperations::OpenHook()
{
    static std::function<bool(const CString&, CString&)> hook = OpenWithDefaultProgram;
    return hook;
}

CMainFrame* CArchiveOperations::GetFrame() const
{
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(m_pOwner));
}

void CArchiveOperations::ShowError(const CString& text, const CString& caption) const
{
    // Through the host, as every box of an operation, so it stands in front
    // of the window that is in front.
    GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

void CArchiveOperations::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == static_cast<int>(kUnpackTimerId) && m_hUnpackProgressWnd)
        ::SendMessage(m_hUnpackProgressWnd, WM_UNPACK_TICK, 0, 0);
}

bool CArchiveOperations::IsPathExpanded(const CString& path) const
{
    const CVeskArchiveTree* tree = dynamic_cast<const CVeskArchiveTree*>(m_pOwner);
    return tree && tree->IsPathExpanded(path);
}

// ---- remembered passwords ------------------------------------------------

void CArchiveOperations::ApplyRememberedPassword(IArchiveReader& reader, const ARCHIVEFORMAT& format,
                                                 const CString& archivePath) const
{
    CStringArray* list = GetRememberedPasswords(format);
    if (!list)
        return;
    if (!IsPathExpanded(archivePath)) {
        ForgetRememberedPassword(format, archivePath);
        return;
    }
    const int index = FindPasswordEntry(*list, archivePath);
    if (index >= 0) {
        const CString& entry = (*list)[index];
        CString password = entry.Mid(entry.Find(L'*') + 1);
        reader.SetPassword(password);
        WipePasswordText(password);
    }
}

void CArchiveOperations::RememberPassword(const IArchiveReader& reader, const ARCHIVEFORMAT& format,
                                          const CString& archivePath) const
{
    CStringArray* list = GetRememberedPasswords(format);
    if (!list)
        return;
    CString password = reader.GetPassword();
    if (!password.IsEmpty() && IsPathExpanded(archivePath) &&
        FindPasswordEntry(*list, archivePath) < 0)
        list->Add(archivePath + L"*" + password);
    WipePasswordText(password);
}

void CArchiveOperations::ForgetRememberedPassword(const ARCHIVEFORMAT& format, const CString& archivePath)
{
    CStringArray* list = GetRememberedPasswords(format);
    if (!list)
        return;
    const int index = FindPasswordEntry(*list, archivePath);
    if (index < 0)
        return;
    WipePasswordText((*list)[index]);
    list->RemoveAt(index);
}

std::unique_ptr<IArchiveReader> CArchiveOperations::OpenReader(const ARCHIVEFORMAT* format,
                                                               const CString& archivePath, CString& detail) const
{
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(format);
    if (!reader)
        return nullptr;
    ApplyRememberedPassword(*reader, *format, archivePath);
    if (!reader->Open(archivePath)) {
        detail = reader->GetDetailedError();
        return nullptr;
    }
    RememberPassword(*reader, *format, archivePath);
    return reader;
}

bool CArchiveOperations::IsOpenable(const CString& path) const
{
    CString archivePath, detail;
    return OpenReader(m_formats.FindFormat(path, &archivePath), archivePath, detail) != nullptr;
}

DWORD CArchiveOperations::GetAbilities(const CString& path, CString* archivePath) const
{
    const ARCHIVEFORMAT* format = m_formats.FindFormat(path, archivePath);
    return format && format->fnCreateReader ? format->dwAbilities : 0;
}

// ---- listing and texts ---------------------------------------------------

bool CArchiveOperations::ListLevel(const CString& path, ARCHIVELEVEL& level)
{
    CString archivePath;
    const ARCHIVEFORMAT* format = m_formats.FindFormat(path, &archivePath);
    if (!format)
        return false;
    // Expanding the archive's own item asks for its password anew.
    if (path.CompareNoCase(archivePath) == 0)
        ForgetRememberedPassword(*format, archivePath);
    CString detail;
    std::unique_ptr<IArchiveReader> reader = OpenReader(format, archivePath, detail);
    if (!reader) {
        if (!IsCreatingArchive())
            ShowError(WithDetail(L"Cannot open the archive.", detail), L"Error Opening Archive");
        return false;
    }
    CString prefix;
    if (path.CompareNoCase(archivePath) != 0)
        prefix = GetEntryPart(path, archivePath) + L"/";

    // One pass over the entries. A child folder has content when any entry
    // lies below it (its own folder entry does not count), which decides its
    // expand button without a further walk.
    std::unordered_map<std::wstring, int> folderIndex;
    std::vector<bool> hasContent;
    std::unordered_set<std::wstring> filesWithContent;
    CSortStringArray folders, files;
    const std::size_t prefixLength = static_cast<std::size_t>(prefix.GetLength());
    ARCHIVEENTRY entry;
    // The entries of one folder mostly come together: the last child found
    // is checked before the index is searched.
    std::wstring child;
    std::wstring lastChild;
    std::size_t lastIndex = 0;
    reader->StartWalk(prefix, false);
    WALKSTEP step = WALKSTEP::End;
    while ((step = reader->NextEntry(entry)) == WALKSTEP::Entry) {
        const std::wstring& name = entry.strPath.str();
        if (name.size() <= prefixLength || name.compare(0, prefixLength, prefix.str()) != 0)
            continue; // outside the level, or the level's own folder entry
        std::size_t slash = name.find(L'/', prefixLength);
        if (slash == std::wstring::npos) {
            files.Add(CString(name.substr(prefixLength)));
            if (entry.bHasContent)
                filesWithContent.insert(name.substr(prefixLength));
            continue;
        }
        if (slash == prefixLength)
            continue; // an empty component ("a//b") names no folder
        // A format whose folder entries count as content (a cabinet's) keeps
        // the expand button of a folder that holds nothing but its own entry.
        const bool bBelow = slash + 1 < name.size() || entry.bHasContent ||
                            (format->bFolderEntryIsContent && slash + 1 == name.size());
        const std::wstring_view childName(name.data() + prefixLength, slash - prefixLength);
        if (hasContent.empty() || childName != lastChild) {
            child.assign(childName);
            auto [it, bNew] = folderIndex.emplace(child, static_cast<int>(hasContent.size()));
            if (bNew) {
                folders.Add(CString(child));
                hasContent.push_back(false);
            }
            lastIndex = static_cast<std::size_t>(it->second);
            lastChild.assign(childName);
        }
        if (bBelow)
            hasContent[lastIndex] = true;
    }
    const bool bAbandoned = reader->IsWalkAbandoned();
    // What was read before damage is listed; the damage is shown with it.
    const CString damage = step == WALKSTEP::Damaged ? reader->GetDetailedError() : CString();
    reader->Close();
    if (bAbandoned)
        return false;

    folders.Sort();
    files.Sort();
    level.folders = std::move(folders);
    level.files = std::move(files);
    level.folderHasContent.clear();
    for (const CString& name : level.folders)
        level.folderHasContent.push_back(hasContent[static_cast<std::size_t>(folderIndex[name.str()])]);
    level.fileHasContent.clear();
    for (const CString& name : level.files)
        level.fileHasContent.push_back(filesWithContent.count(name.str()) != 0);
    level.strDamage = damage;
    return true;
}

void CArchiveOperations::ShowDamage(const CString& path, const ARCHIVELEVEL& level) const
{
    if (level.strDamage.IsEmpty() || IsCreatingArchive())
        return;
    CString archivePath;
    m_formats.FindFormat(path, &archivePath);
    CString text;
    text.Format(L"The archive %s is damaged: only the entries before the damage are listed.",
                archivePath.GetString());
    ShowError(WithDetail(text, level.strDamage), L"Error Opening Archive");
}

CString CArchiveOperations::GetItemInfo(const CString& path) const
{
    CString archivePath;
    const ARCHIVEFORMAT* format = m_formats.FindFormat(path, &archivePath);
    if (!format || IsCreatingArchive())
        return CString();
    CString detail;
    std::unique_ptr<IArchiveReader> reader = OpenReader(format, archivePath, detail);
    if (!reader)
        return L"Invalid archive";
    CString text;
    if (path.CompareNoCase(archivePath) == 0) {
        text = reader->GetArchiveOutputInfo();
    } else {
        CString entry = GetEntryPart(path, archivePath);
        text = reader->IsFolder(entry) ? reader->GetFolderOutputInfo(entry) : reader->GetFileOutputInfo(entry);
    }
    reader->Close();
    return text;
}

// ---- extraction ----------------------------------------------------------

bool CArchiveOperations::RunUnpack(CMainFrame& frame, UNPACKWHAT what, const CString& entry,
                                   const CString& destination, const INIUNPACK& ini, CVeskDragDropTree* reportTree)
{
    CUnpackScope scope(*this, frame);
    m_pReader->PrepareUnpack(ini, scope.GetWindow(), reportTree);
    switch (what) {
    case UNPACKWHAT::Archive:
        return m_pReader->UnpackArchive(destination);
    case UNPACKWHAT::Folder:
        return m_pReader->UnpackFolder(entry, destination);
    case UNPACKWHAT::File:
        return m_pReader->UnpackFile(entry, destination);
    }
    return false;
}

void CArchiveOperations::ExtractItem(const CString& path, const CString& destination,
                                     CVeskDragDropTree* reportTree)
{
    CMainFrame* frame = GetFrame();
    // One operation at a time: the running one owns the reader slot.
    if (!frame || m_bBusy || frame->IsArchiveUnpackRunning())
        return;
    CString archivePath;
    const ARCHIVEFORMAT* format = m_formats.FindFormat(path, &archivePath);
    if (!format)
        return;
    CReaderSlot slot(*this);
    if (!slot.Open(format, archivePath))
        return;
    UNPACKWHAT what = UNPACKWHAT::Archive;
    CString entry;
    if (path.CompareNoCase(archivePath) != 0) {
        entry = GetEntryPart(path, archivePath);
        what = m_pReader->IsFolder(entry) ? UNPACKWHAT::Folder : UNPACKWHAT::File;
    }

    const bool bRefreshEach = frame->GetOptions().m_bRefreshFileBrowserTreeWithAddingOfEachItem != 0;
    if (!bRefreshEach)
        frame->ForceFileTreeRefresh(what == UNPACKWHAT::File);
    const bool bDone = RunUnpack(*frame, what, entry, destination, frame->GetOptions().m_iniUnpack, reportTree);
    // Without the refresh for each item, the file tree refreshes once, at
    // the last path written (a single file did so at its own report).
    if (what != UNPACKWHAT::File && !bRefreshEach) {
        frame->ForceFileTreeRefresh(true);
        if (reportTree && !frame->GetLastFileTreeUpdatePath().IsEmpty()) {
            CString last = frame->GetLastFileTreeUpdatePath();
            reportTree->SendMessage(WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(last.GetString()));
        }
    }

    // A stop the user confirmed is no failure to report.
    if (!bDone && !m_pReader->IsInterrupted()) {
        CString text, caption;
        switch (what) {
        case UNPACKWHAT::Archive:
            text.Format(L"Cannot unpack the archive %s.", archivePath.GetString());
            caption = L"Error Unpacking Archive";
            break;
        case UNPACKWHAT::Folder:
            text.Format(L"Cannot unpack the folder %s.", entry.GetString());
            caption = L"Error Unpacking Folder";
            break;
        case UNPACKWHAT::File:
            text.Format(L"Cannot unpack the file %s.", entry.GetString());
            caption = L"Error Unpacking File";
            break;
        }
        ShowError(WithDetail(text, m_pReader->GetDetailedError()), caption);
    }
}

namespace {

// The temporary folder, made again when it went away meanwhile; empty, with
// the reason in parentheses, when it cannot be had.
CString GetTempFolder(CMainFrame& frame, CString& reason)
{
    if (!frame.GetTempFolder().IsEmpty() && IsFolderPath(frame.GetTempFolder()))
        return frame.GetTempFolder();
    errno = 0;
    frame.SetTempFolder(CMainFrame::SetUpTempFolder(false));
    if (!frame.GetTempFolder().IsEmpty())
        return frame.GetTempFolder();
    const int error = errno;
    CString folder = JoinPath(GetUserTempPath(), L"Vesk-ZIP.Temp");
    reason.Format(L"(Cannot create the temporary folder %s: %s.)", folder.GetString(),
                  error ? CString::FromUtf8(std::strerror(error)).GetString()
                        : L"it is not a private folder of the user");
    return CString();
}

} // namespace

void CArchiveOperations::OpenItem(const CString& path)
{
    CMainFrame* frame = GetFrame();
    if (!frame || !frame->GetOptions().m_bEnableDoubleClickToOpenAFileFromArchive || m_bBusy ||
        frame->IsArchiveUnpackRunning())
        return;
    CString archivePath;
    const ARCHIVEFORMAT* format = m_formats.FindFormat(path, &archivePath);
    if (!format || path.CompareNoCase(archivePath) == 0)
        return;
    const CString entry = GetEntryPart(path, archivePath);
    CReaderSlot slot(*this);
    // A folder entry is not opened.
    if (!slot.Open(format, archivePath) || m_pReader->IsFolder(entry))
        return;
    CString cannotUnpack;
    cannotUnpack.Format(L"Cannot unpack the file %s.", entry.GetString());
    CString reason;
    const CString tempFolder = GetTempFolder(*frame, reason);
    if (tempFolder.IsEmpty()) {
        ShowError(WithDetail(cannotUnpack, reason), L"Error Unpacking File");
        return;
    }
    // An earlier copy in the temporary folder is replaced without a question.
    const bool bDone = RunUnpack(*frame, UNPACKWHAT::File, entry, tempFolder, FixedUnpackSettings(), nullptr);
    // The file in the temporary folder: its name joined safely, never executable.
    CString written;
    if (bDone && SafeJoinPath(tempFolder, GetFileNamePart(entry), written) && KeepOpenedEntryAFile(written)) {
        RemoveExecuteBits(written);
        CString why;
        if (OpenHook() && !OpenHook()(written, why)) {
            CString text;
            text.Format(L"Cannot open the file %s.", entry.GetString());
            ShowError(WithDetail(text, why), L"Error Opening File");
        }
    } else if (!m_pReader->IsInterrupted()) {
        ShowError(WithDetail(cannotUnpack, m_pReader->GetDetailedError()), L"Error Unpacking File");
    }
}

bool CArchiveOperations::ExtractForDrag(const CString& path, CString& text, CString& caption)
{
    CMainFrame* frame = GetFrame();
    if (!frame || m_bBusy || frame->IsArchiveUnpackRunning())
        return false;
    CString archivePath;
    const ARCHIVEFORMAT* format = m_formats.FindFormat(path, &archivePath);
    if (!format || archivePath.IsEmpty() || path.CompareNoCase(archivePath) == 0)
        return false;
    const CString entry = GetEntryPart(path, archivePath);
    CReaderSlot slot(*this);
    CString detail;
    // An archive that does not open gives no data and no message.
    m_pReader = OpenReader(format, archivePath, detail);
    if (!m_pReader)
        return false;
    const bool bFolder = m_pReader->IsFolder(entry);
    text.Format(bFolder ? L"Cannot unpack the folder %s." : L"Cannot unpack the file %s.", entry.GetString());
    caption = bFolder ? L"Error Unpacking Folder" : L"Error Unpacking File";
    CString reason;
    const CString tempFolder = GetTempFolder(*frame, reason);
    if (tempFolder.IsEmpty()) {
        text = WithDetail(text, reason);
        return false;
    }
    const bool bDone = RunUnpack(*frame, bFolder ? UNPACKWHAT::Folder : UNPACKWHAT::File, entry, tempFolder,
                                 FixedUnpackSettings(), nullptr);
    if (bDone || m_pReader->IsInterrupted()) {
        text.Empty();
        caption.Empty();
    } else {
        text = WithDetail(text, m_pReader->GetDetailedError());
    }
    return bDone;
}
