/*
 * Copies a regular file or a symbolic link by building it under a temporary name in the target's
 * folder and renaming that over the target. Until the rename the old target stays as it was, and
 * every earlier failure or cancel lets the CTempName destructor remove the partial copy. File data
 * moves in blocks, by the kernel where the file systems allow it and through a buffer otherwise.
 * The order is fixed: data, then mode and times, then close, then rename.
 */
#include "platform/FileCopy.h"

#include "platform/FileSystem.h"
#include "platform/LeftoverFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr char kTempPrefix[] = ".vesk-copy-";

CString SystemText(int error)
{
    return CString::FromUtf8(std::strerror(error));
}

// "Cannot copy the file a to b: reason."
CString CopyError(const wchar_t* what, const CString& source, const CString& target, int error)
{
    CString text;
    text.Format(L"Cannot copy the %s %s to %s: %s.", what, source.GetString(), target.GetString(),
                SystemText(error).GetString());
    return text;
}

// A descriptor that closes itself.
class CFd
{
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    // Closes now; the error of the close, or 0.
    int Close()
    {
        // The member is cleared before the close so that the destructor cannot close the same
        // number again, which by then could belong to another file.
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// A temporary file or link beside the target, by full path (no folder is
// opened for it: one copy costs as few calls as the copy itself needs);
// removed unless renamed over the target.
class CTempName
{
public:
    explicit CTempName(const CString& target) : m_folder(GetParentPath(target))
    {
        // Without this, an empty parent path would make Create build names in the root folder "/".
        if (m_folder.IsEmpty())
            m_folder = L".";
        m_target = NativePath(target);
        NoteLeftoverFolder(m_folder);
    }
    ~CTempName()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    CTempName(const CTempName&) = delete;
    CTempName& operator=(const CTempName&) = delete;
    // Makes a new name with make(path) (0 or the errno); false with errno.
    template <class MAKE>
    bool Create(MAKE make)
    {
        const std::string folder = NativePath(m_folder) + "/";
        // Only EEXIST leads to another name, at most 16 in all; other errors end the loop at once.
        // m_path is set only after success, so the destructor does not unlink a file that this
        // object did not make.
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::string path = folder + MakeTemporaryName(kTempPrefix);
            const int error = make(path);
            if (error == 0) {
                m_path = path;
                return true;
            }
            if (error != EEXIST) {
                errno = error;
                return false;
            }
        }
        errno = EEXIST;
        return false;
    }
    // Renames the temporary name over the target; false with errno.
    bool RenameOverTarget()
    {
        if (::rename(m_path.c_str(), m_target.c_str()) != 0)
            return false;
        // An empty path tells the destructor that nothing is left to remove. After a failed rename
        // it stays set and the temporary name is unlinked.
        m_path.clear();
        return true;
    }

private:
    CString m_folder;
    std::string m_target;
    std::string m_path;
};

// More means go round again, even when the last call copied nothing.
enum class BLOCK { Done, More, Fail };

// One block by the kernel; bKernel is cleared when the file systems cannot.
BLOCK KernelBlock(int in, int out, std::uint64_t& copied, bool& bKernel)
{
    ssize_t n;
    do {
        // Null offsets make the kernel use and advance the positions of both descriptors, so
        // ReadWriteBlock can take over at the byte where this stopped.
        n = ::copy_file_range(in, nullptr, out, nullptr, kBlockSize, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        bKernel = false;
        return BLOCK::More;
    }
    if (n < 0)
        return BLOCK::Fail;
    copied += static_cast<std::uint64_t>(n);
    return n == 0 ? BLOCK::Done : BLOCK::More;
}

BLOCK ReadWriteBlock(int in, int out, char* buffer, std::uint64_t& copied)
{
    ssize_t n;
    do {
        n = ::read(in, buffer, kBlockSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return BLOCK::Fail;
    if (n == 0)
        return BLOCK::Done;
    // A write may take less than asked: of 262144 bytes read, 100000 written leaves 162144 to send
    // from buffer + 100000.
    for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return BLOCK::Fail;
        done += w;
    }
    copied += static_cast<std::uint64_t>(n);
    return BLOCK::More;
}

} // namespace

bool CopyFileExW(const CString& source, const CString& target, const COPYPROGRESSROUTINE& progress, CString& error,
                 bool* pCancelled)
{
    error.Empty();
    if (pCancelled)
        *pCancelled = false;
    // O_NONBLOCK: a FIFO or device never blocks the open (a regular file
    // ignores the flag).
    CFd in(::open(NativePath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // Type, size, mode and time are read from the open descriptor, so they belong to the file
    // being copied even if its path is renamed meanwhile.
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) {
        error = CopyError(L"file", source, target, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error.Format(L"Cannot copy %s: it is not a regular file.", source.GetString());
        return false;
    }
    CFd out;
    CTempName temp(target);
    if (!temp.Create([&](const std::string& path) {
            // O_EXCL makes a taken name fail with EEXIST, which Create answers with a new name.
            // Mode 0600 limits access to the owner until fchmod sets the final mode.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return errno;
            out.Reset(fd);
            return 0;
        })) {
        error = CopyError(L"file", source, target, errno);
        return false;
    }

    const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t copied = 0;
    bool bKernel = true;
    std::unique_ptr<char[]> buffer;
    if (progress && !progress(total, copied)) {
        if (pCancelled)
            *pCancelled = true;
        error.Format(L"The copy of %s was interrupted.", source.GetString());
        return false;
    }
    for (;;) {
        BLOCK block;
        if (bKernel) {
            block = KernelBlock(in.Get(), out.Get(), copied, bKernel);
            if (!bKernel)
                continue;
        } else {
            if (!buffer)
                buffer = std::make_unique<char[]>(kBlockSize);
            block = ReadWriteBlock(in.Get(), out.Get(), buffer.get(), copied);
        }
        if (block == BLOCK::Fail) {
            error = CopyError(L"file", source, target, errno);
            return false;
        }
        if (block == BLOCK::Done)
            break;
        // This is asked after the last block too, so a cancel at full size still discards the
        // copy. A 1000000-byte file moved in full blocks reports 262144, 524288, 786432 and
        // 1000000.
        if (progress && !progress(total, copied)) {
            if (pCancelled)
                *pCancelled = true;
            error.Format(L"The copy of %s was interrupted.", source.GetString());
            return false;
        }
        // The size the file had at the open ends the copy without a last
        // call that finds the end.
        if (total > 0 && copied >= total)
            break;
    }

    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    // This follows the last write because a write would renew the modification time. The mask
    // drops the set-user-ID and set-group-ID bits, so 04755 becomes 0755.
    if (::fchmod(out.Get(), st.st_mode & 01777) != 0 || ::futimens(out.Get(), times) != 0) {
        error = CopyError(L"file", source, target, errno);
        return false;
    }
    // Some file systems report a failed write only at close, so the close is checked while the old
    // target is still in place.
    if (int closeError = out.Close()) {
        error = CopyError(L"file", source, target, closeError);
        return false;
    }
    if (temp.RenameOverTarget())
        return true;
    error = CopyError(L"file", source, target, errno);
    return false;
}

bool CopySymbolicLinkW(const CString& source, const CString& target, CString& error)
{
    error.Empty();
    std::string text(4096, '\0');
    for (;;) {
        ssize_t n = ::readlink(NativePath(source).c_str(), text.data(), text.size());
        if (n < 0) {
            error = CopyError(L"link", source, target, errno);
            return false;
        }
        // readlink cuts long text silently, so a result that fills the buffer may be incomplete. A
        // text of 4096 bytes fills the first buffer and is accepted on the second try, with 8192.
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            break;
        }
        text.resize(text.size() * 2);
    }
    CTempName temp(target);
    // The link text is reused unchanged, so a relative link is resolved from the target's folder
    // afterwards.
    if (!temp.Create([&](const std::string& path) { return ::symlink(text.c_str(), path.c_str()) == 0 ? 0 : errno; })) {
        error = CopyError(L"link", source, target, errno);
        return false;
    }
    if (temp.RenameOverTarget())
        return true;
    error = CopyError(L"link", source, target, errno);
    return false;
}
