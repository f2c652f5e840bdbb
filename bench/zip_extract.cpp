// Extraction of a mixed corpus (system headers and libraries, at least
// 150 MB in 5,000 files) made at bench time, side by side with `unzip -q`
// on the same archive; prints the time ratio and the peak memory of ours.
#include "veskzipcore/veskzipcore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MakeCorpus(const fs::path& root)
{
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
            if (++files >= 5000 && bytes >= (150u << 20))
                return;
        }
    }
    std::printf("warning: corpus only %zu files, %ju bytes\n", files, bytes);
}

int Run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-extract.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    MakeCorpus(dir / "corpus");
    if (Run("cd '" + dir.string() + "/corpus' && zip -q -6 -r ../corpus.zip .") != 0)
        return 1;
    std::printf("archive: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(dir / "corpus.zip")));

    auto start = std::chrono::steady_clock::now();
    Run("unzip -q -o '" + dir.string() + "/corpus.zip' -d '" + dir.string() + "/unzip'");
    const double unzipTime = Seconds(start);

    // Ours in a child process, so that its peak memory is its own.
    start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        CZipUnpacker reader;
        CString archive = CString::FromUtf8((dir / "corpus.zip").string());
        CString target = CString::FromUtf8((dir / "ours").string());
        fs::create_directories(dir / "ours");
        bool ok = reader.OpenArchive(archive) && reader.UnpackArchive(target);
        if (!ok)
            std::printf("extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ourTime = Seconds(start);

    std::printf("unzip -q: %.2f s\nours:     %.2f s\nratio:    %.2f (target <= 1.1)\npeak memory (ours): %ld MB (target < 64)\n",
                unzipTime, ourTime, ourTime / unzipTime, usage.ru_maxrss / 1024);
    const bool same = Run("diff -r -q '" + dir.string() + "/unzip' '" + dir.string() + "/ours' > /dev/null") == 0;
    std::printf("trees identical: %s\n", same ? "yes" : "NO");
    fs::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && same ? 0 : 1;
}
