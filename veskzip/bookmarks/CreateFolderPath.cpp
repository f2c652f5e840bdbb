#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include "platform/FileSystem.h"

#include <cerrno>

// Apart from the tree: the file-manager helper makes folders with it too.
bool CVeskBookmarksTree::CreateFolderPath(CString strPath)
{
    while (strPath.GetLength() > 1 && strPath[strPath.GetLength() - 1] == L'/')
        strPath = strPath.Left(strPath.GetLength() - 1);
    if (strPath.IsEmpty()) {
        errno = ENOENT;
        return false;
    }
    FILESTATUS status = GetFileStatus(strPath);
    if (status.bExists) {
        if (!status.bIsFolder)
            errno = ENOTDIR;
        return status.bIsFolder;
    }
    // Nothing is created relative to the working folder.
    if (strPath[0] != L'/') {
        errno = EINVAL;
        return false;
    }
    int slash = strPath.ReverseFind(L'/');
    CString parent = slash == 0 ? CString(L"/") : strPath.Left(slash);
    if (!CreateFolderPath(parent))
        return false;
    if (CreateDirectoryW(strPath))
        return true;
    // Another process may have made it meanwhile; else mkdir's reason stands.
    const int error = errno;
    if (IsFolderPath(strPath))
        return true;
    errno = error;
    return false;
}
