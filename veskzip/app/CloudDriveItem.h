#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

// One linked folder shown as a browser root.
class CCloudDriveItem
{
public:
    CString m_strLinkPath; // the link folder the browsers show
    CString m_strFolder;   // the real folder it stands for
    BYTE m_bHasIcon = 0;   // the item has an icon file of its own
    CString m_strIconFile;
};
