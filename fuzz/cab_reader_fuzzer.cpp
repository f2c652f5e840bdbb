// Fuzz target: the cabinet reader's open, scan, walk, records, folder test
// and information texts over one input taken as a cabinet.
#include "FuzzInput.h"
#include "veskzipadd/veskzipadd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Puts the input behind a path, opens it, walks the entries and then asks for the texts of the
// first four paths kept. Input that does not open ends the run early with 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString path = WriteFuzzInput(data, size);
    if (path.IsEmpty())
        return 0;

    CCabUnpacker reader;
    if (!reader.OpenArchive(path))
        return 0;

    std::vector<CString> some;
    bool ok = reader.InitScan();
    while (ok) {
        // The result is tested only after the records are read, so the entry that comes with false
        // is still read.
        ok = reader.FindNextFileW();
        CABFILESHORTINFO shortInfo;
        CABFILEFULLINFO fullInfo;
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
        // Skips entries without a folder (-1) or with only a leading slash (0); "a/b.txt" gives 1
        // and the folder "a".
        if (slash > 0)
            (void)reader.GetFolderOutputInfo(entry.Left(slash));
    }
    reader.CloseArchive();
    return 0;
}
