#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

#include <string>
#include <sys/types.h>

// What a killed process leaves beside the user's data (a temporary copy, a
// half-made archive, an undo record) is removed at the next start of the
// program or the helper. Nothing scans the disk for it: before a process
// makes such a file it notes the folder in a private place of the user
// ($XDG_CACHE_HOME/Vesk-ZIP.Pending, mode 0700), one note file per process
// named "<pid>-<start time>" so that a later process can tell whether the
// writer still runs. A folder is noted once per process: a walk that makes
// thousands of files in one folder costs one note.
//
// The sweep removes, in the folders of processes that no longer run, only
// what was ours: regular files of the effective user that were there before
// the sweep began and whose names hold the dead process's id after a
// ".vesk-" mark (".vesk-copy-<pid>-…", ".<name>.vesk-<pid>-….tmp", the
// links "<name>.vesk-link-<pid>-…" too), and undo records (".~<name>.vesk-undo")
// whose archive is gone, unless a running process noted the same folder.

// The temporary names of CSafeFolder::CreateTemporaryFile and the other
// writers of temporary names: prefix + "<pid>-" + random letters. The sweep
// takes a name only when its prefix ends in ".vesk-" or ".vesk-<word>-"
// (".vesk-copy-", ".vesk-part-"); a process that no longer runs includes a
// zombie not yet reaped.
VESK_PLATFORM_API std::string MakeTemporaryName(const char* prefix);

// Notes the folder (open by descriptor, or by path) before this process
// makes a temporary name or an undo record in it. Cheap after the first
// call for a folder; the note is best effort: false when it could not be
// written (the file is then only removed by its own writer).
VESK_PLATFORM_API bool NoteLeftoverFolder(int folderFd);
VESK_PLATFORM_API bool NoteLeftoverFolder(const CString& folder);

// Whether name is one of the temporary names that the sweep takes (for the
// process id pid), and whether it is an undo record (archive receives the
// name of its archive).
VESK_PLATFORM_API bool IsTemporaryNameOf(const std::string& name, pid_t pid);
VESK_PLATFORM_API bool IsUndoRecordName(const std::string& name, std::string& archive);

// Removes the leftovers of this user's processes that no longer run, then
// their notes; returns how many files were removed.
VESK_PLATFORM_API int SweepLeftoverFiles();

// The folder of the notes (for tests).
VESK_PLATFORM_API CString GetLeftoverNotesFolder();
