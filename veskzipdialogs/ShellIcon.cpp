/*
 * Finds a desktop icon for a path in two ways: one queries the file on disk, the other guesses a
 * content type from the extension and touches no file. Both pass the resulting GIcon to
 * BitmapOfIcon, and both return an invalid bitmap as soon as a step yields nothing.
 */
#include "veskzipdialogs/ShellIcon.h"

#include "platform/FileSystem.h"

#include <wx/artprov.h>

#include <gio/gio.h>

#include <memory>

namespace {

// Deleter for unique_ptr, which does not call it for a null pointer, so failed GIO calls need no
// special care.
struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree
{
    void operator()(gpointer memory) const { g_free(memory); }
};

// The first name of a themed icon that the icon theme can load.
wxBitmap BitmapOfIcon(GIcon* icon, int size)
{
    if (!icon || !G_IS_THEMED_ICON(icon))
        return wxBitmap();
    // The array ends with a null pointer and belongs to the icon, so it is not freed. Names come
    // in order of preference, the more specific ones before their fallbacks.
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    for (; names && *names; ++names) {
        wxBitmap bitmap = wxArtProvider::GetBitmap(wxString::FromUTF8(*names), wxART_OTHER, wxSize(size, size));
        if (bitmap.IsOk())
            return bitmap;
    }
    return wxBitmap();
}

} // namespace

wxBitmap GetShellFileIcon(const CString& path, int size)
{
    if (path.IsEmpty())
        return wxBitmap();
    std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(path.ToUtf8().c_str()));
    std::unique_ptr<GFileInfo, GObjectUnref> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // A missing or unreadable file gives null; the reason is dropped, since no GError was passed.
    if (!info)
        return wxBitmap();
    return BitmapOfIcon(g_file_info_get_icon(info.get()), size); // the icon belongs to info
}

wxBitmap GetShellExtensionIcon(const CString& path, int size)
{
    CString name = GetFileNamePart(path);
    int dot = name.ReverseFind(L'.');
    // The stem is replaced so that the extension alone decides. For "/a/report.tar.gz" the name is
    // "report.tar.gz", the last dot is at 10 and the probe is "file.gz"; without a dot the probe
    // is empty.
    CString probe = dot < 0 ? CString() : L"file" + name.Mid(dot);
    gboolean uncertain = FALSE;
    std::unique_ptr<gchar, GFree> type(g_content_type_guess(probe.ToUtf8().c_str(), nullptr, 0, &uncertain));
    if (!type)
        return wxBitmap();
    std::unique_ptr<GIcon, GObjectUnref> icon(g_content_type_get_icon(type.get()));
    return BitmapOfIcon(icon.get(), size);
}
