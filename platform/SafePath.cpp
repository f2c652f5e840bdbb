#include "platform/SafePath.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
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

// Opens the folder that holds a cleaned relative path, and names its last part.
bool OpenParent(const CString& target, const CString& relative, CDirFd& dir, std::string& name)
{
    std::vector<CString> parts;
    if (!SplitClean(relative, parts) || !OpenChain(target, parts, parts.size() - 1, false, {}, dir))
        return false;
    name = parts.back().ToUtf8();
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
    CDirFd dir;
    std::string name;
    if (!OpenParent(target, relative, dir, name))
        return false;
    // O_NONBLOCK: opening a FIFO planted in the tree must not hang.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (mode & CFileHandle::modeExclusive)
        flags |= O_EXCL;
    else if (mode & CFileHandle::modeTruncate)
        flags |= O_TRUNC;
    int fd;
    do {
        fd = ::openat(dir.Get(), name.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    file = CFileHandle(fd);
    return true;
}

bool SafeRemoveEmptyFolder(const CString& target, const CString& relative)
{
    CDirFd dir;
    std::string name;
    if (!OpenParent(target, relative, dir, name))
        return false;
    struct stat st{};
    return ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           ::unlinkat(dir.Get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool CSafeWriteFolder::Enter(const CString& target, const CString& relative,
                             const std::function<void(const CString&)>& onCreated)
{
    if (m_fd >= 0 && target == m_strTarget && relative == m_strRelative)
        return true;
    Reset();
    std::vector<CString> parts;
    if (!relative.IsEmpty() && !SplitClean(relative, parts))
        return false;
    CDirFd dir;
    if (!OpenChain(target, parts, parts.size(), true, onCreated, dir))
        return false;
    m_fd = ::dup(dir.Get());
    if (m_fd < 0)
        return false;
    m_strTarget = target;
    m_strRelative = relative;
    return true;
}

bool CSafeWriteFolder::CreateFile(const CString& name, CFileHandle& file, mode_t permissions)
{
    if (m_fd < 0 || name.IsEmpty() || name.Find(L'/') >= 0)
        return false;
    int fd;
    do {
        // A new name with O_EXCL is always a regular file, never a link's target.
        fd = ::openat(m_fd, name.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    file = CFileHandle(fd);
    return true;
}

bool CSafeWriteFolder::CreateTemporaryFile(const char* prefix, CFileHandle& file, CString& name,
                                           mode_t permissions)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string text = prefix;
        for (int i = 0; i < 12; ++i)
            text += letters[random() % (sizeof letters - 1)];
        name = CString::FromUtf8(text);
        if (CreateFile(name, file, permissions))
            return true;
        if (errno != EEXIST)
            break;
    }
    name.Empty();
    return false;
}

bool CSafeWriteFolder::CreateFileOrTemporary(const CString& name, CFileHandle& file, CString& writing,
                                              bool& inPlace, mode_t permissions)
{
    writing = name;
    inPlace = CreateFile(name, file, permissions);
    return inPlace || CreateTemporaryFile(".vesk-", file, writing, permissions);
}

bool CSafeWriteFolder::Rename(const CString& from, const CString& to)
{
    return m_fd >= 0 && from.Find(L'/') < 0 && to.Find(L'/') < 0 &&
           ::renameat(m_fd, from.ToUtf8().c_str(), m_fd, to.ToUtf8().c_str()) == 0;
}

bool CSafeWriteFolder::Delete(const CString& name)
{
    return m_fd >= 0 && name.Find(L'/') < 0 && ::unlinkat(m_fd, name.ToUtf8().c_str(), 0) == 0;
}

int CSafeWriteFolder::RemoveFilesIf(const std::function<bool(const std::string& name)>& test)
{
    const int listFd = m_fd >= 0 ? ::dup(m_fd) : -1;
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

void CSafeWriteFolder::Reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_strTarget.Empty();
    m_strRelative.Empty();
}
