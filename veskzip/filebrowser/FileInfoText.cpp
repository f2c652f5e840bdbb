/*
 * Turns what the disk reports about a path into short display texts. GetPathInfoText reads the
 * status once and branches: a folder goes through CountFolderEntries, a file through the size,
 * time and attribute texts, and a missing path gives an empty string. GetFileTimes fetches raw
 * seconds since 1970, which FormatFileTime or FormatTimeLine can then turn into local text.
 */
#include "veskzip/filebrowser/FileInfoText.h"

#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

bool CountFolderEntries(const CString& folder, std::uint64_t& folders, std::uint64_t& files)
{
    folders = files = 0;
    std::vector<FOLDERITEM> entries;
    if (!ListFolder(folder, entries))
        return false;
    for (const FOLDERITEM& entry : entries) {
        // A link with neither bIsRegular nor bIsOther set counts as a folder; a link to a regular
        // file has bIsRegular set and falls through to the files.
        if (entry.bIsFolder || (entry.bIsLink && !entry.bIsRegular && !entry.bIsOther))
            ++folders;
        else
            ++files;
    }
    return true;
}

CString FormatFileTime(std::int64_t seconds)
{
    return CTime(seconds).Format(L"%x %X");
}

bool GetFileTimes(const CString& path, FILETIMES& times)
{
    struct statx st {};
    // Flag 0 makes statx follow a final link, so the times are those of its target. On failure
    // times is left untouched.
    if (::statx(AT_FDCWD, NativePath(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    times.modified = st.stx_mtime.tv_sec;
    times.accessed = st.stx_atime.tv_sec;
    // The kernel sets STATX_BTIME in the returned mask only when it filled in the creation time,
    // so the mask is tested and not the value.
    times.created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : 0;
    return true;
}

CString GetPathInfoText(const CString& path, bool bShowFiles)
{
    if (path.IsEmpty())
        return CString();
    FILESTATUS status = GetFileStatus(path);
    if (status.bExists && status.bIsFolder) {
        std::uint64_t folders = 0, files = 0;
        CountFolderEntries(path, folders, files);
        CString text;
        // With 3 sub-folders and 5 files this gives 8 when bShowFiles is set, otherwise 3. A
        // folder that cannot be read counts 0.
        text.Format(L"Objects: %s", FormatOfNumber64(folders + (bShowFiles ? files : 0)).GetString());
        return text;
    }
    if (!status.bExists)
        return CString();
    CString text;
    text.Format(L"Size - %s bytes, Modified - %s", FormatOfNumber64(status.qwSize).GetString(),
                FormatFileTime(status.nModified).GetString());
    DWORD attributes = status.dwAttributes;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
        // The first two words bring their own trailing space as separator, so a read-only hidden
        // file ends in "read-only hidden ".
        text += L", Attributes - ";
        if (attributes & FILE_ATTRIBUTE_READONLY)
            text += L"read-only ";
        if (attributes & FILE_ATTRIBUTE_HIDDEN)
            text += L"hidden ";
        if (attributes & FILE_ATTRIBUTE_SYSTEM)
            text += L"system";
    }
    return text;
}

CString FormatSizeLine(std::uint64_t size)
{
    return L"size: " + FormatOfNumber64(size) + L" bytes";
}

CString FormatTimeLine(const wchar_t* label, std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The conversion fails when the year does not fit the tm structure; the label is then dropped
    // too, so no label stands without a time.
    if (!localtime_r(&t, &local))
        return CString();
    return label + FormatTimeInUserLocale(local, L"%x, %X");
}
