// The formats libveskzipadd reads, for the callers' format tables.
#include "veskzipadd/veskzipadd.h"
#include "veskzipadd/cab/CabArchiveReader.h"
#include "veskzipadd/iso/IsoArchiveReader.h"
#include "veskzipadd/rar/RarArchiveReader.h"
#include "veskzipadd/sevenzip/SevenZipArchiveReader.h"

void AppendAddFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    AppendCabFormats(formats);
    formats.push_back(MakeRarFormat());
    formats.push_back(MakeAdapterFormat<CIsoArchiveReader>(ARCHIVE_ISO, L"Disc image", {L"ISO"}));
    Append7zFormats(formats);
}
