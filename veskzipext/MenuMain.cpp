// veskzip-shell: the file managers' helper as they start it. The menu of a
// selection is answered here, without wx, GTK or a display, as fast as a
// process starts; every other command shows windows, so it is handed to
// veskzip-shell-gui beside this program with the same arguments and the
// same standard input.

#include "platform/Utf8.h"
#include "veskzipext/ShellCommandLine.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// The program that runs the commands: in this program's own folder.
bool GuiProgramPath(std::string& path, CString& error)
{
    std::string self(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
        if (length < 0) {
            error = L"This program's own path cannot be read from /proc/self/exe: " +
                    CString(Utf8ToWide(std::strerror(errno)));
            return false;
        }
        if (static_cast<size_t>(length) < self.size()) {
            self.resize(static_cast<size_t>(length));
            break;
        }
        self.resize(self.size() * 2);
    }
    path = self.substr(0, self.rfind('/') + 1) + "veskzip-shell-gui";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Views of argv: a path is copied once, into the selection.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    SHELLARGS parsed;
    CString error;
    // Registration writes the adapters from the options' libraries: the
    // other program answers it too.
    const bool bRegistration = IsShellRegistrationCommand(args);
    if (!bRegistration && !ParseShellCommand(args, parsed, error)) {
        PrintShellError(error);
        return SHELL_EXIT_REFUSED;
    }
    if (bRegistration || parsed.mode != SHELLARGS::MODE::Menu) {
        std::string gui;
        if (GuiProgramPath(gui, error)) {
            ::execv(gui.c_str(), argv);
            error = L"The program " + CString(Utf8ToWide(gui)) +
                    L" that runs the commands cannot be started: " + CString(Utf8ToWide(std::strerror(errno)));
        }
        PrintShellError(error);
        return SHELL_EXIT_FAILED;
    }
    // No display, no window and no question: the menu only reads.
    std::ios::sync_with_stdio(false);
    if (!ParseShellArguments(args, std::cin, GetCurrentFolder(), parsed, error)) {
        PrintShellError(error);
        return SHELL_EXIT_REFUSED;
    }
    return AnswerMenu(std::move(parsed));
}
