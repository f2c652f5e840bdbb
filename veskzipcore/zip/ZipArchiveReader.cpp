/*
 * Offers the ZIP reader to the rest of the program as rows of a format table. Each row carries the
 * probe that recognises an archive and a factory that makes a new reader for it. All the rows
 * share both, so they differ in type, extensions, way of matching, options and abilities.
 */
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
    // The probe is a complete open with a reader of its own, so a file passes exactly when
    // CZipUnpacker can open it.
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
    // The lambda captures nothing, so the row can be copied or moved freely, and each call gives
    // the caller a reader it owns.
    row.fnCreateReader = [] { return std::unique_ptr<IArchiveReader>(std::make_unique<CZipArchiveReader>()); };
    row.dwAbilities = abilities;
    return row;
}

} // namespace

void AppendZipFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    const DWORD editable = ARCHIVE_CAN_EDIT | ARCHIVE_CAN_ADD;
    // ZIP has no switch: it is always opened.
    formats.push_back(ZipRow(ARCHIVE_ZIP, L"ZIP", {L"ZIP"}, MATCH_EXTENSIONS, editable));
    ARCHIVEFORMAT jar = ZipRow(ARCHIVE_JAR, L"JAR", {L"JAR"}, MATCH_EXTENSIONS, editable);
    jar.options = {MakeArchiveOption(L"JAR", L"Java archive (*.jar)", 30)};
    formats.push_back(std::move(jar));
    ARCHIVEFORMAT xap = ZipRow(ARCHIVE_XAP, L"XAP", {L"XAP"}, MATCH_EXTENSIONS, editable);
    xap.options = {MakeArchiveOption(L"XAP", L"Xap archive (*.xap)", 40, true, L"application/x-silverlight-app",
                                     L"application/zip")};
    formats.push_back(std::move(xap));
    // This row and the program file row get no abilities: such archives can't be edited or added
    // to.
    formats.push_back(ZipRow(ARCHIVE_CUSTOM_ZIP, L"Custom ZIP", {}, MATCH_CUSTOM_EXTENSIONS, 0));
    ARCHIVEFORMAT program = ZipRow(ARCHIVE_EXE_ZIP, L"Program file", {L"EXE"}, MATCH_PROGRAM_FILE, 0);
    program.options = {MakeArchiveOption(L"EXE", L"Check for self-extracting archive (*.exe)",
                                         ARCHIVE_PAGE_ORDER_LAST, false)};
    formats.push_back(std::move(program));
}
