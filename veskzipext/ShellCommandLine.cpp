/*
 * Turns the helper's arguments into SHELLARGS and the resulting menu into JSON. ParseOptions reads
 * the command and its options for two callers: ParseShellCommand stops there, while
 * ParseShellArguments goes on to collect the paths from the arguments or from standard input.
 * AnswerMenu has RunMenu initialize the shell extension before querying it, then writes the JSON
 * to standard output, with errors and warnings kept on standard error.
 */
#include "veskzipext/ShellCommandLine.h"

#include "platform/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Works on the text alone: "." and ".." and symbolic links stay unresolved. With the folder
// "/home/u", "a/b/" becomes "/home/u/a/b"; "/" keeps its slash and an empty path stays empty.
CString AbsolutePath(CString path, const CString& cwd)
{
    if (path.IsEmpty())
        return path;
    if (path[0] != L'/')
        path = (cwd == L"/" ? cwd : cwd + L"/") + path;
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == L'/')
        path = path.Left(path.GetLength() - 1);
    return path;
}

void AppendJsonString(std::string& out, const CString& text)
{
    out += '"';
    std::wstring pending;
    // Ordinary characters are collected and converted to UTF-8 as a run. Each escape must flush
    // first, or it would land ahead of the text before it.
    auto flush = [&out, &pending] {
        out += WideToUtf8(pending);
        pending.clear();
    };
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        char escape[8] = {};
        if (c == L'"' || c == L'\\') {
            flush();
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == L'\t' || c == L'\n' || c == L'\r') {
            flush();
            out += c == L'\t' ? "\\t" : c == L'\n' ? "\\n" : "\\r";
        } else if (c < 0x20 || (c >= 0xDC80 && c <= 0xDCFF)) {
            // Control characters and the stand-ins of bytes that are not UTF-8.
            flush();
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            pending += c;
        }
    }
    flush();
    out += '"';
}

// The submenu is written without a code because it only holds the items and starts no command
// itself.
void AppendItem(std::string& out, const SHELLMENUITEM& item, bool bCode)
{
    out += "{\"offset\":" + std::to_string(item.nOffset);
    if (bCode)
        out += ",\"code\":" + std::to_string(item.nCode);
    out += ",\"text\":";
    AppendJsonString(out, item.strText);
    out += ",\"help\":";
    AppendJsonString(out, item.strHelp);
    out += '}';
}

} // namespace

namespace {

// The command and its options up to the paths: i is left at the first path
// (after "--"), bPaths0 tells whether the paths come from standard input.
bool ParseOptions(std::span<const std::string_view> args, const CString& cwd, SHELLARGS& parsed, size_t& i,
                  bool& bPaths0, CString& error)
{
    // Clears whatever an earlier parse left in the structure. On failure it may hold part of the
    // new command, so it counts only when the result is true.
    parsed = SHELLARGS();
    bool bMode = false;
    bPaths0 = false;
    for (i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // Once a command is set, a second one matches no branch and ends in the error for unknown
        // options. The same error covers an option whose value is missing.
        if (arg == "--menu" && !bMode) {
            parsed.mode = SHELLARGS::MODE::Menu;
            bMode = true;
        } else if (arg == "--invoke" && !bMode && i + 1 < args.size()) {
            const std::string_view code = args[++i];
            // Exactly one character is accepted, so "7" gives code 7 while "9", "12" and "07" are
            // refused.
            if (code.size() != 1 || code[0] < '0' || code[0] > '8') {
                error = L"The command code must be a digit from 0 to 8.";
                return false;
            }
            parsed.mode = SHELLARGS::MODE::Invoke;
            parsed.nCode = code[0] - '0';
            bMode = true;
        } else if ((arg == "--drop" || arg == "--info") && !bMode && i + 1 < args.size()) {
            parsed.mode = arg == "--drop" ? SHELLARGS::MODE::Drop : SHELLARGS::MODE::Info;
            parsed.strZip = AbsolutePath(Utf8ToWide(args[++i]), cwd);
            bMode = true;
        } else if (arg == "--target" && i + 1 < args.size()) {
            parsed.strTarget = AbsolutePath(Utf8ToWide(args[++i]), cwd);
        } else if (arg == "--paths0") {
            bPaths0 = true;
        } else {
            error = L"Unknown or incomplete option: " + CString(Utf8ToWide(arg));
            return false;
        }
    }
    if (!bMode) {
        error = L"Give --menu, --invoke CODE, --drop ZIP or --info ZIP.";
        return false;
    }
    if (parsed.mode == SHELLARGS::MODE::Info) {
        // An index short of the end means that paths followed "--".
        if (i < args.size() || bPaths0 || !parsed.strTarget.IsEmpty()) {
            error = L"--info takes the ZIP file alone.";
            return false;
        }
        return true;
    }
    if (parsed.mode == SHELLARGS::MODE::Drop && !parsed.strTarget.IsEmpty()) {
        error = L"--drop takes no --target.";
        return false;
    }
    if (bPaths0 && i < args.size()) {
        error = L"With --paths0 the paths come from standard input only.";
        return false;
    }
    return true;
}

} // namespace

bool IsShellRegistrationCommand(std::span<const std::string_view> args)
{
    // Only the first argument counts; the same word later on is left to the ordinary parser.
    return !args.empty() && (args[0] == "--install" || args[0] == "--uninstall" || args[0] == "--status");
}

bool ParseShellCommand(std::span<const std::string_view> args, SHELLARGS& parsed, CString& error)
{
    // Standard input is left unread, so a program started afterwards still finds the paths there.
    // Relative paths are resolved against "/" here, so a caller that needs them must parse again
    // with the real folder.
    size_t i = 0;
    bool bPaths0 = false;
    return ParseOptions(args, L"/", parsed, i, bPaths0, error);
}

bool ParseShellArguments(std::span<const std::string_view> args, std::istream& input, const CString& cwd,
                         SHELLARGS& parsed, CString& error)
{
    size_t i = 0;
    bool bPaths0 = false;
    if (!ParseOptions(args, cwd, parsed, i, bPaths0, error))
        return false;
    if (parsed.mode == SHELLARGS::MODE::Info)
        return true; // the ZIP file alone, no paths
    if (bPaths0) {
        std::string path;
        // The paths are separated by zero bytes, which lets a name contain line breaks. A last
        // path without its zero byte still counts, and empty entries are skipped.
        while (std::getline(input, path, '\0'))
            if (!path.empty())
                parsed.paths.push_back(AbsolutePath(Utf8ToWide(path), cwd));
    } else {
        parsed.paths.reserve(args.size() - i);
        for (; i < args.size(); ++i)
            if (!args[i].empty())
                parsed.paths.push_back(AbsolutePath(Utf8ToWide(args[i]), cwd));
    }
    if (parsed.paths.empty()) {
        error = L"No path was given (paths follow \"--\").";
        return false;
    }
    return true;
}

CString GetCurrentFolder()
{
    std::string buffer(4096, '\0');
    // ERANGE means the buffer is too short, so it doubles from 4096 to 8192 and so on. Any other
    // failure returns an empty string.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return CString();
        buffer.resize(buffer.size() * 2);
    }
    // Reading through c_str stops at the terminator; the string itself is as long as the whole
    // buffer.
    return CString(Utf8ToWide(buffer.c_str()));
}

void PrintShellError(const CString& text)
{
    std::fprintf(stderr, "veskzip-shell: %s\n", WideToUtf8(text.GetString()).c_str());
}

std::string MenuToJson(const SHELLMENU& menu)
{
    std::string out = "{\"submenu\":";
    if (menu.bSubmenu)
        AppendItem(out, menu.submenu, false);
    else
        out += "null";
    out += ",\"items\":[";
    for (size_t i = 0; i < menu.items.size(); ++i) {
        if (i)
            out += ',';
        AppendItem(out, menu.items[i], true);
    }
    out += "],\"icons\":";
    out += menu.bIcons ? "true" : "false";
    out += "}\n";
    return out;
}

// Takes the arguments by value because the paths are moved into the extension. A refused selection
// leaves the JSON and the warning untouched.
int RunMenu(SHELLARGS args, std::string& json, CString& warning)
{
    CVeskZipShellExt ext;
    SHELLMENU menu;
    UINT nUsed = 0;
    if (ext.Initialize(std::move(args.paths), args.strTarget) != S_OK)
        return SHELL_EXIT_REFUSED;
    ext.QueryContextMenu(menu, 0, false, nUsed);
    json = MenuToJson(menu);
    warning = ext.m_strSettingsError;
    return SHELL_EXIT_OK;
}

int AnswerMenu(SHELLARGS args)
{
    std::string json;
    CString warning;
    const int code = RunMenu(std::move(args), json, warning);
    if (!warning.IsEmpty())
        PrintShellError(warning);
    // The flush is part of the test: a short text may sit in the buffer, and a full disk or closed
    // pipe shows only when it is written out. After a refusal the text is empty and the refusal
    // code is returned.
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0) {
        PrintShellError(L"The menu cannot be written: " + CString(Utf8ToWide(std::strerror(errno))));
        return SHELL_EXIT_FAILED;
    }
    return code;
}

// Initializes the caller's extension and queries its menu, so the offset belongs to that object's
// current menu. If the offered codes are 3, 8 and 5, code 5 gives offset 2. The paths are copied
// because the caller keeps its arguments, and the offset is left unset when the result is false.
bool FindOfferedOffset(CVeskZipShellExt& ext, const SHELLARGS& args, UINT& offset)
{
    SHELLMENU menu;
    UINT nUsed = 0;
    if (ext.Initialize(args.paths, args.strTarget) != S_OK)
        return false;
    ext.QueryContextMenu(menu, 0, false, nUsed);
    for (size_t i = 0; i < ext.m_arrVerbCodes.size(); ++i) {
        if (ext.m_arrVerbCodes[i] == args.nCode) {
            offset = static_cast<UINT>(i);
            return true;
        }
    }
    return false;
}
