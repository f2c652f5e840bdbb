#pragma once

// What the benchmarks of the program's windows share: a scratch folder
// under /tmp, the application object without a main frame, the timer, and
// for the drop benchmarks a scratch root with the program's settings and
// the corpus and the main frame, shown, for the measurement. Needs a
// display: run under xvfb-run when there is none.
#include "BenchCorpus.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/frame/MainFrame.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <wx/init.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A new folder under /tmp, removed with everything in it at the end.
class CScratchFolder
{
public:
    CScratchFolder()
    {
        char base[] = "/tmp/veskbench.XXXXXX";
        if (::mkdtemp(base))
            m_strPath = base;
        else
            std::perror("mkdtemp");
    }
    ~CScratchFolder()
    {
        if (m_strPath.empty())
            return;
        DeleteFolderContents(CString::FromUtf8(m_strPath));
        ::rmdir(m_strPath.c_str());
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    bool IsOk() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

class CGuiBenchApp : public CVeskZipApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

// Starts wx with the application object; false, with a line under label,
// when there is no display.
inline bool StartGui(int argc, char** argv, const char* label)
{
    wxApp::SetInstance(new CGuiBenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::printf("%s: needs a display (run under xvfb-run)\n", label);
        return false;
    }
    wxTheApp->CallOnInit();
    return true;
}


inline void PumpGui(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        ::usleep(10000);
    }
}

// A drop of folder on the item of dst in a browser tree, as the drop target
// makes it (the tree lists dst anew first); its seconds, or a negative value
// when the drop failed.
template <class TREE>
double TimeTreeDrop(TREE* tree, const CString& folder, const CString& dst)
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
    tree->EndExternalDrop();
    const double seconds = Seconds(start);
    return bDone ? seconds : -1;
}

// What a drop measurement works on: the scratch root, the corpus (also as
// the dropped path) and its file count, and two empty folders below the
// root for the outputs, ours for the program's and theirs for the tool's.
struct DROPBENCH
{
    std::filesystem::path root, corpus, ours, theirs;
    CString source;
    std::size_t files = 0;
};

// Makes the corpus of at least nFiles files, starts the program's frame and
// runs measure with it and the folders; the scratch root is removed
// afterwards. The program's exit status.
inline int RunGuiBench(int argc, char** argv, const char* name, std::size_t nFiles,
                       const std::function<void(CMainFrame&, const DROPBENCH&)>& measure)
{
    namespace fs = std::filesystem;
    char base[] = "/tmp/veskbench.XXXXXX";
    if (!::mkdtemp(base)) {
        std::perror("mkdtemp");
        return 1;
    }
    DROPBENCH folders;
    folders.root = base;
    // The program's settings go to the scratch folder.
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        ::setenv(variable, (folders.root / "home" / variable).c_str(), 1);
    folders.corpus = folders.root / "corpus";
    folders.source = CString::FromUtf8(folders.corpus.string());
    MakeCorpus(folders.corpus, nFiles);
    for (auto it = fs::recursive_directory_iterator(folders.corpus); it != fs::recursive_directory_iterator(); ++it)
        folders.files += it->is_regular_file() ? 1 : 0;
    folders.ours = folders.root / "ours";
    folders.theirs = folders.root / "theirs";
    fs::create_directories(folders.ours);
    fs::create_directories(folders.theirs);
    auto cleanUp = [&] {
        DeleteFolderContents(CString::FromUtf8(base));
        ::rmdir(base);
    };

    if (!StartGui(argc, argv, name)) {
        cleanUp();
        return 0;
    }
    CVeskZipApp::OpenProfile();
    int status = 0;
    {
        auto* frame = new CMainFrame();
        if (frame->Create({})) {
            frame->Show();
            PumpGui(500);
            measure(*frame, folders);
        } else {
            std::printf("%s: the main frame was not created\n", name);
            status = 1;
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    CVeskZipApp::CloseProfile();
    wxEntryCleanup();
    cleanUp();
    return status;
}

} // namespace bench
