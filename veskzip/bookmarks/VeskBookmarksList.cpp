#include "veskzip/bookmarks/VeskBookmarksList.h"

#include "platform/UserFolders.h"

bool CVeskBookmarksList::RemoveFolderTree(const CString& folder)
{
    return DeleteFolderContents(folder);
}
