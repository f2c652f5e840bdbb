#pragma once

#include "platform/CString.h"

#include <cstdint>

// One entry of the file browser's history, kept by the main frame.
class CFileHistory
{
public:
    CString m_strPath;        // full path
    CString m_strName;        // last component of the path
    std::int64_t m_nIndex = 0; // position in the history
    int m_nImage = -1;        // small icon of the path
};
