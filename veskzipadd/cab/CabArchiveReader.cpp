#include "veskzipadd/cab/CabArchiveReader.h"

#include "veskzipadd/veskzipadd.h"

CTime CCabArchiveReader::GetModifiedTime(const CABENTRYFULLINFO& record) const
{
    return CTime(DosDateTimeToTime((static_cast<std::uint32_t>(record.wDate) << 16) | record.wTime));
}

void AppendCabFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    formats.push_back(MakeAdapterFormat<CCabArchiveReader>(ARCHIVE_CAB, L"Cabinet", {L"CAB"}));
}
