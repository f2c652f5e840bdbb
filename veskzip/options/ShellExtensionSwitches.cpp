#include "veskzip/options/ShellExtensionSwitches.h"

#include "veskzip/options/VeskZipOptions.h"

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
    return false;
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
    for (std::size_t i = 0; i < table.size() && i < rows.size(); ++i)
        options.*table[i].pOption = rows[i] ? 1 : 0;
    options.m_bCascadedMenu = bCascaded ? 1 : 0;
    options.m_bShowIcons = bShowIcons ? 1 : 0;
}
