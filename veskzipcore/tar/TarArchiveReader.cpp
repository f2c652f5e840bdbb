/*
 * Adds a first-record check to the adapter's open and supplies the tar format row. The check reads
 * through its own file handle, and its refusal text takes precedence over the adapter's error.
 */
#include "veskzipcore/tar/TarArchiveReader.h"

#include "platform/FileSystem.h"
#include "veskzipcore/tar/TarFormat.h"

bool IsTarArchiveFile(const CString& path)
{
    CFileHandle file;
    CString refusal;
    if (!OpenArchiveFile(file, path, refusal))
        return false;
    BYTE record[512];
    // A file shorter than 512 bytes, even an empty one, is refused here.
    if (file.ReadAt(record, sizeof(record), 0) != static_cast<std::int64_t>(sizeof(record)))
        return false;
    return IsEmptyRecord(record) || IsTarChecksumValid(record);
}

bool CTarArchiveReader::Open(const CString& archivePath)
{
    // A text left from an earlier refusal would hide the adapter's error for this attempt.
    m_strOpenError.Empty();
    if (!CReaderAdapter::Open(archivePath))
        return false;
    if (IsTarArchiveFile(archivePath))
        return true;
    // The adapter's open has already succeeded, so refusing must undo it.
    Close();
    m_strOpenError = kErrorNotTar;
    return false;
}

CString CTarArchiveReader::GetDetailedError() const
{
    return m_strOpenError.IsEmpty() ? CReaderAdapter::GetDetailedError() : m_strOpenError;
}

void AppendTarFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    ARCHIVEFORMAT row = MakeAdapterFormat<CTarArchiveReader>(ARCHIVE_TAR, L"tar", {L"TAR"});
    row.options = {MakeArchiveOption(L"TAR", L"TAR archive (*.tar)", 130)};
    formats.push_back(std::move(row));
}
