// Fuzz target: the ZIP reader's open, walk, entry records and information
// texts over one input taken as an archive file.
#include "FuzzInput.h"
#include "veskzipcore/veskzipcore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString path = WriteFuzzInput(data, size);
    if (path.IsEmpty())
        return 0;

    CZipUnpacker reader;
    if (!reader.OpenArchive(path)) {
        (void)reader.GetDetailedErrorMessage();
        return 0;
    }
    (void)reader.GetNumRecords();

    // The caller's listing loop, with both records per entry.
    std::vector<CString> some;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        ZIPFILESHORTINFO shortInfo;
        ZIPFILEFULLINFO fullInfo;
        if (!reader.GetFileShortInfo(shortInfo) || !reader.GetFileFullInfo(fullInfo))
            break;
        if (some.size() < 4)
            some.push_back(fullInfo.strPath);
    }

    (void)reader.GetArchiveOutputInfo();
    for (const CString& entry : some) {
        (void)reader.GetFileOutputInfo(entry);
        (void)reader.IsFolder(entry);
        const int slash = entry.ReverseFind(L'/');
        if (slash > 0)
            (void)reader.GetFolderOutputInfo(entry.Left(slash));
    }
    reader.CloseArchive();
    return 0;
}
