/*
 * Makes the program the default application for archive types, or withdraws it, through the user's
 * desktop files. An extension is first resolved to its MIME type; when any type is switched on,
 * the desktop entry and the MIME package are written, and then the defaults in mimeapps.list are
 * edited in one pass. A query asks GIO for the default application and compares its id with the
 * program's. Files are rewritten only when their text differs, and failures come back as readable
 * text.
 */
#include "veskzip/options/FileAssociations.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzip/options/DesktopEntry.h"

#include <algorithm>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <utility>

namespace {

// The type's comment: the switch's label without its pattern ("GZip archive").
std::string MimeComment(const ARCHIVEOPTION& option)
{
    // The last parenthesis starts the pattern, so an earlier one stays in the comment: "GZip
    // archive (*.gz)" is cut to "GZip archive". A label without one is used whole.
    const int open = option.strLabel.ReverseFind(L'(');
    CString comment = open < 0 ? option.strLabel : option.strLabel.Left(open);
    comment.TrimRight();
    return comment.ToUtf8();
}

struct GFreeDeleter
{
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct KeyFileDeleter
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Takes over the error and frees it, so the caller must not use it afterwards. A null error gives
// the fallback text.
CString TakeError(GError* error, const CString& fallback)
{
    CString text = error ? CString::FromUtf8(error->message) : fallback;
    g_clear_error(&error);
    return text;
}

CString GetProgramPath()
{
    // On Linux this link names the running executable, so the entry starts the very program that
    // wrote it, wherever it is installed.
    GCharPtr path(g_file_read_link("/proc/self/exe", nullptr));
    return path ? CString::FromUtf8(path.get()) : CString();
}

// Writes text to path in one step when it differs from what is there;
// bWritten tells whether it was written.
bool WriteIfChanged(const CString& path, const std::string& text, bool& bWritten, CString& error)
{
    bWritten = false;
    gchar* old = nullptr;
    gsize length = 0;
    // A file that is missing or cannot be read counts as different and goes on to the write.
    if (g_file_get_contents(path.ToUtf8().c_str(), &old, &length, nullptr)) {
        const bool bSame = std::string(old, length) == text;
        g_free(old);
        if (bSame)
            return true;
    }
    GError* gerror = nullptr;
    // The parent folders come first because the write does not make them; new ones are open to the
    // user alone. When making them fails, gerror is still null, which is why the message below
    // needs its fallback text.
    if (g_mkdir_with_parents(GetParentPath(path).ToUtf8().c_str(), 0700) != 0 ||
        !g_file_set_contents(path.ToUtf8().c_str(), text.data(), static_cast<gssize>(text.size()), &gerror)) {
        error = L"Cannot write " + path + L": " + TakeError(gerror, L"the folder cannot be made.");
        return false;
    }
    bWritten = true;
    return true;
}

// The program's entry among the desktop's applications.
bool WriteDesktopFile(const CString& dataFolder, CString& error)
{
    const CString program = GetProgramPath();
    if (program.IsEmpty()) {
        error = L"The path of the running program cannot be read.";
        return false;
    }
    KeyFilePtr file(g_key_file_new());
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Vesk-ZIP Archiver");
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, "Vesk-ZIP Archiver File");
    // The %f stays outside the quoting: QuoteExecArgument would double its percent sign and the
    // desktop would no longer put the file there. A program at /opt/my app/veskzip gives "/opt/my
    // app/veskzip" %f. The key file writer escapes backslashes once more, as the format requires
    // for strings.
    g_key_file_set_string(file.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          (QuoteExecArgument(program.ToUtf8()) + " %f").c_str());
    g_key_file_set_boolean(file.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    gsize length = 0;
    GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
    bool bWritten = false;
    // Whether the entry was really written does not matter here, since no rebuild depends on it.
    return WriteIfChanged(dataFolder + L"/applications/" + kDesktopFileId, std::string(text.get(), length), bWritten,
                          error);
}

// Our MIME package, and the user's MIME database rebuilt when it changed.
bool WriteMimePackage(const CString& dataFolder, CString& error)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    // One element per type: the comment, the parent type when the switch names one, and a
    // lower-case glob, so the key "XAP" yields "*.xap".
    for (const ARCHIVEOPTION& type : OwnMimeTypes()) {
        CString glob = L"*." + type.strKey;
        xml += "  <mime-type type=\"" + type.strMimeType.ToUtf8() + "\">\n    <comment>" + MimeComment(type) +
               "</comment>\n";
        if (!type.strMimeParent.IsEmpty())
            xml += "    <sub-class-of type=\"" + type.strMimeParent.ToUtf8() + "\"/>\n";
        xml += "    <glob pattern=\"" + glob.MakeLower().ToUtf8() + "\"/>\n  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    const CString mimeFolder = dataFolder + L"/mime";
    bool bWritten = false;
    if (!WriteIfChanged(mimeFolder + L"/packages/veskzip.xml", xml, bWritten, error))
        return false;
    // The rebuild is skipped only when the package is unchanged and a cache exists. An unchanged
    // package without a cache still runs the tool, for instance after a first run in which it
    // could not be started.
    if (!bWritten && PathExists(mimeFolder + L"/mime.cache"))
        return true;
    // argv points into this string, so it must live until the spawn returns.
    const std::string folder = mimeFolder.ToUtf8();
    gchar* argv[] = {const_cast<gchar*>("update-mime-database"), const_cast<gchar*>(folder.c_str()), nullptr};
    gint status = 0;
    GError* gerror = nullptr;
    // The spawn call tells only whether the tool could be started and waited for; a tool that ran
    // and failed shows in its exit status, checked second. Either one fills gerror.
    if (!g_spawn_sync(nullptr, argv, nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, &gerror) ||
        !g_spawn_check_wait_status(status, &gerror)) {
        error = L"update-mime-database failed: " + TakeError(gerror, L"no reason given.");
        return false;
    }
    return true;
}

CString GetMimeAppsPath()
{
    CString config = GetAppDataFolder();
    return config.IsEmpty() ? CString() : config + L"/mimeapps.list";
}

// One MIME type and whether the program is to be its default.
using MIMESWITCH = std::pair<CString, bool>;

// Puts the program first in (on) or takes it out of each type's default
// applications of the user's mimeapps.list, read and written once; the
// other entries stay in order.
bool EditDefaultApplications(const std::vector<MIMESWITCH>& types, CString& error)
{
    // Needed only when there is no list yet: with nothing to switch on, no file is created.
    bool bAnyOn = false;
    for (const MIMESWITCH& type : types)
        bAnyOn = bAnyOn || type.second;
    const CString path = GetMimeAppsPath();
    if (path.IsEmpty()) {
        error = L"The configuration folder is unknown.";
        return false;
    }
    KeyFilePtr file(g_key_file_new());
    GError* gerror = nullptr;
    // The whole file is written back below, so the user's comments and translated keys must be
    // loaded too or they would be lost.
    if (!g_key_file_load_from_file(file.get(), path.ToUtf8().c_str(),
                                   GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &gerror)) {
        // Only a missing file may be treated as an empty list. After any other failure, going on
        // would replace the user's whole list with just the entries edited here.
        if (!g_error_matches(gerror, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            error = L"Cannot read " + path + L": " + TakeError(gerror, CString());
            return false;
        }
        g_clear_error(&gerror);
        if (!bAnyOn)
            return true; // no list, no default of ours
    }
    const char* group = "Default Applications";
    const std::string self = CString(kDesktopFileId).ToUtf8();
    for (const auto& [mimeType, bOn] : types) {
        const std::string type = mimeType.ToUtf8();
        // The new order is built from scratch. With "a.desktop;veskzip.desktop;" stored, switching
        // on gives "veskzip.desktop;a.desktop;" and switching off gives "a.desktop;".
        std::vector<std::string> ids;
        if (bOn)
            ids.push_back(self);
        gsize count = 0;
        if (gchar** list = g_key_file_get_string_list(file.get(), group, type.c_str(), &count, nullptr)) {
            // The program's own id is skipped in both cases: when on it already stands first and
            // would appear twice, when off it has to go. Empty items are dropped as well.
            for (gsize i = 0; i < count; ++i)
                if (self != list[i] && list[i][0] != '\0')
                    ids.emplace_back(list[i]);
            g_strfreev(list);
        }
        // With no application left the key itself goes, rather than staying with an empty value.
        // Removing a key that was not there is no error, so the result is ignored.
        if (ids.empty()) {
            g_key_file_remove_key(file.get(), group, type.c_str(), nullptr);
        } else {
            // These pointers borrow the text of ids, which must not change before the list is
            // stored.
            std::vector<const gchar*> values;
            for (const std::string& id : ids)
                values.push_back(id.c_str());
            g_key_file_set_string_list(file.get(), group, type.c_str(), values.data(), values.size());
        }
    }
    gsize length = 0;
    GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
    bool bWritten = false;
    return WriteIfChanged(path, std::string(text.get(), length), bWritten, error);
}

bool IsDefaultFor(const CString& mimeType, CString* current)
{
    // Cleared before the early returns, so a caller never sees an old name when there is no
    // default.
    if (current)
        current->Empty();
    if (mimeType.IsEmpty())
        return false;
    // GIO hands over a reference that is released below. The id and the name belong to the object,
    // so both are read before that.
    GAppInfo* info = g_app_info_get_default_for_type(mimeType.ToUtf8().c_str(), FALSE);
    if (!info)
        return false;
    const char* id = g_app_info_get_id(info);
    const bool bOurs = id && CString::FromUtf8(id) == kDesktopFileId;
    if (current)
        *current = CString::FromUtf8(g_app_info_get_name(info));
    g_object_unref(info);
    return bOurs;
}

} // namespace

bool GetExtensionAssociation(const CString& extension, CString& current)
{
    return IsDefaultFor(GetExtensionMimeType(extension), &current);
}

namespace {

// The type of the extension's files, or false with the reason.
bool GetKnownMimeType(const CString& extension, CString& mimeType, CString& error)
{
    mimeType = GetExtensionMimeType(extension);
    if (mimeType.IsEmpty())
        error = L"The type of " + extension + L" files is not known.";
    return !mimeType.IsEmpty();
}

// Makes or removes the program as the default of each type; the program's
// entry and MIME package are written first when any type is switched on.
bool RegisterMimeTypes(const std::vector<MIMESWITCH>& types, CString& error)
{
    bool bAnyOn = false;
    for (const MIMESWITCH& type : types)
        bAnyOn = bAnyOn || type.second;
    // Switching off needs neither file, so a call with only such types goes straight to the list.
    // For a type switched on, the entry must exist before the list names it.
    if (bAnyOn) {
        const CString dataFolder = GetLocalAppDataFolder();
        if (dataFolder.IsEmpty()) {
            error = L"The data folder is unknown.";
            return false;
        }
        // The first failure ends the work before any default is changed.
        if (!WriteDesktopFile(dataFolder, error) || !WriteMimePackage(dataFolder, error))
            return false;
    }
    // The user's list is edited directly: GIO may not have seen a change made a moment ago.
    return EditDefaultApplications(types, error);
}

} // namespace

bool RegisterExtension(const CString& extension, bool bOn, CString& error)
{
    CString mimeType;
    // The type is looked up first; when it is unknown, its error stands and nothing is written.
    return GetKnownMimeType(extension, mimeType, error) && RegisterMimeTypes({{mimeType, bOn}}, error);
}

bool IsZipAssociated()
{
    return IsDefaultFor(GetExtensionMimeType(L".zip"), nullptr);
}

bool AssociateZipFiles(bool bOn, CString& error)
{
    return RegisterExtension(L".zip", bOn, error);
}

bool ApplyAssociations(const CStringArray& extensions, const std::vector<bool>& checks,
                       const CStringArray& checkedAtStart, CString& errors)
{
    // Puts a line break between errors, with none before the first.
    auto addError = [&errors](const CString& error) {
        errors += (errors.IsEmpty() ? CString() : CString(L"\n")) + error;
    };
    // Rows of one MIME type (.bz and .bz2) are one association: it is on
    // when any of them is checked.
    std::vector<MIMESWITCH> types;
    CStringArray checked;
    // Stops at the shorter of the two lists, so a missing check leaves its row out.
    for (int i = 0; i < extensions.GetSize() && i < static_cast<int>(checks.size()); ++i) {
        const bool bOn = checks[static_cast<std::size_t>(i)];
        // Recorded before the type lookup, so a checked row of unknown type still counts in the
        // comparison at the end. ".rar" is kept as "rar"; a text without a dot is kept whole, as
        // Find then gives -1 and Mid starts at 0.
        if (bOn)
            checked.Add(extensions[i].Mid(extensions[i].Find(L'.') + 1));
        CString mimeType, error;
        if (!GetKnownMimeType(extensions[i], mimeType, error)) {
            addError(error);
            continue;
        }
        // With .bz unchecked and .bz2 checked, the first row adds their type as off and the second
        // turns that same item on. Kept as two items, an unchecked row coming later would take the
        // program out again.
        auto same = std::find_if(types.begin(), types.end(),
                                 [&mimeType](const MIMESWITCH& type) { return type.first == mimeType; });
        if (same == types.end())
            types.emplace_back(mimeType, bOn);
        else
            same->second = same->second || bOn;
    }
    CString error;
    // All types go in one call, so the entry, the package and the list are each handled once, not
    // once per row.
    if (!types.empty() && !RegisterMimeTypes(types, error))
        addError(error);
    // The answer tells only whether the checks changed; it is the same whether or not the
    // registration succeeded.
    return !HoldSameStrings(checked, checkedAtStart);
}
