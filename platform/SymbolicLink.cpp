/*
 * Reads, tests, creates and removes symbolic links with calls that act on the link itself, apart
 * from the one stat that asks whether a target exists. Creating goes through a temporary link and
 * a rename, so the old link stays in place until the new one takes over. The two functions that
 * change the disk report failure as false plus a text.
 */
#include "platform/SymbolicLink.h"

#include "platform/FileSystem.h"
#include "platform/LeftoverFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CString ErrorText(int error)
{
    return CString::FromUtf8(std::strerror(error));
}

} // namespace

CString ReadLinkTarget(const CString& link)
{
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink(NativePath(link).c_str(), buffer.data(), buffer.size());
    // readlink does not tell when it cuts a target short, so a completely filled buffer is treated
    // as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return CString();
    buffer.resize(static_cast<std::size_t>(length));
    CString target = CString::FromUtf8(buffer);
    // A relative target counts from the link's folder, not from the current one.
    if (target[0] != L'/')
        target = JoinPath(GetParentPath(link), target);
    return target;
}

bool IsDanglingLink(const CString& path)
{
    struct stat st {};
    const std::string native = NativePath(path);
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    if (::stat(native.c_str(), &st) == 0)
        return false;
    // Other errors, such as a folder that may not be searched, leave it open whether the target
    // exists, so the link is not called dangling.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
}

bool CreateSymbolicLink(const CString& link, const CString& target, CString& error)
{
    const std::string native = NativePath(link);
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = ErrorText(EEXIST);
        return false;
    }
    // A fresh name beside the link, then one rename over any old link.
    NoteLeftoverFolder(GetParentPath(link));
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        // Lying in the same folder keeps the rename within one file system. For link "l" and
        // process 812 the first name is "l.vesk-link-812-0".
        temporary = native + ".vesk-link-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        if (::symlink(NativePath(target).c_str(), temporary.c_str()) == 0)
            break;
        // Only a name already taken is worth another number, up to 100.
        if (errno != EEXIST || attempt >= 100) {
            error = ErrorText(errno);
            return false;
        }
    }
    // Narrows the window in which a file made there meanwhile would be replaced.
    if (::lstat(native.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        ::unlink(temporary.c_str());
        error = ErrorText(EEXIST);
        return false;
    }
    if (::rename(temporary.c_str(), native.c_str()) != 0) {
        // The text is made before the unlink, which could change errno.
        error = ErrorText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool RemoveSymbolicLink(const CString& link, CString& error)
{
    const std::string native = NativePath(link);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) {
        // Already gone counts as success.
        if (errno == ENOENT)
            return true;
        error = ErrorText(errno);
        return false;
    }
    if (!S_ISLNK(st.st_mode)) {
        error = L"It is a file or folder, not a link.";
        return false;
    }
    if (::unlink(native.c_str()) != 0) {
        error = ErrorText(errno);
        return false;
    }
    return true;
}
