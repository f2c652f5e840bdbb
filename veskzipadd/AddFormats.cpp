// The formats libveskzipadd reads, for the callers' format tables.
#include "veskzipadd/veskzipadd.h"
#include "veskzipadd/cab/CabArchiveReader.h"
#include "veskzipadd/iso/IsoArchiveReader.h"
#include "veskzipadd/rar/RarArchiveReader.h"
#include "veskzipadd/sevenzip/SevenZipArchiveReader.h"

// Adds to the end of the list, so entries already there stay ahead: cabinet first, then RAR, ISO
// and 7z.
void AppendAddFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    AppendCabFormats(formats);
    formats.push_back(MakeRarFormat());
    ARCHIVEFORMAT iso = MakeAdapterFormat<CIsoArchiveReader>(ARCHIVE_ISO, L"Disc image", {L"ISO"});
    // The option must be set before the move below, which empties iso.
    iso.options = {MakeArchiveOption(L"ISO", L"Iso image (*.iso)", 180)};
    formats.push_back(std::move(iso));
    Append7zFormats(formats);
}
