#pragma once

#include "veskzipcore/veskzipcore.h"

#include <vector>

// The listing loop the callers use: ok = FindFile; while ok: ok =
// FindNextFileW, read the current entry (leave when that fails).
inline std::vector<ZIPFILEFULLINFO> ListEntries(CZipUnpacker& reader)
{
    std::vector<ZIPFILEFULLINFO> entries;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        ZIPFILEFULLINFO record;
        if (!reader.GetFileFullInfo(record))
            break;
        entries.push_back(record);
    }
    return entries;
}

inline std::vector<ZIPFILESHORTINFO> ListShortEntries(CZipUnpacker& reader)
{
    std::vector<ZIPFILESHORTINFO> entries;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        ZIPFILESHORTINFO record;
        if (!reader.GetFileShortInfo(record))
            break;
        entries.push_back(record);
    }
    return entries;
}

// Exposes the reader's open state to the tests.
class CZipUnpackerProbe : public CZipUnpacker
{
public:
    using CZipUnpacker::m_qwCDOffset;
    using CZipUnpacker::m_qwPrefix;
};
