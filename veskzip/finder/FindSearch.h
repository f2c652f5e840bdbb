#pragma once

#include "platform/CString.h"
#include "veskzip/finder/FileInfo.h"

#include <chrono>
#include <functional>
#include <vector>

class CArchiveFormats;

// The walks of both finders, without windows: the file finder's walk of a
// folder, the archive finder's walk with its three modes, the search inside
// one archive through the reader interface, the mask test and the
// interruption check. The main frame connects the hooks to its progress
// dialog, its pump, its question and its result panes.
class CFindSearch
{
public:
    // The archive finder's modes, as the dialog lists them.
    static const wchar_t* const kModeArchives;        // "Search of archives"
    static const wchar_t* const kModeFilesInArchives; // "Search of files in archives"
    static const wchar_t* const kModeBoth;            // "Search of archives and files in them"

    // Whether name matches mask: "?" one character, "*" any run (none
    // included), anything else itself, without regard to case; blanks around
    // the name do not count. An empty mask or name never matches. Backtracks
    // to the last "*" only, so the time grows with the product of the lengths
    // at worst, never exponentially.
    static bool MatchMask(CString mask, CString name);

    // The path the walk examines; called at most every kProgressInterval.
    std::function<void(const CString& path)> m_fnProgress;
    // Runs the pending messages; a stop the user asked for arrives by RequestStop.
    std::function<void()> m_fnPump;
    // "Interrupt the find?": true for Yes.
    std::function<bool()> m_fnAskInterrupt;
    // A hit of the file finder and of the archive finder (the record is copied by the receiver).
    std::function<void(const CFileInfo& hit)> m_fnAddFile;
    std::function<void(const CFileInfo& hit)> m_fnAddArchiveItem;

    // The path text and the pump run at most this often.
    static constexpr std::chrono::milliseconds kProgressInterval{50};

    // Settings of the file finder.
    CString m_strFindFileMask;
    bool m_bFindFileSubfolders = true;
    // Settings of the archive finder: the formats decide types and readers.
    const CArchiveFormats* m_pFormats = nullptr;
    CString m_strFindArchiveMask;
    CString m_strFindEntryMask;
    CString m_strFindMode;
    bool m_bFindArchiveSubfolders = true;
    // Only the entries below this folder of the archive ("docs", "b.tar/docs"; "/" separators).
    bool m_bFindInArchiveFolder = false;
    CString m_strFindArchiveFolder;
    // The file-manager helper's search: a compressed single file (gzip,
    // bzip2, xz) is searched as its member alone, a tar inside it being one
    // entry (the readers' shell mode).
    bool m_bShellMode = false;

    // A new search: the stop state and the unread archives cleared.
    void Begin();
    // The stop button: asked at the next interruption check.
    void RequestStop() { m_bStopRequested = true; }
    bool IsStopRequested() const { return m_bStopRequested; }
    bool IsStopped() const { return m_bStopped; }

    // The file finder: files (every entry but folders and links to folders)
    // of the folder, and of its sub-folders when asked (linked folders are
    // never entered); each name is tested by AddFoundFile.
    void FindFiles(const CString& folder, bool bQuickAccess);
    // Adds the record as a hit when its name matches the file mask.
    void AddFoundFile(const CFileInfo& record);
    // One file taken by itself (a Quick Access file link's target): filled
    // from the disk, announced, tested; false when it is not found.
    bool FindOneFile(const CString& path, bool bQuickAccess);

    // The archive finder on one path: a folder is walked, a file searched by mode.
    void FindArchivesInPath(const CString& path, bool bQuickAccess);
    void FindArchives(const CString& folder, bool bQuickAccess);
    void SearchFileByMode(const CFileInfo& record);
    bool IsSearchArchiveExtension(const CString& name) const;
    bool IsCustomArchiveExtension(const CString& upperExtension) const;
    // The archive type of an existing file by the format table (0: none).
    int GetSearchArchiveType(const CString& path) const;
    // The entries of one archive that match the entry mask. An archive that
    // does not open, or whose walk ends in damage, is noted among the unread
    // ones with the reader's text (its hits up to the damage stay).
    void SearchInArchive(int type, const CString& archivePath, const CFileInfo& record);
    // The archives of this search that could not be read whole, each as
    // "path: what failed".
    const std::vector<CString>& GetUnreadArchives() const { return m_arrUnreadArchives; }
    // The message at the end of a search: "For the given search options %d
    // files are found.", then the unread archives (the first ten, and how
    // many more).
    CString GetEndMessage(int count) const;

    // After each examined file or entry: the path shown and the messages run
    // when kProgressInterval has passed, then the question when a stop was
    // asked. True when the search is stopped.
    bool CheckInterrupt(const CString& path);
    // Shows the path at once (the next archive of a selection), and makes
    // the next interruption check run the messages whatever the interval.
    void AnnouncePath(const CString& path);

private:
    // Fills a record from the disk: size, modified and created times.
    static bool FillFromDisk(CFileInfo& record, const CString& path, const CString& name, bool bQuickAccess);
    // The walk shared by both finders: every file of the folder (sorted by
    // name), sub-folders when bSubfolders. visit gets the full path and the
    // name; the walk ends when the search is stopped.
    void Walk(const CString& folder, bool bSubfolders, const std::function<void(const CString&, const CString&)>& visit);

    void NoteUnreadArchive(const CString& archivePath, const CString& detail);

    bool m_bStopRequested = false;
    bool m_bStopped = false;
    std::vector<CString> m_arrUnreadArchives;
    std::chrono::steady_clock::time_point m_lastProgress{};
};
