// What the listing benchmarks time: one line per entry (size, date, path)
// through a reader's walk, then the archive's, one folder's and one file's
// information texts. Any reader with the engine interface will do.
#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <cstddef>
#include <string>

namespace bench {

// The size of the listing text; entries counts the walk.
template <class READER, class RECORD>
std::size_t ListWithTexts(READER& reader, const CString& folder, const CString& file, std::size_t& entries)
{
    std::wstring listing;
    entries = 0;
    bool more = reader.FindFile();
    while (more) {
        more = reader.FindNextFileW();
        RECORD record;
        if (!reader.GetFileFullInfo(record))
            break;
        CString line;
        line.Format(L"%9s  %s  %s\n", FormatOfNumber64(record.qwSize),
                    FormatTimeInUserLocale(DosDateTimeToTm(record.dwDosDateTime), L"%x %X"), record.strPath);
        listing += line.str();
        ++entries;
    }
    listing += reader.GetArchiveOutputInfo().str();
    listing += reader.GetFolderOutputInfo(folder).str();
    if (!file.IsEmpty())
        listing += reader.GetFileOutputInfo(file).str();
    reader.CloseArchive();
    return listing.size();
}

} // namespace bench
