// Extracting the mixed corpus packed by `7z a -mx5` through the 7z reader,
// timed side by side with `7z x` of the same archive (the same library
// decodes both), with the two trees compared.
#include "BenchCorpus.h"

#include "veskzipadd/veskzipadd.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Single quotes keep the shell from splitting or expanding the path. This holds only for a path
// with no single quote in it, as with the mkdtemp folder and the fixed names below it used here.
std::string Quote(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    // A writable array, since mkdtemp replaces the six X's in place.
    char folderTemplate[] = "/tmp/vesk-bench-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = folderTemplate;
    bench::MakeCorpus(dir / "corpus");
    const fs::path archive = dir / "corpus.7z";
    // Packed from inside the corpus, so the stored names carry no "corpus/" prefix; the archive
    // lies outside that folder and can't pack itself.
    if (bench::Run("cd " + Quote(dir / "corpus") + " && 7z a -bd -mx5 " + Quote(archive) + " . > /dev/null") != 0) {
        std::fprintf(stderr, "7z a failed\n");
        return 1;
    }

    // Best of three of each, alternating, each into an empty folder.
    double ours = 1e300, theirs = 1e300;
    bool extracted = true;
    for (int round = 0; round < 3; ++round) {
        // The sync keeps writes still pending from being charged to the first timed run.
        bench::Run("rm -rf " + Quote(dir / "7z") + " " + Quote(dir / "ours") + " && sync");
        auto start = std::chrono::steady_clock::now();
        if (bench::Run("7z x -bd -y -o" + Quote(dir / "7z") + " " + Quote(archive) + " > /dev/null") != 0) {
            std::fprintf(stderr, "7z x failed\n");
            return 1;
        }
        theirs = std::min(theirs, bench::Seconds(start));
        // Flushes what 7z x wrote, so that the reader's time doesn't include it.
        bench::Run("sync");
        start = std::chrono::steady_clock::now();
        C7zUnpacker reader;
        INIUNPACK ini;
        ini.bAskBeforeOverwriting = 1;
        reader.SetIni(ini);
        extracted = reader.OpenArchive(CString::FromUtf8(archive.string())) &&
                    reader.UnpackArchive(CString::FromUtf8((dir / "ours").string()));
        if (!extracted)
            std::fprintf(stderr, "extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        ours = std::min(ours, bench::Seconds(start));
    }
    // Each round clears both folders, so this compares the last round's trees; after a failed
    // extraction diff is skipped and same is false.
    const bool same = extracted && bench::Run("diff -r -q " + Quote(dir / "7z") + " " + Quote(dir / "ours") +
                                              " > /dev/null") == 0;
    // Read before the folder is removed with the archive in it.
    const auto packed = fs::file_size(archive);
    bench::Run("rm -rf " + Quote(dir));
    const double ratio = ours / theirs;
    std::printf("7z extraction: %ju-byte archive, reader %.2f s, 7z x %.2f s, ratio %.2f (target <= 1.10) %s%s\n",
                static_cast<std::uintmax_t>(packed), ours, theirs, ratio, ratio <= 1.10 ? "ok" : "SLOWER THAN TARGET",
                same ? "" : ", TREES DIFFER");
    // Speed doesn't affect the exit code: 2.4 s against 2.0 s gives 1.20 and the slow verdict, yet
    // returns 0 if the trees match.
    return same ? 0 : 1;
}
