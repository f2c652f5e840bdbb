#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <vector>

class CVeskZipOptions;

// The Shell Extension page's menu rows and the switches behind them, which
// the options file keeps in [Shell extension].
struct SHELLMENUROW
{
    const wchar_t* pszText;
    BYTE CVeskZipOptions::*pOption;
};

// The nine rows, "Add to archive..." to "Extract here using file names for folders".
const std::vector<SHELLMENUROW>& GetShellMenuRows();

// The file-manager adapters are registered for the user by veskzip-shell,
// which lies beside the program: "--install user", "--uninstall user" and
// "--status user", started with an argument vector.
// The veskzip-shell those commands run (tests point it elsewhere).
CString GetShellProgramPath();
void SetShellProgramPath(const CString& path);

// Every adapter file is in place and names this installation's veskzip-shell.
bool IsShellExtensionRegistered();
// Installs (bRegister) or removes the adapters for the user; installing
// again regenerates the service menus from the saved options. False with
// the reason in error.
bool RegisterShellExtension(bool bRegister, CString& error);

// The rows' checks as the options hold them.
std::vector<bool> LoadShellMenuRows(const CVeskZipOptions& options);
// Stores the rows' checks and the "Cascaded menu" and "Show icons" boxes in
// the options (SaveOptions then writes them).
void StoreShellExtensionSwitches(CVeskZipOptions& options, const std::vector<bool>& rows, bool bCascaded,
                                 bool bShowIcons);
