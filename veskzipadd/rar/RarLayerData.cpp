// The data half of the RAR layer: libarchive reads the volumes that the
// header half found, entry by entry in the same order as the headers; the
// entry of a header is the next one with the header's path.
#include "veskzipadd/rar/RarHandle.h"
#include "veskzipcore/common/EntryFileWriting.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

namespace Rar {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024; // libarchive's reads from the volumes

CString ArchiveErrorText(struct archive* data, const wchar_t* fallback)
{
    const char* text = data ? archive_error_string(data) : nullptr;
    if (!text || !*text)
        return fallback;
    return L"(" + CString::FromUtf8(text) + L".)";
}

std::string EntryPath(struct archive_entry* entry)
{
    const char* path = archive_entry_pathname_utf8(entry);
    if (!path)
        path = archive_entry_pathname(entry);
    std::string text = path ? path : "";
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

bool OpenData(CRarHandle& handle)
{
    if (handle.pData)
        return true;
    if (handle.bDataFailed)
        return false;
    CUtf8Locale locale;
    handle.pData = archive_read_new();
    if (!handle.pData) {
        handle.bDataFailed = true;
        handle.strDataError = L"(Out of memory.)";
        return false;
    }
    archive_read_support_format_rar(handle.pData);
    archive_read_support_format_rar5(handle.pData);
    std::vector<std::string> names;
    for (const CString& volume : handle.volumes)
        names.push_back(NativePath(volume));
    std::vector<const char*> list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    list.push_back(nullptr);
    if (archive_read_open_filenames(handle.pData, list.data(), kBlockSize) != ARCHIVE_OK) {
        handle.bDataFailed = true;
        handle.strDataError = ArchiveErrorText(handle.pData, L"(The archive's data cannot be read.)");
        CloseData(handle);
        return false;
    }
    return true;
}

// Moves libarchive to the entry of the current header; false with the
// handle's error text when it is not there.
int FindDataEntry(CRarHandle& handle)
{
    if (!OpenData(handle))
        return handle.Fail(ERAR_BAD_DATA, handle.strDataError);
    const std::string wanted = handle.current.strFileName.ToUtf8();
    CUtf8Locale locale;
    for (;;) {
        if (!handle.pDataEntry) {
            struct archive_entry* entry = nullptr;
            const int result = archive_read_next_header(handle.pData, &entry);
            if (result == ARCHIVE_EOF)
                return handle.Fail(ERAR_BAD_DATA, L"(The file's data is not in the archive.)");
            if (result < ARCHIVE_WARN) {
                handle.bDataFailed = true;
                handle.strDataError = ArchiveErrorText(handle.pData, L"(The archive's data cannot be read.)");
                return handle.Fail(ERAR_BAD_DATA, handle.strDataError);
            }
            handle.pDataEntry = entry;
        }
        const bool match = EntryPath(handle.pDataEntry) == wanted;
        if (match)
            return ERAR_SUCCESS;
        handle.pDataEntry = nullptr; // the next header skips its data
    }
}

// Copies the entry's data into file as libarchive hands it over (no copy
// of its own), counting its bytes and CRC; the callback sees every block.
int CopyData(CRarHandle& handle, struct archive_entry* entry, CFileHandle& file, std::uint64_t& total, uLong& crc)
{
    CUtf8Locale locale;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(handle.pData, &block, &size, &offset);
        if (result == ARCHIVE_EOF)
            return ERAR_SUCCESS;
        if (result < ARCHIVE_WARN) {
            if (archive_entry_is_encrypted(entry))
                return handle.Fail(ERAR_ENCRYPTION_UNSUPPORTED, L"(The file is encrypted.)");
            return handle.Fail(ERAR_BAD_DATA, ArchiveErrorText(handle.pData, L"(The file's data cannot be read.)"));
        }
        // RAR data has no holes: each block follows the last.
        if (offset < 0 || static_cast<std::uint64_t>(offset) != total)
            return handle.Fail(ERAR_BAD_DATA, L"(The file's data is out of order.)");
        if (size == 0)
            continue;
        if (!file.Write(block, size))
            return handle.Fail(ERAR_EWRITE, L"(Error writing extracted file: " +
                                                CString::FromUtf8(std::strerror(errno)) + L".)");
        total += size;
        crc = crc32_z(crc, static_cast<const Bytef*>(block), size);
        if (handle.pCallback && handle.pCallback(UCM_PROCESSDATA, handle.userData, 0, static_cast<LPARAM>(size)) < 0)
            return handle.Fail(ERAR_STOPPED, L"(The extraction was interrupted.)");
    }
}

} // namespace

void CloseData(CRarHandle& handle)
{
    if (handle.pData) {
        archive_read_free(handle.pData);
        handle.pData = nullptr;
    }
    handle.pDataEntry = nullptr;
}

int ExtractCurrentFile(CRarHandle& handle, const CString& destPath, const CString& destName)
{
    const RARHEADERDATAEX& header = handle.current;
    const CString parent = GetParentPath(destName);
    if (header.dwFlags & RHDF_DIRECTORY)
        return SafeCreateFolders(destPath, destName) ? ERAR_SUCCESS
                                                      : handle.Fail(ERAR_ECREATE, L"(Error creating a folder.)");
    if (header.dwFlags & RHDF_ENCRYPTED)
        return handle.Fail(ERAR_ENCRYPTION_UNSUPPORTED, L"(The file is encrypted.)");
    if (header.dwFlags & RHDF_SPLITAFTER) {
        // The volume the file continues in was not found at the open.
        const CString& last = handle.volumes.empty() ? handle.current.strFileName : handle.volumes.back();
        if (handle.pCallback &&
            handle.pCallback(UCM_CHANGEVOLUME, handle.userData, reinterpret_cast<LPARAM>(last.GetString()), 0) < 0)
            return handle.Fail(ERAR_EOPEN, L"(The file continues in a volume that is missing.)");
    }
    const int found = FindDataEntry(handle);
    if (found != ERAR_SUCCESS)
        return found;
    struct archive_entry* entry = handle.pDataEntry;
    handle.pDataEntry = nullptr; // its data is consumed below
    if (archive_entry_is_data_encrypted(entry))
        return handle.Fail(ERAR_ENCRYPTION_UNSUPPORTED, L"(The file is encrypted.)");

    if (!handle.writeFolder.Enter(destPath, parent))
        return handle.Fail(ERAR_ECREATE, L"(Error creating the extracted file's folder.)");
    CEntryFileWriter writer;
    if (!writer.Create(handle.writeFolder.GetFolder(), GetFileNamePart(destName)))
        return handle.Fail(ERAR_ECREATE, L"(Error creating the extracted file: " +
                                             CString::FromUtf8(std::strerror(errno)) + L".)");
    // A failed file leaves nothing: the writer removes it.
    CFileHandle& file = writer.File();

    // A link becomes a small file holding the link's text.
    const bool isSymlink = archive_entry_filetype(entry) == AE_IFLNK;
    const bool isLink = isSymlink || archive_entry_hardlink(entry) != nullptr;
    if (isLink) {
        CUtf8Locale locale;
        const char* linkText = isSymlink ? archive_entry_symlink_utf8(entry) : archive_entry_hardlink_utf8(entry);
        if (!linkText)
            linkText = isSymlink ? archive_entry_symlink(entry) : archive_entry_hardlink(entry);
        if (!linkText)
            linkText = "";
        if (!file.Write(linkText, std::strlen(linkText)))
            return handle.Fail(ERAR_EWRITE, L"(Error writing extracted file.)");
    } else {
        std::uint64_t total = 0;
        uLong crc = crc32(0L, Z_NULL, 0);
        const int copied = CopyData(handle, entry, file, total, crc);
        if (copied != ERAR_SUCCESS)
            return copied;
        const std::uint64_t expected = (static_cast<std::uint64_t>(header.dwUnpSizeHigh) << 32) | header.dwUnpSize;
        // libarchive ends a RAR 5 file early without an error when a volume is missing.
        if (total != expected)
            return handle.Fail(ERAR_BAD_DATA, L"(The file's data ends early: a volume is missing or the "
                                              L"archive is damaged.)");
        if (handle.bCurrentHasCRC && static_cast<DWORD>(crc) != header.dwFileCRC)
            return handle.Fail(ERAR_BAD_DATA, L"(CRC error: the file's data is damaged.)");
    }

    // Permission bits of files made on Unix (never set-id bits, and only
    // what the umask lets through); else a DOS read-only bit removes the
    // write bits of what the file was created with.
    mode_t mode = 0;
    bool setMode = false;
    if (!isLink && (header.dwFileAttr & 0x8000) && (header.dwFileAttr >> 16) != 0) {
        mode = static_cast<mode_t>((header.dwFileAttr >> 16) & 0777) & ~handle.umask;
        setMode = true;
    } else if (header.dwFileAttr & 0x1) {
        struct stat st{};
        mode = ::fstat(file.GetDescriptor(), &st) == 0 ? (st.st_mode & 07555) : 0444;
        setMode = true;
    }
    if ((setMode && ::fchmod(file.GetDescriptor(), mode) != 0) ||
        (header.nModified != 0 && !writer.SetModifiedTime(header.nModified)) || !writer.Finish())
        return handle.Fail(ERAR_EWRITE, L"(Error writing extracted file.)");
    if (!writer.Commit())
        return handle.Fail(ERAR_EWRITE, L"(Error replacing the existing file.)");
    return ERAR_SUCCESS;
}

} // namespace Rar
