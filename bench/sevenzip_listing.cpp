// Listing a 100,000-entry 7z archive (made here by 7z from files python3
// writes) through the reader's walk and information texts, timed side by
// side with `7z l` on the same archive.
#include "BenchCorpus.h"

#include "BenchListing.h"
#include "veskzipadd/veskzipadd.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::size_t ListArchive(const CString& path, std::size_t& entries)
{
    C7zUnpacker reader;
    if (!reader.OpenArchive(path)) {
        std::fprintf(stderr, "open failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        return 0;
    }
    return bench::ListWithTexts<C7zUnpacker, SEVENZIPFILEFULLINFO>(reader, L"dir042", L"dir499/sub06/file099999.txt",
                                                                   entries);
}

} // namespace

int main()
{
    const int kEntries = 100000;
    char folderTemplate[] = "/tmp/vesk-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string archive = folder + "/listing.7z";
    const std::string make =
        "cd '" + folder + "' && mkdir src && cd src && python3 -c \"import os\n"
        "for i in range(" + std::to_string(kEntries) + "):\n"
        "    d = 'dir%03d/sub%02d' % (i % 500, i % 17)\n"
        "    os.makedirs(d, exist_ok=True)\n"
        "    open('%s/file%06d.txt' % (d, i), 'w').write('entry %d ' % i * 3)\n\" && "
        "7z a -bd -mx=1 ../listing.7z . > /dev/null";
    if (bench::Run(make) != 0) {
        std::fprintf(stderr, "could not make the archive with python3 and 7z\n");
        return 1;
    }
    const std::string list = "7z l '" + archive + "' > /dev/null 2>&1";

    // Best of five of each, alternating, so both see the same cache.
    double ours = 1e300, theirs = 1e300;
    std::size_t listed = 0, bytes = 0;
    const CString path = CString::FromUtf8(archive);
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        bytes = ListArchive(path, listed);
        ours = std::min(ours, bench::Seconds(start) * 1000.0);
        start = std::chrono::steady_clock::now();
        if (bench::Run(list) != 0) {
            std::fprintf(stderr, "7z l failed\n");
            return 1;
        }
        theirs = std::min(theirs, bench::Seconds(start) * 1000.0);
    }
    bench::Run("rm -rf '" + folder + "'");
    // 500 x 17 folders and their 500 parents come with the files.
    const std::size_t expected = kEntries + 500 + 500 * 17;
    if (listed != expected || bytes == 0) {
        std::fprintf(stderr, "listed %zu of %zu entries\n", listed, expected);
        return 1;
    }
    const double ratio = ours / theirs;
    std::printf("7z listing: %zu entries, reader %.1f ms, 7z l %.1f ms, ratio %.2f (target <= 2.00) %s\n", listed,
                ours, theirs, ratio, ratio <= 2.0 ? "ok" : "SLOWER THAN TARGET");
    return 0;
}
