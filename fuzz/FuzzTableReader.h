#pragma once

// What a fuzz target does with a reader reached through the format table,
// as the browsers reach it: open, a walk with details, the folder test and
// the information texts of a few entries and their folders.
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"

#include <memory>
#include <vector>

inline void WalkThroughTable(int type, const CString& path)
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendAddFormats(rows);
    for (const ARCHIVEFORMAT& row : rows) {
        if (row.nType != type || !row.fnCreateReader)
            continue;
        std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
        // A known empty password: the open never asks.
        reader->SetPassword(CString());
        if (!reader->Open(path))
            return;
        std::vector<CString> some;
        reader->StartWalk(CString(), true);
        ARCHIVEENTRY entry;
        while (reader->NextEntry(entry) == WALKSTEP::Entry) {
            if (some.size() < 4)
                some.push_back(entry.strPath);
        }
        (void)reader->GetArchiveOutputInfo();
        for (const CString& item : some) {
            (void)reader->IsFolder(item);
            (void)reader->GetFileOutputInfo(item);
            const int slash = item.ReverseFind(L'/');
            if (slash > 0)
                (void)reader->GetFolderOutputInfo(item.Left(slash));
        }
        reader->Close();
        return;
    }
}
