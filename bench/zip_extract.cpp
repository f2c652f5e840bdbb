// Extraction of a mixed corpus (system headers and libraries, at least
// 150 MB in 5,000 files) made at bench time, beside `unzip -qq` on the same
// archive. Rounds alternate unzip, ours with a thread per online processor
// and ours on one thread; each prints its median time, the median ratio to
// unzip and its peak memory.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "veskzipcore/veskzipcore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

// The ZIP engine called directly, the whole archive in one call; threads 0
// is the default (one per online processor).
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

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-extract.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const std::string d = dir.string();
    bench::MakeCorpus(dir / "corpus");
    if (bench::Run("cd '" + d + "/corpus' && zip -q -6 -r ../corpus.zip . && cat ../corpus.zip > /dev/null") != 0)
        return 1;
    std::printf("archive: %ju bytes; %ld online processors; load before: %s\n",
                static_cast<std::uintmax_t>(fs::file_size(dir / "corpus.zip")), ::sysconf(_SC_NPROCESSORS_ONLN),
                bench::LoadAverages().c_str());

    const fs::path archive = dir / "corpus.zip";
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
    for (const SERIES* s : {&unzip, &threads, &single})
        std::printf("%-16s median %.2f s  ratio %.2f  peak memory %ld MB\n", s->name, bench::Median(s->seconds),
                    bench::Median(s->ratios), s->peakKiB / 1024);
    std::printf("target: ours <= 0.5 x unzip -qq; load after: %s\n", bench::LoadAverages().c_str());
    const bool same = ok && bench::Run("diff -r -q '" + d + "/unzip' '" + d + "/ours' > /dev/null") == 0 &&
                      bench::Run("diff -r -q '" + d + "/unzip' '" + d + "/one' > /dev/null") == 0;
    std::printf("trees identical: %s\n", same ? "yes" : "NO");
    fs::remove_all(dir);
    return same ? 0 : 1;
}
