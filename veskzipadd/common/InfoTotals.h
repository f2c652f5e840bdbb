#pragma once

#include "platform/CString.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <cstdint>

// Sums of a folder or archive information text of the 7z and RAR readers.
struct INFOTOTALS
{
    std::uint64_t qwFiles = 0;
    std::uint64_t qwSize = 0;
    std::uint64_t qwPacked = 0;
    CFolderMap folders;
};

// "Files - n, Folders - n, Size - n bytes, Packed - n bytes, Ratio - n%".
inline CString FormatInfoTotals(const INFOTOTALS& totals)
{
    CString text;
    text.Format(L"Files - %s, Folders - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                FormatOfNumber64(totals.qwFiles), FormatOfNumber64(totals.folders.size()),
                FormatOfNumber64(totals.qwSize), FormatOfNumber64(totals.qwPacked),
                CalcRatio(totals.qwPacked, totals.qwSize));
    return text;
}
