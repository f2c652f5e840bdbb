/*
 * Splits an entry path into plain name components and walks them below a target folder by
 * descriptor, one openat per component, so neither the text of the path nor a symbolic link below
 * the target can steer the walk elsewhere. The free functions walk from the target on each call.
 * CSafeWriteFolder keeps the descriptors of its last walk and hands file operations to the deepest
 * one, a CSafeFolder, which works by bare name relative to its descriptor. Folders are shared by
 * pointer, so one can outlive the walk that opened it.
 */
#include "platform/SafePath.h"

#include "platform/LeftoverFiles.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Cuts entry at "/" into parts: "/C:/./a//b" first gives "C:", "a", "b", and then "a", "b" once
// the drive prefix is dropped. After a false return parts may hold the components read so far.
bool SplitClean(const CString& entry, std::vector<CString>& parts)
{
    parts.clear();
    CString part;
    // Ends the component being collected; false refuses the whole entry.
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
        // A NUL inside a name would end it early in the C calls below, which would then act on a
        // different name than the one checked here.
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == L'/') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    // The last component has no "/" after it, so it is still waiting in part.
    if (!flush())
        return false;
    // A drive prefix ("C:") leads no further on this system: drop it.
    if (!parts.empty() && parts[0].GetLength() == 2 && parts[0][1] == L':' &&
        ((parts[0][0] >= L'A' && parts[0][0] <= L'Z') || (parts[0][0] >= L'a' && parts[0][0] <= L'z')))
        parts.erase(parts.begin());
    // An entry such as "./" or "C:/" has nothing left and is refused. A true result therefore
    // means at least one part, which OpenParent relies on.
    return !parts.empty();
}

// Owns one folder descriptor, or none at -1, and closes it when it goes out of scope.
class CDirFd
{
public:
    explicit CDirFd(int fd = -1) : m_fd(fd) {}
    ~CDirFd() { if (m_fd >= 0) ::close(m_fd); }
    CDirFd(const CDirFd&) = delete;
    CDirFd& operator=(const CDirFd&) = delete;
    // The descriptor passed in must not be the one already held, since that one is closed first.
    void Reset(int fd) { if (m_fd >= 0) ::close(m_fd); m_fd = fd; }
    // Gives up ownership without closing; the caller must have taken the number with Get() before.
    void Release() { m_fd = -1; }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a child folder without following a link; -1 with errno ELOOP when a
// symbolic link stands there, ENOTDIR when a file (or another non-folder) does.
int OpenChildFolderOnly(int parent, const std::string& name)
{
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The system says ENOTDIR for a link too.
    struct stat st{};
    // The open has already failed, so this look only refines errno and cannot let a link through.
    if (fd < 0 && errno == ENOTDIR && ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return fd;
}

// Opens the child folder name of parent without following a link; makes it
// first when it is missing and create is set (bMade tells). -1 with errno:
// missing, a file (ENOTDIR), or a symbolic link (ELOOP).
int OpenChildFolder(int parent, const std::string& name, bool create, bool& bMade)
{
    bMade = false;
    int fd = OpenChildFolderOnly(parent, name);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means that somebody else made the name since the first open. The second open then
        // decides whether it is a real folder, and still refuses a link.
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
            return -1;
        fd = OpenChildFolderOnly(parent, name);
        bMade = fd >= 0;
    }
    return fd;
}

// Opens the folder chain target/parts[0..count) one component at a time
// without following links; creates missing ones when asked.
bool OpenChain(const CString& target, const std::vector<CString>& parts, std::size_t count, bool create,
               const std::function<void(const CString&)>& onCreated, CDirFd& dir)
{
    // The target is opened without O_NOFOLLOW: it may itself be a link. The ban on links starts
    // with the first component below it.
    dir.Reset(::open(NativePath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return false;
    // Kept for the reports to onCreated; the walk itself goes by descriptor.
    CString path = target;
    for (std::size_t i = 0; i < count; ++i) {
        path = JoinPath(path, parts[i]);
        bool made;
        const int fd = OpenChildFolder(dir.Get(), parts[i].ToUtf8(), create, made);
        if (fd < 0)
            return false;
        // The parent is closed here, after its child has been opened relative to it.
        dir.Reset(fd);
        if (made && onCreated)
            onCreated(path);
    }
    return true;
}

// Opens the folder that holds a cleaned relative path, and names its last part.
bool OpenParent(const CString& target, const CString& relative, CDirFd& dir, std::string& name)
{
    std::vector<CString> parts;
    // For "a/b/c.txt" this opens a and b, and the name is "c.txt". For "c.txt" the count is 0 and
    // dir stays at the target.
    if (!SplitClean(relative, parts) || !OpenChain(target, parts, parts.size() - 1, false, {}, dir))
        return false;
    name = parts.back().ToUtf8();
    return true;
}

} // namespace

// Turns "./a//b/" into "a/b". The two arguments must be different strings, because clean is
// emptied before entry is read; a refused entry leaves it empty.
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

// Works on text alone and does not look at the disk, so links in the target tree go unnoticed
// here; the functions that open by descriptor deal with those.
bool SafeJoinPath(const CString& target, const CString& entry, CString& full)
{
    CString clean;
    full.Empty();
    if (target.IsEmpty() || !CleanEntryPath(entry, clean))
        return false;
    full = JoinPath(target, clean);
    return true;
}

// Folders made before a failure further down stay in place, and onCreated has already heard of
// them.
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
    // Exclusive wins when both bits are set. With neither, an existing file keeps its content and
    // is written over from the start.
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
    // O_NOFOLLOW stops links but not FIFOs or devices, so the type is checked on the open
    // descriptor. Setting the flags to 0 then takes O_NONBLOCK off again for the writes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    // Assigned after the last check, so a failure leaves the caller's handle as it was.
    file = CFileHandle(fd);
    return true;
}

std::shared_ptr<CSafeFolder> SafeOpenFolder(const CString& target, const CString& relative)
{
    std::vector<CString> parts;
    // Empty means the target itself, with no parts to walk. Text that cleans down to nothing, such
    // as ".", is refused instead.
    if (!relative.IsEmpty() && !SplitClean(relative, parts)) {
        errno = EINVAL;
        return nullptr;
    }
    CDirFd dir;
    if (!OpenChain(target, parts, parts.size(), false, {}, dir))
        return nullptr;
    const int fd = dir.Get();
    // Without this, dir would close the descriptor that the returned folder now owns.
    dir.Release();
    return std::make_shared<CSafeFolder>(fd);
}

bool SafeRemoveEmptyFolder(const CString& target, const CString& relative)
{
    CDirFd dir;
    std::string name;
    if (!OpenParent(target, relative, dir, name))
        return false;
    struct stat st{};
    // AT_REMOVEDIR makes the system refuse a folder that still has entries. The target itself
    // cannot be removed this way, since an empty relative path fails in OpenParent.
    return ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           ::unlinkat(dir.Get(), name.c_str(), AT_REMOVEDIR) == 0;
}

CSafeFolder::~CSafeFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSafeFolder::IsFree(const CString& name) const
{
    struct stat st{};
    // Other errors, such as a name that is too long, count as not free. The answer holds for this
    // moment; CreateFile settles it with O_EXCL.
    return m_fd >= 0 && name.Find(L'/') < 0 &&
           ::fstatat(m_fd, name.ToUtf8().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool CSafeFolder::CreateUnnamedFile(CFileHandle& file, mode_t permissions) const
{
    // The name is given through /proc/self/fd (linkat without privileges).
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (m_fd < 0 || !procFds)
        return false;
    int fd;
    do {
        // O_EXCL is left out on purpose: with O_TMPFILE it would forbid giving the file a name
        // later.
        fd = ::openat(m_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    file = CFileHandle(fd);
    return true;
}

bool CSafeFolder::NameUnnamedFile(const CFileHandle& file, const CString& name) const
{
    if (m_fd < 0 || !file.IsOpen() || name.IsEmpty() || name.Find(L'/') >= 0)
        return false;
    // The folder is noted before the name appears, so a process killed right after the link leaves
    // its file in a folder the sweep knows.
    const std::string native = name.ToUtf8();
    if (native.find(".vesk-") != std::string::npos)
        NoteLeftovers();
    // Straight from the descriptor where the system lets this process (the
    // walk through /proc costs more than the file's creation); else ENOENT,
    // and /proc/self/fd serves from then on.
    static std::atomic<bool> fromDescriptor{true};
    if (fromDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(file.GetDescriptor(), "", m_fd, native.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        // Other errors, such as EEXIST, are final. These two may just mean that linking by
        // descriptor is not allowed, so the /proc way gets its try.
        if (errno != ENOENT && errno != EPERM)
            return false;
        // Relaxed order is enough: a thread that still reads true makes one more failed attempt
        // and then falls through as well.
        fromDescriptor.store(false, std::memory_order_relaxed);
    }
    // The entry in /proc is itself a link, so AT_SYMLINK_FOLLOW is needed to reach the open file
    // behind it.
    const std::string self = "/proc/self/fd/" + std::to_string(file.GetDescriptor());
    return ::linkat(AT_FDCWD, self.c_str(), m_fd, native.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool CSafeFolder::CreateFile(const CString& name, CFileHandle& file, mode_t permissions) const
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

bool CSafeFolder::CreateTemporaryFile(const char* prefix, CFileHandle& file, CString& name,
                                      mode_t permissions) const
{
    NoteLeftovers();
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = CString::FromUtf8(MakeTemporaryName(prefix));
        if (CreateFile(name, file, permissions))
            return true;
        // Another name helps only against a clash; a full disk or missing permission would fail
        // again.
        if (errno != EEXIST)
            break;
    }
    // A failed call leaves no name behind that the caller could take for a file to delete.
    name.Empty();
    return false;
}

void CSafeFolder::NoteLeftovers() const
{
    // The flag is set after success, so a failed note is tried again at the next temporary name.
    if (!m_bNoted.load(std::memory_order_relaxed) && m_fd >= 0 && NoteLeftoverFolder(m_fd))
        m_bNoted.store(true, std::memory_order_relaxed);
}

bool CSafeFolder::Rename(const CString& from, const CString& to) const
{
    return m_fd >= 0 && from.Find(L'/') < 0 && to.Find(L'/') < 0 &&
           ::renameat(m_fd, from.ToUtf8().c_str(), m_fd, to.ToUtf8().c_str()) == 0;
}

bool CSafeFolder::Delete(const CString& name) const
{
    // With flags 0 a folder is refused, and a link is removed rather than its target.
    return m_fd >= 0 && name.Find(L'/') < 0 && ::unlinkat(m_fd, name.ToUtf8().c_str(), 0) == 0;
}

int CSafeFolder::RemoveFilesIf(const std::function<bool(const std::string& name)>& test) const
{
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and m_fd
    // stays open. Both share one read position, so calls on the same object must not overlap.
    const int listFd = m_fd >= 0 ? ::dup(m_fd) : -1;
    if (listFd < 0)
        return 0;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return 0;
    }
    // The listing's descriptor shares its position with ours: start at the top.
    ::rewinddir(listing);
    // Names are gathered first and removed afterwards, so the deletions do not disturb the
    // listing.
    std::vector<std::string> doomed;
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name != "." && name != ".." && test(name))
            doomed.push_back(name);
    }
    ::closedir(listing);
    int removed = 0;
    for (const std::string& name : doomed) {
        // The type is read just before the removal, which leaves folders and special files alone
        // even when test accepts their names.
        struct stat st{};
        if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && ::unlinkat(m_fd, name.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

// Going from "a/b/c" to "a/b/d" shares two parts: the chain is cut to target, a and b, and d alone
// is opened. m_chain and m_made hold one item more than m_parts, for the target.
bool CSafeWriteFolder::Enter(const CString& target, const CString& relative,
                             const std::function<void(const CString&)>& onCreated)
{
    if (IsEntered(target, relative))
        return true;
    std::vector<CString> parts;
    if (!relative.IsEmpty() && !SplitClean(relative, parts)) {
        Reset();
        errno = EINVAL;
        return false;
    }
    if (m_chain.empty() || target != m_strTarget) {
        Reset();
        const int fd = ::open(NativePath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_chain.push_back(std::make_shared<CSafeFolder>(fd));
        // Enter does not create the target, so it never counts as made.
        m_made.push_back(false);
        m_strTarget = target;
    }
    // Keep the folders the new path shares with the last one.
    std::size_t shared = 0;
    while (shared < parts.size() && shared < m_parts.size() && parts[shared] == m_parts[shared])
        ++shared;
    m_parts.resize(shared);
    // Dropping a folder closes it unless a file still being written holds a pointer to it.
    m_chain.resize(shared + 1);
    m_made.resize(shared + 1);
    m_strRelative.Empty();
    CString path = target;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        path = JoinPath(path, parts[i]);
        if (i < shared)
            continue;
        bool made;
        const int fd = OpenChildFolder(m_chain.back()->GetDescriptor(), parts[i].ToUtf8(), true, made);
        if (fd < 0) {
            // Reset closes descriptors, which may change errno, so the cause is saved around it.
            const int error = errno;
            Reset();
            errno = error;
            return false;
        }
        m_chain.push_back(std::make_shared<CSafeFolder>(fd));
        m_made.push_back(made);
        m_parts.push_back(parts[i]);
        if (made && onCreated)
            onCreated(path);
    }
    // Stored as given, because IsEntered compares the text. Another spelling of the same folder
    // goes through the loop but opens nothing new.
    m_strRelative = relative;
    return true;
}

bool CSafeWriteFolder::CreateFile(const CString& name, CFileHandle& file, mode_t permissions)
{
    return !m_chain.empty() && m_chain.back()->CreateFile(name, file, permissions);
}

bool CSafeWriteFolder::CreateTemporaryFile(const char* prefix, CFileHandle& file, CString& name,
                                           mode_t permissions)
{
    // Needed for the case without an open folder, where the call that would empty it is not
    // reached.
    name.Empty();
    return !m_chain.empty() && m_chain.back()->CreateTemporaryFile(prefix, file, name, permissions);
}

bool CSafeWriteFolder::Rename(const CString& from, const CString& to)
{
    return !m_chain.empty() && m_chain.back()->Rename(from, to);
}

bool CSafeWriteFolder::Delete(const CString& name)
{
    return !m_chain.empty() && m_chain.back()->Delete(name);
}

int CSafeWriteFolder::RemoveFilesIf(const std::function<bool(const std::string& name)>& test)
{
    return m_chain.empty() ? 0 : m_chain.back()->RemoveFilesIf(test);
}

void CSafeWriteFolder::Reset()
{
    // Folders handed out by GetFolder stay open until their last holder lets go.
    m_chain.clear();
    m_made.clear();
    m_parts.clear();
    m_strTarget.Empty();
    m_strRelative.Empty();
}
