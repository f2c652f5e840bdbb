// Expanding a folder of 20,000 files in the file browser's tree (lists,
// sorts and inserts every item with its icon), then collapsing it and
// expanding it again. Needs a display: run under xvfb-run when there is none.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/filebrowser/VeskFileTree.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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

const char* const kExtensions[] = {".txt", ".zip", ".png", ".pdf", ".c", ".html", "", ".tar.gz"};

} // namespace

int main(int argc, char** argv)
{
    const int files = 20000;
    char base[] = "/tmp/veskbench.XXXXXX";
    if (!::mkdtemp(base)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = std::string(base) + "/many";
    ::mkdir(folder.c_str(), 0700);
    for (int i = 0; i < files; ++i) {
        std::string name = folder + "/File " + std::to_string((i * 7919) % files) + kExtensions[i % 8];
        int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }

    wxApp::SetInstance(new CBenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::printf("file tree expand: needs a display (run under xvfb-run)\n");
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
        return 0;
    }
    wxTheApp->CallOnInit();
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxDefaultPosition, wxSize(600, 800));
        auto* tree = new CVeskFileTree();
        tree->Create(frame);
        frame->Show();
        tree->InitTree();
        CString path = CString::FromUtf8(folder);
        // Select the parent, so the folder's item exists but is not listed yet.
        tree->SelectPath(GetParentPath(path));
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(tree->GetSelection(), cookie);

        auto start = Clock::now();
        tree->Expand(item);
        double first = Milliseconds(start);
        std::size_t count = tree->GetChildrenCount(item, false);
        tree->Collapse(item);
        start = Clock::now();
        tree->Expand(item);
        double again = Milliseconds(start);
        start = Clock::now();
        tree->SelectItem(item); // the status text counts the folder's objects
        wxTheApp->Yield();
        double paint = Milliseconds(start);
        std::printf("file tree expand: %zu items, first %.1f ms, again %.1f ms, select and paint %.1f ms\n", count,
                    first, again, paint);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    DeleteFolderContents(CString::FromUtf8(base));
    ::rmdir(base);
    return 0;
}
