#pragma once

#include "veskzipcore/tar/CTarUnpacker.h"

// The tar reader over a stream reader's tar copy, with the current entry
// open to the stream reader (its records are the stream formats' own).
class CInnerTarUnpacker : public CTarUnpacker
{
public:
    using CTarUnpacker::CurrentEntry;
    using CTarUnpacker::IsArchiveOpen;
    using CTarUnpacker::GetLastReadPath;
};
