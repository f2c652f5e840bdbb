#pragma once

#include "veskzipadd/iso/CIsoUnpacker.h"
#include "veskzipcore/common/ReaderAdapter.h"

// CIsoUnpacker with its full record in the interface's sizes: an ISO 9660
// entry keeps its size in dwSize, a UDF entry in qwSize (the other is 0);
// an ISO 9660 entry is stored whole, so its packed size is its size.
class VESKZIPADD_API CIsoWalkReader : public CIsoUnpacker
{
public:
    using CIsoUnpacker::GetFileFullInfo;
    bool GetFileFullInfo(ISOFILEFULLINFO& record)
    {
        if (!CIsoUnpacker::GetFileFullInfo(record))
            return false;
        record.qwSize += record.dwSize;
        if (!IsUdf())
            record.qwPackedSize = record.qwSize;
        return true;
    }
};

// CIsoUnpacker behind IArchiveReader. The image reader marks a folder by its
// flag only (paths use "/" and carry no trailing "/"), which the adapter's
// default folder test reads; its switches start cleared, so an extraction
// needs PrepareUnpack first. An open that fails lists nothing, even when the
// reader kept the items it read before the fault.
class VESKZIPADD_API CIsoArchiveReader : public CReaderAdapter<CIsoWalkReader, ISOFILESHORTINFO, ISOFILEFULLINFO>
{
public:
    bool Open(const CString& archivePath) override;
    bool StartWalk(const CString& scope, bool bDetails) override;

protected:
    CTime GetModifiedTime(const ISOFILEFULLINFO& record) const override { return record.timeModified; }
};
