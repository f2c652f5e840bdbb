/*
 * Gives tests real files and processes to work with: a scratch folder that cleans up after itself,
 * commands run without a shell and with their output captured, a folder tree read into a map, and
 * an inotify counter of created files. RunCommandIn builds on RunCommand, and ReadTree on
 * ReadFile.
 */
#include "support/TestSupport.h"

#include "platform/FileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

CScratchFolder::CScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so templ holds the
    // real path afterwards.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vesktest.XXXXXX";
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = CString::FromUtf8(templ);
}

CScratchFolder::~CScratchFolder()
{
    std::error_code ec;
    // Make read-only folders removable first.
    std::filesystem::path root(m_path.ToUtf8());
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A folder is visited before it is entered, so the added owner bits come in time. Links
        // are left out because changing permissions through one could reach a target outside the
        // scratch folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root, ec);
}

CString CScratchFolder::operator/(const CString& name) const
{
    return m_path + L"/" + name;
}

CString CScratchFolder::WriteFile(const CString& relative, const std::string& content) const
{
    CString full = *this / relative;
    std::filesystem::path p(full.ToUtf8());
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return full;
}

std::string CScratchFolder::ReadFile(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunCommand(const std::vector<std::string>& argv, std::string* output)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp needs the closing null. If it fails, _exit ends the child with 127 without
        // running the exit handlers inherited from the test program.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting, since a child with more output than the pipe holds would
    // otherwise block. The end can arrive because the parent has closed its own write end.
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output)
        *output = out;
    // Death by a signal gives -1, as a failed pipe or fork does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCommandIn(const CString& folder, std::vector<std::string> argv, std::string* output)
{
    // env -C changes the folder in the child alone, so the test program's working folder stays.
    argv.insert(argv.begin(), {"env", "-C", folder.ToUtf8()});
    return RunCommand(argv, output);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string RandomBytes(std::size_t size, unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on each run.
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

std::map<std::string, std::string> ReadTree(const CString& root)
{
    std::map<std::string, std::string> items;
    WalkFolder(root, [&](const CString& path, const FOLDERITEM& item) {
        // Cuts off the root and its slash: with root /tmp/t, /tmp/t/a/b becomes a/b. The root must
        // come without a trailing slash.
        items[path.Mid(root.GetLength() + 1).ToUtf8()] = item.bIsFolder ? "/" : CScratchFolder::ReadFile(path);
        return true;
    });
    return items;
}

CCreatedFiles::CCreatedFiles(const CString& folder, std::string name) : m_name(std::move(name))
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0 || ::inotify_add_watch(m_fd, folder.ToUtf8().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("inotify cannot watch " + folder.ToUtf8());
}

CCreatedFiles::~CCreatedFiles()
{
    ::close(m_fd);
}

// Drains the waiting events into a running total, so a repeated call adds just what is new. The
// descriptor is non-blocking: read fails once the queue is empty, which ends the loop.
int CCreatedFiles::Count()
{
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && m_name == event->name)
                ++m_nCount;
            // Records vary in length: len counts the name with its padding and is 0 when there is
            // no name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return m_nCount;
}
