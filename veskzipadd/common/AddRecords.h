#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipcore/common/Records.h"

// Entry records of the additional readers, one short and one full per
// format. Value types: default construction gives empty strings and zero
// numbers; the reader clears a record before it fills it. Paths use "/" as
// separator; a folder is named without a trailing "/".
//
// Folder flags: 7z and RAR set bIsFolder for a folder entry at the top level
// and bInFolder (only) for a folder entry inside a folder, neither for a
// file; a folder entry carries only its path and flags. Cabinet: bIsFolder
// for a path that ends with "/", bInFolder for a file whose path holds "/".
// Disc images: bIsFolder for a directory, bInFolder when the path holds "/".

struct VESKZIPADD_API SEVENZIPFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPADD_API SEVENZIPFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
    DWORD dwAttributes = 0;
    DWORD dwDosDateTime = 0; // local time: DOS date in the high 16 bits, DOS time in the low 16 bits
    DWORD dwCRC32 = 0;
    CString strMethod;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPADD_API CABFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPADD_API CABFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    DWORD dwSize = 0;
    WORD wDate = 0;
    WORD wTime = 0;
    WORD wAttributes = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPADD_API ISOFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPADD_API ISOFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    DWORD dwExtent = 0;     // ISO 9660 extent (logical block); 0 for UDF
    DWORD dwSize = 0;       // ISO 9660 data length; 0 for UDF
    QWORD qwSize = 0;       // UDF information length; 0 for ISO 9660
    QWORD qwPackedSize = 0; // UDF recorded bytes; 0 for ISO 9660
    CTime timeModified;
    CTime timeAccessed; // UDF only
    BYTE bHidden = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPADD_API RARFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
    BYTE bSplitAfter = 0; // the entry continues in the next volume
};

struct VESKZIPADD_API RARFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    CString strReserved;
    DWORD dwVersionNeeded = 0;
    DWORD dwVersionNeededCopy = 0;
    DWORD dwFlags = 0; // 0x02 continued in the next volume, 0x20 directory
    DWORD dwMethod = 0;
    DWORD dwDosDateTime = 0;
    DWORD dwCRC32 = 0;
    DWORD dwPackedSizeLow = 0;
    DWORD dwPackedSizeHigh = 0;
    DWORD dwSizeLow = 0;
    DWORD dwSizeHigh = 0;
    DWORD dwAttributes = 0;
    DWORD dwAttributesCopy = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
    BYTE bSplitAfter = 0;
};

// Name parts and folder flags of a 7z or RAR entry: a file gets extension
// (after the last "." of the whole path), title and file name and neither
// flag; a folder only its path and bIsFolder (top level) or bInFolder
// (inside a folder).
template <typename RECORD>
void SetArchiveEntryNames(RECORD& record, const CString& path, bool isFolder)
{
    if (isFolder) {
        record.strPath = path;
        const bool nested = path.Find(L'/') >= 0;
        record.bIsFolder = nested ? 0 : 1;
        record.bInFolder = nested ? 1 : 0;
        return;
    }
    SetRecordNameParts(record, path, false);
    record.bInFolder = 0;
}
