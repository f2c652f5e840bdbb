// Fuzz target: the disc image reader's open (recognition and the whole tree
// scan, ISO 9660 and UDF), walk, entry records, LocateFile, IsFolder and
// information texts over one input taken as an image.
#include "FuzzInput.h"
#include "FuzzWalk.h"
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

    const std::vector<CString> some = WalkRecords<ISOFILESHORTINFO, ISOFILEFULLINFO>(reader);

    ReadTexts(reader, some);
    reader.CloseArchive();
    return 0;
}
