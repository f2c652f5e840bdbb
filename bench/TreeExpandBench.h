#pragma once

// Expanding the top level of a large archive in the archive browser's tree,
// timed beside a command-line listing of the same archive. Needs a display:
// run under xvfb-run when there is none.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace bench {

class CTreeBenchApp : public CVeskZipApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

inline double Milliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// make(folder) gives the shell command that writes the archive at
// folder + "/" + name; list names the listing program run on it ("unzip -l").
// Prints one line: the expand times (first and again) beside the listing's.
inline int RunTreeExpandBench(int argc, char** argv, const char* label, const std::string& name,
                              const std::function<std::string(const std::string& folder)>& make,
                              const std::string& list, const wchar_t* type)
{
    using Clock = std::chrono::steady_clock;
    char base[] = "/tmp/veskbench.XXXXXX";
    if (!::mkdtemp(base)) {
        std::perror("mkdtemp");
        return 1;
    }
    auto cleanUp = [&] {
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
    };
    const std::string archive = std::string(base) + "/" + name;
    if (std::system(make(base).c_str()) != 0) {
        std::printf("%s: could not make the archive\n", label);
        cleanUp();
        return 0;
    }
    auto start = Clock::now();
    const std::string listing = list + " " + archive + " > /dev/null";
    const double listTime = std::system(listing.c_str()) == 0 ? Milliseconds(start) : -1.0;

    wxApp::SetInstance(new CTreeBenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::printf("%s: needs a display (run under xvfb-run)\n", label);
        cleanUp();
        return 0;
    }
    wxTheApp->CallOnInit();
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxDefaultPosition, wxSize(600, 800));
        auto* tree = new CVeskArchiveTree();
        tree->Create(frame);
        tree->GetFormats().m_arrArchiveTypes.Add(type);
        frame->Show();
        tree->InitTree();
        // Select the folder, so the archive's item exists but is not listed yet.
        tree->SelectPath(CString::FromUtf8(base));
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(tree->GetSelection(), cookie);

        start = Clock::now();
        tree->Expand(item);
        const double first = Milliseconds(start);
        const std::size_t count = tree->GetChildrenCount(item, false);
        tree->Collapse(item);
        start = Clock::now();
        tree->Expand(item);
        const double again = Milliseconds(start);
        std::printf("%s: 100000 entries, %zu folders listed, first %.1f ms, again %.1f ms (target < 1000 ms) %s; "
                    "%s %.1f ms\n",
                    label, count, first, again, std::max(first, again) < 1000.0 ? "ok" : "SLOWER THAN TARGET",
                    list.c_str(), listTime);
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxEntryCleanup();
    cleanUp();
    return 0;
}

} // namespace bench
