#pragma once

#include "platform/CString.h"

#include <span>
#include <string>
#include <string_view>

// Registration of the file-manager adapters, without a GUI:
//   --install [user]    writes the menu provider for Nautilus, Nemo, Caja and
//                       Thunar and Dolphin's service menus
//   --uninstall [user]  removes them
//   --status [user]     tells which are in place; exit 0 when all are
// "user" in any case registers for the current user ($XDG_DATA_HOME); any
// other word, or none, for the machine (/usr/share, and the KIO drop-menu
// plugin when it lies beside this program).
// Only our own files are written or removed: each is written to a
// temporary name and renamed, never through a link; a failed step undoes the
// earlier ones.

// Runs one of the three forms above (IsShellRegistrationCommand of
// ShellCommandLine.h tells them); the report goes to out, errors to err. The exit code: 0 success
// (for --status: every file in place), 1 failure.
int RunShellRegistration(std::span<const std::string_view> args, std::string& out, std::string& err);

// The KIO drop-menu plugin: installed machine-wide when a file of this name
// lies beside veskzip-shell.
constexpr const char* kDropMenuPluginFile = "veskzip_kio_dnd.so";

// Name of the provider's copy in every file manager's extensions folder.
constexpr const char* kMenuProviderFile = "veskzip_menu.py";
