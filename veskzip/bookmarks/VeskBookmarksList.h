#pragma once

#include "platform/CString.h"

// The list of bookmark files. Here only its folder removal, which the file
// browser shares.
class CVeskBookmarksList
{
public:
    // Deletes everything inside folder (the folder itself stays): never
    // through a symbolic link - a link inside is removed, its target stays.
    // False when anything is left or the folder cannot be opened.
    static bool RemoveFolderTree(const CString& folder);
};
