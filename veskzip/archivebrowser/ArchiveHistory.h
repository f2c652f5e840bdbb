#pragma once

#include "platform/CString.h"

#include <cstdint>

// One entry of the archive browser's history, kept by the main frame.
class CArchiveHistory
{
public:
    CString m_strPath;         // full path of the item
    CString m_strName;         // its text in the tree
    std::int64_t m_nIndex = 0; // position in the history
    int m_nImage = -1;         // the item's image
};
