// Extracting a tar of 20,000 symbolic links and 20,000 small files (made by
// GNU tar at bench time) beside `tar -xf` of it. Rounds alternate the two,
// each run in a child process; prints the median times, the median ratio
// (target <= 1.2) and whether both trees are the same.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "TarExtract.h"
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
constexpr int kEach = 20000;

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-links.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const std::string d = dir.string();
    // 200 folders of 100 files and 100 links to files of the folder beside.
    const std::string script = "import os, sys\n"
                               "os.chdir(sys.argv[1])\n"
                               "for i in range(200):\n"
                               "    os.mkdir('d%d' % i)\n"
                               "for i in range(200):\n"
                               "    for j in range(100):\n"
                               "        with open('d%d/f%d' % (i, j), 'w') as f:\n"
                               "            f.write('file %d %d\\n' % (i, j))\n"
                               "        os.symlink('../d%d/f%d' % ((i + 1) % 200, j), 'd%d/l%d' % (i, j))\n";
    // The script reaches the shell through the environment, unquoted.
    if (::setenv("VESK_SCRIPT", script.c_str(), 1) != 0 ||
        bench::Run("cd '" + d + "' && mkdir src && python3 -c \"$VESK_SCRIPT\" src && tar -cf links.tar -C src . && "
                   "cat links.tar > /dev/null") != 0)
        return 1;
    const fs::path archive = dir / "links.tar";
    std::printf("archive: %ju bytes, %d files and %d symbolic links; load before: %s\n",
                static_cast<std::uintmax_t>(fs::file_size(archive)), kEach, kEach, bench::LoadAverages().c_str());

    std::vector<double> tarSeconds, ourSeconds, ratios;
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        bench::Run("rm -rf '" + d + "/tar' '" + d + "/ours' && mkdir '" + d + "/tar' && sync");
        bench::RUN tar, ours;
        auto theirs = [&] { tar = bench::TimeCommand("tar -xf '" + archive.string() + "' -C '" + d + "/tar'"); };
        auto mine = [&] { ours = bench::TimeInChild([&] { return bench::ExtractTarWithReader(archive, dir / "ours"); }); };
        if (round % 2) {
            mine();
            theirs();
        } else {
            theirs();
            mine();
        }
        ok = tar.ok && ours.ok;
        tarSeconds.push_back(tar.seconds);
        ourSeconds.push_back(ours.seconds);
        ratios.push_back(ours.seconds / tar.seconds);
    }
    const double ratio = bench::Median(ratios);
    std::printf("tar -xf  median %.3f s\nours     median %.3f s\nratio %.2f (target <= 1.20) %s; load after: %s\n",
                bench::Median(tarSeconds), bench::Median(ourSeconds), ratio, ratio <= 1.2 ? "ok" : "SLOWER THAN TARGET",
                bench::LoadAverages().c_str());
    const bool same =
        ok && bench::Run("diff -r --no-dereference '" + d + "/tar' '" + d + "/ours' > /dev/null") == 0;
    std::printf("trees identical: %s\n", same ? "yes" : "NO");
    fs::remove_all(dir);
    return same ? 0 : 1;
}
