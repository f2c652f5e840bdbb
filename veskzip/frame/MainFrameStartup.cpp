#include "veskzip/frame/MainFrame.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include <filesystem>

CString CMainFrame::GetCommandLinePath(const std::vector<CString>& args, const CString& workingFolder)
{
    CString text;
    for (const CString& arg : args) {
        if (!text.IsEmpty() || &arg != &args.front())
            text += L' ';
        text += arg;
    }
    text.TrimLeft(L' ');
    text.TrimLeft(L'"');
    text.TrimRight(L' ');
    text.TrimRight(L'"');
    if (text.IsEmpty())
        return CString();
    if (text[0] != L'/')
        text = JoinPath(workingFolder, text);
    std::string normal = std::filesystem::path(NativePath(text)).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    CString path = CString::FromUtf8(normal);
    return PathExists(path) ? path : CString();
}

CString CMainFrame::SetUpTempFolder(bool bEmpty)
{
    CString base = GetUserTempPath();
    if (base.IsEmpty() || !CVeskBookmarksTree::CreateFolderPath(base))
        return CString();
    CString folder = JoinPath(base, L"Vesk-ZIP.Temp");
    return PreparePrivateFolder(folder, bEmpty) ? folder : CString();
}

void CMainFrame::SetUpBookmarkFolders()
{
    if (m_strAppDataFolder.IsEmpty())
        return;
    CString root = m_strAppDataFolder + L"/Vesk Systems/Vesk-ZIP Archiver/Bookmarks";
    m_strArchiveBookmarksFolder = root + L"/Archive Bookmarks";
    m_strFileBookmarksFolder = root + L"/File Bookmarks";
    for (const CString& folder : {m_strArchiveBookmarksFolder, m_strFileBookmarksFolder}) {
        if (GetFileAttributesW(folder) != FILE_ATTRIBUTE_DIRECTORY)
            CVeskBookmarksTree::CreateFolderPath(folder);
    }
}
