/*
 * Runs xdg-email as a child process with the file attached and turns its exit status into the
 * result. The call returns only when the child has ended, handling window messages meanwhile.
 */
#include "veskzip/common/SendFileTo.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::vector<char> folder(4096);
    // ERANGE means the buffer is too small, so it doubles (4096, 8192, ...); another error gives
    // an empty path, which the caller takes as failure.
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return std::string();
        folder.resize(folder.size() * 2);
    }
    std::string absolute = folder.data();
    if (absolute.empty() || absolute.back() != '/')
        absolute += '/';
    return absolute + path;
}

} // namespace

bool CSendFileTo::SendFilesByMail(HWND parent, CString path, CString subject)
{
    if (!parent || !IsWindow(parent))
        return false;
    return SendFileByMail(std::move(path), std::move(subject));
}

bool CSendFileTo::SendFileByMail(CString path, CString subject)
{
    if (path.IsEmpty())
        return false;
    // An absolute path begins with "/", so it is never read as an option.
    const std::string file = AbsolutePath(path.ToUtf8());
    if (file.empty())
        return false;
    std::vector<std::string> args = {"xdg-email", "--attach", file};
    if (!subject.IsEmpty()) {
        args.emplace_back("--subject");
        args.push_back(subject.ToUtf8());
    }
    // These pointers lead into the strings of args, which must not change or go away before the
    // spawn; the null entry ends the vector.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-email", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The windows stay painted while the mail program starts.
    int status = 0;
    // WNOHANG returns 0 while the child runs, so messages are pumped about every 20 ms; an
    // interrupted wait is simply tried again.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit status and counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
