/*
 * Gives the GUI tests private user folders, a hand-driven event loop, a main frame to work on and
 * ways to read back what it shows or writes. The test program runs the loop itself: PumpUntil
 * repeats PumpEvents between checks, and StartTestFrame and SaveScreenshot build on them so that
 * windows are laid out and painted before they are used. The environment variables and the profile
 * are shared by the whole process, so CScratchHome saves the variables when it is made and puts
 * them back when it ends.
 */
#include "veskzip/GuiTestSupport.h"

#include "veskzip/frame/MainFrame.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <thread>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/utils.h>

CScratchHome::CScratchHome()
{
    const std::pair<const char*, CString> variables[] = {
        {"HOME", m_scratch / L"home"}, {"XDG_CONFIG_HOME", Config()}, {"XDG_CACHE_HOME", Cache()},
        {"XDG_DATA_HOME", Data()}};
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        // The old value is copied at once because setenv may invalidate the pointer from getenv.
        // An unset variable is kept as nullopt, apart from one set to an empty text.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.ToUtf8().c_str(), 1);
    }
    CVeskZipApp::OpenProfile();
}

CScratchHome::~CScratchHome()
{
    // The profile closes while the variables still name the scratch folder, which is itself
    // removed later, as a member.
    CVeskZipApp::CloseProfile();
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void PumpEvents(int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The body runs once even for 0 milliseconds.
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

CVeskZipApp& TestApp()
{
    return *GetVeskZipApp();
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the clock, so a state reached during the last 20 ms slice
    // still counts as success.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        PumpEvents(20);
    }
    return true;
}

CMainFrame* StartTestFrame(const std::function<bool(CMainFrame*)>& laidOut, const std::vector<CString>& args)
{
    auto* frame = new CMainFrame();
    if (!frame->Create(args)) {
        ADD_FAILURE() << "the frame was not created";
        frame->Destroy();
        return nullptr;
    }
    frame->Show();
    // A layout that never comes fails the test but still returns the frame, so the caller can
    // close it.
    EXPECT_TRUE(PumpUntil([&] { return laidOut(frame); })) << "the frame was not laid out";
    PumpEvents(100);
    return frame;
}

void CloseTestFrame(CMainFrame* frame)
{
    frame->Destroy();
    // Destroy only queues a top-level window; idle processing deletes it. The pointer is compared
    // here, never followed.
    while (wxTopLevelWindows.Find(frame))
        wxTheApp->ProcessIdle();
}

CString SaveScreenshot(wxWindow* window, const char* name)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler());
    window->Raise();
    window->Refresh();
    window->Update();
    PumpEvents(300);
    wxSize size = window->GetClientSize();
    wxBitmap bitmap(size.x, size.y);
    {
        // The block ends both contexts, so the bitmap is no longer selected into one when it is
        // saved.
        wxClientDC source(window);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    CString path = CString(VESK_TEST_OUTPUT_DIR) + L"/" + CString(name);
    EXPECT_TRUE(bitmap.SaveFile(wxString(path.GetString()), wxBITMAP_TYPE_PNG));
    std::cout << "screenshot: " << path.ToUtf8() << std::endl;
    return path;
}

std::vector<std::string> ChildTexts(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    std::vector<std::string> texts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        texts.push_back(tree->GetItemText(child).utf8_string());
    return texts;
}

wxTreeItemId ChildNamed(wxTreeCtrl* tree, const wxTreeItemId& item, const std::string& name)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie)) {
        if (tree->GetItemText(child).utf8_string() == name)
            return child;
    }
    return wxTreeItemId();
}

std::string ReadWithConfigParser(const CString& path)
{
    // The settings keep keys and values as written: case is kept, a colon does not split a key, a
    // percent sign is plain text and a section named DEFAULT is listed like the others.
    const char* script =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None, delimiters=('=',), default_section='\\x00')\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-8')\n"
        "for s in c.sections():\n"
        "    print('[%s]' % s)\n"
        "    for k, v in c.items(s):\n"
        "        print('%s=%s' % (k, v))\n";
    std::string output;
    EXPECT_EQ(RunCommand({"python3", "-c", script, path.ToUtf8()}, &output), 0) << output;
    return output;
}

bool ReadSectionWithConfigParser(const CString& path, const std::string& section, std::vector<std::string>& keys)
{
    keys.clear();
    std::istringstream lines(ReadWithConfigParser(path));
    bool bFound = false, bInside = false;
    for (std::string line; std::getline(lines, line);) {
        // With "[A]", "x=1", "[B]", "y=2" and section "A", the second header ends the section and
        // keys holds only "x=1".
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            bInside = line == "[" + section + "]";
            bFound = bFound || bInside;
        } else if (bInside) {
            keys.push_back(line);
        }
    }
    return bFound;
}
