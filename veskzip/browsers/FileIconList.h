#pragma once

#include "platform/CString.h"

#include <string>
#include <unordered_map>
#include <wx/bitmap.h>
#include <wx/imaglist.h>

// The one image list of small file-type icons that the browser trees and the
// drives combo share. Icons come from the desktop's icon theme through GIO
// (the content type of a name, its themed icon names); each icon enters the
// list once. The list lives as long as the program; a tree only borrows it.
class CFileIconList
{
public:
    static CFileIconList& Get();

    wxImageList* GetImageList() { return &m_imageList; }

    // Closed and open folder.
    int GetFolderIcon(bool bOpen);
    // A file by the content type its name suggests (cached per extension).
    int GetFileIcon(const CString& name);
    // A drive root: the system disk or a removable volume.
    int GetDriveIcon(bool bRemovable);
    // A path on disk: folder, or file by name.
    int GetPathIcon(const CString& path);
    // The large (32 x 32) icon of a path; invalid when the theme has none.
    static wxBitmap GetLargeIcon(const CString& path);

private:
    CFileIconList();
    // Index of the first themed name the theme knows, else of the fallback art.
    int AddThemedIcon(const std::string& key, const std::vector<std::string>& names, const wxString& fallbackArt);
    static std::vector<std::string> GetContentTypeIconNames(const std::string& fileName, bool bFolder);
    // Puts the archive icon among a file's icon names when a row of the
    // format table reads its extension; whether it did.
    static bool AddArchiveIconName(const CString& fileName, std::vector<std::string>& names);
    // The first of the names the theme knows; used receives that name.
    static wxBitmap LoadThemedBitmap(const std::vector<std::string>& names, int size, std::string* used = nullptr);

    wxImageList m_imageList;
    std::unordered_map<std::string, int> m_mapKeyToIndex;       // icon key (content type) to index
    std::unordered_map<std::string, int> m_mapIconToIndex;      // themed icon name loaded to index
    std::unordered_map<std::wstring, int> m_mapExtensionToIndex; // lower-case extension to index
};
