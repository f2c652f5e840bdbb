#include "veskzipcore/zip/ZipArchiveReader.h"

CTime CZipArchiveReader::GetModifiedTime(const ZIPFILEFULLINFO& record) const
{
    return CTime(DosDateTimeToTime(record.dwDosDateTime));
}

namespace {

bool ProbeZip(const CString& path)
{
    // A program file's ZIP archive lies behind its stub: only the end record tells.
    CZipUnpacker reader;
    if (!reader.OpenArchive(path))
        return false;
    reader.CloseArchive();
    return true;
}

ARCHIVEFORMAT ZipRow(int type, const wchar_t* name, std::vector<CString> extensions, int match, DWORD abilities)
{
    ARCHIVEFORMAT row;
    row.nType = type;
    row.strName = name;
    row.straExtensions = std::move(extensions);
    row.nMatch = match;
    row.fnProbe = ProbeZip;
    row.nProgramFileType = ARCHIVE_EXE_ZIP;
    row.fnCreateReader = [] { return std::unique_ptr<IArchiveReader>(std::make_unique<CZipArchiveReader>()); };
    row.dwAbilities = abilities;
    return row;
}

} // namespace

void AppendZipFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    const DWORD editable = ARCHIVE_CAN_EDIT | ARCHIVE_CAN_ADD;
    formats.push_back(ZipRow(ARCHIVE_ZIP, L"ZIP", {L"ZIP"}, MATCH_EXTENSIONS, editable));
    formats.push_back(ZipRow(ARCHIVE_JAR, L"JAR", {L"JAR"}, MATCH_EXTENSIONS, editable));
    formats.push_back(ZipRow(ARCHIVE_XAP, L"XAP", {L"XAP"}, MATCH_EXTENSIONS, editable));
    formats.push_back(ZipRow(ARCHIVE_CUSTOM_ZIP, L"Custom ZIP", {}, MATCH_CUSTOM_EXTENSIONS, 0));
    formats.push_back(ZipRow(ARCHIVE_EXE_ZIP, L"Program file", {L"EXE"}, MATCH_PROGRAM_FILE, 0));
}
