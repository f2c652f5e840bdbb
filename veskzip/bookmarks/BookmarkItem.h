#pragma once

#include "platform/CString.h"

// One row of the bookmarks manager's list or one item of its tree: a
// bookmark file or a bookmark folder.
class CBookmarkItem
{
public:
    CString m_strPath;   // a bookmark's target; a folder's own path
    CString m_strTitle;  // the label, or the folder's whole name
    int m_nIconKind = 0; // archive store: 0 by target path, 1 folder icon, 2 by extension
    CString m_strFile;   // the ".vkb" file, or the folder
    int m_nIndex = 0;
    bool m_bBookmark = false;
};
