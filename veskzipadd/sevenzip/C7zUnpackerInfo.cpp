/*
 * Finds entries of the open archive by path and builds the information texts for a file, a folder
 * or the whole archive. The walks in FindEntry and SumEntriesBelow start with FindFile and step
 * with FindNextFileW, and properties are read at the shared m_nCurrentIndex. A search or a sum
 * therefore moves the position that the class reads from.
 */
#include "veskzipadd/sevenzip/C7zUnpacker.h"

#include "platform/CTime.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include <string_view>

namespace {

// Sums of an information text.
struct TOTALS
{
    std::uint64_t qwFiles = 0;
    std::uint64_t qwSize = 0;
    std::uint64_t qwPacked = 0;
    CFolderMap folders;
};

CString FormatTotals(const TOTALS& totals)
{
    CString text;
    text.Format(L"Files - %s, Folders - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                FormatOfNumber64(totals.qwFiles), FormatOfNumber64(totals.folders.size()),
                FormatOfNumber64(totals.qwSize), FormatOfNumber64(totals.qwPacked),
                CalcRatio(totals.qwPacked, totals.qwSize));
    return text;
}

} // namespace

// A hit returns at once, so the walk stays on the matching entry and the caller can read more of
// it. An entry that cannot be read ends the search as not found.
bool C7zUnpacker::FindEntry(const std::function<bool(std::wstring_view path, bool isFolder)>& match)
{
    bool more = FindFile();
    while (more) {
        // The result only decides about another round: the entry current after this call is still
        // read when it is false.
        more = FindNextFileW();
        SevenZip::CPropVariant name(*m_h7zLibrary);
        CString converted;
        std::wstring_view path;
        bool isFolder = false;
        if (!ReadCurrentEntry(name, converted, path, isFolder))
            return false;
        if (match(path, isFolder))
            return true;
    }
    return false;
}

bool C7zUnpacker::LocateFile(const CString& path)
{
    // Case is ignored and the folder flag is not looked at. Only data() is passed on, so the text
    // must end in a zero.
    return FindEntry([&](std::wstring_view entry, bool) { return path.CompareNoCase(entry.data()) == 0; });
}

bool C7zUnpacker::IsFolder(const CString& path)
{
    // With the slash, "docs" is matched by the folder entries "docs" and "docs/sub", but not by
    // "docs2".
    const std::wstring below = path.str() + L'/';
    return FindEntry([&](std::wstring_view entry, bool isFolder) {
        return isFolder && (entry == path.str() || entry.starts_with(below));
    });
}

CString C7zUnpacker::GetFileOutputInfo(const CString& path)
{
    SEVENZIPFILEFULLINFO record;
    // The order matters: LocateFile puts the walk on the entry whose record is then read.
    if (!LocateFile(path) || !GetFileFullInfo(record))
        return CString();
    CString text;
    text.Format(L"Modified - %s, Size - %s bytes, Packed - %s bytes, Ratio - %d%%, CRC - %08x",
                FormatTimeInUserLocale(DosDateTimeToTm(record.dwDosDateTime), L"%x %X"),
                FormatOfNumber64(record.qwSize), FormatOfNumber64(record.qwPackedSize),
                CalcRatio(record.qwPackedSize, record.qwSize), record.dwCRC32);
    return text;
}

CString C7zUnpacker::GetFolderOutputInfo(const CString& folder)
{
    // The slash keeps "docs2/a.txt" out of the sums for "docs".
    return SumEntriesBelow(folder + L'/');
}

CString C7zUnpacker::GetArchiveOutputInfo()
{
    return SumEntriesBelow(CString());
}

// A property that cannot be read or gives no number counts as 0, so the sums go on without it.
std::uint64_t C7zUnpacker::ReadNumber(std::uint32_t property)
{
    SevenZip::CPropVariant value(*m_h7zLibrary);
    std::uint64_t number = 0;
    if (m_pArchive->lpVtbl->GetProperty(m_pArchive, m_nCurrentIndex, property, &value) != SevenZip::S_OK ||
        !value.GetUInt64(number))
        return 0;
    return number;
}

CString C7zUnpacker::SumEntriesBelow(const CString& prefix)
{
    if (!m_pArchive) {
        SetDetailedError(L"(No archive is open.)");
        return CString();
    }
    // Only the name, the folder flag and the two sizes are read: the rest
    // of a full record is not summed.
    TOTALS totals;
    bool more = FindFile();
    while (more) {
        // Stepping comes first, so each continue below goes on to the next entry.
        more = FindNextFileW();
        if (prefix.IsEmpty()) {
            // Over the whole archive a file's path is not needed: only a
            // folder's goes to the map.
            SevenZip::CPropVariant folder(*m_h7zLibrary);
            if (m_pArchive->lpVtbl->GetProperty(m_pArchive, m_nCurrentIndex, SevenZip::kpidIsDir, &folder) !=
                    SevenZip::S_OK ||
                !folder.GetBool()) {
                ++totals.qwFiles;
                totals.qwSize += ReadNumber(SevenZip::kpidSize);
                totals.qwPacked += ReadNumber(SevenZip::kpidPackSize);
                continue;
            }
        }
        SevenZip::CPropVariant name(*m_h7zLibrary);
        CString converted;
        std::wstring_view path;
        bool isFolder = false;
        if (!ReadCurrentEntry(name, converted, path, isFolder))
            break;
        if (!path.starts_with(prefix.str()))
            continue;
        if (isFolder) {
            // For the prefix "docs/", the folder "docs/sub" goes to the map as "sub"; an entry
            // equal to the prefix leaves nothing to add.
            const std::wstring_view relative = path.substr(prefix.str().size());
            if (!relative.empty())
                CheckFolderMap(totals.folders, CString(relative));
            continue;
        }
        ++totals.qwFiles;
        totals.qwSize += ReadNumber(SevenZip::kpidSize);
        totals.qwPacked += ReadNumber(SevenZip::kpidPackSize);
    }
    return FormatTotals(totals);
}
