#pragma once

// The entry that CZipPacker is writing: its source, header fields, extra
// fields and cipher state. Internal to libveskzipcore.

#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipPasswordBytes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The entry being written.
struct CZipPacker::ENTRY
{
    static constexpr WORD kVersionDefault = 20;

    CString strFilePath;
    std::string name; // UTF-8
    CFileHandle source;
    // A symbolic link is stored as itself: its text is the entry's data.
    bool bLink = false;
    std::string linkText;
    std::size_t nLinkRead = 0;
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

    // The entry's data from the file, or from the link's text: up to size
    // bytes (fewer only at the end), -1 on a read error.
    std::int64_t ReadSource(BYTE* buffer, std::size_t size)
    {
        if (!bLink)
            return source.Read(buffer, size);
        const std::size_t n = std::min(size, linkText.size() - nLinkRead);
        std::copy_n(linkText.data() + nLinkRead, n, buffer);
        nLinkRead += n;
        return static_cast<std::int64_t>(n);
    }
    bool RewindSource()
    {
        nLinkRead = 0;
        return bLink || source.Seek(0, SEEK_SET) == 0;
    }
};
