#include "veskzipcore/stream/StreamArchiveReader.h"

#include "platform/FileSystem.h"

#include <cstring>

namespace {

// The first length bytes of the regular file; false when it is shorter.
bool ReadHead(const CString& path, char* head, std::size_t length)
{
    CFileHandle file;
    return file.Open(path, CFileHandle::modeRead | CFileHandle::modeRegularOnly) &&
           file.ReadAt(head, length, 0) == static_cast<std::int64_t>(length);
}

} // namespace

// ID1, ID2 and CM (deflate, the only method gzip defines).
bool CGZipArchiveReader::HasSignature(const CString& archivePath) const
{
    char head[3];
    return ReadHead(archivePath, head, sizeof head) && CGZipUnpacker::CheckHeaderGZFile(reinterpret_cast<BYTE*>(head));
}

// "BZh" and the block size digit 1 to 9.
bool CBZip2ArchiveReader::HasSignature(const CString& archivePath) const
{
    char head[4];
    return ReadHead(archivePath, head, sizeof head) && std::memcmp(head, "BZh", 3) == 0 && head[3] >= '1' &&
           head[3] <= '9';
}

void AppendStreamFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    formats.push_back(MakeAdapterFormat<CGZipArchiveReader>(ARCHIVE_GZIP, L"gzip", {L"GZ", L"GZIP", L"TGZ"}));
    formats.push_back(MakeAdapterFormat<CBZip2ArchiveReader>(ARCHIVE_BZIP2, L"bzip2",
                                                             {L"BZ", L"BZ2", L"BZIP2", L"TBZ", L"TBZ2"}));
    formats.push_back(MakeAdapterFormat<CXzArchiveReader>(ARCHIVE_XZ, L"xz", {L"XZ", L"TXZ"}));
}
