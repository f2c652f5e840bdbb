#pragma once

// The fuzz input as a file that a reader opens by path: an anonymous memory
// file rewritten for every input.
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// The path of the file now holding the input; empty when it cannot be written.
inline CString WriteFuzzInput(const std::uint8_t* data, std::size_t size)
{
    static int fd = memfd_create("fuzz-input", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return CString();
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return CString();
    return CString(("/proc/self/fd/" + std::to_string(fd)).c_str());
}
