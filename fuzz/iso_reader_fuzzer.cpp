// Fuzz target: the disc image reader's open (recognition and the whole tree
// scan, ISO 9660 and UDF), walk, entry records, LocateFile, IsFolder and
// information texts over one input taken as an image.
#include "FuzzInput.h"
#include "veskzipadd/veskzipadd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString path = WriteFuzzInput(data, size);
    if (path.IsEmpty())
        return 0;

    CIsoUnpacker reader;
    // A failed UDF scan keeps what it listed before the fault: walk that too.
    (void)reader.OpenArchive(path);

    std::vector<CString> some;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        ISOFILESHORTINFO shortInfo;
        ISOFILEFULLINFO fullInfo;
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
