// Listing a 100,000-entry 7z archive (made here by 7z from files python3
// writes) through the reader's walk and information texts, timed side by
// side with `7z l` on the same archive (goal <= 1.0x): ours in a forked
// child, alternating rounds, the median ratio with the load.
#include "BenchCorpus.h"
#include "PairedRounds.h"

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

    // 500 x 17 folders and their 500 parents come with the files.
    const std::size_t expected = kEntries + 500 + 500 * 17;
    const CString path = CString::FromUtf8(archive);
    const bench::PAIRED series = bench::CommandAgainstChild(7, list, [&] {
        std::size_t listed = 0;
        const std::size_t bytes = ListArchive(path, listed);
        return listed == expected && bytes > 0;
    });
    bench::Run("rm -rf '" + folder + "'");
    bench::PrintPaired("7z listing, " + std::to_string(expected) + " entries", "7z l", series, 1.0);
    if (!series.ok) {
        std::fprintf(stderr, "a listing failed (or listed other than %zu entries)\n", expected);
        return 1;
    }
    return 0;
}
