// The cabinet reader side by side with gcab, in one run:
// - extracting an MSZIP cabinet of the mixed corpus (BenchCorpus.h, made by
//   `gcab -c -z`) against `gcab -x` of it (target <= 1.2x);
// - listing a 20,000-file cabinet through the walk, the full records and the
//   information texts against `gcab -t` (goal <= 1.0x): ours in a forked
//   child, alternating rounds, the median ratio with the load.
// Extraction: best of three, alternating, so both see the same cache.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "veskzipadd/veskzipadd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bench::Quote;
using bench::Run;
using bench::Seconds;

// Ours in a child process, like the gcab it is measured against.
bool ExtractWithReader(const fs::path& cabinet, const fs::path& target)
{
    return bench::RunInChild([&] {
        CCabUnpacker reader;
        bool ok = reader.OpenArchive(CString::FromUtf8(cabinet.string())) && reader.InitScan() &&
                  reader.UnpackArchive(CString::FromUtf8(target.string()));
        if (!ok)
            std::printf("extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        return ok;
    });
}

// What a listing reads: every item's full record with its time as text, the
// cabinet's, one folder's and one file's information texts.
std::size_t ListWithReader(const fs::path& cabinet, std::size_t& textBytes)
{
    CCabUnpacker reader;
    std::size_t entries = 0;
    textBytes = 0;
    if (!reader.OpenArchive(CString::FromUtf8(cabinet.string())))
        return 0;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        CABFILEFULLINFO record;
        if (!reader.GetFileFullInfo(record))
            break;
        const CString when =
            FormatTimeInUserLocale(DosDateTimeToTm(static_cast<std::uint32_t>(record.wDate) << 16 | record.wTime), L"%x %X");
        textBytes += record.strPath.GetLength() + when.GetLength() + FormatOfNumber64(record.dwSize).GetLength();
        ++entries;
    }
    textBytes += reader.GetArchiveOutputInfo().GetLength();
    textBytes += reader.GetFolderOutputInfo(L"dir007").GetLength();
    textBytes += reader.GetFileOutputInfo(L"dir007/sub03/file000007.txt").GetLength();
    return entries;
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-cab.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    bool good = true;

    // Extraction.
    bench::MakeCorpus(dir / "corpus");
    const fs::path cabinet = dir / "corpus.cab";
    if (Run("cd " + Quote(dir / "corpus") + " && find . -type f -printf '%P\\0' | xargs -0 -x -s 1800000 gcab -c -z " +
            Quote(cabinet)) != 0)
        return 1;
    Run("cat " + Quote(cabinet) + " > /dev/null");
    double gcabTime = 1e300, ourTime = 1e300;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(dir / "gcab");
        fs::remove_all(dir / "ours");
        fs::create_directories(dir / "gcab");
        fs::create_directories(dir / "ours");
        Run("sync");
        auto start = std::chrono::steady_clock::now();
        if (Run("gcab -x -C " + Quote(dir / "gcab") + " " + Quote(cabinet)) != 0)
            good = false;
        gcabTime = std::min(gcabTime, Seconds(start));
        Run("sync");
        start = std::chrono::steady_clock::now();
        if (!ExtractWithReader(cabinet, dir / "ours"))
            good = false;
        ourTime = std::min(ourTime, Seconds(start));
    }
    const bool same = Run("diff -r -q " + Quote(dir / "gcab") + " " + Quote(dir / "ours") + " > /dev/null") == 0;
    good = good && same;
    const double extractRatio = ourTime / gcabTime;
    std::printf("cabinet extraction: MSZIP cabinet %ju bytes, gcab -x %.3f s, reader %.3f s, ratio %.2f "
                "(target <= 1.20) %s; trees identical: %s\n",
                static_cast<std::uintmax_t>(fs::file_size(cabinet)), gcabTime, ourTime, extractRatio,
                extractRatio <= 1.2 ? "ok" : "SLOWER THAN TARGET", same ? "yes" : "NO");
    fs::remove_all(dir / "corpus");
    fs::remove_all(dir / "gcab");
    fs::remove_all(dir / "ours");

    // Listing.
    const int kEntries = 20000;
    const fs::path many = dir / "many";
    for (int i = 0; i < kEntries; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "dir%03d/sub%02d/file%06d.txt", i % 200, i % 17, i);
        fs::create_directories((many / name).parent_path());
        std::ofstream(many / name) << "entry " << i << '\n';
    }
    const fs::path listing = dir / "listing.cab";
    if (Run("cd " + Quote(many) + " && find . -type f -printf '%P\\0' | sort -z | xargs -0 -x -s 1800000 gcab -c " +
            Quote(listing)) != 0)
        return 1;
    Run("cat " + Quote(listing) + " > /dev/null");
    const bench::PAIRED series = bench::CommandAgainstChild(7, "gcab -t " + Quote(listing) + " > /dev/null", [&] {
        std::size_t textBytes = 0;
        return ListWithReader(listing, textBytes) == static_cast<std::size_t>(kEntries) && textBytes > 0;
    });
    good = good && series.ok;
    bench::PrintPaired("cabinet listing, " + std::to_string(kEntries) + " files", "gcab -t", series, 1.0);
    fs::remove_all(dir);
    return good ? 0 : 1;
}
