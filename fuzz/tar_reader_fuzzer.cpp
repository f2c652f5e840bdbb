// Fuzz target: the tar reader's open, walk, entry records, LocateFile and
// information texts over one input taken as a tar file.
#include "FuzzInput.h"
#include "FuzzWalk.h"
#include "veskzipcore/veskzipcore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString path = WriteFuzzInput(data, size);
    if (path.IsEmpty())
        return 0;

    CTarUnpacker reader;
    if (!reader.OpenArchive(path))
        return 0;

    // The caller's listing loop, with both records per entry.
    const std::vector<CString> some = WalkRecords<TARFILESHORTINFO, TARFILEFULLINFO>(reader);

    for (const CString& entry : some) {
        if (reader.LocateFile(entry)) {
            TARFILEFULLINFO located;
            (void)reader.GetFileFullInfo(located);
        }
    }
    ReadTexts(reader, some);
    reader.CloseArchive();
    return 0;
}
