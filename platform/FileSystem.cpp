/*
 * Puts Windows-style file calls on top of POSIX ones, turning each path into its UTF-8 bytes just
 * before the system call. Path queries run through GetFileStatus, which shares FillStatus with
 * CFileHandle::Stat, so both derive attributes by the same rules. WalkFolder recurses over the
 * sorted listings of ListFolder. CFileHandle owns one descriptor; its transfer loops hide short
 * transfers and interrupted calls, and they need a successful Open first. OpenArchiveFile puts a
 * type check in front of CFileHandle::Open and relies on the errno that Open leaves.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The caller passes a status already resolved through any link and says separately whether the
// path was one. Hidden depends on the name alone, so an empty name leaves that bit out. A folder
// ".git" that its owner can write gets 0x10 | 0x2 = 0x12.
void FillStatus(const struct stat& st, const CString& name, bool isLink, FILESTATUS& out)
{
    out.bExists = true;
    out.bIsFolder = S_ISDIR(st.st_mode);
    out.bIsRegular = S_ISREG(st.st_mode);
    out.bIsLink = isLink;
    out.qwSize = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    out.nModified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.mode = st.st_mode;
    DWORD a = 0;
    if (out.bIsFolder)
        a |= FILE_ATTRIBUTE_DIRECTORY;
    // Judges the owner's mode bit, not what this process may do: a 0444 file counts as read-only
    // even for root.
    if (!(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    if (!name.IsEmpty() && name[0] == L'.' && name != L"." && name != L"..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    if (isLink)
        a |= FILE_ATTRIBUTE_REPARSE_POINT;
    // NORMAL is only valid alone, so it is set when no other bit is.
    if (a == 0)
        a = FILE_ATTRIBUTE_NORMAL;
    out.dwAttributes = a;
}

} // namespace

// An empty path or a failed lstat returns the default FILESTATUS, whose INVALID_FILE_ATTRIBUTES is
// what GetFileAttributesW then reports.
FILESTATUS GetFileStatus(const CString& path)
{
    FILESTATUS out;
    if (path.IsEmpty())
        return out;
    std::string native = NativePath(path);
    struct stat lst{};
    // lstat has to come first, because stat alone would hide that the path is a link.
    if (::lstat(native.c_str(), &lst) != 0)
        return out;
    bool isLink = S_ISLNK(lst.st_mode);
    struct stat st{};
    if (isLink) {
        if (::stat(native.c_str(), &st) != 0)
            st = lst; // dangling link: describe the link itself
    } else {
        st = lst;
    }
    FillStatus(st, GetFileNamePart(path), isLink, out);
    return out;
}

DWORD GetFileAttributesW(const CString& path)
{
    return GetFileStatus(path).dwAttributes;
}

// Setting read-only turns 0666 into 0444; clearing it then gives 0644, so write access for group
// and others does not come back.
bool SetFileAttributesW(const CString& path, DWORD attributes)
{
    std::string native = NativePath(path);
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true; // a link has no permissions of its own
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // Without a change no chmod is made, so a file of another owner that is already in the wanted
    // state still counts as success.
    if (mode == (st.st_mode & 07777))
        return true;
    return ::fchmodat(AT_FDCWD, native.c_str(), mode, 0) == 0;
}

bool PathExists(const CString& path)
{
    return GetFileStatus(path).bExists;
}

bool IsFolderPath(const CString& path)
{
    return GetFileStatus(path).bIsFolder;
}

bool SetFileModTime(const CString& path, std::int64_t seconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set, in whole seconds, and on
    // a link it is the link's own.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// The umask cuts 0777 down. Missing parents are not made, and a folder that already exists is a
// failure (EEXIST).
bool CreateDirectoryW(const CString& path)
{
    return !path.IsEmpty() && ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool RemoveDirectoryW(const CString& path)
{
    return !path.IsEmpty() && ::rmdir(NativePath(path).c_str()) == 0;
}

bool DeleteFileW(const CString& path)
{
    return !path.IsEmpty() && ::unlink(NativePath(path).c_str()) == 0;
}

// rename works within one file system only; across two it fails with EXDEV and nothing is copied.
bool MoveFileW(const CString& from, const CString& to)
{
    return !from.IsEmpty() && !to.IsEmpty() && ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

// Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". The loop stops at one
// character, which makes "/" its own parent.
CString GetParentPath(const CString& path)
{
    CString p = path;
    while (p.GetLength() > 1 && p[p.GetLength() - 1] == L'/')
        p = p.Left(p.GetLength() - 1);
    int slash = p.ReverseFind(L'/');
    if (slash < 0)
        return CString();
    if (slash == 0)
        return CString(L"/");
    return p.Left(slash);
}

// A path that ends in "/" gives an empty name; one without any "/" is returned whole.
CString GetFileNamePart(const CString& path)
{
    int slash = path.ReverseFind(L'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// Leading slashes of name are dropped, so "/a" and "/b" give "/a/b". With an empty folder the name
// comes back untouched, slashes included.
CString JoinPath(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
        return name;
    CString n = name;
    n.TrimLeft(L'/');
    if (folder[folder.GetLength() - 1] == L'/')
        return folder + n;
    return folder + L"/" + n;
}

bool ListFolder(const CString& folder, std::vector<FOLDERITEM>& items)
{
    items.clear();
    int dfd = ::open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    // On success the stream owns dfd and closedir closes it, so only the failure branch closes it
    // directly. Until then dfd also serves the fstatat calls below.
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return false;
    }
    std::vector<std::pair<std::string, FOLDERITEM>> found;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat lst{};
        if (::fstatat(dfd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // vanished meanwhile
        FOLDERITEM item;
        item.strName = CString::FromUtf8(name);
        if (S_ISLNK(lst.st_mode)) {
            item.bIsLink = true;
            struct stat st{};
            // A link to a folder ends up with bIsLink alone: not bIsFolder, which keeps WalkFolder
            // from following it into a cycle, and not bIsOther, which is for dangling links and
            // special files.
            bool resolved = ::fstatat(dfd, name.c_str(), &st, 0) == 0;
            if (resolved && S_ISREG(st.st_mode)) {
                item.bIsRegular = true;
                item.qwSize = static_cast<QWORD>(st.st_size);
            } else if (!(resolved && S_ISDIR(st.st_mode)))
                item.bIsOther = true;
        } else if (S_ISDIR(lst.st_mode)) {
            item.bIsFolder = true;
        } else if (S_ISREG(lst.st_mode)) {
            item.bIsRegular = true;
            item.qwSize = static_cast<QWORD>(lst.st_size);
        } else {
            item.bIsOther = true;
        }
        found.emplace_back(std::move(name), std::move(item));
    }
    ::closedir(dir);
    // Compares the raw names from the disk, which is why they were kept beside the items until
    // here.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.reserve(found.size());
    for (auto& f : found)
        items.push_back(std::move(f.second));
    return true;
}

bool WalkFolder(const CString& folder, const std::function<bool(const CString&, const FOLDERITEM&)>& visit)
{
    // The listing is complete and its descriptor closed before the first visit, so deep trees do
    // not pile up open folders and visit may delete the item it is given.
    std::vector<FOLDERITEM> items;
    if (!ListFolder(folder, items))
        return false;
    bool ok = true;
    for (const FOLDERITEM& item : items) {
        CString full = JoinPath(folder, item.strName);
        if (!visit(full, item))
            return false;
        if (item.bIsFolder && !WalkFolder(full, visit))
            ok = false;
    }
    return ok;
}

CFileHandle::~CFileHandle()
{
    Close();
}

CFileHandle::CFileHandle(CFileHandle&& other) noexcept : m_fd(other.m_fd)
{
    // Without this both destructors would close the same descriptor number.
    other.m_fd = -1;
}

CFileHandle& CFileHandle::operator=(CFileHandle&& other) noexcept
{
    // Assigning a handle to itself would otherwise close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

// Closes the descriptor held so far even if the new open then fails. Read-write wins over
// write-only, reading is the default, and modeExclusive creates the file without needing
// modeCreate. permissions matter only when a file is created, and the umask still applies.
bool CFileHandle::Open(const CString& path, unsigned mode, mode_t permissions)
{
    Close();
    int flags = O_CLOEXEC;
    if (mode & modeReadWrite)
        flags |= O_RDWR;
    else if (mode & modeWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode & modeCreate)
        flags |= O_CREAT;
    if (mode & modeTruncate)
        flags |= O_TRUNC;
    if (mode & modeExclusive)
        flags |= O_CREAT | O_EXCL;
    if (mode & modeNoFollow)
        flags |= O_NOFOLLOW;
    if (mode & modeRegularOnly)
        flags |= O_NONBLOCK;
    do {
        m_fd = ::open(NativePath(path).c_str(), flags, permissions);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0 || !(mode & modeRegularOnly))
        return m_fd >= 0;
    struct stat st{};
    const bool regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    // The value -1 stands for a failed fstat, a wrong type and a failed F_GETFL alike, so all
    // three share the cleanup below.
    const int status = regular ? ::fcntl(m_fd, F_GETFL) : -1;
    if (status == -1 || ::fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(m_fd);
        m_fd = -1;
        // Set after close, which may change errno itself; OpenArchiveFile recognizes the refusal
        // by this value.
        errno = EINVAL;
        return false;
    }
    return true;
}

// False covers real errors too; errno is EWOULDBLOCK when the lock is held elsewhere.
bool CFileHandle::TryLockExclusive()
{
    int r;
    do {
        r = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool CFileHandle::Unlock()
{
    return ::flock(m_fd, LOCK_UN) == 0;
}

// Syncing a file does not ensure that its new name is on the disk, so a create or rename needs
// this as well. An empty folder, as GetParentPath gives for a bare name, means the current one.
bool FlushFolder(const CString& folder)
{
    const int fd = ::open(NativePath(folder.IsEmpty() ? CString(L".") : folder).c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

mode_t GetProcessUmask()
{
    // /proc/self/status names it without the set-and-restore race of umask().
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(value & 0777);
    }
    // umask() tells the old mask only by setting a new one, so the second call has to put it back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Also false when nothing was open. m_fd is cleared even after an error, because Linux has
// released the number by then and a second close could hit a file opened since.
bool CFileHandle::Close()
{
    if (m_fd < 0)
        return false;
    int r = ::close(m_fd);
    m_fd = -1;
    return r == 0;
}

// Keeps reading until size bytes are there or the file ends, so 0 means the end when size is not
// 0. An error after some blocks returns -1 and drops their count, though the position has moved.
std::int64_t CFileHandle::Read(void* buffer, std::size_t size)
{
    std::size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t n = ::read(m_fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// pread leaves the position that Read, Write and Seek share where it was.
std::int64_t CFileHandle::ReadAt(void* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t n = ::pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// A false return may leave the first part of the buffer written.
bool CFileHandle::Write(const void* buffer, std::size_t size)
{
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < size) {
        ssize_t n = ::write(m_fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CFileHandle::WriteAt(const void* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < size) {
        ssize_t n = ::pwrite(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t CFileHandle::Seek(std::int64_t offset, int whence)
{
    return static_cast<std::int64_t>(::lseek(m_fd, static_cast<off_t>(offset), whence));
}

std::int64_t CFileHandle::Tell()
{
    return Seek(0, SEEK_CUR);
}

std::int64_t CFileHandle::GetLength() const
{
    struct stat st{};
    if (::fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// Growing the file fills the new part with zeros; the position stays, even beyond a shortened end.
bool CFileHandle::SetLength(std::uint64_t size)
{
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool CFileHandle::Flush()
{
    return ::fsync(m_fd) == 0;
}

bool CFileHandle::FlushData()
{
    return ::fdatasync(m_fd) == 0;
}

bool CFileHandle::Stat(FILESTATUS& status, const CString& name) const
{
    struct stat st{};
    if (::fstat(m_fd, &st) != 0)
        return false;
    // An open descriptor is already past any link, so the link mark is never set here.
    FillStatus(st, name, false, status);
    return true;
}

namespace {

const wchar_t* FileTypeName(mode_t mode)
{
    if (S_ISFIFO(mode))
        return L"a FIFO";
    if (S_ISDIR(mode))
        return L"a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return L"a device";
    if (S_ISSOCK(mode))
        return L"a socket";
    return L"no file";
}

} // namespace

bool OpenArchiveFile(CFileHandle& file, const CString& path, CString& refusal)
{
    refusal.Empty();
    file.Close();
    // stat never blocks, whatever the path names; the open below checks the
    // type again on its descriptor, so a path switched meanwhile is refused too.
    if (path.IsEmpty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st{};
    // A failing stat is not reported here: Open meets the path again and sets errno for the
    // caller.
    if (::stat(NativePath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        refusal = L"(" + path + L" is " + FileTypeName(st.st_mode) + L", not a regular file.)";
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (file.Open(path, CFileHandle::modeRead | CFileHandle::modeRegularOnly))
        return true;
    // Open's own check on the descriptor ends in EINVAL, so a path switched after the stat gets a
    // text as well, just without the type.
    if (errno == EINVAL)
        refusal = L"(" + path + L" is not a regular file.)";
    return false;
}
