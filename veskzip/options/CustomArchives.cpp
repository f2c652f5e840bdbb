/*
 * Turns custom archive entries into fields and back, tests a new extension before it is listed,
 * and writes the page's rows back to the stored list. The test keeps "#", "=" and line breaks out
 * of both texts, so an accepted archive that is formatted parses back into the same fields.
 */
#include "veskzip/options/CustomArchives.h"

#include "veskzip/common/SortStringArray.h"

bool ParseCustomArchive(const CString& entry, CUSTOMARCHIVE& archive)
{
    // Both splits search from the end: "My#Zip#abc=1" gives the description "My#Zip" and the
    // extension "abc", in use. The archive is left untouched until both marks are found.
    const int hash = entry.ReverseFind(L'#');
    if (hash < 0)
        return false;
    const CString rest = entry.Mid(hash + 1);
    const int equals = rest.ReverseFind(L'=');
    if (equals < 0)
        return false;
    archive.strDescription = entry.Left(hash);
    archive.strExtension = rest.Left(equals);
    // Any value but exactly "1" reads as not in use.
    archive.bInUse = rest.Mid(equals + 1) == L"1";
    return true;
}

CString FormatCustomArchive(const CUSTOMARCHIVE& archive)
{
    CString entry;
    entry.Format(L"%s#%s=%s", archive.strDescription.GetString(), archive.strExtension.GetString(),
                 archive.bInUse ? L"1" : L"0");
    return entry;
}

CString FormatCustomArchiveRow(const CUSTOMARCHIVE& archive)
{
    CString row;
    row.Format(L"%s (*.%s)", archive.strDescription.GetString(), archive.strExtension.GetString());
    return row;
}

bool CheckNewCustomArchive(CString& extension, CString& description, const std::vector<CUSTOMARCHIVE>& listed,
                           CString& message)
{
    extension.Trim();
    description.Trim();
    // One dot is dropped, after the trim: " .abc" becomes "abc", while a lone "." becomes empty
    // and is refused below.
    if (!extension.IsEmpty() && extension[0] == L'.')
        extension = extension.Mid(1);
    if (extension.IsEmpty() || description.IsEmpty()) {
        message = L"Type an extension and a description.";
        return false;
    }
    if (description.GetLength() > kMaxCustomDescription) {
        message.Format(L"The description may hold at most %d characters.", kMaxCustomDescription);
        return false;
    }
    for (const CString* text : {&extension, &description}) {
        if (text->FindOneOf(L"#=\r\n") >= 0) {
            message = L"An extension or description cannot hold \"#\", \"=\" or a line break.";
            return false;
        }
    }
    // The empty texts were refused above, so index 0 exists here.
    if (description[0] == L'[' || description[0] == L';') {
        message = L"A description cannot begin with \"[\" or \";\".";
        return false;
    }
    CString upper = extension;
    upper.MakeUpper();
    for (const CUSTOMARCHIVE& archive : listed) {
        CString other = archive.strExtension;
        if (other.MakeUpper() == upper) {
            message.Format(L"The extension of '%s' already exists!", extension.GetString());
            return false;
        }
    }
    return true;
}

bool SaveCustomArchives(const std::vector<CUSTOMARCHIVE>& rows, const CStringArray& kept, CStringArray& entries)
{
    // The array is both input and output, so the old entries must be copied before it is cleared,
    // or there would be nothing to compare with.
    CStringArray before;
    before.Copy(entries);
    entries.RemoveAll();
    for (const CUSTOMARCHIVE& row : rows)
        entries.Add(FormatCustomArchive(row));
    for (const CString& entry : kept)
        entries.Add(entry);
    return !HoldSameStrings(before, entries);
}
