#pragma once

#include "platform/CString.h"

// The folder tree of the bookmarks manager. Its folder helper needs no tree
// and is used by the frame and the options as well.
class CVeskBookmarksTree
{
public:
    // Makes sure a folder exists, creating missing parents first. True when
    // the path is (now) a folder; false for an existing non-folder, an empty
    // or relative path that does not exist, or a folder that cannot be made.
    static bool CreateFolderPath(CString strPath);
};
