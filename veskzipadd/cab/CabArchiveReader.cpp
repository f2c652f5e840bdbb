#include "veskzipadd/cab/CabArchiveReader.h"

#include "veskzipadd/veskzipadd.h"

CTime CCabArchiveReader::GetModifiedTime(const CABENTRYFULLINFO& record) const
{
    return CTime(DosDateTimeToTime((static_cast<std::uint32_t>(record.wDate) << 16) | record.wTime));
}

void AppendAddFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    ARCHIVEFORMAT row;
    row.nType = ARCHIVE_CAB;
    row.strName = L"Cabinet";
    row.straExtensions = {L"CAB"};
    row.nMatch = MATCH_EXTENSIONS;
    row.fnCreateReader = [] { return std::unique_ptr<IArchiveReader>(std::make_unique<CCabArchiveReader>()); };
    formats.push_back(std::move(row));
}
