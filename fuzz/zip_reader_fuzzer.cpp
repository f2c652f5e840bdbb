// Fuzz target: the ZIP reader's open, walk, entry records and information
// texts over one input taken as an archive file.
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

    CZipUnpacker reader;
    if (!reader.OpenArchive(path)) {
        (void)reader.GetDetailedErrorMessage();
        return 0;
    }
    (void)reader.GetNumRecords();

    // The caller's listing loop, with both records per entry.
    const std::vector<CString> some = WalkRecords<ZIPFILESHORTINFO, ZIPFILEFULLINFO>(reader);

    ReadTexts(reader, some);
    reader.CloseArchive();
    return 0;
}
