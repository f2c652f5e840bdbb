#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include "platform/FileSystem.h"

// Apart from the tree: the file-manager helper makes folders with it too.
bool CVeskBookmarksTree::CreateFolderPath(CString strPath)
{
    while (strPath.GetLength() > 1 && strPath[strPath.GetLength() - 1] == L'/')
        strPath = strPath.Left(strPath.GetLength() - 1);
    if (strPath.IsEmpty())
        return false;
    FILESTATUS status = GetFileStatus(strPath);
    if (status.bExists)
        return status.bIsFolder;
    // Nothing is created relative to the working folder.
    if (strPath[0] != L'/')
        return false;
    int slash = strPath.ReverseFind(L'/');
    CString parent = slash == 0 ? CString(L"/") : strPath.Left(slash);
    if (!CreateFolderPath(parent))
        return false;
    return CreateDirectoryW(strPath) || IsFolderPath(strPath);
}
