#pragma once

#include "platform/CString.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One drive root of the browsers: the file system root "/" or a mounted
// volume. The record keeps the mount path; the text is for display only.
struct DRIVEROOT
{
    CString strRoot;      // mount path, such as "/" or "/media/user/USB STICK"
    CString strName;      // display text
    bool bRemovable = false; // a volume under /media, /run/media or /mnt
};

// The drive roots in order: "/" first, then the mounted volumes under
// /media, /run/media and /mnt in the order of the mount table. False when the
// mount table cannot be read (the list then holds "/" only).
bool GetDriveRoots(std::vector<DRIVEROOT>& roots);
// The same from the text of a mount table (/proc/self/mountinfo format).
void ParseDriveRoots(std::string_view mountInfo, std::vector<DRIVEROOT>& roots);
// Where GetDriveRoots reads the mount table: /proc/self/mountinfo, or the
// text a test puts here.
std::function<std::string()>& DriveMountInfoSource();
// The display text of a drive root: "File System" for "/", else the last
// component of the mount path.
CString GetDriveDisplayName(const CString& root);
