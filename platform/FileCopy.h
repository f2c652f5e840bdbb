#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

#include <cstdint>
#include <functional>

// Told after the start and after each block of a copy: the file's size and
// the bytes copied so far. False cancels the copy.
using COPYPROGRESSROUTINE = std::function<bool(std::uint64_t total, std::uint64_t copied)>;

// Copies a regular file (a link to one is followed) to target: the data goes
// in 256 KiB blocks (copy_file_range where the file systems allow it, else
// read and write) into an exclusively created temporary name beside target,
// which gets the source's mode (never set-user or set-group bits) and
// modification time and is then renamed over target. So target is either
// what it was or the whole copy: a cancel or a failure removes the temporary
// file and leaves target untouched. A symbolic link at target is replaced,
// never written through; a folder there makes the copy fail. False with the
// detailed text in error; bCancelled tells a cancel by progress.
VESK_PLATFORM_API bool CopyFileExW(const CString& source, const CString& target, const COPYPROGRESSROUTINE& progress,
                                   CString& error, bool* pCancelled = nullptr);

// Copies a symbolic link as a link holding the same text (its target is never
// read), made under a temporary name beside target and renamed over it.
// False with the detailed text in error.
VESK_PLATFORM_API bool CopySymbolicLinkW(const CString& source, const CString& target, CString& error);
