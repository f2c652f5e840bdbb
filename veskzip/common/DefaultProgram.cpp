/*
 * Opens a file or a URI with the desktop's default program through GIO; a path is first turned
 * into a file URI, so both ways in share one launch and one form of reason.
 */
#include "veskzip/common/DefaultProgram.h"

#include "platform/FileSystem.h"

#include <gio/gio.h>

namespace {

// A missing error or message gives way to fallback, so the parentheses are not left without words.
CString Reason(const GError* error, const char* fallback)
{
    return L"(" + CString::FromUtf8(error && error->message ? error->message : fallback) + L")";
}

} // namespace

bool OpenWithDefaultProgram(const CString& path, CString& reason)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(NativePath(path).c_str(), nullptr, &error);
    if (!uri) {
        reason = Reason(error, "No program opens this file");
        if (error)
            g_error_free(error);
        return false;
    }
    const bool bOpened = LaunchDefaultForUri(CString::FromUtf8(uri), reason);
    g_free(uri);
    return bOpened;
}

bool LaunchDefaultForUri(const CString& uri, CString& reason)
{
    GError* error = nullptr;
    const bool bOpened = g_app_info_launch_default_for_uri(uri.ToUtf8().c_str(), nullptr, &error) != FALSE;
    if (!bOpened)
        reason = Reason(error, "No program opens this file");
    if (error)
        g_error_free(error);
    return bOpened;
}
