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

    WalkAndDescribe<TARFILESHORTINFO, TARFILEFULLINFO>(reader);
    reader.CloseArchive();
    return 0;
}
