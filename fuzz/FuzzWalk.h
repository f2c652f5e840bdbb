#pragma once

// What every reader's fuzz target does after an open: the caller's listing
// loop with both records per entry, LocateFile, and the information texts.
#include "platform/CString.h"

#include <vector>

// Walks every entry reading both records; the paths of the first four.
template <class SHORTINFO, class FULLINFO, class READER>
std::vector<CString> WalkRecords(READER& reader)
{
    std::vector<CString> some;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        SHORTINFO shortInfo;
        FULLINFO fullInfo;
        if (!reader.GetFileShortInfo(shortInfo) || !reader.GetFileFullInfo(fullInfo))
            break;
        if (some.size() < 4)
            some.push_back(fullInfo.strPath);
    }
    return some;
}

// The archive's text, and for each entry its own, IsFolder and its folder's text.
template <class READER>
void ReadTexts(READER& reader, const std::vector<CString>& entries)
{
    (void)reader.GetArchiveOutputInfo();
    for (const CString& entry : entries) {
        (void)reader.GetFileOutputInfo(entry);
        (void)reader.IsFolder(entry);
        const int slash = entry.ReverseFind(L'/');
        if (slash > 0)
            (void)reader.GetFolderOutputInfo(entry.Left(slash));
    }
}

// The walk, then LocateFile with the full record and the texts of a few entries.
template <class SHORTINFO, class FULLINFO, class READER>
void WalkAndDescribe(READER& reader)
{
    const std::vector<CString> some = WalkRecords<SHORTINFO, FULLINFO>(reader);
    for (const CString& entry : some) {
        if (reader.LocateFile(entry)) {
            FULLINFO located;
            (void)reader.GetFileFullInfo(located);
        }
    }
    ReadTexts(reader, some);
}
