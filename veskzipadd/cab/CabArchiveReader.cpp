#include "veskzipadd/cab/CabArchiveReader.h"

#include "veskzipadd/veskzipadd.h"

CTime CCabArchiveReader::GetModifiedTime(const CABENTRYFULLINFO& record) const
{
    return CTime(DosDateTimeToTime((static_cast<std::uint32_t>(record.wDate) << 16) | record.wTime));
}

void AppendCabFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    ARCHIVEFORMAT row = MakeAdapterFormat<CCabArchiveReader>(ARCHIVE_CAB, L"Cabinet", {L"CAB"});
    // A self-extracting program keeps its cabinet behind the stub; the reader finds it there.
    row.fnProbe = [](const CString& path) {
        CCabUnpacker reader;
        if (!reader.OpenArchive(path))
            return false;
        reader.CloseArchive();
        return true;
    };
    row.nProgramFileType = ARCHIVE_CAB;
    row.options = {MakeArchiveOption(L"CAB", L"MS-Cabinet (*.cab)", 10)};
    // A folder stored as an entry of its own ("dir\\") shows as one with
    // something below it, even when nothing is.
    row.bFolderEntryIsContent = true;
    formats.push_back(std::move(row));
}
