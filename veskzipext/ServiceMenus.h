#pragma once

#include "platform/CString.h"
#include "veskzipext/VeskZipShellExt.h"

#include <string>
#include <vector>

// Dolphin's service menus (kio/servicemenus): one file for the add items,
// offered on every file and folder, and one for the extract items and
// "Find", offered on the archive types. Dolphin cannot fill names into a
// text, so the items read as the options page names them; veskzip-shell
// refuses what the selection does not allow.
constexpr const wchar_t* kServiceMenuAddFile = L"veskzip-add.desktop";
constexpr const wchar_t* kServiceMenuExtractFile = L"veskzip-extract.desktop";
// Every generated file carries this key, so that only our files are replaced or removed.
constexpr const char* kServiceMenuMarkKey = "X-VeskZip-Generated";

struct SERVICEMENUFILE
{
    CString strName; // one of the two names above
    std::string text;
};

// The switches the menus follow, as the options file holds them.
struct SERVICEMENUSWITCHES
{
    bool bVerbShown[VERB_COUNT] = {true, true, true, true, true, true, true, true, true};
    bool bCascaded = true;
    bool bIcons = true;
};

// The MIME types of the archives the format table opens by extension, each once.
std::vector<CString> GetArchiveMimeTypes();

// The files for the switches; a file with no item switched on is left out.
// program is the veskzip-shell that Exec starts.
std::vector<SERVICEMENUFILE> MakeServiceMenus(const SERVICEMENUSWITCHES& switches, const CString& program,
                                              const std::vector<CString>& archiveMimeTypes);
