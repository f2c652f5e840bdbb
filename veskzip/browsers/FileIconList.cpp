/*
 * Finds themed icons for folders, drives and file names and keeps the small ones in one shared
 * image list, handing out indexes into it. A file name is looked up by its extension, then by its
 * content type, then by the themed name that loaded; each stage has its own map, so a repeated
 * request stops at the first map that knows it. Large icons use the same name lists but are loaded
 * anew at each call and enter no map.
 */
#include "veskzip/browsers/FileIconList.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"

#include <gio/gio.h>
#include <wx/artprov.h>
#include <wx/image.h>

namespace {

constexpr int kSmall = 16;
constexpr int kLarge = 32;
// The themed icon of archives of every kind.
const char kArchiveIcon[] = "package-x-generic";

wxBitmap Fit(const wxBitmap& bitmap, int size)
{
    // An invalid bitmap is passed on for the caller to test, since it cannot be converted to an
    // image.
    if (!bitmap.IsOk() || (bitmap.GetWidth() == size && bitmap.GetHeight() == size))
        return bitmap;
    wxImage image = bitmap.ConvertToImage();
    return wxBitmap(image.Rescale(size, size, wxIMAGE_QUALITY_HIGH));
}

} // namespace

CFileIconList& CFileIconList::Get()
{
    // As the object is never deleted, its bitmaps are not destroyed during static destruction,
    // when wx has already shut down.
    static CFileIconList* list = new CFileIconList; // kept for the program's life
    return *list;
}

CFileIconList::CFileIconList() : m_imageList(kSmall, kSmall, true, 64) {}

wxBitmap CFileIconList::LoadThemedBitmap(const std::vector<std::string>& names, int size, std::string* used)
{
    // The order of the names is their priority. When none loads, used keeps the value the caller
    // gave it.
    for (const std::string& name : names) {
        // The GTK art provider takes a theme icon name as the art id.
        wxBitmap bitmap = wxArtProvider::GetBitmap(wxString::FromUTF8(name), wxART_OTHER, wxSize(size, size));
        if (bitmap.IsOk()) {
            if (used)
                *used = name;
            return Fit(bitmap, size);
        }
    }
    return wxBitmap();
}

int CFileIconList::AddThemedIcon(const std::string& key, const std::vector<std::string>& names,
                                 const wxString& fallbackArt)
{
    // For a known key neither names nor fallbackArt is looked at, so a different list of names
    // needs a different key.
    auto it = m_mapKeyToIndex.find(key);
    if (it != m_mapKeyToIndex.end())
        return it->second;
    std::string used;
    wxBitmap bitmap = LoadThemedBitmap(names, kSmall, &used);
    if (!bitmap.IsOk()) {
        // The "art:" prefix keeps fallback art ids apart from theme icon names in
        // m_mapIconToIndex.
        bitmap = Fit(wxArtProvider::GetBitmap(fallbackArt, wxART_OTHER, wxSize(kSmall, kSmall)), kSmall);
        used = "art:" + fallbackArt.utf8_string();
    }
    // Types that show the same themed icon share its one image.
    auto same = m_mapIconToIndex.find(used);
    // If two content types both end at "text-x-generic", the second gets the first one's index and
    // adds no image. An index of -1, when even the fallback art is invalid, is stored as well, so
    // that key is not tried again.
    int index = same != m_mapIconToIndex.end() ? same->second : bitmap.IsOk() ? m_imageList.Add(bitmap) : -1;
    m_mapIconToIndex.emplace(used, index);
    m_mapKeyToIndex.emplace(key, index);
    return index;
}

// Collects the content type's themed names, then its generic icon name, and puts the type itself
// last, where GetFileIcon picks it up as the key. The list is empty only when GIO gives no type.
std::vector<std::string> CFileIconList::GetContentTypeIconNames(const std::string& fileName, bool bFolder)
{
    std::vector<std::string> names;
    // The guess rests on the name alone, as no file data is passed. The folder type is duplicated
    // so that g_free fits both branches.
    gchar* type = bFolder ? g_strdup("inode/directory") : g_content_type_guess(fileName.c_str(), nullptr, 0, nullptr);
    if (!type)
        return names;
    if (GIcon* icon = g_content_type_get_icon(type)) {
        if (G_IS_THEMED_ICON(icon)) {
            // These names belong to the icon, so they are copied before it is released.
            if (const gchar* const* list = g_themed_icon_get_names(G_THEMED_ICON(icon))) {
                for (; *list; ++list)
                    names.emplace_back(*list);
            }
        }
        g_object_unref(icon);
    }
    if (gchar* generic = g_content_type_get_generic_icon_name(type)) {
        names.emplace_back(generic);
        g_free(generic);
    }
    names.emplace_back(type); // the key
    g_free(type);
    return names;
}

// The archive icon goes second, behind the most specific name: names a, b, type become a, archive
// icon, b, type. Names without a dot, or with only a leading one such as ".zip", count as having
// no extension.
bool CFileIconList::AddArchiveIconName(const CString& fileName, std::vector<std::string>& names)
{
    const int dot = fileName.ReverseFind(L'.');
    if (dot <= 0)
        return false;
    CString extension = fileName.Mid(dot + 1);
    if (!CArchiveFormats().IsReadableExtension(extension.MakeUpper()))
        return false;
    // A type the program reads shows as an archive also where the desktop
    // knows no icon of its own for it (a disc image, 7z volumes): the archive
    // icon goes before the desktop's generic file icon.
    names.insert(names.begin() + (names.empty() ? 0 : 1), kArchiveIcon);
    return true;
}

int CFileIconList::GetFolderIcon(bool bOpen)
{
    if (bOpen)
        return AddThemedIcon("folder-open", {"folder-open", "folder"}, wxART_FOLDER_OPEN);
    return AddThemedIcon("folder", {"folder"}, wxART_FOLDER);
}

int CFileIconList::GetDriveIcon(bool bRemovable)
{
    if (bRemovable)
        return AddThemedIcon("drive-removable-media", {"drive-removable-media", "drive-harddisk"}, wxART_REMOVABLE);
    return AddThemedIcon("drive-harddisk", {"drive-harddisk"}, wxART_HARDDISK);
}

int CFileIconList::GetFileIcon(const CString& name)
{
    CString fileName = GetFileNamePart(name);
    int dot = fileName.ReverseFind(L'.');
    // "Photo.JPG" is cached under "jpg". Names without an extension, and dot files such as
    // ".profile", share the entry of the empty string.
    std::wstring extension = dot > 0 ? fileName.Mid(dot + 1).MakeLower().str() : std::wstring();
    auto it = m_mapExtensionToIndex.find(extension);
    if (it != m_mapExtensionToIndex.end())
        return it->second;
    std::vector<std::string> names = GetContentTypeIconNames(dot > 0 ? fileName.ToUtf8() : std::string("x"), false);
    // The key is taken before the archive icon is added, because in an empty list that icon would
    // become the last name. The "archive:" prefix separates the changed list from the plain list
    // of the same content type.
    std::string key = names.empty() ? std::string("application/octet-stream") : names.back();
    if (AddArchiveIconName(fileName, names))
        key = "archive:" + key;
    int index = AddThemedIcon(key, names, wxART_NORMAL_FILE);
    m_mapExtensionToIndex.emplace(extension, index);
    return index;
}

int CFileIconList::GetPathIcon(const CString& path)
{
    return IsFolderPath(path) ? GetFolderIcon(false) : GetFileIcon(path);
}

wxBitmap CFileIconList::GetLargeIcon(const CString& path)
{
    bool bFolder = IsFolderPath(path);
    // The real name is used here even without an extension, so a file such as "Makefile" can get a
    // more specific large icon than its small one.
    std::vector<std::string> names = GetContentTypeIconNames(GetFileNamePart(path).ToUtf8(), bFolder);
    if (!bFolder)
        AddArchiveIconName(GetFileNamePart(path), names);
    wxBitmap bitmap = LoadThemedBitmap(names, kLarge);
    if (!bitmap.IsOk())
        bitmap = Fit(wxArtProvider::GetBitmap(bFolder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_OTHER,
                                              wxSize(kLarge, kLarge)), kLarge);
    return bitmap;
}
