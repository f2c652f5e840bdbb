// Extraction of a mixed corpus (system headers and libraries, at least
// 150 MB in 5,000 files) made at bench time, beside `unzip -qq` on the same
// archive, and of the same archive with a large entry added last (the entry
// that would decode alone after the rest if entries started in turn). Rounds
// alternate unzip, ours with a thread per usable processor and ours on one
// thread; each prints its median time, the median ratio to unzip with the
// goal and the load, and its peak memory.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "veskzipcore/veskzipcore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr double kGoal = 0.35; // ours on every processor, to unzip's time

// The ZIP engine called directly, the whole archive in one call; threads 0
// is the default (one per usable processor).
bool ExtractOurs(const fs::path& archive, const fs::path& target, unsigned threads)
{
    fs::create_directories(target);
    CZipUnpacker reader;
    reader.SetThreadCount(threads);
    const bool ok = reader.OpenArchive(CString::FromUtf8(archive.string())) &&
                    reader.UnpackArchive(CString::FromUtf8(target.string()));
    if (!ok)
        std::printf("extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
    return ok;
}

struct SERIES
{
    const char* name;
    std::vector<double> seconds;
    std::vector<double> ratios;
    long peakKiB = 0;
};

long UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : ::sysconf(_SC_NPROCESSORS_ONLN);
}

// The goal is for an idle machine with all its processors: a run held to
// fewer, or beside other work, says so instead of claiming a result.
std::string Verdict(double ratio, double loadBefore)
{
    if (UsableProcessors() < ::sysconf(_SC_NPROCESSORS_ONLN))
        return "not claimed: held to " + std::to_string(UsableProcessors()) + " processors";
    if (loadBefore >= 1.0)
        return "not claimed: machine loaded";
    return ratio <= kGoal ? "meets the goal" : "MISSES THE GOAL";
}

// Rounds over one archive; false when a run failed or a tree differs from unzip's.
bool Measure(const fs::path& dir, const fs::path& archive)
{
    const std::string d = dir.string();
    // The goal is for an idle machine: what ran before has to die down first.
    bench::WaitForQuietMachine(1.0, 240);
    const std::string loadBefore = bench::LoadAverages();
    std::printf("%s: %ju bytes; %ld usable of %ld online processors; load before: %s\n",
                archive.filename().c_str(), static_cast<std::uintmax_t>(fs::file_size(archive)),
                UsableProcessors(), ::sysconf(_SC_NPROCESSORS_ONLN), loadBefore.c_str());
    SERIES unzip{"unzip -qq", {}, {}, 0}, threads{"ours", {}, {}, 0}, single{"ours, 1 thread", {}, {}, 0};
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        bench::Run("rm -rf '" + d + "/unzip' '" + d + "/ours' '" + d + "/one'");
        bench::RUN runs[3];
        auto theirs = [&] { runs[0] = bench::TimeCommand("unzip -qq '" + archive.string() + "' -d '" + d + "/unzip'"); };
        auto ours = [&] { runs[1] = bench::TimeInChild([&] { return ExtractOurs(archive, dir / "ours", 0); }); };
        auto one = [&] { runs[2] = bench::TimeInChild([&] { return ExtractOurs(archive, dir / "one", 1); }); };
        if (round % 2) {
            ours();
            one();
            theirs();
        } else {
            theirs();
            one();
            ours();
        }
        ok = runs[0].ok && runs[1].ok && runs[2].ok;
        SERIES* series[3] = {&unzip, &threads, &single};
        for (int i = 0; i < 3; ++i) {
            series[i]->seconds.push_back(runs[i].seconds);
            series[i]->ratios.push_back(runs[i].seconds / runs[0].seconds);
            series[i]->peakKiB = std::max(series[i]->peakKiB, runs[i].peakKiB);
        }
    }
    const std::string loadAfter = bench::LoadAverages();
    for (const SERIES* s : {&unzip, &threads, &single})
        std::printf("%-16s median %.2f s  ratio %.2f  peak memory %ld MB\n", s->name, bench::Median(s->seconds),
                    bench::Median(s->ratios), s->peakKiB / 1024);
    std::printf("ours %.2f x unzip -qq (goal <= %.2f): %s; load before %s, after %s\n", bench::Median(threads.ratios),
                kGoal, Verdict(bench::Median(threads.ratios), std::atof(loadBefore.c_str())).c_str(),
                loadBefore.c_str(), loadAfter.c_str());
    const bool same = ok && bench::Run("diff -r -q '" + d + "/unzip' '" + d + "/ours' > /dev/null") == 0 &&
                      bench::Run("diff -r -q '" + d + "/unzip' '" + d + "/one' > /dev/null") == 0;
    std::printf("trees identical: %s\n", same ? "yes" : "NO");
    return same;
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-extract.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const std::string d = dir.string();
    bench::MakeCorpus(dir / "corpus");
    // The second archive: the first with its largest file added again, last.
    if (bench::Run("cd '" + d + "/corpus' && zip -q -6 -r ../corpus.zip . && cp ../corpus.zip ../largest-last.zip && "
                   "big=$(find . -type f -printf '%s %P\\n' | sort -n | tail -1 | cut -d' ' -f2-) && "
                   "mkdir -p ../extra && cat \"$big\" \"$big\" > ../extra/largest.bin && "
                   "cd .. && zip -q -6 largest-last.zip extra/largest.bin && "
                   "cat corpus.zip largest-last.zip > /dev/null") != 0)
        return 1;
    const bool ok = Measure(dir, dir / "corpus.zip") && Measure(dir, dir / "largest-last.zip");
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
