// Removing one entry from a 1 GB archive (16 stored files of 64 MiB) through
// the temporary archive, next to `zip -d` on a copy of the same archive.
#include "BenchCorpus.h"
#include "veskzipcore/veskzipcore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

using bench::Run;
using bench::Seconds;

int main()
{
    char templ[] = "/tmp/vesk-bench-edit.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const std::string d = dir.string();
    if (Run("mkdir '" + d + "/src' && cd '" + d + "/src' && for i in 00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do "
            "head -c 67108864 /dev/urandom > f$i; done && zip -q -0 ../ours.zip f* && cp ../ours.zip ../theirs.zip && "
            "cat ../ours.zip ../theirs.zip > /dev/null") != 0)
        return 1;
    std::printf("archive: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(dir / "ours.zip")));

    auto start = std::chrono::steady_clock::now();
    const bool zipOk = Run("zip -q -d '" + d + "/theirs.zip' f07") == 0;
    const double zipTime = Seconds(start);

    start = std::chrono::steady_clock::now();
    CZipPacker packer;
    bool ok = packer.OpenArchive(CString::FromUtf8(d + "/ours.zip")) && packer.RemoveFile(L"f07") &&
              packer.CloseArchive();
    const double ourTime = Seconds(start);
    ok = ok && Run("7z t '" + d + "/ours.zip' > /dev/null") == 0;
    std::printf("zip -d: %.2f s%s\nours:   %.2f s (one sequential copy and a flush)\nratio:  %.2f\n", zipTime,
                zipOk ? "" : " (failed)", ourTime, ourTime / zipTime);
    std::printf("result passes 7z t: %s\n", ok ? "yes" : "NO");
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
