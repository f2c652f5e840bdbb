#pragma once

#include "platform/CString.h"

#include <cstdint>

// Texts about files and folders on disk that the file browser shows.

// Counts the entries of a folder (not below it): sub-folders (links to
// folders count as folders) and every other entry as a file. False when the
// folder cannot be read (both counts then 0).
bool CountFolderEntries(const CString& folder, std::uint64_t& folders, std::uint64_t& files);

// The status text of a path: "Objects: n" for a folder (files counted only
// when bShowFiles), "Size - n bytes, Modified - time" with ", Attributes - "
// for a file, empty when nothing is there.
CString GetPathInfoText(const CString& path, bool bShowFiles);

// A time in seconds since 1970 as local "%x %X" in the user's locale.
CString FormatFileTime(std::int64_t seconds);

// The detail lines of the replace and rename questions: "size: 1 234 bytes",
// and label + the time as local "%x, %X" (empty for a time that cannot be
// shown).
CString FormatSizeLine(std::uint64_t size);
CString FormatTimeLine(const wchar_t* label, std::int64_t seconds);

// Times of a path (following a final link); false when nothing is there.
// created is 0 when the file system keeps no creation time.
struct FILETIMES
{
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
};
bool GetFileTimes(const CString& path, FILETIMES& times);
