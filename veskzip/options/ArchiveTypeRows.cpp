#include "veskzip/options/ArchiveTypeRows.h"

#include "veskzip/common/SortStringArray.h"

#include <algorithm>

const std::vector<CString>& GetAdditionalArchiveRows()
{
    static const std::vector<CString> rows = {
        L"MS-Cabinet (*.cab)",
        L"RAR archive (*.rar)",
        L"Java archive (*.jar)",
        L"Xap archive (*.xap)",
        L"7-Zip archive (*.7z)",
        L"7-Zip multi-volume archive (*.001)",
        L"GZip archive (*.gz)",
        L"GZip archive (*.gzip)",
        L"BZip2 archive (*.bz)",
        L"BZip2 archive (*.bz2)",
        L"BZip2 archive (*.bzip2)",
        L"XZ archive (*.xz)",
        L"TAR archive (*.tar)",
        L"GZip compressed Tar archive (*.tgz)",
        L"BZip2 compressed Tar archive (*.tbz)",
        L"BZip2 compressed Tar archive (*.tbz2)",
        L"XZ compressed Tar archive (*.txz)",
        L"Iso image (*.iso)",
        L"Check for self-extracting archive (*.exe)",
    };
    return rows;
}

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
    before.Copy(enabledTypes);
    enabledTypes.RemoveAll();
    disabledTypes.RemoveAll();
    enabledTypes.Add(L"ZIP");
    const std::vector<CString>& rows = GetAdditionalArchiveRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        (i < checks.size() && checks[i] ? enabledTypes : disabledTypes).Add(GetArchiveRowType(rows[i]));
    return !HoldSameStrings(before, enabledTypes);
}

void CheckAssociatedArchiveTypes(const CStringArray& extensions, const std::vector<bool>& associationChecks,
                                 std::vector<bool>& typeChecks)
{
    const std::vector<CString>& rows = GetAdditionalArchiveRows();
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
