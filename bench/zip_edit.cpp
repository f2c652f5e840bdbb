// Removing one entry from a 1 GB archive (16 stored files of 64 MiB) through
// the temporary archive, beside `zip -d` on a copy of the same archive.
// Each round makes both copies, flushes them to the disk (so that neither
// run pays for the other's writeback), then times the two in turn, the
// order flipping from round to round; prints the median ratio and peaks.
#include "PairedRounds.h"
#include "BenchCorpus.h"
#include "veskzipcore/veskzipcore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-edit.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const std::string d = dir.string();
    if (bench::Run("mkdir '" + d + "/src' && cd '" + d + "/src' && for i in 00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do "
                   "head -c 67108864 /dev/urandom > f$i; done && zip -q -0 ../master.zip f* && rm -r '" + d + "/src'") != 0)
        return 1;
    std::printf("archive: %ju bytes; load before: %s\n", static_cast<std::uintmax_t>(fs::file_size(dir / "master.zip")),
                bench::LoadAverages().c_str());

    const bench::PAIRED series = bench::PairedRounds(
        kRounds,
        [&] { return bench::Run("cd '" + d + "' && cp master.zip ours.zip && cp master.zip theirs.zip && sync") == 0; },
        [&] { return bench::TimeCommand("zip -q -d '" + d + "/theirs.zip' f07"); },
        [&] {
            return bench::TimeInChild([&] {
                CZipPacker packer;
                return packer.OpenArchive(CString::FromUtf8(d + "/ours.zip")) && packer.RemoveFile(L"f07") &&
                       packer.CloseArchive();
            });
        },
        [&](int round, const bench::RUN& theirs, const bench::RUN& ours) {
            std::printf("round %d: zip -d %.2f s, ours %.2f s\n", round + 1, theirs.seconds, ours.seconds);
            return bench::Run("7z t '" + d + "/ours.zip' > /dev/null") == 0;
        });
    const bool ok = series.ok;
    std::printf("zip -d: median %.2f s, peak memory %ld MB\n", bench::Median(series.theirs), series.theirPeakKiB / 1024);
    std::printf("ours:   median %.2f s, peak memory %ld MB (kernel copy with early writeback, one fsync)\n",
                bench::Median(series.ours), series.ourPeakKiB / 1024);
    std::printf("ratio:  %.2f median of %d rounds (target <= 0.6); load after: %s\n", bench::Median(series.ratios),
                kRounds, bench::LoadAverages().c_str());
    std::printf("every result passes 7z t: %s\n", ok ? "yes" : "NO");
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
