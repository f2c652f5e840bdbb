#pragma once

#include "veskzipadd/sevenzip/C7zUnpacker.h"
#include "veskzipcore/common/ReaderAdapter.h"

#include <vector>

// C7zUnpacker with the one lookup the browser's folder test adds.
class VESKZIPADD_API C7zWalkReader : public C7zUnpacker
{
public:
    // True when some entry's path begins with path and "/" (case counts):
    // a folder that the archive holds no entry of its own for. Moves the walk.
    bool HasEntryBelow(const CString& path);
};

// C7zUnpacker behind IArchiveReader. 7z records name a folder by their flag
// (bIsFolder) and mark a nested entry with bInFolder, never with a trailing
// "/"; the time is the entry's DOS date and time. A path is a folder when a
// folder entry names it or any entry lies below it, so an archive made of
// "docs/a.txt" alone shows and extracts docs as a folder.
class VESKZIPADD_API C7zArchiveReader : public CReaderAdapter<C7zWalkReader, SEVENZIPFILESHORTINFO, SEVENZIPFILEFULLINFO>
{
public:
    bool IsFolder(const CString& path) override;
    // The password is handed to the library instead of asking; the open's
    // password (given or typed) is reported back only when the open had one.
    void SetPassword(const CString& password) override;
    CString GetPassword() const override;

protected:
    BYTE IsFolderRecord(const CString& path, BYTE bIsFolder, BYTE bInFolder) const override;
    CTime GetModifiedTime(const SEVENZIPFILEFULLINFO& record) const override;
};

// A 7z archive stored as numbered volumes, opened from its first one (name.001).
class VESKZIPADD_API C7zVolumesArchiveReader : public C7zArchiveReader
{
public:
    bool Open(const CString& firstVolume) override;
};

// Whether a program file holds a 7z archive behind its stub; never asks for
// a password (an archive whose headers are encrypted is not found).
VESKZIPADD_API bool Probe7zArchive(const CString& path);

// The rows of 7z archives, 7z volumes and program files holding a 7z archive.
void Append7zFormats(std::vector<ARCHIVEFORMAT>& formats);
