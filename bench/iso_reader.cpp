// The disc image reader side by side with the outside readers, in one run:
// - extracting a genisoimage image of the mixed corpus (BenchCorpus.h, put in
//   three times to come near 500 MB) against `bsdtar -xf` of it (target <= 1.1x);
// - opening and listing a 20,000-file image (the walk with full records and
//   the image's information text) against `7z l` (target <= 2x), and
//   against `bsdtar -tf` (goal <= 1.0x): ours in a forked child,
//   alternating rounds, the median ratio with the load.
// Best of three of each, alternating, so both see the same cache.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "veskzipadd/veskzipadd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using bench::Quote;
using bench::Run;
using bench::Seconds;

// Ours in a child process, like bsdtar.
bool ExtractWithReader(const fs::path& image, const fs::path& target)
{
    return bench::RunInChild([&] {
        CIsoUnpacker reader;
        bool ok = reader.OpenArchive(CString::FromUtf8(image.string())) &&
                  reader.UnpackArchive(CString::FromUtf8(target.string()));
        if (!ok)
            std::printf("extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        return ok;
    });
}

// What a listing reads: every entry's full record as a line, and the image's
// text. Like a listing tool's output to /dev/null, the lines go through one
// block that is counted and emptied whenever it fills, never held whole.
std::size_t ListWithReader(const fs::path& image, std::size_t& textBytes)
{
    constexpr std::size_t kBlock = 64 * 1024; // characters
    CIsoUnpacker reader;
    std::size_t entries = 0;
    std::wstring listing;
    listing.reserve(kBlock + 1024);
    textBytes = 0;
    if (!reader.OpenArchive(CString::FromUtf8(image.string())))
        return 0;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        ISOFILEFULLINFO record;
        if (!reader.GetFileFullInfo(record))
            break;
        CString line;
        line.Format(L"%9s  %s  %s\n", FormatOfNumber64(record.dwSize), record.timeModified.Format(L"%x %X"),
                    record.strPath);
        listing += line.str();
        ++entries;
        if (listing.size() >= kBlock) {
            textBytes += listing.size();
            listing.clear();
        }
    }
    listing += reader.GetArchiveOutputInfo().str();
    textBytes += listing.size();
    return entries;
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-iso.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    bool good = true;

    // Extraction. Three real copies of the corpus (genisoimage stores a file
    // it meets twice once); Rock Ridge keeps the deep folders where they are.
    bench::MakeCorpus(dir / "corpus" / "A");
    const fs::path image = dir / "corpus.iso";
    if (Run("cp -r " + Quote(dir / "corpus" / "A") + " " + Quote(dir / "corpus" / "B") + " && cp -r " +
            Quote(dir / "corpus" / "A") + " " + Quote(dir / "corpus" / "C")) != 0 ||
        Run("genisoimage -quiet -R -D -o " + Quote(image) + " " + Quote(dir / "corpus") + " 2>/dev/null") != 0)
        return 1;
    fs::remove_all(dir / "corpus");
    Run("cat " + Quote(image) + " > /dev/null");
    double bsdtarTime = 1e300, ourTime = 1e300;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(dir / "bsdtar");
        fs::remove_all(dir / "ours");
        fs::create_directories(dir / "bsdtar");
        fs::create_directories(dir / "ours");
        Run("sync");
        auto start = std::chrono::steady_clock::now();
        if (Run("bsdtar -xf " + Quote(image) + " -C " + Quote(dir / "bsdtar")) != 0)
            good = false;
        bsdtarTime = std::min(bsdtarTime, Seconds(start));
        Run("sync");
        start = std::chrono::steady_clock::now();
        if (!ExtractWithReader(image, dir / "ours"))
            good = false;
        ourTime = std::min(ourTime, Seconds(start));
    }
    // bsdtar takes the Rock Ridge names, we the primary ones: compare the files' contents.
    const std::string sums = " && find . -type f -exec md5sum {} + | cut -d' ' -f1 | sort | md5sum)\"";
    const bool same = Run("[ \"$(cd " + Quote(dir / "bsdtar") + sums + " = \"$(cd " + Quote(dir / "ours") + sums +
                          " ]") == 0;
    good = good && same;
    const double extractRatio = ourTime / bsdtarTime;
    std::printf("ISO extraction: image %ju bytes (the corpus three times), bsdtar -xf %.3f s, reader %.3f s, "
                "ratio %.2f (target <= 1.10) %s; same data: %s\n",
                static_cast<std::uintmax_t>(fs::file_size(image)), bsdtarTime, ourTime, extractRatio,
                extractRatio <= 1.1 ? "ok" : "SLOWER THAN TARGET", same ? "yes" : "NO");
    fs::remove_all(dir / "bsdtar");
    fs::remove_all(dir / "ours");
    fs::remove(image);

    // Listing.
    const int kFiles = 20000;
    const fs::path tree = dir / "tree";
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "D%03d/F%05d.TXT", i % 200, i);
        fs::create_directories((tree / name).parent_path());
        std::ofstream(tree / name) << "entry " << i << '\n';
    }
    const fs::path listing = dir / "listing.iso";
    if (Run("genisoimage -quiet -o " + Quote(listing) + " " + Quote(tree) + " 2>/dev/null") != 0)
        return 1;
    fs::remove_all(tree);
    double sevenTime = 1e300, listTime = 1e300;
    std::size_t listed = 0, textBytes = 0;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (Run("7z l " + Quote(listing) + " > /dev/null") != 0)
            good = false;
        sevenTime = std::min(sevenTime, Seconds(start));
        start = std::chrono::steady_clock::now();
        listed = ListWithReader(listing, textBytes);
        listTime = std::min(listTime, Seconds(start));
    }
    good = good && listed == static_cast<std::size_t>(kFiles + 200) && textBytes > 0;
    const double listRatio = listTime / sevenTime;
    std::printf("ISO listing: %zu entries, 7z l %.3f s, reader %.3f s, ratio %.2f (target <= 2.00) %s\n", listed,
                sevenTime, listTime, listRatio, listRatio <= 2.0 ? "ok" : "SLOWER THAN TARGET");
    const bench::PAIRED series = bench::CommandAgainstChild(7, "bsdtar -tf " + Quote(listing) + " > /dev/null", [&] {
        std::size_t bytes = 0;
        return ListWithReader(listing, bytes) == static_cast<std::size_t>(kFiles + 200) && bytes > 0;
    });
    good = good && series.ok;
    bench::PrintPaired("ISO listing, " + std::to_string(kFiles + 200) + " entries", "bsdtar -tf", series, 1.0);
    fs::remove_all(dir);
    return good ? 0 : 1;
}
