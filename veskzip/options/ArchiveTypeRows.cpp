/*
 * Links the rows of archive types to the saved lists of enabled and disabled types. The check
 * vectors run parallel to GetAdditionalArchiveRows, so an index means the same row in each
 * function, and the type is always read out of the row's label.
 */
#include "veskzip/options/ArchiveTypeRows.h"

#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/common/SortStringArray.h"

#include <algorithm>

std::vector<CString> GetAdditionalArchiveRows()
{
    std::vector<CString> rows;
    for (const ARCHIVEOPTION& option : GetArchiveOptions())
        rows.push_back(option.strLabel);
    return rows;
}

// Takes the text between the first dot and the first closing bracket, in capitals: a label ending
// in "(*.7z)" gives "7Z". A label without that form gives an empty string.
CString GetArchiveRowType(const CString& row)
{
    const int dot = row.Find(L'.');
    const int close = row.Find(L')');
    if (dot < 0 || close <= dot)
        return CString();
    CString type = row.Mid(dot + 1, close - dot - 1);
    return type.MakeUpper();
}

std::vector<bool> LoadArchiveTypes(const CStringArray& enabledTypes)
{
    std::vector<bool> checks;
    for (const CString& row : GetAdditionalArchiveRows()) {
        const CString type = GetArchiveRowType(row);
        checks.push_back(std::find(enabledTypes.begin(), enabledTypes.end(), type) != enabledTypes.end());
    }
    return checks;
}

bool SaveArchiveTypes(const std::vector<bool>& checks, CStringArray& enabledTypes, CStringArray& disabledTypes)
{
    CStringArray before;
    // Copied before the lists are emptied, so the result can tell whether the enabled types
    // changed.
    before.Copy(enabledTypes);
    enabledTypes.RemoveAll();
    disabledTypes.RemoveAll();
    // ZIP has no check to consult and is always enabled.
    enabledTypes.Add(L"ZIP");
    const std::vector<CString> rows = GetAdditionalArchiveRows();
    // A row without a check counts as disabled.
    for (std::size_t i = 0; i < rows.size(); ++i)
        (i < checks.size() && checks[i] ? enabledTypes : disabledTypes).Add(GetArchiveRowType(rows[i]));
    return !HoldSameStrings(before, enabledTypes);
}

// Only switches types on; checks that are already set stay set.
void CheckAssociatedArchiveTypes(const CStringArray& extensions, const std::vector<bool>& associationChecks,
                                 std::vector<bool>& typeChecks)
{
    const std::vector<CString> rows = GetAdditionalArchiveRows();
    typeChecks.resize(rows.size(), false);
    for (int i = 0; i < extensions.GetSize() && i < static_cast<int>(associationChecks.size()); ++i) {
        if (!associationChecks[static_cast<std::size_t>(i)])
            continue;
        CString extension = extensions[i];
        extension.TrimLeft(L'.');
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (!typeChecks[row] && GetArchiveRowType(rows[row]).CompareNoCase(extension) == 0) {
                typeChecks[row] = true;
                break;
            }
        }
    }
}
