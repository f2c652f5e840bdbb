// Split and merge beside the outside tools, on a file made here (warm cache,
// one 256 KiB buffer):
// - splitting a 2 GB file into 100 MiB parts against
//   `split -b 100M -d -a 3 --numeric-suffixes=1` (target <= 1.1x);
// - merging those parts against `cat f.* > g` (target <= 1.1x).
// The file, its parts and one output need about 6 GB: with less than 7 GB
// free in the work folder the sizes are scaled down, and a note says so.
// Usage: bench_split_merge [work folder] (default $TMPDIR or /tmp). On a
// machine whose disk others write to, /dev/shm keeps the disk's writeback
// out of the times.
#include "PairedRounds.h"
#include "veskzip/tools/SplitMerge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1048576;

std::string Quote(const fs::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool MakeSource(const fs::path& path, std::uint64_t size)
{
    std::vector<char> block(16 * kMiB);
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(block.data() + i, &value, 8);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0; written < size;) {
        const std::uint64_t n = std::min<std::uint64_t>(block.size(), size - written);
        // Each block differs a little, so no file system can share them.
        std::memcpy(block.data(), &written, sizeof written);
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    return static_cast<bool>(out);
}

void RemoveParts(const fs::path& folder)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
}

// Both runs of a round, the order flipped from round to round. Each run
// starts alike: its own earlier output removed, nothing left dirty (sync,
// untimed).
template <class OURS, class TOOL>
void InRoundOrder(int round, OURS runOurs, TOOL runTool)
{
    if (round % 2) {
        runTool();
        runOurs();
    } else {
        runOurs();
        runTool();
    }
}

// A pump that asks for nothing, as the program's does while nobody presses Stop.
CSplitMerge::HOOKS Quiet()
{
    CSplitMerge::HOOKS hooks;
    hooks.pump = [] { return false; };
    hooks.progress = [](std::uint64_t, std::uint64_t, const CString&) {};
    return hooks;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp && *tmp ? tmp : "/tmp");
    const fs::path work = base / ("vesk-bench-split." + std::to_string(::getpid()));
    fs::create_directories(work);
    struct statvfs vfs{};
    ::statvfs(work.c_str(), &vfs);
    const std::uint64_t freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;

    std::uint64_t size = 2000 * kMiB;
    std::uint64_t partSize = 100 * kMiB;
    if (freeBytes < 7000 * kMiB) {
        size = std::max<std::uint64_t>(freeBytes / 4 / kMiB, 20) * kMiB;
        partSize = std::max<std::uint64_t>(size / 20 / kMiB, 1) * kMiB;
        std::printf("note: only %llu MiB free in %s: the file is scaled down to %llu MiB, parts of %llu MiB\n",
                    static_cast<unsigned long long>(freeBytes / kMiB), base.c_str(),
                    static_cast<unsigned long long>(size / kMiB), static_cast<unsigned long long>(partSize / kMiB));
    }
    const fs::path source = work / "f";
    const fs::path ours = work / "ours";
    const fs::path theirs = work / "theirs";
    if (!MakeSource(source, size)) {
        std::printf("cannot make the source file in %s\n", work.c_str());
        fs::remove_all(work);
        return 1;
    }
    // Warm the cache with one read.
    bench::TimeCommand("cat " + Quote(source) + " > /dev/null");

    constexpr int kRounds = 6;
    std::vector<double> splitRatios, mergeRatios;
    const std::string splitCommand = "split -b " + std::to_string(partSize) + " -d -a 3 --numeric-suffixes=1 " +
                                     Quote(source) + " " + Quote(theirs / "f.");
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        bench::RUN mine, tool;
        auto runOurs = [&] {
            RemoveParts(ours);
            ::sync();
            mine = bench::TimeInChild([&] {
                CSplitMerge split;
                return split.Split(CString::FromUtf8(source.string()), CString::FromUtf8(ours.string()), partSize, 0,
                                   Quiet()) == CSplitMerge::Finished;
            });
        };
        InRoundOrder(round, runOurs, [&] {
            RemoveParts(theirs);
            ::sync();
            tool = bench::TimeCommand(splitCommand);
        });
        ok = mine.ok && tool.ok;
        splitRatios.push_back(mine.seconds / tool.seconds);
        std::printf("split round %d: ours %.3f s, split %.3f s\n", round + 1, mine.seconds, tool.seconds);
    }

    std::vector<CString> parts;
    for (const auto& entry : fs::directory_iterator(ours))
        parts.push_back(CString::FromUtf8(entry.path().string()));
    std::sort(parts.begin(), parts.end());
    const fs::path merged = work / "g";
    bool equal = true;
    const std::string catCommand = "cat " + Quote(ours) + "/f.* > " + Quote(work / "g2");
    for (int round = 0; round < kRounds && ok; ++round) {
        bench::RUN mine, tool;
        // Only one output on disk at a time: ours is compared and removed at once.
        auto runOurs = [&] {
            ::sync();
            mine = bench::TimeInChild([&] {
                CSplitMerge merge;
                return merge.Merge(parts, CString::FromUtf8(merged.string()), Quiet()) == CSplitMerge::Finished;
            });
            equal = equal && bench::TimeCommand("cmp -s " + Quote(source) + " " + Quote(merged)).ok;
            fs::remove(merged);
        };
        InRoundOrder(round, runOurs, [&] {
            ::sync();
            tool = bench::TimeCommand(catCommand);
            fs::remove(work / "g2");
        });
        ok = mine.ok && tool.ok;
        mergeRatios.push_back(mine.seconds / tool.seconds);
        std::printf("merge round %d: ours %.3f s, cat %.3f s\n", round + 1, mine.seconds, tool.seconds);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!ok) {
        std::printf("a run failed\n");
        return 1;
    }
    const double splitRatio = bench::Median(splitRatios);
    const double mergeRatio = bench::Median(mergeRatios);
    std::printf("load %s\n", bench::LoadAverages().c_str());
    std::printf("split %llu MiB into %llu MiB parts: ours / split = %.3f (target <= 1.1)%s\n",
                static_cast<unsigned long long>(size / kMiB), static_cast<unsigned long long>(partSize / kMiB),
                splitRatio, splitRatio <= 1.1 ? "" : "  ABOVE TARGET");
    std::printf("merge: ours / cat = %.3f (target <= 1.1)%s\n", mergeRatio, mergeRatio <= 1.1 ? "" : "  ABOVE TARGET");
    std::printf("every merged file %s the source\n", equal ? "equals" : "DIFFERS FROM");
    return equal ? 0 : 1;
}
