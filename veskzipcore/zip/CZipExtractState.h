#pragma once

#include "platform/CString.h"
#include "platform/SafePath.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodDecoder.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <sys/types.h>
#include <unordered_set>

// Where one entry's data lies and how it is deciphered, set up before the
// decoder runs.
struct ZIPENTRYDATA
{
    QWORD qwPos = 0;    // first byte of the compressed data (after a cipher header)
    QWORD qwLength = 0; // compressed bytes (without cipher header and code)
    DWORD dwMethod = 0; // the real method (under AES too)
    bool bAes = false;
    bool bTraditional = false;
    int nAesVersion = 0; // 1 or 2 (AE-1, AE-2) for AES entries
    CZipCryptoAes aes;
    CZipCryptoTraditional traditional;
};

// What the ZIP reader keeps between extractions of one opened archive: the
// decoder with its buffers, the byte form of the accepted password that
// opened the current entry, the mask that extracted modes pass through, the
// folders whose leftover temporary files were already removed, and where
// every entry's data lies, and the folder of the last file written.
class CZipExtractState
{
public:
    CZipMethodDecoder decoder;
    CZipPasswordBytes entryPassword;
    mode_t umask = 022;
    std::unordered_set<CString> cleanedFolders;
    CZipDataRanges ranges; // of every entry, from the open
    CSafeWriteFolder folder; // of the last file written in this run

    void Clear()
    {
        folder.Reset();
        entryPassword.Clear();
        cleanedFolders.clear();
        ranges.Clear();
    }
};
