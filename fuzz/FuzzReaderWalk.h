#pragma once

// What a caller does with an open reader: the listing loop with both records
// per entry, then the texts, LocateFile and IsFolder of a few entries.
#include "platform/CString.h"

#include <vector>

template <typename SHORT, typename FULL, typename READER>
void WalkAndDescribe(READER& reader)
{
    std::vector<CString> some;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        SHORT shortInfo;
        FULL fullInfo;
        if (!reader.GetFileShortInfo(shortInfo) || !reader.GetFileFullInfo(fullInfo))
            break;
        if (some.size() < 4)
            some.push_back(fullInfo.strPath);
    }

    (void)reader.GetArchiveOutputInfo();
    for (const CString& entry : some) {
        if (reader.LocateFile(entry)) {
            FULL located;
            (void)reader.GetFileFullInfo(located);
        }
        (void)reader.GetFileOutputInfo(entry);
        (void)reader.IsFolder(entry);
        const int slash = entry.ReverseFind(L'/');
        if (slash > 0)
            (void)reader.GetFolderOutputInfo(entry.Left(slash));
    }
}
