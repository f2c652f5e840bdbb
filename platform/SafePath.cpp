#include "platform/SafePath.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool SplitClean(const CString& entry, std::vector<CString>& parts)
{
    parts.clear();
    CString part;
    auto flush = [&]() -> bool {
        if (part.IsEmpty() || part == L".") {
            part.Empty();
            return true;
        }
        if (part == L"..")
            return false;
        parts.push_back(part);
        part.Empty();
        return true;
    };
    for (wchar_t c : entry.str()) {
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == L'/' || c == L'\\') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    if (!flush())
        return false;
    // A drive prefix ("C:") leads no further on this system: drop it.
    if (!parts.empty() && parts[0].GetLength() == 2 && parts[0][1] == L':' &&
        ((parts[0][0] >= L'A' && parts[0][0] <= L'Z') || (parts[0][0] >= L'a' && parts[0][0] <= L'z')))
        parts.erase(parts.begin());
    return !parts.empty();
}

class CDirFd
{
public:
    explicit CDirFd(int fd = -1) : m_fd(fd) {}
    ~CDirFd() { if (m_fd >= 0) ::close(m_fd); }
    CDirFd(const CDirFd&) = delete;
    CDirFd& operator=(const CDirFd&) = delete;
    void Reset(int fd) { if (m_fd >= 0) ::close(m_fd); m_fd = fd; }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Opens the folder chain target/parts[0..count) one component at a time
// without following links; creates missing ones when asked.
bool OpenChain(const CString& target, const std::vector<CString>& parts, std::size_t count, bool create,
               const std::function<void(const CString&)>& onCreated, CDirFd& dir)
{
    dir.Reset(::open(NativePath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return false;
    CString path = target;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = parts[i].ToUtf8();
        path = JoinPath(path, parts[i]);
        int fd = ::openat(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir.Get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
            fd = ::openat(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0 && onCreated)
                onCreated(path);
        }
        if (fd < 0)
            return false; // missing, a file, or a symbolic link (ELOOP/ENOTDIR)
        dir.Reset(fd);
    }
    return true;
}

// Opens a name in an open folder for writing (never through a link).
bool OpenInFolder(int folder, const std::string& name, unsigned mode, CFileHandle& file, mode_t permissions)
{
    // O_NONBLOCK: opening a FIFO planted in the tree must not hang.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (mode & CFileHandle::modeExclusive)
        flags |= O_EXCL;
    else if (mode & CFileHandle::modeTruncate)
        flags |= O_TRUNC;
    int fd;
    do {
        fd = ::openat(folder, name.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    file = CFileHandle(fd);
    return true;
}

} // namespace

bool CleanEntryPath(const CString& entry, CString& clean)
{
    std::vector<CString> parts;
    clean.Empty();
    if (!SplitClean(entry, parts))
        return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            clean += L'/';
        clean += parts[i];
    }
    return true;
}

bool SafeJoinPath(const CString& target, const CString& entry, CString& full)
{
    CString clean;
    full.Empty();
    if (target.IsEmpty() || !CleanEntryPath(entry, clean))
        return false;
    full = JoinPath(target, clean);
    return true;
}

bool SafeCreateFolders(const CString& target, const CString& relative,
                       const std::function<void(const CString&)>& onCreated)
{
    std::vector<CString> parts;
    if (!SplitClean(relative, parts))
        return false;
    CDirFd dir;
    return OpenChain(target, parts, parts.size(), true, onCreated, dir);
}

bool SafeOpenForWrite(const CString& target, const CString& relative, unsigned mode, CFileHandle& file,
                      mode_t permissions)
{
    std::vector<CString> parts;
    if (!SplitClean(relative, parts))
        return false;
    CDirFd dir;
    if (!OpenChain(target, parts, parts.size() - 1, false, {}, dir))
        return false;
    return OpenInFolder(dir.Get(), parts.back().ToUtf8(), mode, file, permissions);
}

CSafeFolder::~CSafeFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSafeFolder::Open(const CString& target, const CString& relative)
{
    std::vector<CString> parts;
    if (!relative.IsEmpty() && !SplitClean(relative, parts)) {
        errno = EINVAL;
        return false;
    }
    CDirFd dir;
    if (!OpenChain(target, parts, parts.size(), false, {}, dir))
        return false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::dup(dir.Get());
    return m_fd >= 0;
}

bool CSafeFolder::OpenForWrite(const CString& name, unsigned mode, CFileHandle& file, mode_t permissions)
{
    return OpenInFolder(m_fd, name.ToUtf8(), mode, file, permissions);
}

bool CSafeFolder::Rename(const CString& from, const CString& to)
{
    return ::renameat(m_fd, from.ToUtf8().c_str(), m_fd, to.ToUtf8().c_str()) == 0;
}

bool CSafeFolder::RemoveAt(const CString& name, bool folder)
{
    const std::string native = name.ToUtf8();
    struct stat st{};
    if (::fstatat(m_fd, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) != folder)
        return false;
    return ::unlinkat(m_fd, native.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

bool CSafeFolder::Delete(const CString& name)
{
    return RemoveAt(name, false);
}

bool CSafeFolder::RemoveEmptyFolder(const CString& name)
{
    return RemoveAt(name, true);
}

int CSafeFolder::RemoveFilesIf(const std::function<bool(const std::string& name)>& test)
{
    const int listFd = ::dup(m_fd);
    if (listFd < 0)
        return 0;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return 0;
    }
    std::vector<std::string> doomed;
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name != "." && name != ".." && test(name))
            doomed.push_back(name);
    }
    ::closedir(listing);
    int removed = 0;
    for (const std::string& name : doomed) {
        struct stat st{};
        if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(m_fd, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

bool SafeRemoveEmptyFolder(const CString& target, const CString& relative)
{
    CSafeFolder folder;
    return folder.Open(target, GetParentPath(relative)) && folder.RemoveEmptyFolder(GetFileNamePart(relative));
}
