#pragma once

// The walk over the local headers that stands in for the central directory
// of a file that has lost its end record (a file cut short): the entries
// from the file's start whose header and data lie wholly inside the file, as
// central headers made from their local headers. Internal to libveskzipcore.

#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipcore/zip/ZipFormat.h"

#include <string>
#include <vector>

class CZipReadWindow;

// Why the walk over the local headers stopped.
enum class ZipScanStop {
    FileEnd,          // the file ends right after the last complete entry
    EndsInside,       // the file ends inside an entry (strCutName) or its data descriptor
    CentralDirectory, // a central header follows the entries (the directory is cut short)
    NoHeader,         // other bytes follow the entries (at qwStopPos)
};

struct ZIPLOCALSCAN
{
    // Central headers of the complete entries in file order, as a central
    // directory of an archive with no prefix would hold them: the local
    // header's fields, the sizes and CRC of a data descriptor, the local
    // extra field without its ZIP64 block and a ZIP64 block of the central
    // form where a value needs one.
    std::vector<BYTE> directory;
    QWORD qwEntries = 0;
    QWORD qwLastRecordPos = 0; // position of the last record in directory (qwEntries > 0)
    ZipScanStop stop = ZipScanStop::FileEnd;
    QWORD qwStopPos = 0;     // file position where the walk stopped
    // EndsInside: the stored name and flags of the entry the file ends in
    // (empty when its header itself is cut).
    std::string strCutName;
    WORD wCutFlags = 0;
};

// Walks the local headers from the file's start, reading through window.
// An entry whose flag bit 3 defers its sizes to a data descriptor ends where
// a descriptor (with or without its signature) records the length of the
// data before it. False when the file does not begin with a local header or
// cannot be read: it is no ZIP this walk can list.
bool ScanZipLocalHeaders(CFileHandle& file, CZipReadWindow& window, ZIPLOCALSCAN& scan);
