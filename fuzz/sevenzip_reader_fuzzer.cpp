// Fuzz target: one input taken as a 7z archive, through the format table:
// open, walk, records, folder test and information texts.
#include "FuzzInput.h"
#include "FuzzTableReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString path = WriteFuzzInput(data, size);
    if (!path.IsEmpty())
        WalkThroughTable(ARCHIVE_7Z, path);
    return 0;
}
