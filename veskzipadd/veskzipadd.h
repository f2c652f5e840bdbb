#pragma once

// The public contract of libveskzipadd: the entry records of the additional
// readers and the reader classes that callers construct.
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"
#include "veskzipadd/cab/CCabUnpacker.h"
#include "veskzipadd/sevenzip/C7zUnpacker.h"
#include "veskzipadd/iso/CIsoUnpacker.h"
#include "veskzipadd/rar/CRarUnpacker.h"

#include "veskzipcore/common/ArchiveReader.h"

#include <vector>

// Appends the rows of the formats libveskzipadd reads (cabinets, RAR, disc
// images, 7z archives and volumes) to a caller's format table.
VESKZIPADD_API void AppendAddFormats(std::vector<ARCHIVEFORMAT>& formats);
