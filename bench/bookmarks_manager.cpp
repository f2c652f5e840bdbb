// The Bookmarks manager with one folder of 5,000 and one of 10,000
// bookmarks: filling the list with the folder and expanding the folder in
// the tree. Needs a display: run under xvfb-run when there is none.
#include "GuiBench.h"
#include "veskzip/bookmarks/BookmarksManager.h"
#include "veskzip/bookmarks/VeskBookmarksList.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include <fstream>
#include <sys/stat.h>

namespace {

using bench::Clock;
using bench::Milliseconds;

// Milliseconds for each step, with the row and item counts printed beside them so that a run which
// listed too little shows up.
struct TIMES
{
    double fill = 0;
    double expand = 0;
    long rows = 0;
    std::size_t items = 0;
};

// Builds a fresh dialog for each call, so the second folder is not measured on a list or tree
// already filled by the first.
TIMES Measure(const std::string& store, const std::string& folder)
{
    auto* dialog = new CBookmarksManager(nullptr);
    dialog->m_strRootFolder = CString::FromUtf8(store);
    dialog->m_bFileBookmarks = 1;
    dialog->OnInitDialog();
    dialog->Show();
    wxTheApp->Yield();
    TIMES times;
    const CString path = CString::FromUtf8(folder);
    auto start = Clock::now();
    times.rows = dialog->m_list->FillBookmarkFolder(path);
    times.fill = Milliseconds(start);
    CVeskBookmarksTree* tree = dialog->m_tree;
    // Looked up before the clock restarts, so that finding the item does not count as expanding
    // it.
    const wxTreeItemId item = tree->FindItemByPath(path);
    start = Clock::now();
    tree->Expand(item);
    times.expand = Milliseconds(start);
    // false counts direct children only, not deeper levels.
    times.items = tree->GetChildrenCount(item, false);
    // Destroy only queues a top-level window for deletion; the Yield after it handles pending
    // events before the next measurement.
    dialog->Destroy();
    wxTheApp->Yield();
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so the folder is removed on every later return, after wx has shut down.
    const bench::CScratchFolder scratch;
    if (!scratch.IsOk())
        return 1;
    const std::string store = scratch.Path() + "/store";
    const std::string target = scratch.Path() + "/target.txt";
    std::ofstream(target) << "t";
    ::mkdir(store.c_str(), 0700);
    for (int count : {5000, 10000}) {
        const std::string folder = store + "/Many " + std::to_string(count);
        ::mkdir(folder.c_str(), 0700);
        for (int i = 0; i < count; ++i) {
            // 7919 shares no factor with either count, so each number comes up once but out of
            // order: with 5000, i = 0, 1, 2 give 0, 2919, 838.
            std::ofstream file(folder + "/Bookmark " + std::to_string((i * 7919) % count) + ".vkb");
            file << "[FileBookmark]\nType=0\nPath=" << target << "\n";
        }
    }
    if (!bench::StartGui(argc, argv, "bookmarks manager"))
        return 0;
    const TIMES small = Measure(store, store + "/Many 5000");
    const TIMES large = Measure(store, store + "/Many 10000");
    // Twice the bookmarks: a factor near 2 means linear growth, near 4 quadratic.
    std::printf("bookmarks manager: %ld rows filled in %.0f ms, %zu items expanded in %.0f ms; "
                "%ld rows in %.0f ms (x%.2f), %zu items in %.0f ms (x%.2f)\n",
                small.rows, small.fill, small.items, small.expand, large.rows, large.fill, large.fill / small.fill,
                large.items, large.expand, large.expand / small.expand);
    wxEntryCleanup();
    return 0;
}
