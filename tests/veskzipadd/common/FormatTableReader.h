#pragma once

// A reader of one format through the format table, opened on an archive, as
// the program reaches every reader.
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline std::unique_ptr<IArchiveReader> OpenReader(int type, const CString& path)
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendCoreFormats(rows);
    AppendAddFormats(rows);
    for (const ARCHIVEFORMAT& row : rows) {
        if (row.nType != type || !row.fnCreateReader)
            continue;
        std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
        if (reader->Open(path))
            return reader;
        ADD_FAILURE() << path.ToUtf8() << ": " << reader->GetDetailedError().ToUtf8();
        return nullptr;
    }
    ADD_FAILURE() << "no reader of type " << type;
    return nullptr;
}
