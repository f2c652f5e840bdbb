// Adding links to, and removing them from, the Quick Access of both browsers.
#include "veskzip/GuiTestSupport.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// Gives the text stored in the link itself, without following it. readlink adds no terminating
// zero, so the string is built from the returned length. A path that is missing or is no link
// yields -1 and so "", which is how the test later sees that a link is gone.
std::string ReadLink(const CString& path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(NativePath(path).c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// The one message the work showed ("" when none), after answering boxes.
std::string OneBox(const std::function<void()>& work, std::deque<int> answers = {})
{
    // The scripted host has to be in place, with its answers queued, before work runs, because the
    // boxes are raised inside work.
    CScopedHost scope;
    scope.host.boxAnswers = std::move(answers);
    work();
    std::string text;
    // Several boxes are joined with " | ", so a second, unexpected message changes the string and
    // fails the comparison. The last case of the test relies on this to see a question followed by
    // an error.
    for (const CScriptedEngineHost::Asked& asked : scope.host.asked)
        text += (text.empty() ? "" : " | ") + Utf8(asked.strText);
    return text;
}

// An empty ZIP archive: its end record alone.
const std::string kEmptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

} // namespace

TEST(QuickAccessEdit, BothBrowsersAddReplaceAndRemoveOnlyLinks)
{
    // The scratch home comes before the frame, so that the Quick Access folders below are in its
    // configuration when the program starts.
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    const CString base = home.Config() + L"/Vesk Systems/Vesk-ZIP Archiver/";
    for (const wchar_t* folder : {L"ArchiveBrowserQuickAccess/Quick Access", L"FileBrowserQuickAccess/Quick Access"}) {
        // Writing a file creates the folders above it, and unlinking that file again leaves both
        // Quick Access folders present but empty. The counts are expected to start at 0.
        scratch.WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/" + CString(folder) + L"/.keep", "");
        ::unlink(NativePath(base + folder + L"/.keep").c_str());
    }
    // Eleven folders, f0 to f10: ten fill Quick Access and the eleventh is there to be refused.
    for (int i = 0; i <= 10; ++i)
        scratch.WriteFile(CString::FromUtf8("targets/f" + std::to_string(i) + "/x.txt"), "x");
    // Twenty-one files of each kind, numbered 0 to 20, one more than the limit of 20. The archive
    // browser takes the .zip files and the file browser the .txt files.
    for (int i = 0; i <= 20; ++i) {
        scratch.WriteFile(CString::FromUtf8("targets/a" + std::to_string(i) + ".zip"), kEmptyZip);
        scratch.WriteFile(CString::FromUtf8("targets/t" + std::to_string(i) + ".txt"), "t");
    }
    // Shares its last name with targets/f0 but is another folder, so adding it collides with the
    // link f0 and the link's text tells which of the two won.
    scratch.WriteFile(L"other/f0/y.txt", "y");
    scratch.WriteFile(L"other/plain.zip", kEmptyZip);
    scratch.WriteFile(L"other/plain.txt", "t");

    CMainFrame* frame = StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() && frame->GetFileView() &&
               frame->GetFileView()->IsShownOnScreen();
    });
    ASSERT_NE(frame, nullptr);
    CVeskZipApp& app = TestApp();

    // One row for each browser, so that both go through the same steps. The map and the counters
    // are held by pointer into the application object, so the checks read their current values and
    // not copies from the start.
    struct BROWSER {
        const char* name;
        CVeskDragDropTree* tree;
        std::function<void(int)> run; // runs a pane command
        int addCommand;
        int removeCommand;
        CString folder;
        CQuickAccessMap* map;
        unsigned* files;
        unsigned* folders;
        const char* filePrefix;
        const char* fileExtension;
        const char* fileFull;
    } browsers[] = {
        {"archive", frame->GetArchiveTree(), [frame](int id) { frame->GetArchiveView()->m_wndDock->RunCommand(id); },
         ID_ARCHIVE_ADD_TO_QUICK_ACCESS, ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS, app.m_strArchiveQuickAccessFolder,
         &app.m_mapArchiveQuickAccess, &app.m_nArchiveQuickAccessFiles, &app.m_nArchiveQuickAccessFolders, "a", ".zip",
         "There cannot be more than 20 archives in Quick Access."},
        {"file", frame->GetFileTree(), [frame](int id) { frame->GetFileView()->m_wndDock->RunCommand(id); },
         ID_FILE_ADD_TO_QUICK_ACCESS, ID_FILE_REMOVE_FROM_QUICK_ACCESS, app.m_strFileQuickAccessFolder,
         &app.m_mapFileQuickAccess, &app.m_nFileQuickAccessFiles, &app.m_nFileQuickAccessFolders, "t", ".txt",
         "There cannot be more than 20 files in Quick Access."},
    };
    for (BROWSER& browser : browsers) {
        SCOPED_TRACE(browser.name);
        CVeskDragDropTree* tree = browser.tree;
        const wxTreeItemId quick = tree->GetQuickAccessItem();
        ASSERT_TRUE(quick.IsOk());
        // The totals of 10 and 20 below hold only when nothing is linked yet.
        ASSERT_EQ(*browser.files + *browser.folders, 0u);

        // Through the pane's command: the link names the target.
        const CString f0 = scratch / L"targets/f0";
        // The command takes no path: it works on the tree's selection, so the folder must be
        // selected first.
        ASSERT_TRUE(tree->SelectPath(f0));
        EXPECT_EQ(OneBox([&] { browser.run(browser.addCommand); }), "");
        EXPECT_EQ(ReadLink(browser.folder + L"/f0"), Utf8(f0));
        // The map's key is the full path of the link and its value is the target, the same text
        // that the link holds.
        EXPECT_EQ(Utf8(browser.map->at((browser.folder + L"/f0").str())), Utf8(f0));
        EXPECT_EQ(*browser.folders, 1u);
        EXPECT_TRUE(ChildNamed(tree, quick, "f0").IsOk());

        // Folders and files are counted apart: the 11th folder and the 21st file are refused.
        for (int i = 1; i <= 9; ++i)
            tree->AddToQuickAccess(scratch / CString::FromUtf8("targets/f" + std::to_string(i)));
        for (int i = 0; i < 20; ++i)
            tree->AddToQuickAccess(
                scratch / CString::FromUtf8("targets/" + std::string(browser.filePrefix) + std::to_string(i) +
                                            browser.fileExtension));
        // One folder came through the command and nine through the loop, f1 to f9, which makes 10.
        // The twenty files, numbered 0 to 19, did not use up any of the folders' places.
        EXPECT_EQ(*browser.folders, 10u);
        EXPECT_EQ(*browser.files, 20u);
        EXPECT_EQ(OneBox([&] { tree->AddToQuickAccess(scratch / L"targets/f10"); }),
                  "There cannot be more than 10 folders in Quick Access.");
        // Number 20 is the 21st file, since the count starts at 0.
        const std::string lastFile = std::string(browser.filePrefix) + "20" + browser.fileExtension;
        EXPECT_EQ(OneBox([&] { tree->AddToQuickAccess(scratch / CString::FromUtf8("targets/" + lastFile)); }),
                  browser.fileFull);
        // A refusal must also leave nothing on disk, neither for the folder nor for the file.
        EXPECT_FALSE(PathExists(browser.folder + L"/f10"));
        EXPECT_FALSE(PathExists(browser.folder + L"/" + CString::FromUtf8(lastFile)));

        // A link of the same name: No keeps it; Yes replaces it, full as the folders are.
        const std::string question = "A folder with this name already exists in Quick Access.\n"
                                     "Replace the existing folder with the new one?";
        // Quick Access already holds ten folders here, yet the question about the name appears and
        // not the message about the limit, because a replacement adds no entry.
        EXPECT_EQ(OneBox([&] { tree->AddToQuickAccess(scratch / L"other/f0"); }, {IDNO}), question);
        EXPECT_EQ(ReadLink(browser.folder + L"/f0"), Utf8(f0));
        EXPECT_EQ(OneBox([&] { tree->AddToQuickAccess(scratch / L"other/f0"); }, {IDYES}), question);
        EXPECT_EQ(ReadLink(browser.folder + L"/f0"), Utf8(scratch / L"other/f0"));
        EXPECT_EQ(Utf8(browser.map->at((browser.folder + L"/f0").str())), Utf8(scratch / L"other/f0"));
        // The old link went as the new one came, so the count stays at 10 and does not become 11.
        EXPECT_EQ(*browser.folders, 10u);
        EXPECT_EQ(*browser.files, 20u);
        const std::vector<std::string> children = ChildTexts(tree, quick);
        // The tree must show the replaced link once; an item left over from the old link would
        // make this 2.
        EXPECT_EQ(std::count(children.begin(), children.end(), "f0"), 1);

        // Remove: the link goes, its target stays whole.
        tree->SelectItem(ChildNamed(tree, quick, "f0"));
        // Removal also acts on the selection, here the link's own item below Quick Access and not
        // the folder it points to.
        EXPECT_EQ(OneBox([&] { browser.run(browser.removeCommand); }), "");
        EXPECT_EQ(ReadLink(browser.folder + L"/f0"), "");
        EXPECT_FALSE(PathExists(browser.folder + L"/f0"));
        // The file inside the target is still readable, so removal did not follow the link into
        // the folder.
        EXPECT_EQ(CScratchFolder::ReadFile(scratch / L"other/f0/y.txt"), "y");
        EXPECT_EQ(*browser.folders, 9u);
        // The entry must leave the map together with the link and the count, which drops from 10
        // to 9.
        EXPECT_EQ(browser.map->count((browser.folder + L"/f0").str()), 0u);
        EXPECT_FALSE(ChildNamed(tree, quick, "f0").IsOk());

        // A regular file where a link would go is never removed: adding
        // fails with the system's reason and changes no count.
        {
            // The inner block closes the stream, so the text is on disk before the tree tries to
            // add a link at the same path.
            std::ofstream mine(NativePath(browser.folder + L"/f0"));
            mine << "mine";
        }
        // The name is taken, so the question comes first. Yes is answered, and then making the
        // link fails because the regular file is still in its place.
        const std::string failed =
            OneBox([&] { tree->AddToQuickAccess(scratch / L"other/f0"); }, {IDYES});
        // rfind with position 0 tests for a prefix: the question, the separator and the start of
        // the error must open the text, while the system's reason after the bracket is checked on
        // its own.
        EXPECT_EQ(failed.rfind(question + " | Cannot add a folder to quick access.\n\n(", 0), 0u) << failed;
        EXPECT_NE(failed.find("File exists"), std::string::npos) << failed;
        EXPECT_EQ(CScratchFolder::ReadFile(browser.folder + L"/f0"), "mine");
        // There is a free place at this point, so a count of 10 would mean that the failed link
        // was counted.
        EXPECT_EQ(*browser.folders, 9u);
    }
    CloseTestFrame(frame);
}
