// Extraction of a mixed corpus (system headers and libraries, at least
// 150 MB in 5,000 files) made at bench time, side by side with `unzip -q`
// on the same archive; prints the time ratio and the peak memory of ours.
#include "BenchCorpus.h"
#include "veskzipcore/veskzipcore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Seconds;
using bench::MakeCorpus;
using bench::Run;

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
        // Through the reader interface, as the archive browser extracts.
        std::vector<ARCHIVEFORMAT> formats;
        AppendCoreFormats(formats);
        std::unique_ptr<IArchiveReader> reader = formats.front().fnCreateReader();
        CString archive = CString::FromUtf8((dir / "corpus.zip").string());
        CString target = CString::FromUtf8((dir / "ours").string());
        fs::create_directories(dir / "ours");
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        bool ok = reader->Open(archive) && reader->UnpackArchive(target);
        if (!ok)
            std::printf("extraction failed: %s\n", reader->GetDetailedError().ToUtf8().c_str());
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
