// veskzip-shell started as a file manager starts it: "--menu" for one file
// and for 10,000 files beside /bin/true started with the same arguments
// (goal: at most 3 times its time), and "--invoke 6" ("Extract here") of the
// ZIP extraction benchmark's archive beside `unzip -q` (goal: at most half
// its time, from the engine's parallel extraction), and "--invoke 2" ("Add to
// archive <name>.zip") of the corpus folder beside `zip -q -6 -r` (goal: at
// most half its time, from the engine's parallel packing; one folder, so no
// waits between files). The extraction and the pack open their progress
// windows, so they need a display (run it under xvfb-run).
#include "BenchCorpus.h"
#include "PairedRounds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;

// Runs a program with its arguments directly (no shell), output discarded.
bench::RUN TimeProgram(const std::vector<std::string>& argv)
{
    return bench::TimeInChild([&] {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        ::execv(args[0], args.data());
        return false;
    });
}

void Report(const char* what, const bench::PAIRED& series, const char* theirs, double goal)
{
    std::printf("%-28s %s %.4f s, ours %.4f s, ratio %.2f (goal <= %.2f), peak %ld KiB; load %s\n", what, theirs,
                bench::Median(series.theirs), bench::Median(series.ours), bench::Median(series.ratios), goal,
                series.ourPeakKiB, bench::LoadAverages().c_str());
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-shell.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    // The options and temporary files of the run stay in the bench folder.
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

    fs::create_directories(dir / "many");
    std::vector<std::string> many;
    for (int i = 0; i < 10000; ++i) {
        const fs::path file = dir / "many" / ("file" + std::to_string(i) + ".txt");
        std::ofstream(file) << i;
        many.push_back(file.string());
    }
    bool ok = true;
    for (int count : {1, 10000}) {
        std::vector<std::string> args = {"--menu", "--"};
        args.insert(args.end(), many.begin(), many.begin() + count);
        std::vector<std::string> shell = {VESK_SHELL_PROGRAM}, truth = {"/bin/true"};
        shell.insert(shell.end(), args.begin(), args.end());
        truth.insert(truth.end(), args.begin(), args.end());
        const bench::PAIRED series = bench::PairedRounds(
            kRounds, [] { return true; }, [&] { return TimeProgram(truth); }, [&] { return TimeProgram(shell); },
            [](int, const bench::RUN&, const bench::RUN&) { return true; });
        const std::string what = "--menu, " + std::to_string(count) + " file(s)";
        Report(what.c_str(), series, "/bin/true", 3.0);
        ok = ok && series.ok;
    }

    const std::string d = dir.string();
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("Extract here: not measured, the progress window needs a display (run under xvfb-run)\n");
        bench::Run("rm -rf '" + d + "'");
        return ok ? 0 : 1;
    }
    bench::MakeCorpus(dir / "corpus");
    const bench::PAIRED pack = bench::PairedRounds(
        3, [&] { return bench::Run("rm -f '" + d + "/corpus.zip' '" + d + "/peer.zip'") == 0; },
        [&] { return bench::TimeCommand("cd '" + d + "/corpus' && zip -q -6 -r ../peer.zip ."); },
        [&] { return TimeProgram({VESK_SHELL_PROGRAM, "--invoke", "2", "--", d + "/corpus"}); },
        [&](int round, const bench::RUN&, const bench::RUN&) {
            return round > 0 || bench::Run("7z t '" + d + "/corpus.zip' > /dev/null") == 0;
        });
    Report("Add to archive (corpus)", pack, "zip -q -6 -r", 0.5);
    ok = ok && pack.ok;
    if (!pack.ok)
        std::printf("a pack failed\n");
    bench::Run("rm -f '" + d + "/corpus.zip' '" + d + "/peer.zip'");
    if (bench::Run("cd '" + d + "/corpus' && zip -q -6 -r ../corpus.zip . && cat ../corpus.zip > /dev/null") != 0)
        return 1;
    const fs::path archive = dir / "corpus.zip";
    fs::create_directories(dir / "here");
    fs::copy_file(archive, dir / "here" / "corpus.zip");
    const bench::PAIRED extract = bench::PairedRounds(
        3,
        [&] {
            return bench::Run("rm -rf '" + d + "/unzip' && find '" + d + "/here' -mindepth 1 ! -name corpus.zip -delete") ==
                   0;
        },
        [&] { return bench::TimeCommand("unzip -q '" + archive.string() + "' -d '" + d + "/unzip'"); },
        [&] { return TimeProgram({VESK_SHELL_PROGRAM, "--invoke", "6", "--", d + "/here/corpus.zip"}); },
        [](int, const bench::RUN&, const bench::RUN&) { return true; });
    Report("Extract here (corpus.zip)", extract, "unzip -q", 0.5);
    ok = ok && extract.ok && bench::Run("diff -r '" + d + "/unzip' '" + d + "/here' -x corpus.zip > /dev/null") == 0;
    if (!extract.ok)
        std::printf("an extraction failed\n");
    bench::Run("rm -rf '" + d + "'");
    return ok ? 0 : 1;
}
