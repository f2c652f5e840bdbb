// veskzip-shell adding a selection of many small files, as a file manager
// starts it: "--invoke 2" ("Add to archive <name>.zip") of 2,000 selected
// files given as arguments beside `zip -q` of the same list as arguments,
// and of 10,000 files given through "--paths0" beside `zip -q -@` reading
// the same list; goal for both: at most 1.5 times zip's time. Whole
// processes both, started in the files' folder, each writing a new archive
// there (deflate at level 6 both, names without paths); the rounds
// alternate. The pack opens its progress window, so it needs a display (run
// it under xvfb-run).
#include "BenchCorpus.h"
#include "PairedRounds.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr double kGoal = 1.5;

// A program started in folder with its arguments directly (no shell), its
// standard input from input when given, its output discarded.
bench::RUN TimeProgramIn(const fs::path& folder, const std::vector<std::string>& argv, const std::string& input)
{
    return bench::TimeInChild([&] {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (::chdir(folder.c_str()) != 0)
            return false;
        if (!input.empty()) {
            const int fd = ::open(input.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0)
                return false;
            ::close(fd);
        }
        std::freopen("/dev/null", "w", stdout);
        ::execvp(args[0], args.data());
        return false;
    });
}

// Whether the archive passes unzip -t and 7z t and lists count entries.
bool Check(const fs::path& archive, std::size_t count)
{
    const std::string a = archive.string();
    return bench::Run("unzip -tq '" + a + "' > /dev/null") == 0 && bench::Run("7z t '" + a + "' > /dev/null") == 0 &&
           bench::Run("test \"$(unzip -Z1 '" + a + "' | wc -l)\" -eq " + std::to_string(count)) == 0;
}

// One series: files small files in their own folder, ours against zip.
bool Measure(const fs::path& dir, int files, bool bThroughStdin)
{
    const std::string name = "sel" + std::to_string(files);
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    std::vector<std::string> names;
    std::string nulList, lineList;
    for (int i = 0; i < files; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "f%05d.txt", i);
        // A few hundred bytes of text each, different in every file.
        std::string text;
        for (int line = 0; line < 8; ++line)
            text += "line " + std::to_string(line) + " of file " + std::to_string(i) + ": some words to pack\n";
        std::ofstream(folder / file) << text;
        names.push_back(file);
        nulList += (folder / file).string() + '\0';
        lineList += std::string(file) + '\n';
    }
    const fs::path nulPath = dir / (name + ".paths0"), linePath = dir / (name + ".list");
    std::ofstream(nulPath, std::ios::binary) << nulList;
    std::ofstream(linePath) << lineList;

    // The command names the archive after the selection's folder.
    const fs::path ours = folder / (name + ".zip"), theirs = dir / (name + "-zip.zip");
    std::vector<std::string> zipArgs = {"zip", "-q", theirs.string()};
    std::vector<std::string> shellArgs = {VESK_SHELL_PROGRAM, "--invoke", "2"};
    if (bThroughStdin) {
        zipArgs.push_back("-@");
        shellArgs.push_back("--paths0");
    } else {
        zipArgs.insert(zipArgs.end(), names.begin(), names.end());
        shellArgs.push_back("--");
        for (const std::string& file : names)
            shellArgs.push_back((folder / file).string());
    }
    const bench::PAIRED series = bench::PairedRounds(
        kRounds,
        [&] {
            fs::remove(ours);
            fs::remove(theirs);
            return true;
        },
        [&] { return TimeProgramIn(folder, zipArgs, bThroughStdin ? linePath.string() : std::string()); },
        [&] { return TimeProgramIn(folder, shellArgs, bThroughStdin ? nulPath.string() : std::string()); },
        [&](int round, const bench::RUN&, const bench::RUN&) {
            return round > 0 || (Check(ours, names.size()) && Check(theirs, names.size()));
        });
    std::printf("--invoke 2, %d files %s: zip -q%s %.4f s, ours %.4f s, peak %ld KiB, %s%s\n", files,
                bThroughStdin ? "through --paths0" : "as arguments", bThroughStdin ? " -@" : "",
                bench::Median(series.theirs), bench::Median(series.ours), series.ourPeakKiB,
                bench::RatioVerdict(bench::Median(series.ratios), kGoal).c_str(), series.ok ? "" : "; a run FAILED");
    return series.ok;
}

} // namespace

int main()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("Selection add: not measured, the progress window needs a display (run under xvfb-run)\n");
        return 0;
    }
    char templ[] = "/tmp/vesk-bench-selection.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    // The options and temporary files of the run stay in the bench folder.
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const bool ok = Measure(dir, 2000, false) && Measure(dir, 10000, true);
    bench::Run("rm -rf '" + dir.string() + "'");
    return ok ? 0 : 1;
}
