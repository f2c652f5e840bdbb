/*
 * Renames in one renameat2 call, so nothing can appear at the target between check and rename;
 * empty paths give EINVAL.
 */
#include "platform/FileMove.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

bool MoveFileNoReplace(const CString& from, const CString& to)
{
    if (from.IsEmpty() || to.IsEmpty()) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(AT_FDCWD, NativePath(from).c_str(), AT_FDCWD, NativePath(to).c_str(), RENAME_NOREPLACE) == 0;
}
