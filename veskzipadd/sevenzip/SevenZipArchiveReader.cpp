/*
 * Fits the 7z unpacker to the reader interface and adds its rows to the table of formats. Folder
 * questions look for a folder entry first and then search the paths for anything below it.
 * SetPassword and GetPassword work on fields of the wrapped reader, so a password has to be set
 * before the open that should use it. The probe works on an unpacker of its own and closes what it
 * opened.
 */
#include "veskzipadd/sevenzip/SevenZipArchiveReader.h"

#include <string_view>

bool C7zWalkReader::HasEntryBelow(const CString& path)
{
    // The slash keeps "doc" from matching "docs/a.txt".
    const std::wstring below = path.str() + L'/';
    return FindEntry(
        [&](std::wstring_view entry, bool) { return entry.starts_with(below); });
}

bool C7zArchiveReader::IsFolder(const CString& path)
{
    return m_reader.IsFolder(path) || m_reader.HasEntryBelow(path);
}

void C7zArchiveReader::SetPassword(const CString& password)
{
    // The old text is wiped first, as the assignment may release its buffer with the characters
    // still in it.
    WipeString(m_reader.m_strPassword);
    m_reader.m_strPassword = password;
    m_reader.m_bUsePassword = 1;
}

CString C7zArchiveReader::GetPassword() const
{
    return m_reader.m_bPasswordEntered ? m_reader.m_strPassword : CString();
}

BYTE C7zArchiveReader::IsFolderRecord(const CString&, BYTE bIsFolder, BYTE bInFolder) const
{
    return bIsFolder || bInFolder ? 1 : 0;
}

CTime C7zArchiveReader::GetModifiedTime(const SEVENZIPFILEFULLINFO& record) const
{
    return CTime(DosDateTimeToTime(record.dwDosDateTime));
}

bool C7zVolumesArchiveReader::Open(const CString& firstVolume)
{
    m_bOpen = m_reader.OpenMultiVolumeArchive(firstVolume);
    return m_bOpen;
}

bool Probe7zArchive(const CString& path)
{
    // An empty password in place of the question: a probe never asks.
    C7zUnpacker reader;
    reader.m_bUsePassword = 1;
    if (!reader.OpenArchive(path))
        return false;
    reader.CloseArchive();
    return true;
}

namespace {

// The two rows differ in adapter, type, name and extensions; the password ability and list are set
// here so that they stay the same for both.
template <class ADAPTER>
ARCHIVEFORMAT SevenZipRow(int type, const wchar_t* name, std::vector<CString> extensions)
{
    ARCHIVEFORMAT row = MakeAdapterFormat<ADAPTER>(type, name, std::move(extensions));
    row.dwAbilities = ARCHIVE_CAN_PASSWORD;
    row.strPasswordList = L"7z"; // archives and volumes share one list
    return row;
}

} // namespace

void Append7zFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    ARCHIVEFORMAT archives = SevenZipRow<C7zArchiveReader>(ARCHIVE_7Z, L"7z", {L"7Z"});
    // A self-extractor keeps its 7z archive behind the program stub.
    archives.fnProbe = Probe7zArchive;
    archives.nProgramFileType = ARCHIVE_7Z;
    archives.options = {MakeArchiveOption(L"7Z", L"7-Zip archive (*.7z)", 50)};
    formats.push_back(std::move(archives));
    ARCHIVEFORMAT volumes = SevenZipRow<C7zVolumesArchiveReader>(ARCHIVE_7Z_VOLUMES, L"7z volumes", {L"001"});
    volumes.options = {MakeArchiveOption(L"001", L"7-Zip multi-volume archive (*.001)", 60, true,
                                         L"application/x-vesk-7z-volume")};
    formats.push_back(std::move(volumes));
}
