#pragma once

#include "veskzipadd/cab/CCabUnpacker.h"
#include "veskzipcore/common/ReaderAdapter.h"

#include <vector>

// The full record with the sizes the interface reads: a cabinet keeps no
// packed size of its own per file.
struct CABENTRYFULLINFO : CABFILEFULLINFO
{
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
};

// CCabUnpacker with its full record widened to the interface's sizes.
class VESKZIPADD_API CCabWalkReader : public CCabUnpacker
{
public:
    using CCabUnpacker::GetFileFullInfo;
    bool GetFileFullInfo(CABENTRYFULLINFO& record)
    {
        record.qwSize = 0;
        if (!CCabUnpacker::GetFileFullInfo(record))
            return false;
        record.qwSize = record.dwSize;
        return true;
    }
};

// CCabUnpacker behind IArchiveReader. The cabinet reader already speaks the
// interface's path form ("/" separators, a folder entry ending with "/") and
// scans the cabinet itself before every operation; an entry's time is its
// DOS date and time.
class VESKZIPADD_API CCabArchiveReader : public CReaderAdapter<CCabWalkReader, CABFILESHORTINFO, CABENTRYFULLINFO>
{
protected:
    CTime GetModifiedTime(const CABENTRYFULLINFO& record) const override;
};

// The rows of cabinets and RAR archives.
void AppendCabFormats(std::vector<ARCHIVEFORMAT>& formats);
