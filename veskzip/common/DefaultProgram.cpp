#include "veskzip/common/DefaultProgram.h"

#include "platform/FileSystem.h"

#include <gio/gio.h>

bool OpenWithDefaultProgram(const CString& path, CString& reason)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(NativePath(path).c_str(), nullptr, &error);
    bool bOpened = uri && g_app_info_launch_default_for_uri(uri, nullptr, &error) != FALSE;
    if (!bOpened) {
        const char* why = error && error->message ? error->message : "No program opens this file";
        reason = L"(" + CString::FromUtf8(why) + L")";
    }
    if (error)
        g_error_free(error);
    g_free(uri);
    return bOpened;
}
