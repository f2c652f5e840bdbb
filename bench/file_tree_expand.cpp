// Expanding a folder of 20,000 files in the file browser's tree (lists,
// sorts and inserts every item with its icon), then collapsing it and
// expanding it again. Needs a display: run under xvfb-run when there is none.
#include "GuiBench.h"
#include "veskzip/filebrowser/VeskFileTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <wx/frame.h>

namespace {

using bench::Clock;
using bench::Milliseconds;

const char* const kExtensions[] = {".txt", ".zip", ".png", ".pdf", ".c", ".html", "", ".tar.gz"};

} // namespace

int main(int argc, char** argv)
{
    const int files = 20000;
    const bench::CScratchFolder scratch;
    if (!scratch.IsOk())
        return 1;
    const std::string folder = scratch.Path() + "/many";
    ::mkdir(folder.c_str(), 0700);
    for (int i = 0; i < files; ++i) {
        std::string name = folder + "/File " + std::to_string((i * 7919) % files) + kExtensions[i % 8];
        int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    if (!bench::StartGui(argc, argv, "file tree expand"))
        return 0;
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
    return 0;
}
