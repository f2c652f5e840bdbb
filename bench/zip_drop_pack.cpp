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

// The drop of the folder on dst, as the drop target makes it; its seconds,
// or a negative value when the pack failed.
double TimeDrop(CVeskArchiveTree* tree, const CString& folder, const CString& dst)
{
    if (!tree->SelectPath(dst))
        return -1;
    tree->ReExpandItem(tree->GetSelection());
    const wxTreeItemId target = tree->GetSelection();
    tree->m_pReportTree = tree;
    tree->m_hTargetItem = target;
    tree->ResetExternalDrop();
    const auto start = std::chrono::steady_clock::now();
    const bool bDone = tree->DropExternalFile(folder, target, false);
    const double seconds = bench::Seconds(start);
    return bDone ? seconds : -1;
}

void Measure(CMainFrame& frame, const std::filesystem::path& root, const std::filesystem::path& corpus,
             std::size_t files)
{
    namespace fs = std::filesystem;
    const fs::path ours = root / "ours";
    const fs::path theirs = root / "theirs";
    fs::create_directories(ours);
    fs::create_directories(theirs);
    CVeskArchiveTree* tree = frame.GetArchiveTree();
    frame.m_bUseMethod = 1;
    frame.m_bUsePlan = 0;
    frame.m_bAskBeforeCreation = 0;
    frame.m_nCompressionMethod = 1;
    frame.m_nCompressionLevel = 6;
    frame.m_bPackFoldersWithoutPaths = 1;
    const CString source = CString::FromUtf8(corpus.string());
    const fs::path theirZip = theirs / "corpus.zip";
    const std::string zip = "cd " + bench::Quote(root) + " && zip -r -q -6 " + bench::Quote(theirZip) + " corpus";
    auto reset = [&] {
        fs::remove(ours / "corpus.zip");
        fs::remove(theirZip);
        ::sync();
    };
    // Warm the page cache; check that our archive tests sound and holds every file.
    bench::Run(zip);
    TimeDrop(tree, source, CString::FromUtf8(ours.string()));
    const std::string ourZip = bench::Quote(ours / "corpus.zip");
    const bool bSound = bench::Run("unzip -tq " + ourZip + " > /dev/null") == 0 &&
                        bench::Run("test \"$(unzip -Z1 " + ourZip + " | grep -vc '/$')\" = " +
                                   std::to_string(files)) == 0;
    reset();
    for (BYTE bEach : {BYTE(1), BYTE(0)}) {
        frame.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem = bEach;
        std::vector<double> ratios, mine, tool;
        bool bOk = true;
        for (int round = 0; round < kRounds; ++round) {
            double our = 0, their = 0;
            for (int half = 0; half < 2; ++half) {
                if ((half == 0) == (round % 2 == 0)) {
                    our = TimeDrop(tree, source, CString::FromUtf8(ours.string()));
                    bOk = bOk && our > 0;
                } else {
                    const bench::RUN run = bench::TimeCommand(zip);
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
        std::printf("zip drop pack, %zu files, DEFLATE 6, refresh with each item %s: ours %.3f s, zip -r -q -6 "
                    "%.3f s, ratio %.2f (target <= 0.5) %s%s; load %s\n",
                    files, bEach ? "on " : "off", bench::Median(mine), bench::Median(tool), ratio,
                    ratio <= 0.5 ? "ok" : "SLOWER THAN TARGET", bOk && bSound ? "" : ", PACK FAILED OR UNSOUND",
                    bench::LoadAverages().c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench::RunGuiBench(argc, argv, "zip drop pack", 9000, Measure);
}
