#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"

// One search hit: a file on disk or an entry inside an archive. The path of
// an entry is the archive's path, "/" and the entry's path inside it
// ("a.zip/docs/x.txt", "b.tar.gz/b.tar/y.txt").
struct CFileInfo
{
    int nNumber = 0; // running number of the hit within its search
    int nId = 0;     // equal to the number: the row it was inserted at, the key to delete it
    CString strName;
    CString strPath;
    QWORD qwSize = 0;
    CTime timeModified;
    CTime timeCreated; // birth time where kept, else the modified time
    int nInArchive = 0;
    BYTE bQuickAccess = 0; // found below a Quick Access root
};
