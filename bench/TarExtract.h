#pragma once
// Our tar extraction of a whole archive into target (made first), as the tar
// benchmarks time it; a failure prints the reader's text.
#include "veskzipcore/veskzipcore.h"

#include <cstdio>
#include <filesystem>

namespace bench {

inline bool ExtractTarWithReader(const std::filesystem::path& archive, const std::filesystem::path& target)
{
    std::filesystem::create_directories(target);
    CTarUnpacker reader;
    const bool ok = reader.OpenArchive(CString::FromUtf8(archive.string())) &&
                    reader.UnpackArchive(CString::FromUtf8(target.string()));
    if (!ok)
        std::printf("extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
    return ok;
}

} // namespace bench
