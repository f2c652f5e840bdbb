#pragma once

#include "veskzipadd/rar/CRarUnpacker.h"
#include "veskzipcore/common/ReaderAdapter.h"

// The full record with the sizes the interface reads, joined from their
// two halves.
struct RARENTRYFULLINFO : RARFILEFULLINFO
{
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
};

// CRarUnpacker with its records fitted to the walk of the interface: a
// record that continues in a missing volume is passed over (its data cannot
// be read), and the full record carries 64-bit sizes.
class VESKZIPADD_API CRarWalkReader : public CRarUnpacker
{
public:
    bool GetFileShortInfo(RARFILESHORTINFO& record);
    bool GetFileFullInfo(RARENTRYFULLINFO& record);
};

// CRarUnpacker behind IArchiveReader. Paths use "/"; nested folders are
// marked by bInFolder without a trailing "/"; an entry's time is its local
// DOS date and time. A set of volumes opens from its first volume.
class VESKZIPADD_API CRarArchiveReader : public CReaderAdapter<CRarWalkReader, RARFILESHORTINFO, RARENTRYFULLINFO>
{
public:
    // The password of an archive whose headers are encrypted, handed to the
    // library instead of asking; the typed one is reported back.
    void SetPassword(const CString& password) override;
    CString GetPassword() const override;

protected:
    BYTE IsFolderRecord(const CString&, BYTE bIsFolder, BYTE bInFolder) const override
    {
        return bIsFolder || bInFolder;
    }
    CTime GetModifiedTime(const RARENTRYFULLINFO& record) const override;
};

// The RAR row: matched by its extension, and found by its probe (the
// archive opens; never asks for a password) inside a program file, which
// then opens as RAR; it takes remembered passwords.
ARCHIVEFORMAT MakeRarFormat();
