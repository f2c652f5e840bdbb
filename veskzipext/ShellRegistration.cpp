/*
 * Installs, removes and checks the files that hook the archiver into Linux file managers.
 * RunShellRegistration picks one of three operations. Install and Status both start from MakePlan,
 * so the report compares the disk with what an installation would write now, while Uninstall takes
 * its names from OurPaths. Changes go through a CRegistrationSteps object, which records them and
 * rolls them back from its destructor unless Commit was reached. IsOurs stands in front of
 * replacing or deleting an existing file, so a new kind of file needs a rule there as well as
 * entries in MakePlan and OurPaths.
 */
#include "veskzipext/ShellRegistration.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzipext/ServiceMenus.h"
#include "veskzipext/ShellCommandLine.h"
#include "veskzipext/VeskZipShellExt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// The provider's source, built into the program (see CMakeLists.txt).
extern const unsigned char kMenuProviderSource[];
extern const unsigned long kMenuProviderSourceSize;

namespace {

// MakeProvider wants the built-in source to begin with this text, and IsOurs recognises an
// installed copy by it. Changing it would make copies installed earlier look foreign.
constexpr const char* kProviderMark = "# Vesk-ZIP Archiver menu provider";

// A file manager that loads the Python provider: its host name in the
// provider, its extensions folder below the data folder and the package
// that carries its Python binding.
struct PYTHONHOST
{
    const char* pszName;
    const char* pszHost;
    const char* pszFolder;
    const char* pszPackage;
};

// MakePlan, OurPaths and Status all walk this table, so a new row is installed, removed and
// reported on without further code.
constexpr PYTHONHOST kPythonHosts[] = {
    {"Nautilus", "nautilus", "nautilus-python/extensions", "python3-nautilus"},
    {"Nemo", "nemo", "nemo-python/extensions", "nemo-python"},
    {"Caja", "caja", "caja-python/extensions", "python3-caja"},
    {"Thunar", "thunarx", "thunarx-python/extensions", "thunarx-python"},
};

constexpr const char* kServiceMenuFolder = "kio/servicemenus";
#ifndef VESK_LIBRARY_ARCHITECTURE
// Fallback for a build that defines no architecture; the value becomes one component of the plugin
// folder below.
#define VESK_LIBRARY_ARCHITECTURE "x86_64-linux-gnu"
#endif
// Qt's system plugin folder: the drop-menu plugin is machine-wide only.
constexpr const char* kDropMenuPluginFolder = "/usr/lib/" VESK_LIBRARY_ARCHITECTURE "/qt5/plugins/kf5/kio_dnd";

std::string SystemError(int error)
{
    return std::strerror(error);
}

std::string ParentOf(const std::string& path)
{
    // The root is its own parent: "/usr/share" gives "/usr", and both "/usr" and "/" give "/".
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The program the adapters start: veskzip-shell, beside this program (which
// is veskzip-shell-gui when the menu program handed the command on).
std::string ProgramPath()
{
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink does not report truncation, so a result that fills the whole buffer counts as a
    // failure. The empty string makes MakePlan stop.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return std::string();
    buffer.resize(static_cast<size_t>(length));
    // The last component is swapped and the folder kept: /usr/bin/veskzip-shell-gui gives
    // /usr/bin/veskzip-shell.
    return buffer.substr(0, buffer.rfind('/') + 1) + "veskzip-shell";
}

// An absent file reads as false with errno ENOENT.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link; links among the
    // folders above it are still followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char block[256 * 1024];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        text.append(block, static_cast<size_t>(got));
    // close may change errno, from which the callers build their messages, so the value is kept
    // across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    // Zero is the end of the file. After a read error the result is false and text holds only what
    // arrived before it.
    return got == 0;
}

// The Python literal of a path: bytes, with everything but plain ASCII escaped.
std::string PythonBytes(const std::string& bytes)
{
    // A path may hold bytes that are not valid UTF-8, hence a bytes literal: the two bytes c3 a9
    // are written as \xc3\xa9.
    std::string literal = "b\"";
    for (unsigned char ch : bytes) {
        // A bare quote would end the literal and a bare backslash would start an escape, so both
        // are written in hexadecimal.
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            literal += static_cast<char>(ch);
        } else {
            // Backslash, x, two digits and the closing null make five; ch is unsigned, so %02x
            // cannot give more than two digits.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", ch);
            literal += escape;
        }
    }
    return literal + "\"";
}

// The provider's source with the host and program lines set.
bool MakeProvider(const char* host, const std::string& program, std::string& text, std::string& error)
{
    const std::string source(reinterpret_cast<const char*>(kMenuProviderSource), kMenuProviderSourceSize);
    text.clear();
    int replaced = 0;
    size_t begin = 0;
    while (begin < source.size()) {
        size_t end = source.find('\n', begin);
        // The line keeps its newline; a last line without one runs to the end of the source.
        end = end == std::string::npos ? source.size() : end + 1;
        const std::string line = source.substr(begin, end - begin);
        // rfind at position 0 is a starts-with test, so an indented or commented assignment is
        // copied unchanged.
        if (line.rfind("HOST = ", 0) == 0) {
            text += "HOST = \"" + std::string(host) + "\"\n";
            ++replaced;
        } else if (line.rfind("PROGRAM = ", 0) == 0) {
            text += "PROGRAM = " + PythonBytes(program) + "\n";
            ++replaced;
        } else {
            text += line;
        }
        begin = end;
    }
    // With a line lacking, the provider would go out with a value from the built-in source, so a
    // total other than 2 is refused. A source that does not open with the mark is refused too,
    // since IsOurs could not recognise its installed copy later.
    if (replaced != 2 || source.rfind(kProviderMark, 0) != 0) {
        error = "The built-in menu provider lacks its HOST and PROGRAM lines.";
        return false;
    }
    return true;
}

// The file name decides the test. A name that is neither the provider's nor the plugin's is taken
// for a service menu, which must hold the mark key as a complete line: the newlines on both sides
// keep a longer line that merely contains it from matching.
bool IsOurs(const std::string& name, const std::string& text)
{
    if (name == kMenuProviderFile)
        return text.rfind(kProviderMark, 0) == 0;
    if (name == kDropMenuPluginFile)
        return true; // a name of our own, and no text to mark it
    return text.find(std::string("\n") + kServiceMenuMarkKey + "=true\n") != std::string::npos;
}

// One file to install, held complete in memory so that Write and Status can compare it with the
// one on disk.
struct TARGET
{
    std::string path;
    std::string text;
    mode_t mode = 0644;
};

// What an installation writes, and the names of ours it may have to remove.
struct PLAN
{
    std::vector<TARGET> write;
    std::vector<std::string> remove;
    // Not an error: Install prints it and goes ahead.
    std::string warning;
};

// Where the file managers look for extensions: the user's data folder or the machine's.
bool DataFolder(bool bUser, std::string& data, std::string& error)
{
    data = bUser ? GetLocalAppDataFolder().ToUtf8() : std::string("/usr/share");
    if (data.empty())
        error = "The user's data folder ($XDG_DATA_HOME or ~/.local/share) cannot be found.";
    return !data.empty();
}

// Collects everything in memory and writes nothing, which lets Status share it and lets Install
// fail on unreadable input before the first change.
bool MakePlan(bool bUser, PLAN& plan, std::string& error)
{
    const std::string program = ProgramPath();
    if (program.empty()) {
        error = "The path of veskzip-shell cannot be read from /proc/self/exe.";
        return false;
    }
    std::string data;
    if (!DataFolder(bUser, data, error))
        return false;
    for (const PYTHONHOST& host : kPythonHosts) {
        TARGET target;
        target.path = data + "/" + host.pszFolder + "/" + kMenuProviderFile;
        if (!MakeProvider(host.pszHost, program, target.text, error))
            return false;
        plan.write.push_back(std::move(target));
    }

    CVeskZipShellExt ext;
    // The switches are handed to MakeServiceMenus here, so the files reflect the settings at the
    // time of this run.
    ext.LoadSettings();
    if (!ext.m_strSettingsError.IsEmpty())
        plan.warning = ext.m_strSettingsError.ToUtf8() + " The service menus follow the defaults.";
    SERVICEMENUSWITCHES switches;
    for (int code = 0; code < VERB_COUNT; ++code)
        switches.bVerbShown[code] = ext.m_bVerbShown[code] != 0;
    switches.bCascaded = ext.m_bCascadedMenu != 0;
    switches.bIcons = ext.m_bShowIcons != 0;
    const std::string menus = data + "/" + kServiceMenuFolder + "/";
    const std::vector<SERVICEMENUFILE> files =
        MakeServiceMenus(switches, CString::FromUtf8(program.c_str()), GetArchiveMimeTypes());
    // The result of MakeServiceMenus is searched by name, because either file may be absent from
    // it. An absent one goes to plan.remove, so that a menu written by an earlier installation
    // does not linger.
    for (const wchar_t* name : {kServiceMenuAddFile, kServiceMenuExtractFile}) {
        const std::string path = menus + CString(name).ToUtf8();
        bool bWritten = false;
        for (const SERVICEMENUFILE& file : files) {
            if (file.strName == name) {
                plan.write.push_back({path, file.text, 0755});
                bWritten = true;
            }
        }
        if (!bWritten)
            plan.remove.push_back(path);
    }

    if (!bUser) {
        const std::string plugin = ParentOf(program) + "/" + kDropMenuPluginFile;
        TARGET target;
        target.path = std::string(kDropMenuPluginFolder) + "/" + kDropMenuPluginFile;
        target.mode = 0644;
        // The plugin is optional: when none lies beside the program no target is added, while
        // another read failure stops the plan. errno must be looked at before any other call can
        // change it.
        if (ReadWholeFile(plugin, target.text))
            plan.write.push_back(std::move(target));
        else if (errno != ENOENT) {
            error = "Cannot read " + plugin + ": " + SystemError(errno);
            return false;
        }
    }
    return true;
}

// The steps of one installation or removal, undone in reverse when a later one fails.
class CRegistrationSteps
{
public:
    ~CRegistrationSteps()
    {
        // An early return from Install or Uninstall arrives here without Commit, which is what
        // reverts the steps before the failed one.
        if (!m_bCommitted)
            Undo();
    }
    void Commit() { m_bCommitted = true; }

    bool Write(const TARGET& target, std::string& error)
    {
        std::string old;
        bool bHadOld = false;
        mode_t oldMode = 0644;
        if (!CheckOurs(target.path, old, bHadOld, oldMode, error) || !MakeFolders(ParentOf(target.path), error))
            return false;
        // An identical file with the same mode is left untouched and gets no undo entry. Equal
        // text with mode 0600 instead of 0644 still leads to a rewrite.
        if (bHadOld && old == target.text && oldMode == target.mode)
            return true;
        if (!Replace(target.path, target.text, target.mode, error))
            return false;
        // Recorded only after Replace succeeded, so Undo does not touch a file that this object
        // left unchanged.
        m_undo.push_back({target.path, bHadOld, std::move(old), oldMode});
        return true;
    }

    // Removes the file when it is ours; another file at the name is left with a notice.
    bool Remove(const std::string& path, std::string& notice, std::string& error)
    {
        struct stat st {};
        // lstat looks at the name itself, so a link is seen as a link and left alone instead of
        // being judged by the file it points to.
        if (::lstat(path.c_str(), &st) != 0) {
            // An absent file counts as removed, so a removal can be repeated.
            if (errno == ENOENT)
                return true;
            error = "Cannot read " + path + ": " + SystemError(errno);
            return false;
        }
        std::string old;
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!S_ISREG(st.st_mode) || !ReadWholeFile(path, old) || !IsOurs(name, old)) {
            notice += "Left " + path + " alone: it is not a file of ours.\n";
            return true;
        }
        if (::unlink(path.c_str()) != 0) {
            error = "Cannot remove " + path + ": " + SystemError(errno);
            return false;
        }
        // The text was read before the unlink, so the entry can bring the file back. The mask
        // drops the file type from the mode: 0100644 becomes 0644.
        m_undo.push_back({path, true, std::move(old), static_cast<mode_t>(st.st_mode & 07777)});
        return true;
    }

private:
    // The state of one path before its step. With bHadOld false there was no file: undoing means
    // deleting, and old and mode are not used.
    struct UNDO
    {
        std::string path;
        bool bHadOld;
        std::string old;
        mode_t mode;
    };

    // A file already at the name must be a plain file of ours; never a link.
    static bool CheckOurs(const std::string& path, std::string& old, bool& bHadOld, mode_t& mode, std::string& error)
    {
        struct stat st {};
        // True with bHadOld false means that the name is free; true with bHadOld true means that
        // old and mode describe a file that may be replaced. A foreign file is an error here,
        // though only a notice in Remove, because the installation needs the name.
        bHadOld = false;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true;
            error = "Cannot read " + path + ": " + SystemError(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = path + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a plain file") +
                    ", not a file of ours; it was left alone.";
            return false;
        }
        if (!ReadWholeFile(path, old)) {
            error = "Cannot read " + path + ": " + SystemError(errno);
            return false;
        }
        if (!IsOurs(path.substr(path.rfind('/') + 1), old)) {
            error = path + " is not a file of ours; it was left alone.";
            return false;
        }
        bHadOld = true;
        mode = st.st_mode & 07777;
        return true;
    }

    // Creates missing parents first by recursion. With only /a present, /a/b/c leads to /a/b and
    // then /a/b/c, and m_folders receives them in that order.
    bool MakeFolders(const std::string& folder, std::string& error)
    {
        struct stat st {};
        // stat follows links, so a folder reached through a link is accepted, unlike a linked file
        // in CheckOurs.
        if (::stat(folder.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return true;
            error = folder + " is not a folder.";
            return false;
        }
        // The root ends the recursion, since ParentOf would return it again.
        if (errno != ENOENT || folder == "/") {
            error = "Cannot read " + folder + ": " + SystemError(errno);
            return false;
        }
        if (!MakeFolders(ParentOf(folder), error))
            return false;
        if (::mkdir(folder.c_str(), 0755) != 0) {
            error = "Cannot create the folder " + folder + ": " + SystemError(errno);
            return false;
        }
        // Folders that existed before are not recorded, so Undo leaves them alone.
        m_folders.push_back(folder);
        return true;
    }

    // The text under a temporary name beside the file, then renamed over it:
    // the name is replaced, never written through.
    static bool Replace(const std::string& path, const std::string& text, mode_t mode, std::string& error)
    {
        static std::mt19937_64 generator{std::random_device{}()};
        const std::string folder = ParentOf(path);
        std::string temp;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            // A 64-bit number as 16 padded hexadecimal digits, plus the closing null.
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
            // The temporary file lies in the target's own folder because rename works only within
            // one file system.
            temp = folder + "/.veskzip-" + suffix + ".tmp";
            // O_EXCL refuses an existing name, the one failure worth another attempt with a new
            // number. Mode 0600 keeps the unfinished file private until fchmod sets the final
            // mode.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            error = "Cannot write in " + folder + ": " + SystemError(errno);
            return false;
        }
        bool bOk = true;
        int failure = 0;
        for (size_t done = 0; bOk && done < text.size();) {
            // write may take fewer bytes than offered: of 100 bytes with 60 taken, the next round
            // offers 40 from offset 60. An interrupted call is simply repeated.
            const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            bOk = put > 0;
            failure = errno;
            done += bOk ? static_cast<size_t>(put) : 0;
        }
        // fchmod is not reduced by the umask, as the mode given to open would be. fsync comes
        // before the rename, so that the final name does not come to stand for data that never
        // reached the disk.
        if (bOk && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
            bOk = false;
            failure = errno;
        }
        // close can report a delayed write error; a failure found earlier keeps its own errno.
        if (::close(fd) != 0 && bOk) {
            bOk = false;
            failure = errno;
        }
        if (bOk && ::rename(temp.c_str(), path.c_str()) != 0) {
            bOk = false;
            failure = errno;
        }
        if (!bOk) {
            ::unlink(temp.c_str());
            error = "Cannot write " + path + ": " + SystemError(failure);
        }
        return bOk;
    }

    void Undo()
    {
        // Errors are ignored here, since there is nothing further to fall back on. Files go before
        // folders because rmdir removes only empty ones; a folder that something else has used in
        // the meantime therefore stays.
        for (auto step = m_undo.rbegin(); step != m_undo.rend(); ++step) {
            std::string ignored;
            if (step->bHadOld)
                Replace(step->path, step->old, step->mode, ignored);
            else
                ::unlink(step->path.c_str());
        }
        for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder)
            ::rmdir(folder->c_str());
    }

    std::vector<UNDO> m_undo;
    std::vector<std::string> m_folders; // created by these steps, parents first
    bool m_bCommitted = false;
};

bool Install(bool bUser, std::string& out, std::string& error)
{
    PLAN plan;
    if (!MakePlan(bUser, plan, error))
        return false;
    if (!plan.warning.empty())
        out += plan.warning + "\n";
    CRegistrationSteps steps;
    for (const TARGET& target : plan.write) {
        if (!steps.Write(target, error))
            return false;
        out += "Installed " + target.path + "\n";
    }
    for (const std::string& path : plan.remove)
        if (!steps.Remove(path, out, error))
            return false;
    steps.Commit();
    return true;
}

// Every name an installation of this scope may have written.
std::vector<std::string> OurPaths(bool bUser, std::string& error)
{
    // Needs neither the program's path nor the settings, so both service menus are listed however
    // the switches stand. An empty result means that DataFolder failed, which is how Uninstall
    // tells an error.
    std::vector<std::string> paths;
    std::string data;
    if (!DataFolder(bUser, data, error))
        return paths;
    for (const PYTHONHOST& host : kPythonHosts)
        paths.push_back(data + "/" + host.pszFolder + "/" + kMenuProviderFile);
    for (const wchar_t* name : {kServiceMenuAddFile, kServiceMenuExtractFile})
        paths.push_back(data + "/" + kServiceMenuFolder + "/" + CString(name).ToUtf8());
    if (!bUser)
        paths.push_back(std::string(kDropMenuPluginFolder) + "/" + kDropMenuPluginFile);
    return paths;
}

// Only files are removed; the folders made for them stay. Foreign files produce a notice in the
// report and do not fail the removal.
bool Uninstall(bool bUser, std::string& out, std::string& error)
{
    const std::vector<std::string> paths = OurPaths(bUser, error);
    if (paths.empty())
        return false;
    CRegistrationSteps steps;
    for (const std::string& path : paths) {
        if (!steps.Remove(path, out, error))
            return false;
    }
    steps.Commit();
    out += "Removed the file-manager adapters.\n";
    return true;
}

// Whether dpkg lists the package as installed; false with a reason when dpkg cannot tell.
bool IsPackageInstalled(const char* package, bool& bInstalled, std::string& reason)
{
    gchar* argv[] = {const_cast<gchar*>("dpkg-query"), const_cast<gchar*>("-W"),
                     const_cast<gchar*>("-f=${db:Status-Status}"), const_cast<gchar*>(package), nullptr};
    gchar* output = nullptr;
    gint status = 0;
    GError* gerror = nullptr;
    // True is returned whatever exit code the child ends with, so a package unknown to dpkg is no
    // failure here; it shows in the output, which then is not "installed".
    if (!g_spawn_sync(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &output, nullptr, &status, &gerror)) {
        reason = gerror ? gerror->message : "dpkg-query cannot be started";
        g_clear_error(&gerror);
        return false;
    }
    bInstalled = output && std::strcmp(output, "installed") == 0;
    g_free(output);
    return true;
}

bool Status(bool bUser, std::string& out, std::string& error)
{
    PLAN plan;
    if (!MakePlan(bUser, plan, error))
        return false;
    bool bAll = true;
    for (const TARGET& target : plan.write) {
        struct stat st {};
        std::string text;
        const char* state = "in place";
        if (::lstat(target.path.c_str(), &st) != 0)
            state = "missing";
        else if (!S_ISREG(st.st_mode))
            state = "not a plain file";
        else if (!ReadWholeFile(target.path, text) || text != target.text)
            state = "out of date or from another installation";
        bAll = bAll && std::strcmp(state, "in place") == 0;
        out += target.path + ": " + state + "\n";
    }
    // Advice only: a lacking binding does not change the result, which depends on the planned
    // files alone.
    for (const PYTHONHOST& host : kPythonHosts) {
        bool bInstalled = false;
        std::string reason;
        if (!IsPackageInstalled(host.pszPackage, bInstalled, reason))
            out += std::string(host.pszName) + ": cannot tell whether " + host.pszPackage + " is installed (" +
                   reason + ").\n";
        else if (!bInstalled)
            out += std::string(host.pszName) + " shows no items without its Python binding: install " +
                   host.pszPackage + ".\n";
    }
    if (!bAll)
        error = "The file-manager adapters are not all in place.";
    return bAll;
}

bool IsUserScope(std::span<const std::string_view> args)
{
    // A string_view need not end with a null, which g_ascii_strcasecmp requires, hence the copy.
    return args.size() == 2 && g_ascii_strcasecmp(std::string(args[1]).c_str(), "user") == 0;
}

} // namespace

int RunShellRegistration(std::span<const std::string_view> args, std::string& out, std::string& err)
{
    // The branches below rely on this check: args[0] is read without another look at the size, and
    // the last branch takes whatever is neither --install nor --uninstall for --status.
    if (!IsShellRegistrationCommand(args) || args.size() > 2) {
        err = "Give --install, --uninstall or --status, optionally followed by \"user\".";
        return 1;
    }
    const bool bUser = IsUserScope(args);
    std::string error;
    bool bOk = false;
    if (args[0] == "--install")
        bOk = Install(bUser, out, error);
    else if (args[0] == "--uninstall")
        bOk = Uninstall(bUser, out, error);
    else
        bOk = Status(bUser, out, error);
    if (!bOk)
        err = error + (args[0] == "--status" ? "" : " Nothing was changed.");
    return bOk ? 0 : 1;
}
