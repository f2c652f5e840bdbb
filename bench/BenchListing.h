// What the listing benchmarks time: one line per entry (size, date, path)
// through a reader's walk, then the archive's, one folder's and one file's
// information texts. Any reader with the engine interface will do. Like a
// listing tool's output to /dev/null, the text goes through one block that is
// counted and emptied whenever it fills, never held whole (growing a string
// of tens of megabytes costs more in page faults than the walk itself).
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
    constexpr std::size_t kBlock = 64 * 1024; // characters
    std::wstring block;
    block.reserve(kBlock + 1024);
    std::size_t size = 0;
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
        block += line.str();
        ++entries;
        if (block.size() >= kBlock) {
            size += block.size();
            block.clear();
        }
    }
    size += block.size();
    size += reader.GetArchiveOutputInfo().str().size();
    size += reader.GetFolderOutputInfo(folder).str().size();
    if (!file.IsEmpty())
        size += reader.GetFileOutputInfo(file).str().size();
    reader.CloseArchive();
    return size;
}

} // namespace bench
