/*
 * Builds the text of up to two desktop files from the switches: one group of add commands and one
 * of archive commands, each written by MakeFile through GLib's key file functions.
 * GetArchiveMimeTypes supplies the types for the second file, and MakeServiceMenus puts the pieces
 * together. Nothing is written to disk here; the caller gets names and texts.
 */
#include "veskzipext/ServiceMenus.h"

#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/options/DesktopEntry.h"
#include "veskzip/options/ShellExtensionSwitches.h"

#include <algorithm>
#include <initializer_list>
#include <glib.h>
#include <memory>

namespace {

// Lets unique_ptr release the key file on every return path of MakeFile, the early one included.
struct KeyFileDeleter
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// The options page's row of a verb code: rows 0-3 are codes 3-0, rows 4-8 codes 8-4.
int Row(int code)
{
    // VERB_ADD is 3 and VERB_FIND is 8: code 3 gives row 0, code 0 gives row 3, code 8 gives 8 + 4
    // - 8 = 4 and code 5 gives 7.
    return code <= VERB_ADD ? VERB_ADD - code : VERB_FIND + 4 - code;
}

const wchar_t* RowText(int code)
{
    return GetShellMenuRows()[static_cast<size_t>(Row(code))].pszText;
}

// Dolphin orders the items of a submenu by their action names, across both
// files, not as "Actions" lists them: the row leads the name.
std::string ActionName(int code)
{
    // Code 5 becomes "row7-invoke5". Rows are single digits, so sorting by text equals sorting by
    // row; a row 10 would sort before row 2.
    return "row" + std::to_string(Row(code)) + "-invoke" + std::to_string(code);
}

std::string JoinTypes(const std::vector<CString>& types)
{
    std::string joined;
    // Each type ends with a semicolon, the last one too, as desktop file lists are written.
    for (const CString& type : types)
        joined += type.ToUtf8() + ";";
    return joined;
}

// One file with the switched-on codes in menu order; empty text when none is on.
std::string MakeFile(const SERVICEMENUSWITCHES& switches, const std::string& exec, const std::string& mimeTypes,
                     std::initializer_list<int> codes)
{
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    const char* entry = G_KEY_FILE_DESKTOP_GROUP;
    std::string actions;
    // The same switch test is repeated in the loop that writes the groups: each name listed in
    // "Actions" needs its own group, and the two must not drift apart.
    for (int code : codes)
        if (switches.bVerbShown[code])
            actions += ActionName(code) + ";";
    if (actions.empty())
        return std::string();
    g_key_file_set_string(file.get(), entry, G_KEY_FILE_DESKTOP_KEY_TYPE, "Service");
    g_key_file_set_string(file.get(), entry, "X-KDE-ServiceTypes", "KonqPopupMenu/Plugin");
    g_key_file_set_string(file.get(), entry, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, mimeTypes.c_str());
    g_key_file_set_string(file.get(), entry, "Actions", actions.c_str());
    if (switches.bCascaded)
        g_key_file_set_string(file.get(), entry, "X-KDE-Submenu", "Vesk-ZIP Archiver");
    g_key_file_set_string(file.get(), entry, kServiceMenuMarkKey, "true");
    for (int code : codes) {
        if (!switches.bVerbShown[code])
            continue;
        const std::string group = "Desktop Action " + ActionName(code);
        g_key_file_set_string(file.get(), group.c_str(), G_KEY_FILE_DESKTOP_KEY_NAME,
                              CString(RowText(code)).ToUtf8().c_str());
        if (switches.bIcons)
            g_key_file_set_string(file.get(), group.c_str(), G_KEY_FILE_DESKTOP_KEY_ICON, "package-x-generic");
        // The "--" ends the options, so a file name that starts with a dash is still read as a
        // path. %F is replaced by all the selected files.
        const std::string command = exec + " --invoke " + std::to_string(code) + " -- %F";
        g_key_file_set_string(file.get(), group.c_str(), G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());
    }
    gsize length = 0;
    std::unique_ptr<gchar, decltype(&g_free)> text(g_key_file_to_data(file.get(), &length, nullptr), &g_free);
    return std::string(text.get(), length);
}

} // namespace

std::vector<CString> GetArchiveMimeTypes()
{
    std::vector<CString> types;
    CArchiveFormats formats;
    formats.SetOptions(CStringArray(), CStringArray());
    for (const ARCHIVEFORMAT& row : formats.GetFormats()) {
        // Rows recognised in another way than by extension, or without a reader, add no type.
        if (row.nMatch != MATCH_EXTENSIONS || !row.fnCreateReader)
            continue;
        for (const CString& extension : row.straExtensions) {
            const CString type = GetExtensionMimeType(L"." + extension);
            // Several extensions can share one MIME type; the first keeps its place and later ones
            // are skipped, as are extensions with no known type.
            if (!type.IsEmpty() && std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(type);
        }
    }
    return types;
}

std::vector<SERVICEMENUFILE> MakeServiceMenus(const SERVICEMENUSWITCHES& switches, const CString& program,
                                              const std::vector<CString>& archiveMimeTypes)
{
    const std::string exec = QuoteExecArgument(program.ToUtf8());
    std::vector<SERVICEMENUFILE> files;
    std::string text = MakeFile(switches, exec, "all/allfiles;inode/directory;",
                                {VERB_ADD, VERB_ADD_NAME, VERB_ADD_AND_EMAIL, VERB_ADD_NAME_AND_EMAIL});
    if (!text.empty())
        files.push_back({kServiceMenuAddFile, text});
    text = MakeFile(switches, exec, JoinTypes(archiveMimeTypes),
                    {VERB_FIND, VERB_EXTRACT_TO, VERB_EXTRACT_HERE, VERB_EXTRACT_TO_NAME, VERB_EXTRACT_HERE_FOLDERS});
    // Without archive types the file would have items but an empty MIME list, so it is left out.
    if (!text.empty() && !archiveMimeTypes.empty())
        files.push_back({kServiceMenuExtractFile, text});
    return files;
}
