/*
 * Asks the user to confirm a folder's deletion, filling a CConfirmDelete dialog with the name,
 * entry count and creation time; it deletes nothing itself.
 */
#include "veskzip/browsers/ConfirmFolderDelete.h"

#include "platform/FileSystem.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <cstdint>
#include <sys/stat.h>

bool ConfirmFolderDelete(const CString& folder, bool bCountFiles, int nHelpKind)
{
    struct stat st {};
    // lstat looks at a symbolic link itself, not its target. If it fails, the question is still
    // asked, without the detail lines.
    const bool bStat = ::lstat(NativePath(folder).c_str(), &st) == 0;
    CConfirmDelete confirm;
    confirm.m_strCaption = L"Confirm Folder Delete";
    confirm.m_strQuestion = L"Are you sure you want to delete the folder";
    confirm.m_strName = L" '" + GetFileNamePart(folder) + L"' and all its contents?";
    confirm.m_strIconPath = folder;
    confirm.m_nIconMode = 1;
    if (bStat) {
        std::uint64_t folders = 0, files = 0;
        CountFolderEntries(folder, folders, files);
        // With 3 folders and 5 files this shows 8, or 3 when files are not counted.
        confirm.m_strDetail1 = L"objects: " + FormatOfNumber64(folders + (bCountFiles ? files : 0));
        FILETIMES times;
        if (GetFileTimes(folder, times) && times.created)
            confirm.m_strDetail2 = FormatTimeLine(L"created: ", times.created);
    }
    confirm.m_nHelpKind = nHelpKind;
    return confirm.DoModal() == 1;
}
