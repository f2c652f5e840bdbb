#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/PlatformExport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every extraction in the system goes through these: an entry path from an
// archive never reaches outside the target folder, neither by its text
// ("..", absolute paths, drive prefixes) nor through a symbolic link that
// lies in the target tree.

// Splits on "/" (a "\" is a character of a name on Linux: the readers turn
// the separators of formats that use "\" into "/" before they get here),
// drops empty and "." components, leading separators and a drive prefix
// ("C:"), and joins the rest with "/". False for a ".." component, a NUL or
// another control character, or nothing left.
VESK_PLATFORM_API bool CleanEntryPath(const CString& entry, CString& clean);

// target + "/" + the cleaned entry path; false when CleanEntryPath refuses.
VESK_PLATFORM_API bool SafeJoinPath(const CString& target, const CString& entry, CString& full);

// Creates the folders of a cleaned relative path below target, outermost
// first, never through a symbolic link: every component must be, or become,
// a real folder. onCreated receives the full path of each folder made.
VESK_PLATFORM_API bool SafeCreateFolders(const CString& target, const CString& relative,
                                         const std::function<void(const CString&)>& onCreated = {});

// Opens a cleaned relative path below target for writing (O_NOFOLLOW through
// every component); its folders must exist. mode is CFileHandle's
// modeTruncate or modeExclusive (with modeCreate implied).
VESK_PLATFORM_API bool SafeOpenForWrite(const CString& target, const CString& relative, unsigned mode,
                                        CFileHandle& file, mode_t permissions = 0666);

// One real folder, open by descriptor: files are created, renamed and
// deleted in it by name only, so nothing planted in the tree afterwards can
// redirect them. Shared by the files still being written in it, so that it
// stays open after the writer has moved on to another folder.
class VESK_PLATFORM_API CSafeFolder
{
public:
    explicit CSafeFolder(int fd) : m_fd(fd) {}
    ~CSafeFolder();
    CSafeFolder(const CSafeFolder&) = delete;
    CSafeFolder& operator=(const CSafeFolder&) = delete;

    int GetDescriptor() const { return m_fd; }
    // True when nothing at all (not even a link) has the name here.
    bool IsFree(const CString& name) const;
    // Creates a new regular file (fails when the name exists).
    bool CreateFile(const CString& name, CFileHandle& file, mode_t permissions = 0666) const;
    // Creates a new regular file under a fresh name that begins with prefix
    // (a hidden name, so a half-written file is never taken for a result),
    // followed by the process id (MakeTemporaryName); name receives it. The
    // folder is noted for the sweep of a killed run's leftovers.
    bool CreateTemporaryFile(const char* prefix, CFileHandle& file, CString& name, mode_t permissions = 0666) const;
    // Creates a file in the folder that has no name yet (it vanishes when
    // closed unnamed, also when the process is killed); false when the file
    // system or the system cannot (then a named temporary file serves).
    bool CreateUnnamedFile(CFileHandle& file, mode_t permissions = 0666) const;
    // Gives an open unnamed file the name, which must be free (EEXIST when
    // it is not; nothing there is ever followed or replaced). A temporary
    // name (one with ".vesk-") notes the folder as CreateTemporaryFile does.
    bool NameUnnamedFile(const CFileHandle& file, const CString& name) const;
    // Renames within the folder, replacing what is at the new name.
    bool Rename(const CString& from, const CString& to) const;
    bool Delete(const CString& name) const;
    // Removes the regular files and symbolic links (the link, never what it
    // names) for which test(name) says so, nothing else; returns how many
    // were removed.
    int RemoveFilesIf(const std::function<bool(const std::string& name)>& test) const;
    // Notes the folder for the sweep of leftovers (LeftoverFiles.h), once
    // per object; for a caller that makes a temporary name of its own.
    void NoteLeftovers() const;

private:
    int m_fd;
    mutable std::atomic<bool> m_bNoted{false}; // shared by the threads that write in the folder
};

// Writes many files below one target without walking the folder chain again
// for each: the folders from the target down to the folder of the last file
// stay open, so the next folder is reached from the deepest one it shares
// with the last (a sibling folder costs one open). Every folder is reached
// one component at a time without following links.
class VESK_PLATFORM_API CSafeWriteFolder
{
public:
    CSafeWriteFolder() = default;
    ~CSafeWriteFolder() { Reset(); }
    CSafeWriteFolder(const CSafeWriteFolder&) = delete;
    CSafeWriteFolder& operator=(const CSafeWriteFolder&) = delete;

    // Makes target/relative the open folder (relative cleaned, or empty for
    // the target itself), creating missing folders outermost first and
    // reporting each to onCreated. Reuses the open folders the path shares
    // with the last one entered. False leaves errno (ELOOP when a link,
    // ENOTDIR when a file stands in the way) and nothing entered.
    bool Enter(const CString& target, const CString& relative,
               const std::function<void(const CString&)>& onCreated = {});
    // Whether target/relative is the open folder.
    bool IsEntered(const CString& target, const CString& relative) const
    {
        return !m_chain.empty() && target == m_strTarget && relative == m_strRelative;
    }
    // The open folder, to keep for files that are finished later; null when
    // none is entered.
    std::shared_ptr<CSafeFolder> GetFolder() const { return m_chain.empty() ? nullptr : m_chain.back(); }
    // Whether the open folder was made by the Enter that opened it: it held
    // nothing then, so what it holds now its caller put there.
    bool IsMade() const { return !m_made.empty() && m_made.back(); }
    // The operations of CSafeFolder on the open folder (false when none).
    bool CreateFile(const CString& name, CFileHandle& file, mode_t permissions = 0666);
    bool CreateTemporaryFile(const char* prefix, CFileHandle& file, CString& name, mode_t permissions = 0666);
    bool Rename(const CString& from, const CString& to);
    bool Delete(const CString& name);
    int RemoveFilesIf(const std::function<bool(const std::string& name)>& test);
    // Closes the folders; the next Enter walks the chain from the target again.
    void Reset();

private:
    CString m_strTarget;
    CString m_strRelative;
    std::vector<CString> m_parts;                   // components of m_strRelative
    std::vector<std::shared_ptr<CSafeFolder>> m_chain; // the target, then one per component
    std::vector<bool> m_made;                       // per folder of m_chain: made by Enter
};

// The existing folder target/relative (relative cleaned, or empty for the
// target itself), reached one component at a time without following a link
// and without making anything; null with errno when it cannot be.
VESK_PLATFORM_API std::shared_ptr<CSafeFolder> SafeOpenFolder(const CString& target, const CString& relative);

// Removes the folder at a cleaned relative path when it is a real, empty
// folder (never a link, and no folder on the way is made); false otherwise.
VESK_PLATFORM_API bool SafeRemoveEmptyFolder(const CString& target, const CString& relative);
