// Drags between the browsers and another program, end to end: the mouse
// driven by xdotool on the test display, the other program a plain GTK3
// window (dndwindow).
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// A program started beside the test's event loop: its standard output is
// read without blocking; it is killed if it still runs at the end.
class CChildProcess
{
public:
    explicit CChildProcess(const std::vector<std::string>& argv)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_fd = pipeFds[0];
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~CChildProcess()
    {
        if (m_pid > 0 && !m_bEnded) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // The output so far.
    const std::string& Output()
    {
        char buffer[256];
        ssize_t got;
        while (m_fd >= 0 && (got = ::read(m_fd, buffer, sizeof buffer)) > 0)
            m_strOutput.append(buffer, static_cast<std::size_t>(got));
        return m_strOutput;
    }
    bool Ended()
    {
        if (m_pid > 0 && !m_bEnded) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_bEnded = true;
                m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return m_bEnded;
    }
    int Status() const { return m_nStatus; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bEnded = false;
    int m_nStatus = -1;
    std::string m_strOutput;
};

// xdotool's steps for a drag from one point of the screen to another, the
// moves about 150 ms apart (the desktop needs them to see a drag).
std::vector<std::string> DragSteps(const wxPoint& from, const wxPoint& to)
{
    std::vector<std::string> steps = {"xdotool"};
    auto move = [&](int x, int y) {
        for (std::string step : {std::string("mousemove"), std::to_string(x), std::to_string(y), std::string("sleep"),
                                 std::string("0.15")})
            steps.push_back(step);
    };
    move(from.x, from.y);
    steps.insert(steps.end(), {"mousedown", "1", "sleep", "0.15"});
    move(from.x + 6, from.y + 3);
    move(from.x + 20, from.y + 8);
    move((from.x + to.x) / 2, (from.y + to.y) / 2);
    move(to.x - 2, to.y - 1);
    move(to.x, to.y);
    move(to.x + 1, to.y);
    steps.insert(steps.end(), {"mouseup", "1"});
    return steps;
}

// The middle of a tree item on the screen, the item scrolled away from the
// edges (where a drag scrolls the tree).
wxPoint ScreenPointOf(CVeskDragDropTree* tree, const wxTreeItemId& item)
{
    tree->EnsureVisible(item);
    PumpEvents(100);
    wxRect rect;
    for (int i = 0; i < 100 && tree->GetBoundingRect(item, rect, true) &&
                    rect.GetBottom() > tree->GetClientSize().GetHeight() - 80;
         ++i) {
        tree->ScrollByUnits(0, 1);
        PumpEvents(20);
    }
    EXPECT_TRUE(tree->GetBoundingRect(item, rect, true));
    return tree->ClientToScreen(rect.GetPosition() + wxPoint(std::min(rect.GetWidth() / 2, 20), rect.GetHeight() / 2));
}

CMainFrame* StartSmallFrame()
{
    CMainFrame* frame = StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen();
    });
    if (frame) {
        // Room on the screen for the other program's window.
        frame->SetSize(0, 0, 860, 700);
        PumpEvents(300);
    }
    return frame;
}

// The other program's window stands right of the frame.
const wxPoint kWindowAt(900, 150);
const wxPoint kIntoWindow(kWindowAt.x + 100, kWindowAt.y + 100);

// Starts the other program's window (mode and its arguments) and waits
// until it is shown; then drags from one point to the other and waits until
// the mouse and the window are done.
void DragWithWindow(const std::string& mode, const std::vector<std::string>& args, const wxPoint& from,
                    const wxPoint& to)
{
    std::vector<std::string> argv = {VESK_DND_WINDOW, mode, std::to_string(kWindowAt.x), std::to_string(kWindowAt.y)};
    argv.insert(argv.end(), args.begin(), args.end());
    CChildProcess window(argv);
    ASSERT_TRUE(window.Started());
    ASSERT_TRUE(PumpUntil([&] { return window.Output().find("ready") != std::string::npos; }));
    PumpEvents(300);
    CChildProcess mouse(DragSteps(from, to));
    ASSERT_TRUE(mouse.Started());
    ASSERT_TRUE(PumpUntil([&] { return mouse.Ended() && window.Ended(); }, 30000));
    EXPECT_EQ(mouse.Status(), 0);
    EXPECT_EQ(window.Status(), 0);
}

} // namespace

TEST(DragDropEndToEnd, EntryDraggedOntoAnotherProgramArrives)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    scratch.WriteFile(L"z/docs/entry.txt", std::string(100000, 'e') + "end of entry");
    ASSERT_EQ(RunCommandIn(scratch / L"z", {"zip", "-qr", "../t.zip", "docs"}), 0);
    const CString zip = scratch / L"t.zip";
    CMainFrame* frame = StartSmallFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    ASSERT_TRUE(tree->SelectPath(zip + L"/docs/entry.txt"));
    const wxPoint from = ScreenPointOf(tree, tree->GetSelection());

    const CString output = scratch / L"dropped.txt";
    DragWithWindow("receive", {Utf8(output)}, from, kIntoWindow);

    const std::string dropped = CScratchFolder::ReadFile(output);
    const CString path = frame->GetTempFolder() + L"/entry.txt";
    EXPECT_EQ(dropped, Utf8(path) + "\n");
    std::string expected;
    ASSERT_EQ(RunCommand({"unzip", "-p", Utf8(zip), "docs/entry.txt"}, &expected), 0);
    EXPECT_EQ(CScratchFolder::ReadFile(path), expected);
    EXPECT_EQ(frame->m_nDragRenderCount, 1);
    EXPECT_EQ(g_hDragSourceTree, nullptr);
    EXPECT_EQ(tree->m_nOwnDrag, 0);
    CloseTestFrame(frame);
}

// A file list dragged from another program onto a file-browser folder is copied there.
TEST(DragDropEndToEnd, ListFromAnotherProgramIsCopiedIntoAFolder)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    const CString file = scratch.WriteFile(L"from/list.txt", "a dropped file");
    scratch.WriteFile(L"from/folder/inner.txt", "inside a dropped folder");
    const CString dest = scratch / L"dest";
    ASSERT_TRUE(CreateDirectoryW(dest));
    CMainFrame* frame = StartSmallFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    ASSERT_TRUE(tree->SelectPath(dest));
    const wxPoint to = ScreenPointOf(tree, tree->GetSelection());

    DragWithWindow("send", {Utf8(file), Utf8(scratch / L"from/folder")}, kIntoWindow, to);
    ASSERT_TRUE(PumpUntil([&] { return PathExists(dest + L"/folder/inner.txt") && !frame->IsAnyOperationRunning(); }));
    std::string difference;
    EXPECT_EQ(RunCommand({"diff", "-r", Utf8(scratch / L"from"), Utf8(dest)}, &difference), 0) << difference;
    CloseTestFrame(frame);
}

// The program reaches the display only through GTK and wx, never through
// X11-only GDK calls, so it runs on Wayland as well.
TEST(DragDropEndToEnd, NoX11OnlyGdkCallIsLinked)
{
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (const std::string& binary : {std::string(VESK_PROGRAM), std::string(self)}) {
        std::string symbols;
        ASSERT_EQ(RunCommand({"nm", "-D", "--undefined-only", binary}, &symbols), 0) << binary;
        EXPECT_NE(symbols.find("wx"), std::string::npos) << binary;
        EXPECT_EQ(symbols.find("gdk_x11_"), std::string::npos) << binary;
    }
}
