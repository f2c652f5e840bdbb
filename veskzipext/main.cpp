// veskzip-shell-gui: the commands of the file managers' helper that show
// windows, started by veskzip-shell (beside it) with the adapters' arguments
// and standard input unchanged.

#include "platform/LeftoverFiles.h"
#include "platform/Utf8.h"
#include "veskzipdialogs/WxEngineHost.h"
#include "veskzipext/ShellCommandLine.h"
#include "veskzipext/ShellRegistration.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>
#include <wx/app.h>

namespace {

SHELLARGS g_args;
// The selection, analysed once: the refusal of a code and the command share it.
std::unique_ptr<CVeskZipShellExt> g_ext;
UINT g_nOffset = 0;
DWORD g_dropEffect = DROPEFFECT_NONE; // what the drop's check allowed

// The information tip of the ZIP file, printed; nothing but the reason when
// it does not open as a ZIP archive. No display and no window.
int PrintInfo()
{
    CVeskZipShellExt ext;
    CString tip;
    ext.Load(g_args.strZip);
    if (ext.GetInfoTip(tip) != S_OK) {
        PrintShellError(L"The file does not open as a ZIP archive: " + g_args.strZip +
                        (tip.IsEmpty() ? CString() : L" " + tip));
        return SHELL_EXIT_FAILED;
    }
    const std::string out = WideToUtf8(tip.GetString()) + "\n";
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return SHELL_EXIT_FAILED;
    return SHELL_EXIT_OK;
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
        bool bDone = false;
        g_ext->Drop(g_dropEffect, bDone);
        return bDone ? SHELL_EXIT_OK : SHELL_EXIT_FAILED;
    }

    static int Invoke()
    {
        switch (g_ext->InvokeCommand(g_nOffset, nullptr)) {
        case S_OK:
            return SHELL_EXIT_OK;
        case E_NOTIMPL:
            PrintShellError(L"This command is not part of this build.");
            return SHELL_EXIT_FAILED;
        case E_INVALIDARG:
            PrintShellError(L"The menu of this selection does not offer that command.");
            return SHELL_EXIT_REFUSED;
        default:
            return SHELL_EXIT_FAILED;
        }
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(CVeskZipShellApp);

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (IsShellRegistrationCommand(args)) {
        std::string out;
        std::string err;
        const int code = RunShellRegistration(args, out, err);
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (!err.empty())
            std::fprintf(stderr, "veskzip-shell: %s\n", err.c_str());
        return code;
    }
    CString error;
    if (!ParseShellArguments(args, std::cin, GetCurrentFolder(), g_args, error)) {
        PrintShellError(error);
        return SHELL_EXIT_REFUSED;
    }
    if (g_args.mode == SHELLARGS::MODE::Menu)
        return AnswerMenu(g_args);
    if (g_args.mode == SHELLARGS::MODE::Info)
        return PrintInfo();
    // The refusal comes before any window.
    g_ext = std::make_unique<CVeskZipShellExt>();
    if (g_args.mode == SHELLARGS::MODE::Drop) {
        g_ext->Load(g_args.strZip);
        if (g_ext->DragEnter(g_args.paths, g_dropEffect) != S_OK) {
            PrintShellError(L"Only a file named *.zip takes a drop: " + g_args.strZip);
            return SHELL_EXIT_REFUSED;
        }
    } else if (!FindOfferedOffset(*g_ext, g_args, g_nOffset)) {
        PrintShellError(L"The menu of this selection does not offer that command.");
        return SHELL_EXIT_REFUSED;
    }
    if (!g_ext->m_strSettingsError.IsEmpty())
        PrintShellError(g_ext->m_strSettingsError);
    // What a killed run of this user left beside the data it changed.
    SweepLeftoverFiles();
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    const int code = wxEntry(wxArgc, wxArgv);
    g_ext.reset();
    return code;
}
