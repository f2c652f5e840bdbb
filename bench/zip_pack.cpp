// Packing the benchmarks' corpus (system headers and libraries, at least
// 150 MB in 5,000 files) against outside tools, ours and the peer taking
// turns over several rounds so that a change of the machine's load falls on
// both; each case prints the median time of each, the median of the
// per-round ratios (ours / peer) and the peak memory (the largest resident
// set of the process doing the work, for the peer its largest process).
// Cases: deflate 6 as a folder add into an existing archive and into a new
// one, against `zip -6 -r` and 7z's ZIP writer at -mx5 (its default
// threads); one AddFileToArchiveFolder call per file (each call leaves a
// complete archive, made durable, so it is measured on the first 1,000
// files, the peers given the same list); LZMA 5, bzip2 and PPMd against 7z's
// ZIP writer with its defaults for those methods. A case with a goal prints
// it beside the ratio, and against zip also the CPU sums (user + system) and
// their ratio; the load before each case is printed with it, and a case
// begun on a loaded machine says that its ratio does not measure the goal
// (which is for an idle machine with every processor free).
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "veskzipcore/veskzipcore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::MakeCorpus;
using bench::Quote;
using bench::Run;

constexpr int kRounds = 3;
// Above this one-minute load before a case, the machine is not idle.
constexpr double kIdleLoad = 1.0;
constexpr double kCpuGoal = 1.05;

double LoadNow()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}
constexpr std::size_t kPerCallFiles = 1000;

std::vector<fs::path> CorpusFiles(const fs::path& corpus)
{
    std::vector<fs::path> files;
    for (auto& item : fs::recursive_directory_iterator(corpus))
        if (item.is_regular_file())
            files.push_back(fs::relative(item.path(), corpus));
    std::sort(files.begin(), files.end());
    return files;
}

INIPACK Settings(int method, int level)
{
    INIPACK ini;
    ini.bFastAppend = 1;
    ini.bFoldersWithoutPaths = 1;
    ini.nMethod = method;
    ini.nLevel = level;
    return ini;
}

enum class WAY { FolderIntoExisting, FolderIntoNew, FilePerCall };

bool PackOurs(WAY way, const fs::path& corpus, const std::vector<fs::path>& files, const fs::path& archive,
              const INIPACK& ini)
{
    CZipPacker packer;
    bool ok;
    if (way == WAY::FolderIntoExisting) {
        // An archive of one small entry made by zip: the add goes behind it.
        ok = Run("cd " + Quote(archive.parent_path()) + " && zip -q " + Quote(archive) + " seed.txt") == 0 &&
             packer.OpenArchive(CString::FromUtf8(archive.string()));
    } else {
        ok = packer.CreateArchive(CString::FromUtf8(archive.string()));
    }
    packer.SetIni(ini);
    if (way == WAY::FilePerCall) {
        // The entry keeps the path below the corpus: the file without its
        // folder, below the archive folder of its relative parent.
        INIPACK one = ini;
        one.bFilesWithoutPaths = 1;
        packer.SetIni(one);
        const std::string top = corpus.filename().string();
        for (const fs::path& file : files)
            ok = ok && packer.AddFileToArchiveFolder(CString::FromUtf8((corpus / file).string()),
                                                     CString::FromUtf8((top / file.parent_path()).string()));
    } else {
        const CString folder = CString::FromUtf8(corpus.string());
        ok = ok && packer.AddFolderToArchive(folder, folder);
    }
    return packer.CloseArchive() && ok;
}

bool Tested(const fs::path& archive)
{
    return Run("7z t " + Quote(archive) + " > /dev/null") == 0;
}


struct CASE
{
    const char* label;
    WAY way;
    INIPACK ini;
    const char* peerLabel;
    std::string peerOptions; // after "7z a" or "zip"; the archive and what to pack follow
    bool peerIsZip;
    double goal = 0; // the ratio to reach on an idle machine; 0: none
};

// What the peer packs: the whole corpus, or for one file per call the list
// of the files ours adds.
std::string PeerSources(const CASE& c, const fs::path& list)
{
    if (c.way != WAY::FilePerCall)
        return c.peerIsZip ? "-r ." : ".";
    return c.peerIsZip ? "-@ < " + Quote(list) : "@" + Quote(list);
}

// One case: kRounds rounds of ours then the peer; false when a run failed
// or an archive of ours does not pass 7z t.
bool RunCase(const CASE& c, const fs::path& dir, const fs::path& corpus, const std::vector<fs::path>& allFiles)
{
    std::vector<fs::path> files = allFiles;
    if (c.way == WAY::FilePerCall && files.size() > kPerCallFiles)
        files.resize(kPerCallFiles);
    const fs::path list = dir / "list.txt";
    if (FILE* f = std::fopen(list.c_str(), "w")) {
        for (const fs::path& file : files)
            std::fprintf(f, "%s\n", file.c_str());
        std::fclose(f);
    }
    const fs::path ours = dir / "ours.zip", peer = dir / "peer.zip";
    // A goal is for an idle machine: the case before this one has to die down first.
    const double load = c.goal > 0 ? bench::WaitForQuietMachine(kIdleLoad, 240) : LoadNow();
    std::vector<double> oursTimes, peerTimes, ratios, oursCpu, peerCpu;
    long oursPeak = 0, peerPeak = 0;
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        fs::remove(ours);
        fs::remove(peer);
        const bench::RUN a = bench::TimeInChild([&] { return PackOurs(c.way, corpus, files, ours, c.ini); });
        const std::string command = "cd " + Quote(corpus) + " && " + (c.peerIsZip ? "zip -q " : "7z a -bd -tzip ") +
                                    c.peerOptions + " " + Quote(peer) + " " + PeerSources(c, list) +
                                    (c.peerIsZip ? "" : " > /dev/null");
        const bench::RUN b = bench::TimeInChild([&] { return Run(command) == 0; });
        ok = a.ok && b.ok && (round > 0 || Tested(ours));
        oursTimes.push_back(a.seconds);
        peerTimes.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
        oursCpu.push_back(a.cpuSeconds);
        peerCpu.push_back(b.cpuSeconds);
        oursPeak = std::max(oursPeak, a.peakKiB);
        peerPeak = std::max(peerPeak, b.peakKiB);
    }
    std::error_code ec;
    std::printf("%-38s ours %6.2f s %6ld MiB %10ju B | %-26s %6.2f s %6ld MiB %10ju B | ratio %.2f%s\n", c.label,
                bench::Median(oursTimes), oursPeak / 1024, fs::file_size(ours, ec), c.peerLabel, bench::Median(peerTimes),
                peerPeak / 1024, fs::file_size(peer, ec), bench::Median(ratios), ok ? "" : "  FAILED");
    const char* verdict = load > kIdleLoad ? "loaded machine: no measure of the goal" : "idle machine";
    if (c.goal > 0)
        std::printf("    goal: ratio <= %.2f; measured %.2f; load %.2f before the case (%s)\n", c.goal,
                    bench::Median(ratios), load, verdict);
    if (c.peerIsZip && c.way != WAY::FilePerCall)
        std::printf("    CPU (user + system): ours %.2f s, zip %.2f s, ratio %.2f; goal <= %.2f; load %.2f (%s)\n",
                    bench::Median(oursCpu), bench::Median(peerCpu),
                    bench::Median(oursCpu) / std::max(bench::Median(peerCpu), 1e-9), kCpuGoal, load, verdict);
    std::fflush(stdout);
    return ok;
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-pack.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const fs::path corpus = dir / "corpus";
    MakeCorpus(corpus);
    const std::vector<fs::path> files = CorpusFiles(corpus);
    std::uintmax_t bytes = 0;
    for (const fs::path& file : files)
        bytes += fs::file_size(corpus / file);
    Run("echo 'a small first entry' > " + Quote(dir / "seed.txt"));
    // Warm the page cache so that every run reads from memory.
    Run("cat $(find " + Quote(corpus) + " -type f) > /dev/null 2>&1");
    cpu_set_t allowed;
    const int usable = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
    std::printf("corpus: %zu files, %ju bytes; %ld processors online, %d of them ours; %d rounds, ours first in each\n",
                files.size(), bytes, ::sysconf(_SC_NPROCESSORS_ONLN), usable, kRounds);
    std::fflush(stdout);
    Run("uptime");

    const CASE cases[] = {
        {"deflate 6, folder into an archive", WAY::FolderIntoExisting, Settings(8, 6), "zip -6 -r", "-6", true, 0.20},
        {"deflate 6, folder into an archive", WAY::FolderIntoExisting, Settings(8, 6), "7z a -tzip -mx5", "-mx5",
         false, 0.30},
        {"deflate 6, CreateArchive + folder", WAY::FolderIntoNew, Settings(8, 6), "zip -6 -r", "-6", true, 0.20},
        {"deflate 6, CreateArchive + folder", WAY::FolderIntoNew, Settings(8, 6), "7z a -tzip -mx5", "-mx5", false,
         0.30},
        {"deflate 6, one file per call (1,000)", WAY::FilePerCall, Settings(8, 6), "zip -6 -@", "-6", true},
        {"deflate 6, one file per call (1,000)", WAY::FilePerCall, Settings(8, 6), "7z a -tzip -mx5 @list", "-mx5",
         false},
        {"LZMA 5, folder", WAY::FolderIntoNew, Settings(14, 5), "7z a -tzip -m0=LZMA -mx5", "-m0=LZMA -mx5", false,
         0.70},
        {"bzip2 9, folder", WAY::FolderIntoNew, Settings(12, 9), "7z a -tzip -m0=BZip2", "-m0=BZip2", false},
        {"PPMd 8, folder", WAY::FolderIntoNew, Settings(98, 8), "7z a -tzip -m0=PPMd", "-m0=PPMd", false},
    };
    bool ok = true;
    for (const CASE& c : cases)
        ok = RunCase(c, dir, corpus, files) && ok;
    Run("uptime");
    std::printf("every run succeeded and our archives pass 7z t: %s\n", ok ? "yes" : "NO");
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
