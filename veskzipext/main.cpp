// veskzip-shell: the menu and the commands the file managers offer on
// selected files, started by the adapters with the selection as arguments.

#include "platform/Utf8.h"
#include "veskzipdialogs/WxEngineHost.h"
#include "veskzipext/ShellCommandLine.h"
#include "veskzipext/ShellRegistration.h"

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
        const int code = Invoke();
        UninstallWxEngineHost();
        return code;
    }

private:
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
    // The refusal comes before any window.
    {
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
