// The archive browser's editing on a 100,000-entry ZIP archive:
// 1. the Create Folder rule with an entry of it selected: the archive is
//    opened once per selection or change of the file, so an idle update
//    costs next to nothing (target < 5 ms);
// 2. deleting a 10,000-entry folder of it through the ZIP writer, beside
//    `zip -d` of those entries on a copy (target <= 1.2 x), in paired rounds
//    whose order flips from round to round.
// The first part needs a display: run under xvfb-run when there is none.
#include "BenchCorpus.h"
#include "PairedRounds.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzipcore/veskzipcore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

constexpr int kRounds = 5;
constexpr int kIdleUpdates = 1000;

class CBenchApp : public CVeskZipApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times CanCreateFolder with an entry selected: the first call (which opens
// the archive), then kIdleUpdates calls as idle updates make them.
void TimeCreateFolderRule(int argc, char** argv, const std::string& folder)
{
    wxApp::SetInstance(new CBenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::printf("Create Folder rule: needs a display (run under xvfb-run)\n");
        return;
    }
    wxTheApp->CallOnInit();
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxDefaultPosition, wxSize(600, 800));
        auto* tree = new CVeskArchiveTree();
        tree->Create(frame);
        tree->GetFormats().m_arrArchiveTypes.Add(L"ZIP");
        frame->Show();
        tree->InitTree();
        const CString entry = CString::FromUtf8(folder + "/big.zip/keep/file00000.txt");
        if (!tree->SelectPath(entry)) {
            std::printf("Create Folder rule: the entry could not be selected\n");
        } else {
            auto start = std::chrono::steady_clock::now();
            const bool bFirst = tree->CanCreateFolder();
            const double first = Milliseconds(start);
            start = std::chrono::steady_clock::now();
            bool bSame = true;
            for (int i = 0; i < kIdleUpdates; ++i)
                bSame = tree->CanCreateFolder() == bFirst && bSame;
            const double each = Milliseconds(start) / kIdleUpdates;
            std::printf("Create Folder rule on an entry of 100000: first %.1f ms (opens the archive), "
                        "then %.4f ms per idle update (target < 5 ms) %s; answers %s\n",
                        first, each, each < 5.0 ? "ok" : "SLOWER THAN TARGET", bSame ? "stable" : "CHANGED");
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
}

} // namespace

int main(int argc, char** argv)
{
    char templ[] = "/tmp/vesk-bench-archive-edit.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const std::string d = templ;
    // 100,000 stored entries: 10,000 in "del/", 90,000 in "keep/".
    if (bench::Run("python3 -c \"import zipfile,sys\n"
                   "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                   "[z.writestr('del/file%05d.txt'%i,'x'*100) for i in range(10000)]\n"
                   "[z.writestr('keep/file%05d.txt'%i,'y'*100) for i in range(90000)]\n"
                   "z.close()\" '" + d + "/master.zip' && cp '" + d + "/master.zip' '" + d + "/big.zip'") != 0)
        return 1;

    TimeCreateFolderRule(argc, argv, d);

    std::printf("load before: %s\n", bench::LoadAverages().c_str());
    const bench::PAIRED series = bench::PairedRounds(
        kRounds,
        [&] { return bench::Run("cd '" + d + "' && cp master.zip ours.zip && cp master.zip theirs.zip && sync") == 0; },
        [&] { return bench::TimeCommand("zip -q -d '" + d + "/theirs.zip' 'del/*'"); },
        [&] {
            return bench::TimeInChild([&] {
                CZipPacker packer;
                return packer.OpenArchive(CString::FromUtf8(d + "/ours.zip")) && packer.RemoveFolder(L"del") &&
                       packer.CloseArchive();
            });
        },
        [&](int round, const bench::RUN& theirs, const bench::RUN& ours) {
            std::printf("round %d: zip -d %.3f s, ours %.3f s\n", round + 1, theirs.seconds, ours.seconds);
            return bench::Run("7z t '" + d + "/ours.zip' > /dev/null") == 0;
        });
    const bool ok = series.ok;
    if (!series.ratios.empty()) {
        const double ratio = bench::Median(series.ratios);
        std::printf("delete a 10000-entry folder: zip -d median %.3f s, ours median %.3f s, ratio %.2f "
                    "(target <= 1.2) %s; load after: %s\n",
                    bench::Median(series.theirs), bench::Median(series.ours), ratio,
                    ratio <= 1.2 ? "ok" : "SLOWER THAN TARGET", bench::LoadAverages().c_str());
    }
    std::printf("every result passes 7z t: %s\n", ok ? "yes" : "NO");
    DeleteFolderContents(CString::FromUtf8(d));
    ::rmdir(d.c_str());
    return ok ? 0 : 1;
}
