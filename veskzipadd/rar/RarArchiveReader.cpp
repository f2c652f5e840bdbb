#include "veskzipadd/rar/RarArchiveReader.h"

namespace {

QWORD JoinSize(DWORD low, DWORD high)
{
    return (static_cast<QWORD>(high) << 32) | low;
}

} // namespace

bool CRarWalkReader::GetFileShortInfo(RARFILESHORTINFO& record)
{
    while (CRarUnpacker::GetFileShortInfo(record)) {
        if (!record.bSplitAfter)
            return true;
        FindNextFileW();
    }
    return false;
}

bool CRarWalkReader::GetFileFullInfo(RARENTRYFULLINFO& record)
{
    while (CRarUnpacker::GetFileFullInfo(record)) {
        if (!record.bSplitAfter) {
            record.qwSize = JoinSize(record.dwSizeLow, record.dwSizeHigh);
            record.qwPackedSize = JoinSize(record.dwPackedSizeLow, record.dwPackedSizeHigh);
            return true;
        }
        FindNextFileW();
    }
    return false;
}

void CRarArchiveReader::SetPassword(const CString& password)
{
    WipeString(m_reader.m_strPassword);
    m_reader.m_strPassword = password;
    m_reader.m_bUsePassword = 1;
}

CString CRarArchiveReader::GetPassword() const
{
    return m_reader.m_bPasswordEntered ? m_reader.m_strPassword : CString();
}

CTime CRarArchiveReader::GetModifiedTime(const RARENTRYFULLINFO& record) const
{
    return CTime(DosDateTimeToTime(record.dwDosDateTime));
}

ARCHIVEFORMAT MakeRarFormat()
{
    ARCHIVEFORMAT row = MakeAdapterFormat<CRarArchiveReader>(ARCHIVE_RAR, L"RAR", {L"RAR"});
    row.fnProbe = [](const CString& path) {
        // An empty password in place of the question: a probe never asks.
        CRarUnpacker reader;
        reader.m_bUsePassword = 1;
        return reader.OpenArchive(path);
    };
    row.nProgramFileType = ARCHIVE_RAR;
    row.options = {MakeArchiveOption(L"RAR", L"RAR archive (*.rar)", 20)};
    row.dwAbilities = ARCHIVE_CAN_PASSWORD;
    row.strPasswordList = L"RAR";
    return row;
}
