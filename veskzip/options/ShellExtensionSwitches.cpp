/*
 * Connects the Shell Extension page to the options and to the veskzip-shell program. The menu
 * table pairs a row's text with a pointer to its option member, and loading and storing both walk
 * it by index, so its order is the order of the check vectors. Registration and its status query
 * go through RunShellProgram, which waits for the child process and takes its exit status as the
 * answer.
 */
#include "veskzip/options/ShellExtensionSwitches.h"

#include "veskzip/options/VeskZipOptions.h"

#include <glib.h>
#include <memory>

namespace {

// A function-local static is built on first use, so the override can be set during static
// initialization too. An empty value means no override.
CString& ShellProgramOverride()
{
    static CString path;
    return path;
}

// Runs veskzip-shell with the command and "user"; false with its words when it fails.
bool RunShellProgram(const char* command, CString& error)
{
    const std::string program = GetShellProgramPath().ToUtf8();
    if (program.empty()) {
        error = L"The path of the running program cannot be read.";
        return false;
    }
    // argv points into program, which therefore has to outlive the spawn call. The arguments go to
    // the child as they are, without a shell, so blanks in the path need no quoting.
    gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(command), const_cast<gchar*>("user"),
                     nullptr};
    gchar* output = nullptr;
    gchar* errors = nullptr;
    gint status = 0;
    GError* gerror = nullptr;
    const bool bStarted = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &output, &errors,
                                       &status, &gerror);
    // GLib allocates both texts, so g_free has to release them; they start as null, which g_free
    // accepts when nothing was started.
    std::unique_ptr<gchar, decltype(&g_free)> out(output, &g_free);
    std::unique_ptr<gchar, decltype(&g_free)> err(errors, &g_free);
    if (!bStarted) {
        error = L"Cannot start " + CString::FromUtf8(program.c_str()) + L": " +
                CString::FromUtf8(gerror ? gerror->message : "no reason given.");
        g_clear_error(&gerror);
        return false;
    }
    // A non-zero exit or death by a signal counts as failure, and the child's error output then
    // becomes the message.
    if (g_spawn_check_wait_status(status, nullptr))
        return true;
    error = CString::FromUtf8(errors && *errors ? errors : "veskzip-shell failed without a reason.");
    error.TrimRight();
    return false;
}

} // namespace

CString GetShellProgramPath()
{
    if (!ShellProgramOverride().IsEmpty())
        return ShellProgramOverride();
    // The link gives the running executable's own path, whatever the working directory:
    // "/opt/app/bin/prog" leads to "/opt/app/bin/veskzip-shell".
    std::unique_ptr<gchar, decltype(&g_free)> self(g_file_read_link("/proc/self/exe", nullptr), &g_free);
    if (!self)
        return CString();
    std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(self.get()), &g_free);
    return CString::FromUtf8(folder.get()) + L"/veskzip-shell";
}

void SetShellProgramPath(const CString& path)
{
    // Setting an empty path brings back the one derived from the running program.
    ShellProgramOverride() = path;
}

const std::vector<SHELLMENUROW>& GetShellMenuRows()
{
    using O = CVeskZipOptions;
    static const std::vector<SHELLMENUROW> rows = {
        {L"Add to archive...", &O::m_bAddToArchive},
        {L"Add to archive <file name>.zip", &O::m_bAddToArchiveFileName},
        {L"Add to archive and e-mail...", &O::m_bAddToArchiveAndEMail},
        {L"Add to archive <file name>.zip and e-mail", &O::m_bAddToArchiveFileNameAndEMail},
        {L"Find", &O::m_bFind},
        {L"Extract to...", &O::m_bExtractTo},
        {L"Extract here", &O::m_bExtractHere},
        {L"Extract to <folder name>", &O::m_bExtractToFolderName},
        {L"Extract here using file names for folders", &O::m_bExtractHereUsingFileNamesForFolders},
    };
    return rows;
}

bool IsShellExtensionRegistered()
{
    CString ignored;
    // A program that cannot be found or started also reads as not registered, because the reason
    // is dropped.
    return RunShellProgram("--status", ignored);
}

bool RegisterShellExtension(bool bRegister, CString& error)
{
    return RunShellProgram(bRegister ? "--install" : "--uninstall", error);
}

std::vector<bool> LoadShellMenuRows(const CVeskZipOptions& options)
{
    std::vector<bool> rows;
    for (const SHELLMENUROW& row : GetShellMenuRows())
        rows.push_back(options.*row.pOption != 0);
    return rows;
}

void StoreShellExtensionSwitches(CVeskZipOptions& options, const std::vector<bool>& rows, bool bCascaded,
                                 bool bShowIcons)
{
    const std::vector<SHELLMENUROW>& table = GetShellMenuRows();
    // Rows past the end of a shorter vector keep their options, and surplus values are ignored.
    for (std::size_t i = 0; i < table.size() && i < rows.size(); ++i)
        options.*table[i].pOption = rows[i] ? 1 : 0;
    options.m_bCascadedMenu = bCascaded ? 1 : 0;
    options.m_bShowIcons = bShowIcons ? 1 : 0;
}
