#pragma once

#include "veskzipcore/tar/CTarUnpacker.h"
#include "veskzipcore/tar/TarFormat.h"

#include <utility>

// The tar reader over a stream reader's tar copy, with the current entry
// open to the stream reader (its records are the stream formats' own).
class CInnerTarUnpacker : public CTarUnpacker
{
public:
    using CTarUnpacker::CurrentEntry;
    using CTarUnpacker::IsArchiveOpen;
    using CTarUnpacker::GetLastReadPath;

    // Opens the reader on a copy that is still being written: file reads it
    // back, and the walk's reads beyond what was written go to feed (which
    // writes what it hands out to the copy). path names the copy for texts.
    void OpenOnFeed(CFileHandle&& file, const CString& path, ITarFeed& feed)
    {
        CloseArchive();
        ClearDetailedError();
        ClearDamage();
        m_fileArchive = std::move(file);
        m_strArchivePath = path;
        m_pWindow->SetFeed(&feed);
    }
    // The copy is complete: reads go to the file alone.
    void LeaveFeed() { m_pWindow->SetFeed(nullptr); }
    // The copy is given up: closed, and what its walk took for damage forgotten.
    void GiveUpFeed()
    {
        CloseArchive();
        ClearDamage();
    }
};
