#pragma once

#include "veskzipcore/zip/ZipMethodDecoder.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

// What the ZIP reader keeps between extractions of one opened archive: the
// decoder with its buffers, and the byte form of the accepted password that
// opened the current entry.
class CZipExtractState
{
public:
    CZipMethodDecoder decoder;
    CZipPasswordBytes entryPassword;

    void Clear() { entryPassword.Clear(); }
};
