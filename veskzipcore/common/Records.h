#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"

#include <cstdint>

// Records that cross the library boundary. All are value types: default
// construction gives empty strings and zero numbers, copies copy every field.
// Paths inside archives use "/" as separator; a folder entry ends with "/".

// Packing settings for CZipPacker::SetIni.
struct VESKZIPCORE_API INIPACK
{
    BYTE bRefreshEachItem = 0;
    BYTE bFastAppend = 0;
    BYTE bFilesWithoutPaths = 0;
    BYTE bFoldersWithoutPaths = 0;
    BYTE bAskBeforeUpdating = 0;
    int nLevel = 0;
    int nMethod = 0; // 0 store, 8 deflate, 12 bzip2, 14 LZMA, 98 PPMd
    BYTE bUseExtensionMap = 0;
    BYTE bEncrypt = 0;
    CString strPassword;
    int nEncryption = 0; // 0 traditional; 1, 2, 3 AES-128, -192, -256
};

// Extraction settings for every reader's SetIni.
struct VESKZIPCORE_API INIUNPACK
{
    BYTE bFilesWithoutPaths = 0;
    BYTE bFoldersWithoutPaths = 0;
    BYTE bArchivesWithoutPaths = 0;
    BYTE bAskBeforeOverwriting = 0;
};

// Yes To All answers of the replace confirmation, one per kind of file.
struct VESKZIPCORE_API INIYESTOALL
{
    BYTE bYesToAllNormal = 0;
    BYTE bYesToAllSystem = 0;
    BYTE bYesToAllReadOnly = 0;
    BYTE bYesToAllHidden = 0;
};

struct VESKZIPCORE_API ZIPFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    DWORD dwReserved = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPCORE_API ZIPFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    CString strReserved;
    DWORD dwVersionMadeBy = 0;
    DWORD dwVersionNeeded = 0;
    DWORD dwFlags = 0;
    DWORD dwMethod = 0; // 99 for AES (AE-1/AE-2)
    DWORD dwDosDateTime = 0;
    DWORD dwCRC32 = 0;
    QWORD qwPackedSize = 0;
    QWORD qwSize = 0;
    DWORD dwInternalAttributes = 0;
    DWORD dwExternalAttributes = 0;
    QWORD qwLocalHeaderOffset = 0;
    DWORD dwAesStrength = 0; // 0 none, 1/2/3 AES-128/192/256
    DWORD dwAesMethod = 0;   // the real method under AES
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPCORE_API TARFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE chTypeFlag = ' ';
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

struct VESKZIPCORE_API TARFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE chTypeFlag = ' ';
    CString strUser;
    CString strGroup;
    CString strLink;
    CString strMode;
    CTime timeModified;
    QWORD qwPackedSize = 0; // data size rounded up to 512
    QWORD qwSize = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
};

// gzip, bzip2 and xz files share one short layout.
struct VESKZIPCORE_API GZIPFILESHORTINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
    BYTE bReserved = 0;
    BYTE chTypeFlag = ' '; // the inner tar entry's type, " " for the single member
};
using BZIP2FILESHORTINFO = GZIPFILESHORTINFO;
using XZFILESHORTINFO = GZIPFILESHORTINFO;

// gzip and bzip2 share one full layout.
struct VESKZIPCORE_API GZIPFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    CString strComment;
    CString strOS;
    BYTE bMethod = 0; // 8 deflate, 12 bzip2
    CTime timeModified;
    DWORD dwCRC32 = 0;
    QWORD qwPackedSize = 0;
    QWORD qwSize = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
    BYTE bReserved = 0;
    BYTE chTypeFlag = ' ';
    CString strUser;
    CString strGroup;
    CString strLink;
    CString strMode;
};
using BZIP2FILEFULLINFO = GZIPFILEFULLINFO;

struct VESKZIPCORE_API XZFILEFULLINFO
{
    CString strExtension;
    CString strTitle;
    CString strFileName;
    CString strPath;
    CString strReserved;
    CString strMethod; // filter chain and check
    CTime timeModified;
    DWORD dwReserved = 0;
    QWORD qwPackedSize = 0;
    QWORD qwSize = 0;
    BYTE bInFolder = 0;
    BYTE bIsFolder = 0;
    BYTE bReserved = 0;
    BYTE chTypeFlag = ' ';
    CString strUser;
    CString strGroup;
    CString strLink;
    CString strMode;
};

// Exported for callers that keep a packed file's description; no engine
// operation fills or reads it.
struct VESKZIPCORE_API PACKEDFILEINFO
{
    CString strPath;
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
};

// The name parts of every short and full record, from an entry path with "/"
// separators: extension after the last "." of the whole path, file name
// after the last "/", title = file name up to its last ".", bInFolder when
// the path holds a "/". A folder entry gets only its path and bIsFolder.
template <typename RECORD>
void SetRecordNameParts(RECORD& record, const CString& path, bool isFolder)
{
    record.strPath = path;
    record.bIsFolder = isFolder ? 1 : 0;
    if (isFolder) {
        record.strExtension.Empty();
        record.strTitle.Empty();
        record.strFileName.Empty();
        record.bInFolder = 0;
        return;
    }
    // Assigned into the record's own buffers: a walk that reuses one record
    // allocates nothing per entry for its name parts.
    const std::wstring& text = record.strPath.str();
    const std::size_t dot = text.rfind(L'.');
    if (dot == std::wstring::npos)
        record.strExtension.Empty();
    else
        record.strExtension.str().assign(text, dot + 1);
    const std::size_t slash = text.rfind(L'/');
    record.strFileName.str().assign(text, slash == std::wstring::npos ? 0 : slash + 1);
    const std::size_t titleDot = record.strFileName.str().rfind(L'.');
    record.strTitle.str().assign(record.strFileName.str(), 0, titleDot);
    record.bInFolder = slash == std::wstring::npos ? 0 : 1;
}
