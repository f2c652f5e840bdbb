// Extracting a sparse member beside GNU tar: a file of 4 GiB whose 40 MiB of
// data lie in 40 runs of 1 MiB, archived by `tar --sparse` as pax (format 1.0)
// and as old GNU headers; ours against `tar -xf` of each, paired rounds in
// child processes (PairedRounds.h). Target: ours <= 1.2 x tar -xf.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "TarExtract.h"
#include "veskzipcore/veskzipcore.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSize = 4096 * kMiB;
constexpr int kRuns = 40;

// Only the runs are written; the gaps between them are never touched, so a file system that
// supports holes gives them no blocks. Returns false if any step fails.
bool MakeSparseFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // The fixed seed gives the same data in each run of the bench.
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(kMiB / 8);
    bool ok = true;
    for (int i = 0; i < kRuns && ok; ++i) {
        for (std::uint64_t& word : block)
            word = random();
        // Offsets are rounded down to a multiple of 4096, so a run shares no 4 KiB block with a
        // hole. Run 1: 4294967296 / 40 = 107374182, rounded down to 107372544.
        const off_t at = static_cast<off_t>(i * (kSize / kRuns) / 4096 * 4096);
        ok = ::pwrite(fd, block.data(), kMiB, at) == static_cast<ssize_t>(kMiB);
    }
    // The last run starts at 4187590656 and ends about 101 MiB short of 4 GiB; this extends the
    // file to full size with a final hole.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(kSize)) == 0;
    // close comes first in the test so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && ok;
}

// st_blocks counts units of 512 bytes whatever the file system's block size. A result near 40
// means the holes were kept, near 4096 that they were filled; -1 means stat failed.
long long AllocatedMiB(const fs::path& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 / static_cast<long long>(kMiB)
                                          : -1;
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-sparse.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const std::string d = dir.string();
    fs::create_directories(dir / "src");
    if (!MakeSparseFile(dir / "src" / "big.img"))
        return 1;
    bool good = true;
    for (const char* format : {"posix", "gnu"}) {
        const std::string archive = d + "/" + format + ".tar";
        // Reading the archive through once puts it in the page cache, so the first round does not
        // pay for the disk.
        if (bench::Run(std::string("tar --sparse --format=") + format + " -cf '" + archive + "' -C '" + d +
                       "/src' big.img && cat '" + archive + "' > /dev/null") != 0)
            return 1;
        std::printf("%s archive: %ju bytes for a member of %ju bytes; load before: %s\n", format,
                    static_cast<std::uintmax_t>(fs::file_size(archive)), static_cast<std::uintmax_t>(kSize),
                    bench::LoadAverages().c_str());
        std::vector<double> tarSeconds, ourSeconds, ratios;
        bool ok = true;
        for (int round = 0; round < kRounds && ok; ++round) {
            // tar needs its -C folder to exist, so it is made before the timing starts.
            bench::Run("rm -rf '" + d + "/tar' '" + d + "/ours' && mkdir '" + d + "/tar'");
            bench::RUN runs[2];
            auto theirs = [&] { runs[0] = bench::TimeCommand("tar -xf '" + archive + "' -C '" + d + "/tar'"); };
            auto ours = [&] {
                runs[1] = bench::TimeInChild([&] { return bench::ExtractTarWithReader(archive, dir / "ours"); });
            };
            // Odd rounds run ours first, so neither side always gains from going second.
            if (round % 2) {
                ours();
                theirs();
            } else {
                theirs();
                ours();
            }
            // A failed round ends the loop, but its times are still recorded.
            ok = runs[0].ok && runs[1].ok;
            tarSeconds.push_back(runs[0].seconds);
            ourSeconds.push_back(runs[1].seconds);
            ratios.push_back(runs[1].seconds / runs[0].seconds);
        }
        // cmp reads holes as zeros, so it proves equal contents only; the allocated sizes show
        // whether the file stayed sparse.
        const bool same = ok && bench::Run("cmp '" + d + "/tar/big.img' '" + d + "/ours/big.img'") == 0;
        std::printf("  tar -xf  median %.3f s, %lld MiB allocated\n", bench::Median(tarSeconds),
                    AllocatedMiB(dir / "tar" / "big.img"));
        std::printf("  ours     median %.3f s, %lld MiB allocated; ratio %.2f (target <= 1.2); files equal: %s\n",
                    bench::Median(ourSeconds), AllocatedMiB(dir / "ours" / "big.img"), bench::Median(ratios),
                    same ? "yes" : "NO");
        // The exit status depends on equal files, not on the ratio.
        good = good && same;
    }
    std::printf("load after: %s\n", bench::LoadAverages().c_str());
    fs::remove_all(dir);
    return good ? 0 : 1;
}
