/*
 * Finds the MIME type of an extension and quotes program arguments for desktop entries. The
 * formats' own types are searched before GIO is asked, so they win over the shared database.
 */
#include "veskzip/options/DesktopEntry.h"

#include "veskzip/archivebrowser/ArchiveFormats.h"

#include <gio/gio.h>
#include <memory>
#include <utility>

namespace {

struct GFreeDeleter
{
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

} // namespace

std::vector<ARCHIVEOPTION> OwnMimeTypes()
{
    std::vector<ARCHIVEOPTION> types;
    for (ARCHIVEOPTION& option : GetArchiveOptions(true))
        if (!option.strMimeType.IsEmpty())
            types.push_back(std::move(option));
    return types;
}

CString GetExtensionMimeType(const CString& extension)
{
    CString upper = extension;
    upper.MakeUpper();
    // The keys carry no dot and are compared in upper case: ".xap" becomes ".XAP" and meets the
    // key "XAP".
    for (const ARCHIVEOPTION& type : OwnMimeTypes())
        if (upper == L"." + type.strKey)
            return type.strMimeType;
    CString name = L"x" + extension;
    // GIO guesses from a file name, so ".RAR" is passed as "x.rar"; with no file data given, the
    // name alone decides.
    GCharPtr guessed(g_content_type_guess(name.MakeLower().ToUtf8().c_str(), nullptr, 0, nullptr));
    if (!guessed || g_content_type_is_unknown(guessed.get()))
        return CString();
    GCharPtr mime(g_content_type_get_mime_type(guessed.get()));
    return mime ? CString::FromUtf8(mime.get()) : CString();
}

std::string QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char ch : argument) {
        // Backslash escapes go before the character, the second percent sign after it: a%b$
        // becomes "a%%b\$".
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
            quoted += '\\';
        quoted += ch;
        if (ch == '%')
            quoted += '%';
    }
    return quoted + "\"";
}
