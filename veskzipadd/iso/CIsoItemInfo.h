#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"

#include <vector>

// Where a piece of an entry's data lies. UDF: one allocation descriptor
// (length with the extent type in its two top bits, logical block within the
// partition of the reference). ISO 9660: one directory record's extent
// (length in bytes, logical block, reference 0).
struct VESKZIPADD_API ISOEXTENT
{
    DWORD dwLength = 0;
    DWORD dwPosition = 0;
    WORD wPartition = 0;
};

// One file or folder of a disc image, as the scan at open found it. Paths
// use "/" and name the entry from the image's root.
class VESKZIPADD_API CIsoItemInfo
{
public:
    CIsoItemInfo() = default;
    virtual ~CIsoItemInfo() = default;

    CString m_strName;
    CString m_strPath;
    BYTE m_bIsFolder = 0;
    DWORD m_dwSize = 0; // ISO 9660 data length (of all its extents, at most 0xFFFFFFFF)
    CTime m_timeModified;
    BYTE m_bHidden = 0;
    DWORD m_dwExtent = 0; // ISO 9660 first extent's logical block
    CTime m_timeAccessed; // UDF
    QWORD m_qwSize = 0;   // UDF information length
    QWORD m_qwBlocksRecorded = 0;
    // UDF: the allocation descriptors in order. ISO 9660: the extents of the
    // file in order (one, or several for a file recorded in several records;
    // none for a record without data).
    std::vector<ISOEXTENT> m_arrExtents;
    std::vector<BYTE> m_arrEmbedded; // UDF data held in the file entry
    BYTE m_bEmbedded = 0;
    DWORD m_nVolume = 0; // UDF logical volume

    QWORD m_qwIsoSize = 0; // ISO 9660 data length of all extents (64 bits)
};
