// Expanding the top level of a large archive of every type the archive
// browser reads, beside `7z l`, `bsdtar -tf` or `tar t` on the same file:
// 100,000 entries in 5,000 folders (cabinets and disc images: the 9,000-file
// bench corpus). Each expansion must open (and walk) its archive once; the
// ratio to the tool must stay at most 1.2. For a compressed tar the member's
// first expansion, which copies the tar out once, is the one compared.
// Needs a display: run under xvfb-run when there is none.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "TreeExpandBench.h"

#include <cstring>
#include <vector>

namespace {

struct CASE
{
    const char* name;    // the archive in the bench folder
    const wchar_t* type; // its switch
    const char* make;    // run inside the source folder; ARCH is the archive's path
    const char* list;    // the outside listing; ARCH as above
    const char* member;  // a compressed tar: the member expanded (else null)
    bool corpus;         // made of the bench corpus, not of the 100,000 entries
};

const CASE kCases[] = {
    {"big.zip", L"ZIP", "zip -q -r -0 ARCH .", "bsdtar -tf ARCH", nullptr, false},
    {"big.tar", L"TAR", "tar cf ARCH folder*", "bsdtar -tf ARCH", nullptr, false},
    {"big.tar.gz", L"GZ", "tar czf ARCH folder*", "tar tzf ARCH", "big.tar", false},
    {"big.tbz2", L"TBZ2", "tar cjf ARCH folder*", "tar tjf ARCH", "big", false},
    {"big.txz", L"TXZ", "tar cJf ARCH folder*", "tar tJf ARCH", "big", false},
    {"big.7z", L"7Z", "7z a -bd -mx=1 ARCH folder* >/dev/null", "7z l ARCH", nullptr, false},
    {"vol.7z.001", L"001", "7z a -bd -mx=1 -v200k \"$(dirname ARCH)/vol.7z\" folder* >/dev/null", "7z l ARCH",
     nullptr, false},
    {"big.rar", L"RAR", "rar a -m0 -idq ARCH folder*", "bsdtar -tf ARCH", nullptr, false},
    {"big.cab", L"CAB",
     "python3 -c 'import os, subprocess, sys\n"
     "names = sorted(os.path.relpath(os.path.join(d, n)) for d, _, ns in os.walk(\".\") for n in ns)\n"
     "sys.exit(subprocess.call([\"gcab\", \"-c\", sys.argv[1]] + names))' ARCH",
     "bsdtar -tf ARCH", nullptr, true},
    {"big.iso", L"ISO",
     "genisoimage -quiet -D -l -allow-lowercase -allow-multidot -relaxed-filenames -omit-version-number -o ARCH . "
     "2>/dev/null",
     "bsdtar -tf ARCH", nullptr, true},
};

std::string Substitute(std::string command, const std::string& archive)
{
    for (std::size_t at; (at = command.find("ARCH")) != std::string::npos;)
        command.replace(at, 4, "'" + archive + "'");
    return command;
}

} // namespace

int main(int argc, char** argv)
{
    bench::CBenchFolder base;
    if (!base.IsMade())
        return 1;
    // The tar copies of the compressed files go to a temporary folder of this run.
    const std::string cache = base.Path() + "/cache";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string many = base.Path() + "/many";
    const std::string corpus = base.Path() + "/corpus";
    if (bench::Run("mkdir -p " + many + " && cd " + many +
                   " && python3 -c \"import os\n"
                   "for d in range(5000):\n"
                   "    os.mkdir('folder%04d' % d)\n"
                   "    for f in range(20):\n"
                   "        open('folder%04d/file%02d.txt' % (d, f), 'w').write(str(f))\n\"") != 0) {
        std::printf("types tree expand: could not write the 100,000 files\n");
        return 1;
    }
    bench::MakeCorpus(corpus, 9000, 0);

    std::vector<const CASE*> made;
    std::vector<const wchar_t*> types;
    for (const CASE& test : kCases) {
        const std::string archive = base.Path() + "/" + test.name;
        const std::string make = "cd " + (test.corpus ? corpus : many) + " && " + Substitute(test.make, archive);
        if (bench::Run(make) != 0) {
            std::printf("%s: could not make the archive (is its tool installed?)\n", test.name);
            continue;
        }
        made.push_back(&test);
        types.push_back(test.type);
    }

    bench::CTreeExpandSession session(argc, argv, types);
    if (!session.IsStarted()) {
        std::printf("types tree expand: needs a display (run under xvfb-run)\n");
        return 0;
    }
    constexpr int kRounds = 3;
    int over = 0;
    for (const CASE* test : made) {
        const std::string archive = base.Path() + "/" + test->name;
        const std::string listing = Substitute(test->list, archive) + " >/dev/null";
        std::vector<double> tool;
        for (int round = 0; round < kRounds; ++round) {
            const bench::RUN run = bench::TimeCommand(listing);
            if (run.ok)
                tool.push_back(run.seconds * 1000);
        }
        wxTreeItemId item = session.Reach(CString::FromUtf8(archive));
        if (item.IsOk() && test->member) {
            // The archive's own level holds only the member; the member's
            // first expansion copies the tar out (the archive item is never
            // selected, as its text would make that copy first).
            session.Expand(item);
            item = session.Child(item, CString::FromUtf8(test->member));
        }
        if (!item.IsOk() || tool.empty()) {
            std::printf("%s: %s\n", test->name, tool.empty() ? "the listing tool failed" : "no item in the tree");
            ++over;
            continue;
        }
        const bench::CTreeExpandSession::EXPANSION first = session.Expand(item);
        std::vector<double> again;
        int readers = first.readers;
        for (int round = 0; round < kRounds; ++round) {
            session.GetTree()->Collapse(item);
            const bench::CTreeExpandSession::EXPANSION next = session.Expand(item);
            again.push_back(next.ms);
            readers = std::max(readers, next.readers);
        }
        const double toolMs = bench::Median(tool);
        const double oursMs = test->member ? first.ms : bench::Median(again);
        const double ratio = oursMs / toolMs;
        const bool ok = ratio <= 1.2 && readers == 1;
        over += ok ? 0 : 1;
        std::printf("%-11s %6zu items, first %8.1f ms, again %8.1f ms, readers per expansion %d; %s %8.1f ms; "
                    "ratio %.2f (%s) %s; load %s\n",
                    test->name, first.children, first.ms, bench::Median(again), readers, test->list, toolMs, ratio,
                    test->member ? "first" : "again", ok ? "ok" : "OVER 1.2 OR MORE THAN ONE WALK",
                    bench::LoadAverages().c_str());
    }
    return over == 0 ? 0 : 2;
}
