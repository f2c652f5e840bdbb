#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/PlatformExport.h"

#include <functional>

// Every extraction in the system goes through these: an entry path from an
// archive never reaches outside the target folder, neither by its text
// ("..", absolute paths, drive prefixes) nor through a symbolic link that
// lies in the target tree.

// Splits on "/" and "\", drops empty and "." components, leading separators
// and a drive prefix ("C:"), and joins the rest with "/". False for a ".."
// component, a NUL or another control character, or nothing left.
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

// A folder below target (a cleaned relative path, empty for target itself)
// opened once through the same chain that never follows a link, for several
// operations on names in it. Names are single components; errno tells why
// an operation failed. Working through the folder's descriptor, a full path
// longer than the system takes still works.
class VESK_PLATFORM_API CSafeFolder
{
public:
    CSafeFolder() = default;
    ~CSafeFolder();
    CSafeFolder(const CSafeFolder&) = delete;
    CSafeFolder& operator=(const CSafeFolder&) = delete;

    bool Open(const CString& target, const CString& relative);
    bool IsOpen() const { return m_fd >= 0; }
    // As SafeOpenForWrite, for a name in this folder.
    bool OpenForWrite(const CString& name, unsigned mode, CFileHandle& file, mode_t permissions = 0666);
    // Renames one name of the folder to another, replacing a file there.
    bool Rename(const CString& from, const CString& to);
    // Removes a file or a link (never its target).
    bool Delete(const CString& name);
    // Removes a real, empty folder.
    bool RemoveEmptyFolder(const CString& name);
    // Removes the regular files for which test(name) says so (never a link
    // or anything else); returns how many were removed.
    int RemoveFilesIf(const std::function<bool(const std::string& name)>& test);

private:
    bool RemoveAt(const CString& name, bool folder);
    int m_fd = -1;
};

// Removes the folder at a cleaned relative path when it is a real, empty
// folder (never a link); false otherwise.
VESK_PLATFORM_API bool SafeRemoveEmptyFolder(const CString& target, const CString& relative);
