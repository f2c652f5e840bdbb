#pragma once

// What the readers that copy an entry's bytes straight from the archive file
// share when they write the entry's file.
#include "platform/CString.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

// A name for the temporary file beside a target ("<prefix>" and 12 random
// letters and digits), renamed over the target once the entry is complete.
CString MakeTemporaryEntryName(const char* prefix);

// Copies up to size bytes of in at offset to the current end of out inside
// the kernel; the bytes copied, -1 on error, -2 when the kernel cannot copy
// between these files (then the caller reads and writes itself).
std::int64_t KernelCopyRange(int in, QWORD offset, int out, std::size_t size);
