#pragma once

// Where the entries of a batch extraction go below its destination, the
// same for every reader: entry paths use "/", a folder entry ends with "/".

#include "platform/CString.h"
#include "platform/FileSystem.h"

#include <string_view>

// UnpackFolder: the entries below folder; with withoutPaths only the
// folder's own name and what lies below it (unpacking docs/img, the entry
// docs/img/a/b.png goes to img/a/b.png).
class CFolderBatchTargets
{
public:
    CFolderBatchTargets(const CString& folder, bool withoutPaths)
        : m_strPrefix(folder + L'/'), m_nOwnNameAt(folder.ReverseFind(L'/') + 1), m_bWithoutPaths(withoutPaths)
    {
    }
    // False when the entry is not part of the batch.
    bool Select(const CString& entryPath, CString& relative) const
    {
        if (!std::wstring_view(entryPath.str()).starts_with(m_strPrefix.str()))
            return false;
        relative = m_bWithoutPaths ? entryPath.Mid(m_nOwnNameAt) : entryPath;
        return true;
    }

private:
    CString m_strPrefix;
    int m_nOwnNameAt;
    bool m_bWithoutPaths;
};

// UnpackArchive: every entry; with withoutPaths every file straight into the
// destination and no folder entries.
inline bool SelectArchiveBatchTarget(const CString& entryPath, bool isFolder, bool withoutPaths, CString& relative)
{
    if (!withoutPaths) {
        relative = entryPath;
        return true;
    }
    if (isFolder)
        return false;
    relative = GetFileNamePart(entryPath);
    return true;
}
