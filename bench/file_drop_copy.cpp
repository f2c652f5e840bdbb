// A 9,000-file folder (the bench corpus) dropped on a folder of the file
// browser, copied beside `cp -r --preserve=mode,timestamps` of the same
// folder, with the refresh for each item on and off (target <= 1.2 x). The
// runs alternate in paired rounds whose order flips from round to round;
// the page cache is warmed first. Unpacking dropped archives is off: the
// corpus holds compressed files, and this measures the copy. Needs a
// display: run under xvfb-run when there is none.
#include "GuiBench.h"
#include "PairedRounds.h"
#include "veskzip/filebrowser/VeskFileTree.h"

#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;

void Measure(CMainFrame& frame, const bench::DROPBENCH& folders)
{
    namespace fs = std::filesystem;
    const fs::path& ours = folders.ours;
    const fs::path& theirs = folders.theirs;
    const CString& source = folders.source;
    CVeskFileTree* tree = frame.GetFileTree();
    frame.m_bEnableUnpackingArchivesWhileDraggingFromOtherApplications = 0;
    const std::string cp =
        "cp -r --preserve=mode,timestamps " + bench::Quote(folders.corpus) + " " + bench::Quote(theirs);
    auto reset = [&] {
        fs::remove_all(ours / "corpus");
        fs::remove_all(theirs / "corpus");
        ::sync();
    };
    // Warm the page cache and check that both copies agree.
    bench::Run(cp);
    bench::TimeTreeDrop(tree, source, CString::FromUtf8(ours.string()));
    const bool bSame = bench::Run("diff -r " + bench::Quote(ours / "corpus") + " " + bench::Quote(theirs / "corpus") +
                                  " > /dev/null") == 0;
    reset();
    for (BYTE bEach : {BYTE(1), BYTE(0)}) {
        frame.m_bRefreshFileBrowserTreeWithAddingOfEachItem = bEach;
        std::vector<double> ratios, mine, tool;
        bool bOk = true;
        for (int round = 0; round < kRounds; ++round) {
            double our = 0, their = 0;
            for (int half = 0; half < 2; ++half) {
                if ((half == 0) == (round % 2 == 0)) {
                    our = bench::TimeTreeDrop(tree, source, CString::FromUtf8(ours.string()));
                    bOk = bOk && our > 0;
                } else {
                    const bench::RUN run = bench::TimeCommand(cp);
                    their = run.seconds;
                    bOk = bOk && run.ok;
                }
            }
            reset();
            mine.push_back(our);
            tool.push_back(their);
            ratios.push_back(their > 0 ? our / their : 0);
        }
        const double ratio = bench::Median(ratios);
        std::printf("file drop copy, %zu files, refresh with each item %s: ours %.3f s, cp -r %.3f s, ratio %.2f "
                    "(target <= 1.2) %s%s; load %s\n",
                    folders.files, bEach ? "on " : "off", bench::Median(mine), bench::Median(tool), ratio,
                    ratio <= 1.2 ? "ok" : "SLOWER THAN TARGET", bOk && bSame ? "" : ", COPY FAILED OR DIFFERS",
                    bench::LoadAverages().c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunGuiBench(argc, argv, "file drop copy", 9000, Measure);
}
