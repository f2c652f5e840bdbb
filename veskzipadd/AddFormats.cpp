// The formats libveskzipadd reads, for the callers' format tables.
#include "veskzipadd/veskzipadd.h"
#include "veskzipadd/cab/CabArchiveReader.h"
#include "veskzipadd/sevenzip/SevenZipArchiveReader.h"

void AppendAddFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    AppendCabFormats(formats);
    Append7zFormats(formats);
}
