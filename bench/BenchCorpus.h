// Helpers of the benchmark programs: wall time, shell commands, and the mixed
// corpus (system headers and libraries, at least 150 MB in 5,000 files) that
// the extraction and packing benchmarks make at bench time (the drop copy's
// has 9,000 files).
#pragma once

#include "platform/CString.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

inline double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline int Run(const std::string& command)
{
    return std::system(command.c_str());
}

// A path between single quotes for the shell (the benchmarks' paths hold none).
inline std::string Quote(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Runs work in a child process, like the outside tool it is measured
// against; true when work returned true.
template <class WORK>
bool RunInChild(WORK work)
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline void MakeCorpus(const std::filesystem::path& root, std::size_t minFiles = 5000,
                       std::uintmax_t minBytes = 150u << 20)
{
    namespace fs = std::filesystem;
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
    const char* sources[] = {"/usr/include", "/usr/lib/x86_64-linux-gnu", "/usr/share/doc"};
    for (const char* source : sources) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(source, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) > (32u << 20))
                continue;
            fs::path target = root / fs::relative(it->path(), "/");
            fs::create_directories(target.parent_path(), ec);
            if (!fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec))
                continue;
            bytes += it->file_size(ec);
            if (++files >= minFiles && bytes >= minBytes)
                return;
        }
    }
    std::printf("warning: corpus only %zu files, %ju bytes\n", files, bytes);
}

} // namespace bench
