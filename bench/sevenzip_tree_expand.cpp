// Expanding the top level of a 100,000-entry 7z archive with 500 folders in
// the archive browser's tree (one open and one walk through the 7z reader),
// next to `7z l` on the same archive.
// Needs a display: run under xvfb-run when there is none.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class CBenchApp : public CVeskZipApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

} // namespace

int main(int argc, char** argv)
{
    char base[] = "/tmp/veskbench.XXXXXX";
    if (!::mkdtemp(base)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string archive = std::string(base) + "/big.7z";
    // 500 folders of 200 small files each, written by python3, packed by 7z.
    const std::string make = "cd " + std::string(base) + " && mkdir src && cd src && python3 -c \"import os\n"
                             "for d in range(500):\n"
                             "    os.mkdir('folder%03d' % d)\n"
                             "    for f in range(200):\n"
                             "        open('folder%03d/file%03d.txt' % (d, f), 'w').write(str(f))\n\" && "
                             "7z a -bd -mx=1 ../big.7z . > /dev/null && cd .. && rm -rf src";
    if (std::system(make.c_str()) != 0) {
        std::printf("7z tree expand: python3 and 7z could not make the archive\n");
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
        return 0;
    }
    auto start = Clock::now();
    const std::string list = "7z l " + archive + " > /dev/null";
    double listTime = std::system(list.c_str()) == 0 ? Milliseconds(start) : -1.0;

    wxApp::SetInstance(new CBenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::printf("7z tree expand: needs a display (run under xvfb-run)\n");
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
        return 0;
    }
    wxTheApp->CallOnInit();
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxDefaultPosition, wxSize(600, 800));
        auto* tree = new CVeskArchiveTree();
        tree->Create(frame);
        tree->GetFormats().m_arrArchiveTypes.Add(L"7Z");
        frame->Show();
        tree->InitTree();
        // Select the folder, so the archive's item exists but is not listed yet.
        tree->SelectPath(CString::FromUtf8(base));
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(tree->GetSelection(), cookie);

        start = Clock::now();
        tree->Expand(item);
        double first = Milliseconds(start);
        std::size_t count = tree->GetChildrenCount(item, false);
        tree->Collapse(item);
        start = Clock::now();
        tree->Expand(item);
        double again = Milliseconds(start);
        std::printf("7z tree expand: 100000 entries, %zu folders listed, first %.1f ms, again %.1f ms "
                    "(target < 1000 ms) %s; 7z l %.1f ms\n",
                    count, first, again, std::max(first, again) < 1000.0 ? "ok" : "SLOWER THAN TARGET", listTime);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    DeleteFolderContents(CString::FromUtf8(base));
    ::rmdir(base);
    return 0;
}
