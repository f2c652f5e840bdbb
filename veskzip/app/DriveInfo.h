#pragma once

#include "platform/CString.h"

#include <wx/treebase.h>

// One drive root of a browser tree: its mount path and its tree item.
class CDriveInfo
{
public:
    CString m_strRoot;
    wxTreeItemId m_item;
};
