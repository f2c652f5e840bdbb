#pragma once

#include "platform/CString.h"
#include "veskzipext/VeskZipShellExt.h"

#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The helper's command line (argv only, never a shell):
//   --menu [--target DIR] [--paths0] -- PATH...
//   --invoke CODE [--target DIR] [--paths0] -- PATH...
//   --drop ZIP [--paths0] -- PATH...
//   --info ZIP
// Every argument after "--" is a path, whatever it begins with; --paths0
// reads NUL-separated paths from standard input instead.
struct SHELLARGS
{
    enum class MODE { Menu, Invoke, Drop, Info } mode = MODE::Menu;
    int nCode = -1;
    CString strZip; // the ZIP file of --drop and --info
    CString strTarget; // the right-drag target folder; empty: none
    std::vector<CString> paths; // absolute, without trailing "/"
};

// The process's working folder; empty when it cannot be read.
CString GetCurrentFolder();
// "veskzip-shell: text" on standard error.
void PrintShellError(const CString& text);

// Exit codes of the helper.
enum : int { SHELL_EXIT_OK = 0, SHELL_EXIT_FAILED = 1, SHELL_EXIT_REFUSED = 2 };

// Whether the command line (without the program's name) is one of the
// registration forms --install, --uninstall or --status (ShellRegistration.h),
// which the other program answers.
bool IsShellRegistrationCommand(std::span<const std::string_view> args);
// The command and its options alone: paths are neither read nor checked,
// standard input stays unread. False with the reason in error.
bool ParseShellCommand(std::span<const std::string_view> args, SHELLARGS& parsed, CString& error);
// False with the reason in error for a command line that is not one of the
// forms above or that names no path. cwd makes relative paths absolute.
bool ParseShellArguments(std::span<const std::string_view> args, std::istream& input, const CString& cwd,
                         SHELLARGS& parsed, CString& error);

// The menu as JSON: {"submenu": {...} or null, "items": [{"offset", "code",
// "text", "help"}...], "icons": bool}. Text is UTF-8; a byte of a name that
// is not UTF-8 is written as the escape \udc80 to \udcff.
std::string MenuToJson(const SHELLMENU& menu);

// The selection's menu, analysed as the file manager would ask for it;
// warning: why the options file could not be read (the defaults were used).
int RunMenu(SHELLARGS args, std::string& json, CString& warning);
// Prints the menu (RunMenu) to standard output and a warning or an error to
// standard error; returns the exit code.
int AnswerMenu(SHELLARGS args);
// Analyses the selection and finds the offset of the code in its menu;
// false when the menu would not offer the code.
bool FindOfferedOffset(CVeskZipShellExt& ext, const SHELLARGS& args, UINT& offset);
