#pragma once

// What the benchmarks of the program's windows share: a scratch folder
// under /tmp, the application object without a main frame and the timer.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/VeskZipApp.h"

#include <chrono>
#include <cstdio>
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

} // namespace bench
