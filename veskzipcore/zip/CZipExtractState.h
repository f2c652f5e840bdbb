#pragma once

#include "platform/CString.h"
#include "platform/SafePath.h"
#include "veskzipcore/zip/CZipExtractJob.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodDecoder.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <sys/types.h>
#include <unordered_set>

// What the ZIP reader keeps between extractions of one opened archive: the
// decoder with its buffers, the byte form of the accepted password that
// opened the current entry, the
// folders whose leftover temporary files were already removed, and where
// every entry's data lies, and the open folders down to the last file written.
class CZipExtractState
{
public:
    CZipMethodDecoder decoder;
    CZipPasswordBytes entryPassword;
    std::unordered_set<CString> cleanedFolders;
    CZipDataRanges ranges; // of every entry, from the open
    CSafeWriteFolder folder; // down to the last file written in this run

    void Clear()
    {
        folder.Reset();
        entryPassword.Clear();
        cleanedFolders.clear();
        ranges.Clear();
    }
};
