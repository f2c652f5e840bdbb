/*
 * Recognizes gzip and bzip2 files by their first bytes and adds the three stream formats to the
 * format list. CStreamArchiveReader::Open asks for the signature after the reader has opened the
 * file, and closes it again when the answer is no. The signature is read through a handle of its
 * own, so the reader's handle is not used. The xz format has no test here because its reader
 * checks the magic when it opens.
 */
#include "veskzipcore/stream/StreamArchiveReader.h"

#include "platform/FileSystem.h"

#include <cstring>

namespace {

// The first length bytes of the regular file; false when it is shorter.
bool ReadHead(const CString& path, char* head, std::size_t length)
{
    CFileHandle file;
    CString refusal;
    // The refusal text is dropped, since Open sets the format's own message when the signature is
    // missing.
    return OpenArchiveFile(file, path, refusal) && file.ReadAt(head, length, 0) == static_cast<std::int64_t>(length);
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
    // The digit is compared as a character, so '9' passes and '0' does not.
    return ReadHead(archivePath, head, sizeof head) && std::memcmp(head, "BZh", 3) == 0 && head[3] >= '1' &&
           head[3] <= '9';
}

void AppendStreamFormats(std::vector<ARCHIVEFORMAT>& formats)
{
    // The shared MIME database lacks .gzip and .bzip2: they get types of our own.
    ARCHIVEFORMAT gzip = MakeAdapterFormat<CGZipArchiveReader>(ARCHIVE_GZIP, L"gzip", {L"GZ", L"GZIP", L"TGZ"});
    gzip.options = {
        MakeArchiveOption(L"GZ", L"GZip archive (*.gz)", 70),
        MakeArchiveOption(L"GZIP", L"GZip archive (*.gzip)", 80, true, L"application/x-vesk-gzip",
                          L"application/gzip"),
        MakeArchiveOption(L"TGZ", L"GZip compressed Tar archive (*.tgz)", 140),
    };
    formats.push_back(std::move(gzip));
    ARCHIVEFORMAT bzip2 = MakeAdapterFormat<CBZip2ArchiveReader>(ARCHIVE_BZIP2, L"bzip2",
                                                                 {L"BZ", L"BZ2", L"BZIP2", L"TBZ", L"TBZ2"});
    bzip2.options = {
        MakeArchiveOption(L"BZ", L"BZip2 archive (*.bz)", 90),
        MakeArchiveOption(L"BZ2", L"BZip2 archive (*.bz2)", 100),
        MakeArchiveOption(L"BZIP2", L"BZip2 archive (*.bzip2)", 110, true, L"application/x-vesk-bzip2",
                          L"application/x-bzip"),
        MakeArchiveOption(L"TBZ", L"BZip2 compressed Tar archive (*.tbz)", 150),
        MakeArchiveOption(L"TBZ2", L"BZip2 compressed Tar archive (*.tbz2)", 160),
    };
    formats.push_back(std::move(bzip2));
    ARCHIVEFORMAT xz = MakeAdapterFormat<CXzArchiveReader>(ARCHIVE_XZ, L"xz", {L"XZ", L"TXZ"});
    xz.options = {
        MakeArchiveOption(L"XZ", L"XZ archive (*.xz)", 120),
        MakeArchiveOption(L"TXZ", L"XZ compressed Tar archive (*.txz)", 170),
    };
    // The rows are appended after those already in the list, in the order gzip, bzip2, xz.
    formats.push_back(std::move(xz));
}
