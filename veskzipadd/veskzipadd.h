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
