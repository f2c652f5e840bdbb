// The finders beside the outside tools, warm cache, paired rounds (run on
// taskset -c 6-7): a 1% mask over 200,000 files in 2,000 folders beside
// find -iname; the mask "*" over 200,000 files beside 100,000; the names
// inside a 100,000-entry ZIP beside unzip -l | grep -i.
#include "PairedRounds.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/finder/FindSearch.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// folders x files; every hundredth file is a ".txt".
void MakeTree(const std::string& root, int folders, int filesPerFolder)
{
    ::mkdir(root.c_str(), 0700);
    for (int d = 0; d < folders; ++d) {
        const std::string folder = root + "/d" + std::to_string(d);
        ::mkdir(folder.c_str(), 0700);
        for (int f = 0; f < filesPerFolder; ++f) {
            // Numbers run on across folders, so no file name repeats in the tree: with 100 files
            // per folder, d = 3 and f = 0 give "d3/f300.txt", the one ".txt" of that folder.
            const int n = d * filesPerFolder + f;
            const std::string name = folder + "/f" + std::to_string(n) + (n % 100 == 0 ? ".txt" : ".dat");
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

bool SearchFiles(const std::string& root, const wchar_t* mask)
{
    CFindSearch search;
    long hits = 0;
    // The callback only counts, so the time measured is that of the search and not of filling a
    // result list.
    search.m_fnAddFile = [&hits](const CFileInfo&) { ++hits; };
    search.m_fnPump = [] {};
    search.m_strFindFileMask = mask;
    search.Begin();
    search.FindFiles(CString::FromUtf8(root), false);
    return hits > 0;
}

struct PAIR
{
    double ours = 0, theirs = 0;
};

// Both callables return seconds. The first run of each is thrown away; after that even rounds
// start with ours and odd ones with theirs, so neither side always runs second. With 7 rounds ours
// leads four times. At least one round is needed for a median to exist.
template <class OURS, class THEIRS>
PAIR Paired(int rounds, OURS ours, THEIRS theirs)
{
    std::vector<double> a, b;
    ours();
    theirs(); // warm the cache
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            b.push_back(theirs());
            a.push_back(ours());
        } else {
            a.push_back(ours());
            b.push_back(theirs());
        }
    }
    // Each side gets its own median, so the printed ratio is a quotient of medians: ours 1, 2, 4
    // against theirs 4, 1, 2 gives 2 / 2 = 1, while the median of the per-round ratios would be 2.
    return {bench::Median(a), bench::Median(b)};
}

} // namespace

int main()
{
    char pattern[] = "/tmp/vesk-bench-find.XXXXXX";
    // mkdtemp fills in pattern and returns a pointer to it, so pattern has to live as long as
    // scratch is used.
    const char* scratch = ::mkdtemp(pattern);
    if (!scratch)
        return 1;
    const std::string big = std::string(scratch) + "/big";
    const std::string half = std::string(scratch) + "/half";
    MakeTree(big, 2000, 100);
    MakeTree(half, 1000, 100);
    const int rounds = 7;
    std::printf("load %s\n", bench::LoadAverages().c_str());

    // The files end in lower-case ".txt", so the upper-case mask finds them only when case is
    // ignored.
    PAIR mask = Paired(
        rounds, [&] { return bench::TimeInChild([&] { return SearchFiles(big, L"*.TXT"); }).seconds; },
        [&] { return bench::TimeCommand("find '" + big + "' -iname '*.TXT' > /dev/null").seconds; });
    std::printf("file finder, 200,000 files, 1%% hits: ours %.3f s, find -iname %.3f s, ratio %.2f (at most 1.5)\n",
                mask.ours, mask.theirs, mask.ours / mask.theirs);

    // Here "theirs" is our own finder on the half-sized tree. Folders hold 100 files in both
    // trees, so linear growth gives a ratio near 2.0.
    PAIR all = Paired(
        rounds, [&] { return bench::TimeInChild([&] { return SearchFiles(big, L"*"); }).seconds; },
        [&] { return bench::TimeInChild([&] { return SearchFiles(half, L"*"); }).seconds; });
    std::printf("file finder, mask *: 200,000 files %.3f s, 100,000 files %.3f s, ratio %.2f (at most 2.2)\n",
                all.ours, all.theirs, all.ours / all.theirs);

    const std::string zip = std::string(scratch) + "/a.zip";
    // The line breaks and the space before "for" are Python syntax inside the shell's double
    // quotes. The entries are empty, so reading names dominates.
    const std::string make = "python3 -c \"import zipfile\nwith zipfile.ZipFile('" + zip +
                             "', 'w') as z:\n for i in range(100000): z.writestr('d%d/f%d%s' % (i // 100, i, "
                             "'.txt' if i % 100 == 0 else '.dat'), '')\"";
    if (std::system(make.c_str()) != 0)
        return 1;
    auto searchZip = [&] {
        // The search keeps a pointer to formats, which is declared first and so destroyed last.
        CArchiveFormats formats;
        CStringArray types;
        types.Add(L"ZIP");
        formats.SetOptions(types, CStringArray());
        CFindSearch search;
        long hits = 0;
        search.m_pFormats = &formats;
        search.m_fnAddArchiveItem = [&hits](const CFileInfo&) { ++hits; };
        search.m_strFindMode = CFindSearch::kModeFilesInArchives;
        search.m_strFindEntryMask = L"*.TXT";
        search.Begin();
        search.FindArchivesInPath(CString::FromUtf8(zip), false);
        // 100,000 entries with every hundredth a ".txt" make exactly 1,000 hits.
        return hits == 1000;
    };
    PAIR names = Paired(
        rounds, [&] { return bench::TimeInChild(searchZip).seconds; },
        [&] { return bench::TimeCommand("unzip -l '" + zip + "' | grep -i '\\.txt$' > /dev/null").seconds; });
    std::printf("archive finder, 100,000-entry ZIP: ours %.3f s, unzip -l | grep -i %.3f s, ratio %.2f (at most 1.0)\n",
                names.ours, names.theirs, names.ours / names.theirs);

    std::system(("rm -rf '" + std::string(scratch) + "'").c_str());
    return 0;
}
