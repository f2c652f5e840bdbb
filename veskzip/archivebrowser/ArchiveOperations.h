#pragma once

#include "platform/CString.h"
#include "platform/Window.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/common/SortStringArray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/event.h>
#include <wx/timer.h>

class CMainFrame;
class CUnpackProgress;
class CVeskDragDropTree;
class wxWindow;

// One level of an archive as its listing found it: the child folders with
// whether anything lies below each, then the files with whether each holds
// entries of its own; each group sorted without regard to case.
struct ARCHIVELEVEL
{
    CSortStringArray folders;
    std::vector<bool> folderHasContent; // in the order of folders
    CSortStringArray files;
    std::vector<bool> fileHasContent; // in the order of files
    // The walk ended on damage: the reader's text (what was read last and
    // what failed); the entries above are those read before it.
    CString strDamage;
};

// The archive browser's work on archives, for the tree and its pane: listing
// a level, the information texts, extraction and the opening of an entry.
// It reads every format through the format table and IArchiveReader, and
// holds the one reader slot of the running extraction. Failures are shown in
// message boxes through the engine host.
class CArchiveOperations : public wxEvtHandler
{
public:
    explicit CArchiveOperations(wxWindow* owner);
    ~CArchiveOperations() override;

    static constexpr std::uintptr_t kUnpackTimerId = 1001;

    CArchiveFormats& GetFormats() { return m_formats; }
    const CArchiveFormats& GetFormats() const { return m_formats; }

    // Lists the level that the path names (the archive itself or a folder in
    // it). False when nothing is to be inserted: no archive holds the path,
    // the archive cannot be opened (shown, except while an archive is being
    // created), or the reader gave its walk up.
    // A walk that ended on damage lists what was read before it and keeps
    // the reader's text in level.strDamage.
    bool ListLevel(const CString& path, ARCHIVELEVEL& level);
    // After the level's items are in the tree: shows the damage the walk of
    // ListLevel met (nothing when it met none, or while an archive is being
    // created).
    void ShowDamage(const CString& path, const ARCHIVELEVEL& level) const;
    // The status text of a path inside an archive or of the archive itself:
    // the reader's text, "Invalid archive" when it cannot be opened, empty
    // while an archive is being created or outside any archive.
    CString GetItemInfo(const CString& path) const;
    // Whether the archive that holds path opens; shows nothing.
    bool IsOpenable(const CString& path) const;
    // What the format of the archive that holds path can do (ARCHIVE_CAN_...;
    // 0 outside archives and for formats without a reader); archivePath
    // receives the archive's path.
    DWORD GetAbilities(const CString& path, CString* archivePath = nullptr) const;

    // True while an operation holds the reader slot: another must not start.
    bool IsBusy() const { return m_bBusy; }
    // An edit of the tree takes the slot for its time: false (nothing taken)
    // when an operation holds it; EndEdit gives it back.
    bool BeginEdit()
    {
        if (m_bBusy)
            return false;
        m_bBusy = true;
        return true;
    }
    void EndEdit() { m_bBusy = false; }
    // Extracts the archive, folder or file that the path names into an
    // existing destination folder, with the user's settings, reporting every
    // written item to reportTree (may be null).
    void ExtractItem(const CString& path, const CString& destination, CVeskDragDropTree* reportTree);
    // Extracts an entry (file or folder) dragged out of the program into the
    // temporary folder with the fixed settings (no stored paths, no replace
    // question). False when it is not written: an archive that does not
    // open says nothing; any other failure leaves its text and caption.
    bool ExtractForDrag(const CString& path, CString& text, CString& caption);
    // Writes the entry to the temporary folder and hands it to the desktop's
    // program for its type; shows why when that fails.
    void OpenItem(const CString& path);

    // Remembered passwords of the formats that take one (7z), per archive
    // path, for as long as the archive's item stays expanded: apply hands the
    // remembered password to a reader before its open (and forgets it when
    // the item is not expanded), remember keeps the password of an open that
    // had one, forget removes it (wiped). A RAR archive would keep its own list.
    void ApplyRememberedPassword(IArchiveReader& reader, const ARCHIVEFORMAT& format, const CString& archivePath) const;
    void RememberPassword(const IArchiveReader& reader, const ARCHIVEFORMAT& format, const CString& archivePath) const;
    static void ForgetRememberedPassword(const ARCHIVEFORMAT& format, const CString& archivePath);
    // Whether the archive tree's item of path exists and is expanded.
    bool IsPathExpanded(const CString& path) const;

    // The reader of the running operation (null between operations).
    IArchiveReader* GetReader() const { return m_pReader.get(); }
    // The progress window of the last extraction (its stop message ends it).
    HWND GetUnpackStopWnd() const { return m_hUnpackStopWnd; }

    // Called with the progress dialog of an extraction before its work
    // starts (tests press Stop there).
    static std::function<void(CUnpackProgress*)>& UnpackStartHook();
    // Hands a file to the desktop's program for its type; false with the
    // reason when none takes it. Tests replace it.
    static std::function<bool(const CString& path, CString& reason)>& OpenHook();

private:
    class CReaderSlot;
    class CUnpackScope;
    enum class UNPACKWHAT { Archive, Folder, File };

    CMainFrame* GetFrame() const;
    // Opens a reader of the format, bracketed by the remembered passwords;
    // null when it cannot be opened (its reader's text in detail).
    std::unique_ptr<IArchiveReader> OpenReader(const ARCHIVEFORMAT* format, const CString& archivePath,
                                               CString& detail) const;
    void ShowError(const CString& text, const CString& caption) const;
    // The one extraction runner: the reader's work on what, with the
    // progress dialog, its tick and the busy flag for its time.
    bool RunUnpack(CMainFrame& frame, UNPACKWHAT what, const CString& entry, const CString& destination,
                   const INIUNPACK& ini, CVeskDragDropTree* reportTree);
    void OnTimer(wxTimerEvent& event);

    wxWindow* m_pOwner;
    CArchiveFormats m_formats;
    std::unique_ptr<IArchiveReader> m_pReader;
    bool m_bBusy = false;
    HWND m_hUnpackStopWnd = nullptr;
    // The one-second tick of a running extraction to its progress window.
    wxTimer m_unpackTimer;
    HWND m_hUnpackProgressWnd = nullptr;
};
