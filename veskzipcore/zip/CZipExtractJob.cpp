#include "veskzipcore/zip/CZipExtractJob.h"

#include "platform/CTime.h"
#include "veskzipcore/common/DecoderMemoryLimit.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/zip/CZipUnpacker.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodDecoder.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The entry's decoder failure as the reader's detailed text.
const wchar_t* DecodeFailureText(ZIPCODERESULT result, DWORD method)
{
    switch (result) {
    case ZIPCODERESULT::DataError:
        // LZMA and PPMd damage shows in the CRC, as does a short store.
        return (method == 8 || method == 12) ? CZipUnpacker::kErrorDecompressing : CZipUnpacker::kErrorCrc;
    case ZIPCODERESULT::SizeMismatch:
        return CZipUnpacker::kErrorCrc;
    case ZIPCODERESULT::ReadError:
        return CZipUnpacker::kErrorDecompressing;
    case ZIPCODERESULT::WriteError:
        return EntryWriteFailureText(errno, CZipUnpacker::kErrorWriting);
    case ZIPCODERESULT::NoMemory:
        return CZipUnpacker::kErrorNoMemory;
    case ZIPCODERESULT::MemoryLimit:
        return kErrorDecoderMemoryLimit;
    default:
        return CZipUnpacker::kErrorMethodNotSupported;
    }
}

// A failure the data itself causes: with traditional encryption, also what
// a wrong password that passed the check byte gives (the coder parameters of
// LZMA and PPMd, read from deciphered garbage, among them).
bool IsDataFault(ZIPCODERESULT result)
{
    return result == ZIPCODERESULT::DataError || result == ZIPCODERESULT::SizeMismatch ||
           result == ZIPCODERESULT::Unsupported;
}

constexpr DWORD kHostUnix = 3;

// The permissions an extracted file gets: the stored Unix mode (permission
// bits only, never set-id bits, and only what the umask lets through) for
// entries made on Unix, given at the file's creation; the DOS read-only bit
// removes the write bits afterwards.
mode_t CreationPermissions(const ZIPFILEFULLINFO& record)
{
    const DWORD unixMode = record.dwExternalAttributes >> 16;
    const DWORD type = unixMode & S_IFMT;
    // Some writers store the permission bits without a type.
    if ((record.dwVersionMadeBy >> 8) == kHostUnix && unixMode != 0 && (type == 0 || type == S_IFREG))
        return static_cast<mode_t>(unixMode & 0777);
    return 0666;
}

bool ApplyDosAttributes(int fd, const ZIPFILEFULLINFO& record)
{
    const DWORD unixMode = record.dwExternalAttributes >> 16;
    if ((record.dwVersionMadeBy >> 8) == kHostUnix && unixMode != 0)
        return true; // the mode came with the creation (a link or device entry has none)
    if (record.dwExternalAttributes & 0x1) {
        struct stat st{};
        if (::fstat(fd, &st) != 0)
            return false;
        return ::fchmod(fd, st.st_mode & 07555) == 0;
    }
    return true;
}

constexpr std::size_t kMiB = std::size_t(1) << 20;

} // namespace

bool CZipExtractJob::IsSymbolicLink() const
{
    return (record.dwVersionMadeBy >> 8) == kHostUnix && ((record.dwExternalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

bool CZipExtractJob::CreateFile()
{
    // A link's text is its data: gathered in memory, never more than a link takes.
    if (IsSymbolicLink())
        return (record.qwSize <= kMaxEntryLinkText && writer.CreateLink(folder, GetFileNamePart(strFullPath))) ||
               Fail(CZipUnpacker::kErrorCreatingLink);
    return writer.Create(folder, GetFileNamePart(strFullPath), CreationPermissions(record)) ||
           Fail(CZipUnpacker::kErrorCreatingFile);
}

std::size_t CZipExtractJob::EstimateMemory(DWORD dwMethod, QWORD qwSize, const BYTE* wordBytes)
{
    switch (dwMethod) {
    case ZIP_METHOD_BZIP2:
        return 4 * kMiB; // the largest block's tables
    case ZIP_METHOD_LZMA:
        // The dictionary never exceeds the entry (nor 256 MiB); the
        // probability tables take at most 6 MiB.
        return static_cast<std::size_t>(std::min<QWORD>(qwSize, 256 * kMiB)) + 8 * kMiB;
    case ZIP_METHOD_PPMD:
        if (wordBytes)
            return ((((wordBytes[0] | (wordBytes[1] << 8)) >> 4) & 0xFF) + 1) * kMiB;
        return 256 * kMiB;
    default:
        return 0;
    }
}

bool CZipExtractJob::Decode(CZipMethodDecoder& decoder, CFileHandle& archive,
                            const std::function<bool(QWORD)>& progress)
{
    bool decryptFailed = false;
    ZIPCODERSTREAMS streams;
    streams.read = [&](BYTE* buffer, std::size_t size) -> std::ptrdiff_t {
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(size, data.qwLength));
        if (want == 0)
            return 0;
        const std::int64_t got = archive.ReadAt(buffer, want, data.qwPos);
        if (got < 0)
            return -1;
        if (got == 0) {
            data.qwLength = 0; // truncated archive: the data ends early
            return 0;
        }
        const auto n = static_cast<std::size_t>(got);
        if (data.bAes) {
            if (!data.aes->DecryptBuffer(buffer, n)) {
                decryptFailed = true;
                return -1;
            }
        } else if (data.bTraditional) {
            data.traditional->DecryptBuffer(buffer, n);
        }
        data.qwPos += n;
        data.qwLength -= n;
        return static_cast<std::ptrdiff_t>(n);
    };
    CFileHandle& file = writer.File();
    QWORD written = 0;
    const QWORD limit = writer.IsLink() ? kMaxEntryLinkText : ~QWORD(0);
    streams.write = [&](const BYTE* bytes, std::size_t size) {
        written += size;
        return written <= limit && file.Write(bytes, size);
    };
    streams.progress = [&](QWORD qwPlain, QWORD) { return progress(qwPlain); };
    const ZIPCODERESULT coded = decoder.Decode(static_cast<WORD>(data.dwMethod), record.qwSize, streams);
    if (coded == ZIPCODERESULT::Stopped) {
        result = RESULT::Stopped;
        return false;
    }
    if (decryptFailed)
        return Fail(CZipUnpacker::kErrorAuthentication);
    if (coded != ZIPCODERESULT::Ok)
        return Fail(data.bTraditional && IsDataFault(coded) ? CZipUnpacker::kErrorWrongPasswordOrCorrupt
                                                            : DecodeFailureText(coded, data.dwMethod));
    return true;
}

bool CZipExtractJob::Verify(CZipMethodDecoder& decoder, CFileHandle& archive)
{
    if (data.bAes) {
        // Whatever the decoder left unread still belongs to the MAC.
        while (data.qwLength > 0) {
            BYTE rest[4096];
            const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(sizeof rest, data.qwLength));
            if (archive.ReadAt(rest, want, data.qwPos) != static_cast<std::int64_t>(want) ||
                !data.aes->DecryptBuffer(rest, want))
                return Fail(CZipUnpacker::kErrorAuthentication);
            data.qwPos += want;
            data.qwLength -= want;
        }
        BYTE code[CZipCryptoAes::kAuthCodeLength];
        if (archive.ReadAt(code, sizeof code, data.qwPos) != static_cast<std::int64_t>(sizeof code) ||
            !data.aes->CheckAuthenticationCode(code))
            return Fail(CZipUnpacker::kErrorAuthentication);
    }
    // Only AE-2 entries leave the CRC out (their authentication code stands
    // for it); every other entry, a stored CRC of 0 included, is tested.
    const bool crcUnused = data.bAes && data.nAesVersion == 2;
    if (!crcUnused && decoder.GetTotals().dwCRC32 != record.dwCRC32)
        return Fail(data.bTraditional ? CZipUnpacker::kErrorWrongPasswordOrCorrupt : CZipUnpacker::kErrorCrc);
    return true;
}

bool CZipExtractJob::Finish()
{
    ApplyDosAttributes(writer.File().GetDescriptor(), record);
    writer.SetModifiedTime(DosDateTimeToTime(record.dwDosDateTime));
    return writer.Finish() || Fail(EntryWriteFailureText(errno, CZipUnpacker::kErrorWriting));
}

void CZipExtractJob::Run(CZipMethodDecoder& decoder, CFileHandle& archive, const std::function<bool(QWORD)>& progress)
{
    if (CreateFile() && Decode(decoder, archive, progress) && Verify(decoder, archive) && Finish())
        result = RESULT::Done;
}

bool CZipExtractJob::Rename()
{
    return writer.Commit() || Fail(EntryWriteFailureText(errno, writer.IsLink() ? CZipUnpacker::kErrorCreatingLink : CZipUnpacker::kErrorWriting));
}
