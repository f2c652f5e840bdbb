#pragma once

#include "platform/CString.h"

#include <string>
#include <vector>
#include <wx/dataobj.h>

// What the browser trees put on a drag. A drag offers the private format
// first (rendered at once), then "text/uri-list". The private format's name
// carries the process id, so the drag of another process never matches it
// and our drop targets read only drags of this process that way.
struct DRAGPAYLOAD
{
    long nProcessId = 0;
    int nTreeKind = 0; // 1 archive tree, 2 file tree
    CString strPath;   // the dragged item's path
};

// The private format of this process.
wxDataFormat GetOwnDragFormat();
// The file-list format ("text/uri-list").
wxDataFormat GetUriListFormat();

std::string EncodeDragPayload(const DRAGPAYLOAD& payload);
// False (payload untouched) for bytes that are no payload.
bool DecodeDragPayload(const void* data, std::size_t size, DRAGPAYLOAD& payload);

// A file list: "file://" URIs, each line ended by CR LF; names that are not
// valid UTF-8 stay byte for byte.
std::string MakeUriList(const std::vector<CString>& paths);
// The local paths of a file list; URIs of other schemes are left out.
std::vector<CString> ParseUriList(const void* data, std::size_t size);
