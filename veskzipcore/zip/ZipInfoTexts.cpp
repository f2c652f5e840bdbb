// The information texts of CZipUnpacker: one entry, one folder, the archive.
#include "veskzipcore/zip/CZipUnpacker.h"

#include "platform/CTime.h"
#include "veskzipcore/zip/ZipFormat.h"

#include <string_view>

namespace {

// Builds one-line summaries for display: a single entry's details, or totals over a folder or the
// whole archive. The folder and archive texts walk the entries once, feed a fresh CTotals through
// a callback and format it at the end, so nothing is carried between calls. A closed archive or a
// file that can't be found gives an empty string.
struct CTotals
{
    QWORD qwFiles = 0;
    QWORD qwSize = 0;
    QWORD qwPackedSize = 0;
    CFolderMap folders;

    void AddFile(const ZIPFILEFULLINFO& record)
    {
        ++qwFiles;
        qwSize += record.qwSize;
        qwPackedSize += record.qwPackedSize;
    }

    CString Format() const
    {
        CString text;
        text.Format(L"Files - %s, Folders - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                    FormatOfNumber64(qwFiles), FormatOfNumber64(folders.size()), FormatOfNumber64(qwSize),
                    FormatOfNumber64(qwPackedSize), CalcRatio(qwPackedSize, qwSize));
        return text;
    }
};

} // namespace

CString CZipUnpacker::GetFileOutputInfo(const CString& path)
{
    ZIPFILEFULLINFO record;
    // LocateFile must run first: GetFileFullInfo takes no path and reads the entry just located.
    if (!LocateFile(path) || !GetFileFullInfo(record))
        return CString();
    CString modified = FormatTimeInUserLocale(DosDateTimeToTm(record.dwDosDateTime), L"%x %X");
    CString text;
    text.Format(L"Modified - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%, CRC - %08x", modified,
                FormatOfNumber64(record.qwSize), FormatOfNumber64(record.qwPackedSize),
                CalcRatio(record.qwPackedSize, record.qwSize), record.dwCRC32);
    text += L", Compression method - ";
    text += FormatCompressionMethodText(record);
    return text;
}

CString CZipUnpacker::GetFolderOutputInfo(const CString& folder)
{
    if (!IsArchiveOpen())
        return CString();
    // The added slash keeps siblings out: "docs" becomes "docs/", which "docs2/a.txt" does not
    // start with.
    const CString prefix = folder + L'/';
    const std::wstring_view want(prefix.str());
    CTotals totals;
    WalkEntries([&](const ZIPFILEFULLINFO& record) {
        const std::wstring_view path(record.strPath.str());
        if (!path.starts_with(want))
            return true;
        if (!record.bIsFolder)
            totals.AddFile(record);
        // Folders are counted relative to the requested one: under "docs", "docs/a/b.txt" leaves
        // "a/b.txt" and reaches the map, while "docs/c.txt" leaves "c.txt" and does not.
        CString rest(path.substr(want.size()));
        if (rest.Find(L'/') >= 0)
            CheckFolderMap(totals.folders, rest);
        return true;
    });
    return totals.Format();
}

CString CZipUnpacker::GetArchiveOutputInfo()
{
    if (!IsArchiveOpen())
        return CString();
    CTotals totals;
    WalkEntries([&](const ZIPFILEFULLINFO& record) {
        if (!record.bIsFolder)
            totals.AddFile(record);
        // File paths are passed on too, so a folder without its own record still reaches the map.
        if (record.strPath.Find(L'/') >= 0)
            CheckFolderMap(totals.folders, record.strPath);
        return true;
    });
    return totals.Format();
}
