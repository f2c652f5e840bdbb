// veskzip-shell: the menu and the commands the file managers offer on
// selected files, started by the adapters with the selection as arguments.

#include "platform/Utf8.h"
#include "veskzipdialogs/WxEngineHost.h"
#include "veskzipext/ShellCommandLine.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <wx/app.h>

namespace {

SHELLARGS g_args;

void PrintError(const CString& text)
{
    std::fprintf(stderr, "veskzip-shell: %s\n", WideToUtf8(text.GetString()).c_str());
}

// The command runs in wx's loop, so that its windows and questions work.
class CVeskZipShellApp : public wxApp
{
public:
    bool OnInit() override { return true; }
    int OnRun() override
    {
        InstallWxEngineHost();
        const int code = g_args.mode == SHELLARGS::MODE::Drop ? Drop() : Invoke();
        UninstallWxEngineHost();
        return code;
    }

private:
    static int Drop()
    {
        CVeskZipShellExt ext;
        DWORD effect = DROPEFFECT_NONE;
        ext.Load(g_args.strZip);
        if (ext.DragEnter(g_args.paths, effect) != S_OK)
            return SHELL_EXIT_REFUSED;
        bool bDone = false;
        ext.Drop(effect, bDone);
        return bDone ? SHELL_EXIT_OK : SHELL_EXIT_FAILED;
    }

    static int Invoke()
    {
        CVeskZipShellExt ext;
        UINT offset = 0;
        if (!FindOfferedOffset(ext, g_args, offset)) {
            PrintError(L"The menu of this selection does not offer that command.");
            return SHELL_EXIT_REFUSED;
        }
        if (!ext.m_strSettingsError.IsEmpty())
            PrintError(ext.m_strSettingsError);
        switch (ext.InvokeCommand(offset, nullptr)) {
        case S_OK:
            return SHELL_EXIT_OK;
        case E_NOTIMPL:
            PrintError(L"This command is not part of this build.");
            return SHELL_EXIT_FAILED;
        case E_INVALIDARG:
            PrintError(L"The menu of this selection does not offer that command.");
            return SHELL_EXIT_REFUSED;
        default:
            return SHELL_EXIT_FAILED;
        }
    }
};

CString CurrentFolder()
{
    std::string buffer(4096, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return CString();
        buffer.resize(buffer.size() * 2);
    }
    return CString(Utf8ToWide(buffer.c_str()));
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(CVeskZipShellApp);

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    CString error;
    if (!ParseShellArguments(args, std::cin, CurrentFolder(), g_args, error)) {
        PrintError(error);
        return SHELL_EXIT_REFUSED;
    }
    if (g_args.mode == SHELLARGS::MODE::Menu) {
        // No display, no window and no question: the menu only reads.
        std::string json;
        CString warning;
        const int code = RunMenu(g_args, json, warning);
        if (!warning.IsEmpty())
            PrintError(warning);
        std::fwrite(json.data(), 1, json.size(), stdout);
        return code;
    }
    if (g_args.mode == SHELLARGS::MODE::Info) {
        std::string tip;
        const int code = RunInfo(g_args, tip);
        if (code != SHELL_EXIT_OK)
            PrintError(L"The file does not open as a ZIP archive: " + g_args.strZip);
        std::fwrite(tip.data(), 1, tip.size(), stdout);
        return code;
    }
    // The refusal comes before any window.
    if (g_args.mode == SHELLARGS::MODE::Drop) {
        CVeskZipShellExt ext;
        DWORD effect = DROPEFFECT_NONE;
        ext.Load(g_args.strZip);
        if (ext.DragEnter(g_args.paths, effect) != S_OK) {
            PrintError(L"Only a file named *.zip takes a drop: " + g_args.strZip);
            return SHELL_EXIT_REFUSED;
        }
    } else {
        CVeskZipShellExt ext;
        UINT offset = 0;
        if (!FindOfferedOffset(ext, g_args, offset)) {
            PrintError(L"The menu of this selection does not offer that command.");
            return SHELL_EXIT_REFUSED;
        }
    }
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    return wxEntry(wxArgc, wxArgv);
}
