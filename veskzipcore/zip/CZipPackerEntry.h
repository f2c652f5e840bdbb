#pragma once

// The entry that CZipPacker is writing: its source, header fields, extra
// fields and cipher state. Internal to libveskzipcore.

#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <string>
#include <vector>

// The entry being written.
struct CZipPacker::ENTRY
{
    static constexpr WORD kVersionDefault = 20;

    CString strFilePath;
    std::string name; // UTF-8
    CFileHandle source;
    QWORD qwSize = 0;          // the file's size when it was opened
    DWORD dwAttributes = 0;
    DWORD dwDosDateTime = 0;
    int nMethod = ZIP_METHOD_DEFLATE; // chosen
    int nLevel = 6;
    WORD wMethod = 0;          // written: store for an empty file
    WORD wFlags = 0;
    WORD wVersionNeeded = kVersionDefault;
    bool bZip64 = false;
    int nAesStrength = 0;      // 1 to 3 for AES
    bool bTraditional = false;
    CZipPasswordBytes password;
    QWORD qwLocalHeaderOffset = 0;
    std::vector<BYTE> localExtra;
    QWORD qwDataStart = 0;     // first byte after the local header and its extra field
    QWORD qwPos = 0;           // where the next byte of the entry goes
    DWORD dwCRC = 0;
    DWORD dwFirstPassCRC = 0;  // traditional encryption: CRC read before the data
    BYTE aesExtra[CZipCryptoAes::kExtraFieldLength] = {};
    CZipCryptoTraditional traditional;
    CZipCryptoAes aes;
};
