// The tar reader side by side with GNU tar, in one run:
// - extracting a `tar cf` archive of the mixed corpus (BenchCorpus.h) against
//   `tar xf` of it (target <= 1.1x);
// - listing 9,000- and 100,000-entry tars (made by python3's tarfile)
//   through the walk, the full records and the archive's information text
//   against `tar tf` (goal <= 1.0x): alternating rounds, the median ratio
//   with the load. Ours runs in a forked child of this program (its
//   libraries are loaded already); the start of each program (tar on an
//   empty archive, this program started to do nothing) is printed apart.
// Extraction: best of three, alternating, so both see the same cache.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "veskzipcore/veskzipcore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bench::Quote;
using bench::Run;
using bench::Seconds;

// Ours in a child process, like the tar it is measured against.
bool ExtractWithReader(const fs::path& archive, const fs::path& target)
{
    return bench::RunInChild([&] {
        CTarUnpacker reader;
        bool ok = reader.OpenArchive(CString::FromUtf8(archive.string())) &&
                  reader.UnpackArchive(CString::FromUtf8(target.string()));
        if (!ok)
            std::printf("extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        return ok;
    });
}

// What a listing reads: every entry's full record, and the archive's text.
std::size_t ListWithReader(const fs::path& archive, std::size_t& textBytes)
{
    CTarUnpacker reader;
    std::size_t entries = 0;
    textBytes = 0;
    if (!reader.OpenArchive(CString::FromUtf8(archive.string())))
        return 0;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        TARFILEFULLINFO record;
        if (!reader.GetFileFullInfo(record))
            break;
        textBytes += record.strPath.GetLength() + record.strMode.GetLength() + record.strUser.GetLength();
        ++entries;
    }
    textBytes += reader.GetArchiveOutputInfo().GetLength();
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    // Started to do nothing: the time this program takes to start.
    if (argc > 1 && std::strcmp(argv[1], "--start") == 0)
        return 0;
    const std::string self = fs::canonical("/proc/self/exe").string();
    char templ[] = "/tmp/vesk-bench-tar.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    bool good = true;

    // Extraction.
    bench::MakeCorpus(dir / "corpus");
    const fs::path archive = dir / "corpus.tar";
    if (Run("tar cf " + Quote(archive) + " -C " + Quote(dir / "corpus") + " .") != 0)
        return 1;
    Run("cat " + Quote(archive) + " > /dev/null");
    double tarTime = 1e300, ourTime = 1e300;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(dir / "tar");
        fs::remove_all(dir / "ours");
        fs::create_directories(dir / "tar");
        fs::create_directories(dir / "ours");
        Run("sync");
        auto start = std::chrono::steady_clock::now();
        if (Run("tar xf " + Quote(archive) + " -C " + Quote(dir / "tar")) != 0)
            good = false;
        tarTime = std::min(tarTime, Seconds(start));
        Run("sync");
        start = std::chrono::steady_clock::now();
        if (!ExtractWithReader(archive, dir / "ours"))
            good = false;
        ourTime = std::min(ourTime, Seconds(start));
    }
    const bool same = Run("diff -r -q " + Quote(dir / "tar") + " " + Quote(dir / "ours") + " > /dev/null") == 0;
    good = good && same;
    const double extractRatio = ourTime / tarTime;
    std::printf("tar extraction: archive %ju bytes, tar xf %.3f s, reader %.3f s, ratio %.2f (target <= 1.10) %s; "
                "trees identical: %s\n",
                static_cast<std::uintmax_t>(fs::file_size(archive)), tarTime, ourTime, extractRatio,
                extractRatio <= 1.1 ? "ok" : "SLOWER THAN TARGET", same ? "yes" : "NO");
    fs::remove_all(dir / "corpus");
    fs::remove_all(dir / "tar");
    fs::remove_all(dir / "ours");

    // Listing.
    const std::string script =
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "    for i in range(int(sys.argv[2])):\n"
        "        data = b'entry %d ' % i * 3\n"
        "        info = tarfile.TarInfo('dir%03d/sub%02d/file%06d.txt' % (i % 500, i % 17, i))\n"
        "        info.size = len(data); info.mtime = 1700000000 + i; info.uname = 'user'; info.gname = 'group'\n"
        "        t.addfile(info, io.BytesIO(data))\n";
    // The script reaches the shell through the environment, unquoted.
    if (::setenv("VESK_SCRIPT", script.c_str(), 1) != 0)
        return 1;
    const fs::path empty = dir / "empty.tar";
    if (Run("python3 -c \"$VESK_SCRIPT\" " + Quote(empty) + " 0") != 0)
        return 1;
    std::vector<double> tarStarts, ourStarts;
    for (int round = 0; round < 5; ++round) {
        tarStarts.push_back(bench::TimeCommand("tar tf " + Quote(empty) + " > /dev/null").seconds);
        ourStarts.push_back(bench::TimeCommand(Quote(self) + " --start").seconds);
    }
    std::printf("program start (not in the ratios): tar tf of an empty archive %.4f s, this program %.4f s\n",
                bench::Median(tarStarts), bench::Median(ourStarts));
    for (const int count : {9000, 100000}) {
        const fs::path listing = dir / ("listing" + std::to_string(count) + ".tar");
        if (Run("python3 -c \"$VESK_SCRIPT\" " + Quote(listing) + " " + std::to_string(count)) != 0)
            return 1;
        Run("cat " + Quote(listing) + " > /dev/null");
        const bench::PAIRED series = bench::CommandAgainstChild(7, "tar tf " + Quote(listing) + " > /dev/null", [&] {
            std::size_t textBytes = 0;
            return ListWithReader(listing, textBytes) == static_cast<std::size_t>(count) && textBytes > 0;
        });
        good = good && series.ok;
        bench::PrintPaired("tar listing, " + std::to_string(count) + " entries", "tar tf", series, 1.0);
    }
    fs::remove_all(dir);
    return good ? 0 : 1;
}
