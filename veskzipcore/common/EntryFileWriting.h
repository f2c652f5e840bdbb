#pragma once

// What the readers that copy an entry's bytes straight from the archive file
// share when they write the entry's file.
#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class CSafeWriteFolder;

// Copies up to size bytes of in at offset to the current end of out inside
// the kernel; the bytes copied, -1 on error, -2 when the kernel cannot copy
// between these files (then the caller reads and writes itself).
std::int64_t KernelCopyRange(int in, QWORD offset, int out, std::size_t size);
// The same into out at outOffset; out's own position is neither used nor moved.
std::int64_t KernelCopyRange(int in, QWORD offset, int out, QWORD outOffset, std::size_t size);

// How WriteEntryFile ended.
enum class ENTRYFILE
{
    Written,     // the file is complete at its name
    NotCreated,  // no file could be created in the folder
    NotCopied,   // copy returned false; nothing is left
    NotFinished, // its time, mode or close failed; nothing is left
};

// Writes the file name in the open folder: a free name is created and
// written in place (a failure removes it again); an existing file is only
// ever replaced by renaming a complete one, written under a temporary name
// beside it, over it. copy fills the file; then the modification
// time (seconds since 1970 UTC) and, when permissions is not -1, those
// permission bits are set.
ENTRYFILE WriteEntryFile(CSafeWriteFolder& folder, const CString& name,
                         const std::function<bool(CFileHandle&)>& copy, std::int64_t modified,
                         int permissions = -1);
