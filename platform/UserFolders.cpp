/*
 * Finds the user's base folders from the environment and empties or locks down private folders.
 * The three base folders share one path: the variable if absolute, else a folder below HOME,
 * created when missing. Deletion works from an open descriptor downwards and does not follow
 * links, so it stays inside the folder it was given.
 */
#include "platform/UserFolders.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Makes a missing folder with its missing parents, private to the user (a
// new account has no ~/.cache); what exists is left as it is.
void MakeMissingFolders(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return;
    // Starts behind the leading "/": "/home/u/.cache" tries "/home", "/home/u" and, when no slash
    // is left, the whole path. EEXIST just moves on to the next level.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

// An XDG variable counts only when it holds an absolute path. The folder is
// made when missing, before its first use.
CString XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    std::string path;
    if (value && value[0] == '/') {
        path = value;
    } else {
        CString home = GetHomeFolder();
        if (home.IsEmpty())
            return CString();
        // A home of "/" is dropped here, or the result would begin with "//".
        path = (home == L"/" ? std::string() : home.ToUtf8()) + "/" + fallbackBelowHome;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The path is returned even when the folder could not be made.
    MakeMissingFolders(path);
    return CString::FromUtf8(path);
}

// Empties the open folder fd; closes nothing it did not open.
bool EmptyOpenFolder(int folderFd)
{
    // closedir will close this duplicate; the caller's descriptor stays open.
    int scanFd = ::dup(folderFd);
    if (scanFd < 0)
        return false;
    DIR* dir = ::fdopendir(scanFd);
    if (!dir) {
        ::close(scanFd);
        return false;
    }
    bool ok = true;
    // The listing is read to its end and closed before anything is deleted, so recursion holds one
    // descriptor per level instead of two.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // A failure is remembered and the loop goes on, so as much as possible is deleted.
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Should a link have taken the folder's place since the check above, O_NOFOLLOW makes
            // this open fail.
            int child = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                ok = false;
                continue;
            }
            // A folder without write access for its owner could not be emptied.
            ::fchmod(child, (st.st_mode & 07777) | S_IRWXU);
            // The call stands first on purpose: after an earlier failure, "ok && ..." would skip
            // emptying this folder.
            ok = EmptyOpenFolder(child) && ok;
            ::close(child);
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

} // namespace

CString GetAppDataFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

CString GetUserTempPath()
{
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

CString GetLocalAppDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

CString GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return CString();
    std::string path = home;
    // "/home/u/" becomes "/home/u", while a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return CString::FromUtf8(path);
}

bool PreparePrivateFolder(const CString& path, bool bEmpty)
{
    if (path.IsEmpty())
        return false;
    std::string native = NativePath(path);
    // EEXIST is no failure yet: the checks below decide whether what stands there can be used.
    bool created = ::mkdir(native.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return false;
    // From here on the checks, the mode change and the emptying use this descriptor, so they
    // concern the same folder even if the path is swapped meanwhile.
    int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 0777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    // A folder just made has nothing to delete. Entries that could not be deleted do not change
    // the result.
    if (ok && bEmpty && !created)
        EmptyOpenFolder(fd);
    ::close(fd);
    return ok;
}

bool DeleteFolderContents(const CString& path)
{
    // A path that is itself a link is refused, so the contents of the folder it names stay.
    int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = EmptyOpenFolder(fd);
    ::close(fd);
    return ok;
}
