#pragma once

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

// The file-manager integration is not part of the program yet, so nothing
// is ever registered: false.
bool IsShellExtensionRegistered();

// The rows' checks as the options hold them.
std::vector<bool> LoadShellMenuRows(const CVeskZipOptions& options);
// Stores the rows' checks and the "Cascaded menu" and "Show icons" boxes in
// the options (SaveOptions then writes them).
void StoreShellExtensionSwitches(CVeskZipOptions& options, const std::vector<bool>& rows, bool bCascaded,
                                 bool bShowIcons);
