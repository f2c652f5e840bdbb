// A 9,000-file folder (the bench corpus) dropped on a plain folder of the
// archive browser, packed into a new ZIP archive with DEFLATE 6, beside
// `zip -r -q -6` of the same folder, with the refresh for each item on and
// off (target <= 0.5 x). The runs alternate in paired rounds whose order
// flips from round to round; the page cache is warmed first. Needs a
// display: run under xvfb-run when there is none.
#include "GuiBench.h"
#include "PairedRounds.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;

void Measure(CMainFrame& frame, const bench::DROPBENCH& folders)
{
    namespace fs = std::filesystem;
    const fs::path& ours = folders.ours;
    const CString& source = folders.source;
    CVeskArchiveTree* tree = frame.GetArchiveTree();
    frame.m_bUseMethod = 1;
    frame.m_bUsePlan = 0;
    frame.m_bAskBeforeCreation = 0;
    frame.m_nCompressionMethod = 1;
    frame.m_nCompressionLevel = 6;
    frame.m_bPackFoldersWithoutPaths = 1;
    const fs::path theirZip = folders.theirs / "corpus.zip";
    const std::string zip = "cd " + bench::Quote(folders.root) + " && zip -r -q -6 " + bench::Quote(theirZip) + " corpus";
    auto reset = [&] {
        fs::remove(ours / "corpus.zip");
        fs::remove(theirZip);
        ::sync();
    };
    // Warm the page cache; check that our archive tests sound and holds every file.
    bench::Run(zip);
    bench::TimeTreeDrop(tree, source, CString::FromUtf8(ours.string()));
    const std::string ourZip = bench::Quote(ours / "corpus.zip");
    const bool bSound = bench::Run("unzip -tq " + ourZip + " > /dev/null") == 0 &&
                        bench::Run("test \"$(unzip -Z1 " + ourZip + " | grep -vc '/$')\" = " +
                                   std::to_string(folders.files)) == 0;
    reset();
    for (BYTE bEach : {BYTE(1), BYTE(0)}) {
        frame.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem = bEach;
        const bench::PAIRED series = bench::PairedRounds(
            kRounds, [&] { reset(); return true; }, [&] { return bench::TimeCommand(zip); },
            [&] {
                bench::RUN run;
                run.seconds = bench::TimeTreeDrop(tree, source, CString::FromUtf8(ours.string()));
                run.ok = run.seconds > 0;
                return run;
            },
            [](int, const bench::RUN&, const bench::RUN&) { return true; });
        reset();
        const double ratio = bench::Median(series.ratios);
        std::printf("zip drop pack, %zu files, DEFLATE 6, refresh with each item %s: ours %.3f s, zip -r -q -6 "
                    "%.3f s, ratio %.2f (target <= 0.5) %s%s; load %s\n",
                    folders.files, bEach ? "on " : "off", bench::Median(series.ours), bench::Median(series.theirs), ratio,
                    ratio <= 0.5 ? "ok" : "SLOWER THAN TARGET", series.ok && bSound ? "" : ", PACK FAILED OR UNSOUND",
                    bench::LoadAverages().c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunGuiBench(argc, argv, "zip drop pack", 9000, Measure);
}
