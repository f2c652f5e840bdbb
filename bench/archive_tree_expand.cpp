// Expanding the top level of a 100,000-entry ZIP archive with 5,000 folders
// in the archive browser's tree (one walk over the entries, every folder's
// expand button decided in it), next to `unzip -l` on the same archive.
// Needs a display: run under xvfb-run when there is none.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"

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
    const std::string zip = std::string(base) + "/big.zip";
    // 5,000 folders of 20 files each, stored by python's zipfile.
    const std::string make = "python3 -c \"import zipfile,sys\n"
                             "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                             "[z.writestr('folder%04d/file%02d.txt'%(d,f),'') for d in range(5000) for f in range(20)]\n"
                             "z.close()\" " + zip;
    if (std::system(make.c_str()) != 0) {
        std::printf("archive tree expand: python3 could not make the archive\n");
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
        return 0;
    }
    auto start = Clock::now();
    const std::string unzip = "unzip -l " + zip + " > /dev/null";
    double unzipTime = std::system(unzip.c_str()) == 0 ? Milliseconds(start) : -1.0;

    wxApp::SetInstance(new CBenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::printf("archive tree expand: needs a display (run under xvfb-run)\n");
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
        return 0;
    }
    wxTheApp->CallOnInit();
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxDefaultPosition, wxSize(600, 800));
        auto* tree = new CVeskArchiveTree();
        tree->Create(frame);
        tree->GetFormats().m_arrArchiveTypes.Add(L"ZIP");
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
        std::printf("archive tree expand: 100000 entries, %zu folders listed, first %.1f ms, again %.1f ms; "
                    "unzip -l %.1f ms\n",
                    count, first, again, unzipTime);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    DeleteFolderContents(CString::FromUtf8(base));
    ::rmdir(base);
    return 0;
}
