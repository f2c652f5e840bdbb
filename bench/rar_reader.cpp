// The RAR reader against unrar: extracting a ~200 MB RAR 5 archive (made by
// the rar program at bench time; without it a stored archive of the bench
// corpus from the tests' generator) side by side with `unrar x -inul`, and
// listing a 20,000-entry archive through the walk side by side with
// `unrar lb`. Each run is a child process of its own, the two alternate
// and the ratio is the median of the rounds. Run pinned to cores 6-7
// (`taskset -c 6-7`), which the program asks for itself when they exist.
#include "BenchCorpus.h"
#include "PairedRounds.h"

#include "veskzipadd/veskzipadd.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sched.h>
#include <string>

namespace fs = std::filesystem;

namespace {

bool HaveRar()
{
    return bench::Run("command -v rar > /dev/null 2>&1") == 0;
}

// Writes the manifest of make_rar.py for every file below root (folders as
// entries after their files) and runs it: a stored RAR 5 archive.
bool MakeStoredRar(const fs::path& root, const fs::path& archive)
{
    const fs::path manifest = archive.string() + ".json";
    std::ofstream out(manifest);
    out << "[";
    bool first = true;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = item.path().lexically_relative(root).string();
        out << (first ? "" : ",") << "{\"name\":\"" << name << "\"";
        if (item.is_directory())
            out << ",\"dir\":true}";
        else
            out << ",\"src\":\"" << item.path().string() << "\"}";
        first = false;
    }
    out << "]";
    out.close();
    return bench::Run("python3 '" VESK_MAKE_RAR "' 5 '" + archive.string() + "' < '" + manifest.string() +
                      "' > /dev/null") == 0;
}

bool MakeArchive(const fs::path& root, const fs::path& archive, const std::string& rarSwitches)
{
    if (!HaveRar())
        return MakeStoredRar(root, archive);
    return bench::Run("cd " + bench::Quote(root) + " && rar a -idq -ma5 " + rarSwitches + " -r " +
                      bench::Quote(archive) + " . > /dev/null") == 0;
}

// About 200 MB of text-like data in 40 files (it compresses, as most files do).
void MakeLargeTree(const fs::path& root)
{
    fs::create_directories(root / "data");
    std::mt19937 random(7);
    const char* words[] = {"archive ", "volume ", "header ", "entry ", "folder ", "data\n", "solid ", "name "};
    for (int file = 0; file < 40; ++file) {
        std::ofstream out(root / "data" / ("part" + std::to_string(file) + ".txt"), std::ios::binary);
        std::string block;
        while (block.size() < 5u * 1024 * 1024)
            block += std::string(words[random() % 8]) + std::to_string(random() % 100000) + ' ';
        out << block;
    }
}

// One round: both runs, the order flipped from round to round.
template <class OURS, class THEIRS>
void Alternate(int round, bench::RUN& ours, bench::RUN& theirs, OURS runOurs, THEIRS runTheirs)
{
    if (round % 2 == 0) {
        ours = runOurs();
        theirs = runTheirs();
    } else {
        theirs = runTheirs();
        ours = runOurs();
    }
}

bool ListArchive(const CString& path, std::size_t& entries)
{
    CRarUnpacker reader;
    if (!reader.OpenArchive(path)) {
        std::fprintf(stderr, "open failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        return false;
    }
    entries = 0;
    // The names go out as UTF-8 bytes, as the tool writes them.
    std::string listing;
    bool more = reader.FindFile();
    while (more) {
        more = reader.FindNextFileW();
        RARFILESHORTINFO record;
        if (!reader.GetFileShortInfo(record))
            break;
        listing += record.strPath.ToUtf8();
        listing += '\n';
        ++entries;
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return !reader.IsDamaged();
}

} // namespace

int main()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(6, &cores);
    CPU_SET(7, &cores);
    sched_setaffinity(0, sizeof cores, &cores); // where the machine has them

    char folderTemplate[] = "/tmp/vesk-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderTemplate;
    const bool rar = HaveRar();

    // Extraction.
    if (rar)
        MakeLargeTree(folder / "tree");
    else
        bench::MakeCorpus(folder / "tree");
    const fs::path archive = folder / "large.rar";
    if (!MakeArchive(folder / "tree", archive, "-m3")) {
        std::fprintf(stderr, "could not make the RAR archive\n");
        return 1;
    }
    bench::Run("rm -rf " + bench::Quote(folder / "tree"));
    const fs::path ours = folder / "ours", theirs = folder / "theirs";
    std::vector<double> ratios;
    double oursBest = 1e300, theirsBest = 1e300;
    for (int round = 0; round < 5; ++round) {
        bench::Run("rm -rf " + bench::Quote(ours) + " " + bench::Quote(theirs) + " && mkdir " + bench::Quote(ours) +
                   " " + bench::Quote(theirs));
        auto runOurs = [&] {
            return bench::TimeInChild([&] {
                CRarUnpacker reader;
                return reader.OpenArchive(CString::FromUtf8(archive.string())) &&
                       reader.UnpackArchive(CString::FromUtf8(ours.string()));
            });
        };
        auto runTheirs = [&] {
            return bench::TimeCommand("cd " + bench::Quote(theirs) + " && unrar x -inul " + bench::Quote(archive));
        };
        bench::RUN a, b;
        Alternate(round, a, b, runOurs, runTheirs);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "an extraction failed (reader %d, unrar %d)\n", a.ok, b.ok);
            return 1;
        }
        ratios.push_back(a.seconds / b.seconds);
        oursBest = std::min(oursBest, a.seconds);
        theirsBest = std::min(theirsBest, b.seconds);
    }
    if (bench::Run("diff -r --no-dereference " + bench::Quote(ours) + " " + bench::Quote(theirs)) != 0) {
        std::fprintf(stderr, "the extracted trees differ\n");
        return 1;
    }
    const double extractRatio = bench::Median(ratios);
    std::printf("RAR extraction (%s): archive %ju bytes, unrar x -inul %.3f s, reader %.3f s, median ratio %.2f "
                "(target <= 1.10) %s\n",
                rar ? "rar -m3" : "stored", static_cast<std::uintmax_t>(fs::file_size(archive)), theirsBest, oursBest,
                extractRatio, extractRatio <= 1.1 ? "ok" : "SLOWER THAN TARGET");
    bench::Run("rm -rf " + bench::Quote(ours) + " " + bench::Quote(theirs) + " " + bench::Quote(archive));

    // Listing 20,000 entries.
    const int kFiles = 19900;
    const fs::path source = folder / "listing";
    for (int i = 0; i < kFiles; ++i) {
        const fs::path dir = source / ("dir" + std::to_string(100 + i % 100).substr(1));
        if (i < 100)
            fs::create_directories(dir);
        char name[32];
        std::snprintf(name, sizeof name, "file%06d.txt", i);
        std::ofstream(dir / name) << "entry " << i;
    }
    const fs::path listingArchive = folder / "listing.rar";
    if (!MakeArchive(source, listingArchive, "-m1")) {
        std::fprintf(stderr, "could not make the listing archive\n");
        return 1;
    }
    ratios.clear();
    double oursList = 1e300, theirsList = 1e300;
    const CString path = CString::FromUtf8(listingArchive.string());
    for (int round = 0; round < 7; ++round) {
        auto runOurs = [&] {
            return bench::TimeInChild([&] {
                std::fflush(stdout);
                if (!std::freopen("/dev/null", "w", stdout))
                    return false;
                std::size_t listed = 0;
                return ListArchive(path, listed) && listed == static_cast<std::size_t>(kFiles + 100);
            });
        };
        auto runTheirs = [&] { return bench::TimeCommand("unrar lb " + bench::Quote(listingArchive) + " > /dev/null"); };
        bench::RUN a, b;
        Alternate(round, a, b, runOurs, runTheirs);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "a listing failed (reader %d, unrar %d)\n", a.ok, b.ok);
            return 1;
        }
        ratios.push_back(a.seconds / b.seconds);
        oursList = std::min(oursList, a.seconds * 1000.0);
        theirsList = std::min(theirsList, b.seconds * 1000.0);
    }
    bench::Run("rm -rf " + bench::Quote(folder));
    const double listRatio = bench::Median(ratios);
    std::printf("RAR listing: %d entries, unrar lb %.1f ms, reader %.1f ms, median ratio %.2f (target <= 1.10) %s\n",
                kFiles + 100, theirsList, oursList, listRatio, listRatio <= 1.1 ? "ok" : "SLOWER THAN TARGET");
    return 0;
}
