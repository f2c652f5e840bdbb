/*
 * Finds the help pages on disk, turns a page and its anchor into a file URI and hands that to the
 * desktop. ShowHelpTopic drives the chain: MakeHelpUri checks the folder and the page before
 * anything is launched, and a failure at either step ends in one message box. BindHelpKey leads F1
 * in a dialog into the same path.
 */
#include "veskzip/common/HelpTopics.h"

#include "platform/FileSystem.h"
#include "veskzip/common/DefaultProgram.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <wx/event.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/window.h>

namespace {

const wchar_t kMainPage[] = L"index.html";

#ifndef VESK_HELP_INSTALL_DIR
#define VESK_HELP_INSTALL_DIR "share/veskzip/help"
#endif

// stat follows symbolic links, so a link to a page counts, while a folder of that name does not.
bool IsRegularFile(const CString& path)
{
    struct stat info {};
    return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

CString GetHelpFolder()
{
    const CString program(wxStandardPaths::Get().GetExecutablePath().ToStdWstring());
    const CString bin = GetParentPath(program);
    // For a program at /opt/v/bin/x and the default install folder, this tries /opt/v/bin/help,
    // then /opt/v/share/veskzip/help.
    for (const CString& folder : {bin + L"/help", GetParentPath(bin) + L"/" + CString::FromUtf8(VESK_HELP_INSTALL_DIR)}) {
        if (IsRegularFile(folder + L"/" + kMainPage))
            return folder;
    }
    return CString();
}

HELPTOPIC GetMainHelpTopic()
{
    return HELPTOPIC{kMainPage, CString()};
}

bool MakeHelpUri(const HELPTOPIC& topic, CString& uri, CString& reason)
{
    const CString folder = GetHelpFolder();
    if (folder.IsEmpty()) {
        reason = L"The help pages are not installed beside the program.";
        return false;
    }
    const CString path = folder + L"/" + topic.strPage;
    if (!IsRegularFile(path)) {
        reason = L"The help page \"" + path + L"\" is missing.";
        return false;
    }
    GError* error = nullptr;
    gchar* fileUri = g_filename_to_uri(NativePath(path).c_str(), nullptr, &error);
    if (!fileUri) {
        reason = L"The help page \"" + path + L"\" has no address (" +
                 CString::FromUtf8(error && error->message ? error->message : "unknown reason") + L").";
        if (error)
            g_error_free(error);
        return false;
    }
    uri = CString::FromUtf8(fileUri);
    g_free(fileUri);
    // The anchor joins after the conversion, which escapes a "#" in a path as "%23"; added
    // earlier, it would become part of the file name.
    if (!topic.strAnchor.IsEmpty())
        uri += L"#" + topic.strAnchor;
    return true;
}

bool HasProgramForHelpPages()
{
    // Only a program that names web pages among its types shows them: with
    // none, the desktop falls back on a program for plain text, if any.
    GList* programs = g_app_info_get_recommended_for_type("text/html");
    const bool bFound = programs != nullptr;
    // The caller owns both the list and a reference to each entry, so both are released here.
    g_list_free_full(programs, g_object_unref);
    return bFound;
}

bool ShowHelpTopic(wxWindow* parent, const HELPTOPIC& topic)
{
    CString uri, reason;
    if (!MakeHelpUri(topic, uri, reason)) {
        reason = L"The help cannot be shown. " + reason;
    } else if (LaunchDefaultForUri(uri, reason)) {
        return true;
    } else if (!HasProgramForHelpPages()) {
        // Asked only after a failed launch; this text replaces the desktop's reason, and uri is
        // still set from MakeHelpUri.
        reason = L"No program is installed to show the help pages (a web browser). They are in \"" +
                 GetHelpFolder() + L"\"; this help is at \"" + uri + L"\".";
    } else {
        reason = L"The help page \"" + GetHelpFolder() + L"/" + topic.strPage + L"\" cannot be shown. " + reason;
    }
    wxMessageBox(wxString(reason.GetString()), wxS("Vesk-ZIP Archiver"), wxOK | wxICON_ERROR, parent);
    return false;
}

void BindHelpKey(wxWindow* dialog, std::function<HELPTOPIC()> topic, std::function<bool()> hasTopic)
{
    // The char hook sees the key before the focused control does. Both callbacks move into the
    // handler, so whatever they capture must live as long as the binding.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, topic = std::move(topic), hasTopic = std::move(hasTopic)](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers() || (hasTopic && !hasTopic())) {
            event.Skip();
            return;
        }
        ShowHelpTopic(dialog, topic());
    });
}
