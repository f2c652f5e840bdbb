// The gzip, bzip2 and xz readers side by side with the tools, in one run:
// - extracting the 200 MB member of a .gz, .bz2 and .xz against
//   `gzip -dc`/`bzip2 -dc`/`xz -dc` into a file (target <= 1.1x each);
// - extracting a .tar.gz of the mixed corpus (BenchCorpus.h), which makes the
//   tar copy and extracts from it, against `gzip -dc` into a copy plus
//   `tar xf` of it (target <= 1.1x), with `tar xzf` printed beside;
// - the first listing below the member of a .tar.gz, .tbz2 and .txz of
//   100,000 entries in 5,000 folders, which decodes the member once while
//   it writes the tar copy, against `tar -tzf`/`-tjf`/`-tJf` (goal <= 1.0x):
//   alternating rounds with the copy removed before each, the median ratio
//   with the load.
// Best of two of each, alternating, so both see the same cache.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "platform/UserFolders.h"
#include "veskzipcore/stream/StreamArchiveReader.h"
#include "veskzipcore/veskzipcore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bench::Quote;
using bench::Run;
using bench::Seconds;

std::unique_ptr<CStreamUnpacker> MakeReader(const std::string& tool)
{
    if (tool == "gzip")
        return std::make_unique<CGZipUnpacker>();
    if (tool == "bzip2")
        return std::make_unique<CBZip2Unpacker>();
    return std::make_unique<CXzUnpacker>();
}

// Ours in a child process, like the tools it is measured against.
// With memberOnly the member itself is written, as the shell does for a tar
// inside (the bench member is made of tars).
bool ExtractWithReader(const std::string& tool, const fs::path& archive, const fs::path& target, bool memberOnly)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        auto reader = MakeReader(tool);
        bool ok = reader->OpenArchive(CString::FromUtf8(archive.string()));
        if (ok && memberOnly)
            reader->SetShellMode();
        ok = ok && reader->UnpackArchive(CString::FromUtf8(target.string()));
        if (!ok)
            std::printf("extraction failed: %s\n", reader->GetDetailedErrorMessage().ToUtf8().c_str());
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Best of two rounds of each command, alternating; fresh targets each round.
void Measure(const std::function<bool()>& theirs, const std::function<bool()>& ours,
             const std::function<void()>& reset, double& theirTime, double& ourTime, bool& good)
{
    theirTime = ourTime = 1e300;
    for (int round = 0; round < 2; ++round) {
        reset();
        Run("sync");
        auto start = std::chrono::steady_clock::now();
        good = theirs() && good;
        theirTime = std::min(theirTime, Seconds(start));
        Run("sync");
        start = std::chrono::steady_clock::now();
        good = ours() && good;
        ourTime = std::min(ourTime, Seconds(start));
    }
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-stream.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    fs::create_directories(dir / "cache");
    const CString tempFolder = JoinPath(GetUserTempPath(), L"Vesk-ZIP.Temp");
    if (!PreparePrivateFolder(tempFolder, false))
        return 1;
    bool good = true;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The corpus, and a 200 MB member made of its tar repeated.
    bench::MakeCorpus(dir / "corpus");
    const fs::path corpusTar = dir / "corpus.tar";
    const fs::path member = dir / "member";
    if (Run("tar cf " + Quote(corpusTar) + " -C " + Quote(dir / "corpus") + " .") != 0 ||
        Run("cat " + Quote(corpusTar) + " " + Quote(corpusTar) + " " + Quote(corpusTar) + " | head -c 209715200 > " + Quote(member)) != 0)
        return 1;

    struct FORMAT
    {
        const char* tool;
        const char* compress; // options of the compressor
        const char* ext;
    };
    const FORMAT formats[] = {{"gzip", "-6", ".gz"}, {"bzip2", "-9", ".bz2"}, {"xz", "-T1 -3", ".xz"}};
    for (const FORMAT& f : formats) {
        const fs::path archive = dir / (std::string("member") + f.ext);
        if (Run(std::string(f.tool) + " " + f.compress + " -c " + Quote(member) + " > " + Quote(archive)) != 0)
            return 1;
        Run("cat " + Quote(archive) + " > /dev/null");
        const fs::path theirsDir = dir / "theirs", oursDir = dir / "ours";
        double theirTime = 0, ourTime = 0;
        Measure([&] { return Run(std::string(f.tool) + " -dc " + Quote(archive) + " > " + Quote(theirsDir / "member")) == 0; },
                [&] { return ExtractWithReader(f.tool, archive, oursDir, true); },
                [&] {
                    fs::remove_all(theirsDir);
                    fs::remove_all(oursDir);
                    fs::create_directories(theirsDir);
                    fs::create_directories(oursDir);
                },
                theirTime, ourTime, good);
        const bool same = Run("cmp -s " + Quote(theirsDir / "member") + " " + Quote(oursDir / "member")) == 0;
        good = good && same;
        const double ratio = ourTime / theirTime;
        std::printf("%s member: %ju bytes packed, %s -dc %.3f s, reader %.3f s, ratio %.2f (target <= 1.10) %s; "
                    "same bytes: %s\n",
                    f.ext, static_cast<std::uintmax_t>(fs::file_size(archive)), f.tool, theirTime, ourTime, ratio,
                    ratio <= 1.1 ? "ok" : "SLOWER THAN TARGET", same ? "yes" : "NO");
        fs::remove(archive);
        fs::remove_all(theirsDir);
        fs::remove_all(oursDir);
    }
    fs::remove(member);

    // A .tar.gz of the corpus: the copy and the tar extraction.
    const fs::path tgz = dir / "corpus.tar.gz";
    if (Run("gzip -6 -c " + Quote(corpusTar) + " > " + Quote(tgz)) != 0)
        return 1;
    fs::remove(corpusTar);
    Run("cat " + Quote(tgz) + " > /dev/null");
    const fs::path theirsDir = dir / "theirs", oursDir = dir / "ours", copy = dir / "copy.tar";
    auto reset = [&] {
        fs::remove_all(theirsDir);
        fs::remove_all(oursDir);
        fs::remove(copy);
        DeleteFolderContents(tempFolder);
        fs::create_directories(theirsDir);
        fs::create_directories(oursDir);
    };
    double theirTime = 0, ourTime = 0;
    Measure([&] {
                return Run("gzip -dc " + Quote(tgz) + " > " + Quote(copy) + " && tar xf " + Quote(copy) + " -C " +
                           Quote(theirsDir)) == 0;
            },
            [&] { return ExtractWithReader("gzip", tgz, oursDir, false); }, reset, theirTime, ourTime, good);
    const bool same = Run("diff -r -q " + Quote(theirsDir) + " " + Quote(oursDir) + " > /dev/null") == 0;
    good = good && same;
    double xzfTime = 1e300;
    for (int round = 0; round < 2; ++round) {
        reset();
        Run("sync");
        auto start = std::chrono::steady_clock::now();
        good = Run("tar xzf " + Quote(tgz) + " -C " + Quote(theirsDir)) == 0 && good;
        xzfTime = std::min(xzfTime, Seconds(start));
    }
    const double ratio = ourTime / theirTime;
    std::printf(".tar.gz of the corpus: %ju bytes, gzip -dc + tar xf %.3f s, reader %.3f s, ratio %.2f "
                "(target <= 1.10) %s; tar xzf %.3f s (reader/tar xzf %.2f); trees identical: %s\n",
                static_cast<std::uintmax_t>(fs::file_size(tgz)), theirTime, ourTime, ratio,
                ratio <= 1.1 ? "ok" : "SLOWER THAN TARGET", xzfTime, ourTime / xzfTime, same ? "yes" : "NO");
    fs::remove_all(theirsDir);
    fs::remove_all(oursDir);
    fs::remove(tgz);
    fs::remove(copy);

    // The first listing of a compressed tar: 100,000 entries in 5,000 folders.
    const fs::path many = dir / "many.tar";
    const std::string script = "import io, sys, tarfile\n"
                               "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
                               "    for d in range(5000):\n"
                               "        for f in range(20):\n"
                               "            data = str(f).encode()\n"
                               "            info = tarfile.TarInfo('folder%04d/file%02d.txt' % (d, f))\n"
                               "            info.size = len(data); info.mtime = 1700000000\n"
                               "            t.addfile(info, io.BytesIO(data))\n";
    if (::setenv("VESK_SCRIPT", script.c_str(), 1) != 0 ||
        Run("python3 -c \"$VESK_SCRIPT\" " + Quote(many)) != 0)
        return 1;
    struct LISTING
    {
        const char* tool;
        const char* compress;
        const char* ext;
        const char* listFlag;
    };
    const LISTING listings[] = {{"gzip", "-6", ".tar.gz", "z"}, {"bzip2", "-9", ".tbz2", "j"}, {"xz", "-T1 -6", ".txz", "J"}};
    for (const LISTING& l : listings) {
        const fs::path archive = dir / (std::string("many") + l.ext);
        if (Run(std::string(l.tool) + " " + l.compress + " -c " + Quote(many) + " > " + Quote(archive)) != 0)
            return 1;
        Run("cat " + Quote(archive) + " > /dev/null");
        const CString member = l.ext == std::string(".tar.gz") ? L"many.tar/" : L"many/";
        const bench::PAIRED series = bench::PairedRounds(
            5, [&] { return DeleteFolderContents(tempFolder); },
            [&] { return bench::TimeCommand(std::string("tar -t") + l.listFlag + "f " + Quote(archive) + " > /dev/null"); },
            [&] {
                return bench::TimeInChild([&] {
                    std::unique_ptr<IArchiveReader> reader;
                    if (l.tool == std::string("gzip"))
                        reader = std::make_unique<CGZipArchiveReader>();
                    else if (l.tool == std::string("bzip2"))
                        reader = std::make_unique<CBZip2ArchiveReader>();
                    else
                        reader = std::make_unique<CXzArchiveReader>();
                    std::size_t entries = 0;
                    ARCHIVEENTRY entry;
                    if (!reader->Open(CString::FromUtf8(archive.string())) || !reader->StartWalk(member, false))
                        return false;
                    while (reader->NextEntry(entry) == WALKSTEP::Entry)
                        ++entries;
                    // The member's folder and the tar's 100,000 entries.
                    return entries == 100001 && !reader->IsWalkAbandoned();
                });
            },
            [](int, const bench::RUN&, const bench::RUN&) { return true; });
        good = good && series.ok;
        bench::PrintPaired(std::string("first listing of ") + l.ext + ", 100,000 entries (copy made)",
                           std::string("tar -t") + l.listFlag + "f", series, 1.0);
        fs::remove(archive);
    }
    fs::remove_all(dir);
    return good ? 0 : 1;
}
