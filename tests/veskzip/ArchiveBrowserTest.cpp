#include "veskzip/GuiTestSupport.h"

#include "support/StoppingCopyHost.h"
#include "veskzipadd/cab/CabinetBytes.h"
#include "veskzipadd/rar/RarFixtures.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/ArchiveProperties.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/dialogs/ConfirmReplace.h"
#include "veskzip/dialogs/PackProgress.h"
#include "veskzip/dialogs/UnpackProgress.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/options/ArchiveTypeRows.h"
#include "veskzip/options/FileAssociations.h"
#include "veskzip/options/VeskZipOptions.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/tar/TarArchiveReader.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <utility>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

namespace {

CMainFrame* StartBrowserFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetArchiveView()->GetClientSize().GetHeight() > 300;
    });
}

void CloseBrowserFrame(CMainFrame* frame)
{
    CloseTestFrame(frame);
}

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// Runs a command line through the shell in a folder (fixtures only).
int RunIn(const CString& folder, const std::string& command, std::string* output = nullptr)
{
    return RunCommand({"sh", "-c", "cd '" + Utf8(folder) + "' && " + command}, output);
}

// Runs work under a scripted host and gives the text and caption of the one
// message box it showed (empty when it showed none or more).
void OneBox(const std::function<void()>& work, std::string* text, std::string* caption)
{
    CScopedHost scope;
    work();
    EXPECT_EQ(scope.host.asked.size(), 1u);
    text->clear();
    caption->clear();
    if (scope.host.asked.size() == 1 && scope.host.asked[0].kind == CScriptedEngineHost::Asked::Box) {
        *text = Utf8(scope.host.asked[0].strText);
        *caption = Utf8(scope.host.asked[0].strCaption);
    }
}

// A small tree packed by zip -r: folders and files of mixed case, an empty
// folder, a folder holding only a folder.
CString MakeZipOfTree(const CScratchFolder& scratch)
{
    for (const wchar_t* file : {L"tree/src/lib/a.c", L"tree/src/lib/B.h", L"tree/src/main.c", L"tree/docs/readme.txt",
                                L"tree/docs/Guide.md", L"tree/top.txt", L"tree/Zeta.txt", L"tree/alpha.txt",
                                L"tree/nest/inner/deep/x.txt"})
        scratch.WriteFile(file, std::string("content of ") + CString(file).ToUtf8());
    CreateDirectoryW(scratch / L"tree/empty");
    EXPECT_EQ(RunIn(scratch / L"tree", "zip -qr ../tree.zip src docs empty nest top.txt Zeta.txt alpha.txt"), 0);
    return scratch / L"tree.zip";
}

// The non-empty lines of a tool's output.
std::vector<std::string> Lines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> ZipNames(const CString& zip)
{
    std::string output;
    EXPECT_EQ(RunCommand({"unzip", "-Z1", Utf8(zip)}, &output), 0);
    return Lines(output);
}

// Compares the listing of item with the level of the unzip names below
// prefix (folders first, each group sorted), then goes down every folder.
void CheckLevel(CVeskArchiveTree* tree, const wxTreeItemId& item, const std::vector<std::string>& names,
                const std::string& prefix, int& levels)
{
    ++levels;
    CSortStringArray folders, files;
    std::set<std::string> seen;
    std::set<std::string> withContent;
    for (const std::string& name : names) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string rest = name.substr(prefix.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            files.Add(CString::FromUtf8(rest));
            continue;
        }
        std::string folder = rest.substr(0, slash);
        if (seen.insert(folder).second)
            folders.Add(CString::FromUtf8(folder));
        if (slash + 1 < rest.size())
            withContent.insert(folder);
    }
    folders.Sort();
    files.Sort();
    std::vector<std::string> expected;
    for (int i = 0; i < folders.GetSize(); ++i)
        expected.push_back(Utf8(folders[i]));
    for (int i = 0; i < files.GetSize(); ++i)
        expected.push_back(Utf8(files[i]));
    ASSERT_EQ(ChildTexts(tree, item), expected) << "level '" << prefix << "'";
    for (int i = 0; i < folders.GetSize(); ++i) {
        std::string folder = Utf8(folders[i]);
        wxTreeItemId child = ChildNamed(tree, item, folder);
        ASSERT_TRUE(child.IsOk());
        EXPECT_EQ(tree->ItemHasChildren(child), withContent.count(folder) == 1) << prefix << folder;
        if (withContent.count(folder)) {
            tree->Expand(child);
            CheckLevel(tree, child, names, prefix + folder + "/", levels);
        }
    }
}

CString StatusText(CMainFrame* frame)
{
    return CString(frame->GetStatusBar()->GetStatusText(0).ToStdWstring());
}

} // namespace

TEST(ArchiveBrowser, ZipListsLevelByLevelLikeUnzip)
{
    CScratchHome home;
    CString zip = MakeZipOfTree(home.Scratch());
    std::vector<std::string> names = ZipNames(zip);
    ASSERT_FALSE(names.empty());
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    ASSERT_NE(tree, nullptr);

    // The folder holding the archive lists its folders, then its archives only.
    ASSERT_TRUE(tree->SelectPath(home.Scratch().Path()));
    wxTreeItemId folder = tree->GetSelection();
    EXPECT_EQ(ChildTexts(tree, folder), (std::vector<std::string>{"cache", "config", "tree", "tree.zip"}));
    EXPECT_EQ(Utf8(StatusText(frame)), "Objects: 4 (including archives: 1)");

    ASSERT_TRUE(tree->SelectPath(zip));
    wxTreeItemId archive = tree->GetSelection();
    EXPECT_EQ(tree->GetItemPath(archive), zip);
    EXPECT_TRUE(tree->IsExpanded(archive));
    int levels = 0;
    CheckLevel(tree, archive, names, "", levels);
    EXPECT_EQ(levels, 7); // the top, docs, nest, nest/inner, nest/inner/deep, src and src/lib
    EXPECT_EQ(ChildTexts(tree, archive),
              (std::vector<std::string>{"docs", "empty", "nest", "src", "alpha.txt", "top.txt", "Zeta.txt"}));

    // Paths of entries, and the way back to them.
    wxTreeItemId src = ChildNamed(tree, archive, "src");
    wxTreeItemId lib = ChildNamed(tree, src, "lib");
    wxTreeItemId header = ChildNamed(tree, lib, "B.h");
    ASSERT_TRUE(header.IsOk());
    EXPECT_EQ(tree->GetItemPath(header), zip + L"/src/lib/B.h");
    EXPECT_EQ(tree->FindItemByPath(zip + L"/src"), tree->FindItemByPath(L"/"));

    // A collapsed archive forgets its listing and lists it again from the file.
    tree->Collapse(archive);
    EXPECT_EQ(tree->GetChildrenCount(archive, false), 1u);
    tree->Expand(archive);
    EXPECT_EQ(tree->GetChildrenCount(archive, false), 7u);

    // A report of an add lists the archive again from its item down to the path.
    tree->Collapse(archive);
    tree->m_hTargetItem = archive;
    CString added = zip + L"/src/lib";
    frame->m_bRefreshArchiveBrowserTreeWithAddingOfEachItem = 0;
    tree->SendMessage(WM_ARCHIVETREE_UPDATE, 0, reinterpret_cast<LPARAM>(added.GetString()));
    EXPECT_EQ(frame->GetLastArchiveTreeUpdatePath(), added);
    EXPECT_FALSE(tree->IsExpanded(archive));
    frame->m_bRefreshArchiveBrowserTreeWithAddingOfEachItem = 1;
    tree->SendMessage(WM_ARCHIVETREE_UPDATE, 0, reinterpret_cast<LPARAM>(added.GetString()));
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), added);
    tree->m_hTargetItem = wxTreeItemId();

    // The screenshot: the archive expanded beside the file browser.
    tree->Expand(ChildNamed(tree, archive, "docs"));
    tree->SelectItem(ChildNamed(tree, archive, "src"));
    tree->Expand(ChildNamed(tree, archive, "src"));
    frame->GetFileTree()->SelectPath(home.Scratch() / L"tree");
    frame->GetMainSplitter()->SetSashPosition(frame->GetClientSize().GetWidth() / 2);
    SaveScreenshot(frame, "veskzip-archive-browser.png");
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, StatusTextsAreTheReadersAndDamagedArchivesSaySo)
{
    CScratchHome home;
    CString zip = MakeZipOfTree(home.Scratch());
    CString bad = home.Scratch().WriteFile(L"bad.zip", std::string(200, 'x'));
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(zip));
    struct CASE { CString path; CString expected; } cases[] = {
        {zip, reader.GetArchiveOutputInfo()},
        {zip + L"/src", reader.GetFolderOutputInfo(L"src")},
        {zip + L"/src/lib/a.c", reader.GetFileOutputInfo(L"src/lib/a.c")},
    };
    reader.CloseArchive();
    for (const CASE& test : cases) {
        ASSERT_TRUE(tree->SelectPath(test.path)) << Utf8(test.path);
        EXPECT_FALSE(test.expected.IsEmpty());
        EXPECT_EQ(Utf8(StatusText(frame)), Utf8(test.expected)) << Utf8(test.path);
    }

    // Selecting a damaged archive lists it: the box tells why, nothing is inserted.
    std::string text, caption;
    OneBox([&] { tree->SelectPath(bad); }, &text, &caption);
    EXPECT_EQ(caption, "Error Opening Archive");
    EXPECT_EQ(text, "Cannot open the archive.\n\n" + Utf8(CZipUnpacker::kErrorStructure));
    EXPECT_EQ(Utf8(StatusText(frame)), "Invalid archive");
    EXPECT_EQ(tree->GetChildrenCount(tree->GetSelection(), false), 0u);
    CloseBrowserFrame(frame);
}

// A tar whose third header has a wrong checksum lists the two entries before
// it, and the box names the last one read and what failed.
TEST(ArchiveBrowser, DamagedTarListsWhatWasReadAndShowsTheDamage)
{
    CScratchHome home;
    CScratchFolder& scratch = const_cast<CScratchFolder&>(home.Scratch());
    for (const wchar_t* name : {L"t/a.txt", L"t/b.txt", L"t/c.txt", L"t/d.txt"})
        scratch.WriteFile(name, "data");
    ASSERT_EQ(RunCommandIn(scratch / L"t", {"tar", "cf", "../whole.tar", "a.txt", "b.txt", "c.txt", "d.txt"}), 0);
    std::string bytes = CScratchFolder::ReadFile(scratch / L"whole.tar");
    ASSERT_GT(bytes.size(), 4u * 1024u);
    bytes[2 * 1024 + 148] ^= 1; // the checksum of c.txt's header
    const CString tar = scratch.WriteFile(L"damaged.tar", bytes);
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    tree->GetFormats().m_arrArchiveTypes.Add(L"TAR");

    std::string text, caption;
    OneBox([&] { tree->SelectPath(tar); }, &text, &caption);
    EXPECT_EQ(caption, "Error Opening Archive");
    EXPECT_EQ(text, "The archive " + Utf8(tar) +
                        " is damaged: only the entries before the damage are listed.\n\n"
                        "(The archive is damaged after \"b.txt\": the header at offset 2048 has a wrong checksum.)");
    EXPECT_EQ(ChildTexts(tree, tree->GetSelection()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The archive's text says so too.
    EXPECT_NE(Utf8(StatusText(frame)).find("is damaged after"), std::string::npos) << Utf8(StatusText(frame));
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, ArchiveTypesFromExtensionsAndOptions)
{
    CScratchHome home;
    CScratchFolder& scratch = const_cast<CScratchFolder&>(home.Scratch());
    CString zip = MakeZipOfTree(scratch);
    for (const wchar_t* name : {L"t/x.tar.gz", L"t/x.tbz2", L"t/x.001", L"t/noext", L"t/x.rar", L"t/x.abc",
                                L"t/Y.ABC", L"t/x.def", L"t/x.ghi", L"t/x.xz", L"t/x.tar", L"t/plain.exe"})
        scratch.WriteFile(name, "data");
    ASSERT_EQ(RunCommand({"cp", Utf8(zip), Utf8(scratch / L"t/sfx.exe")}), 0);
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveFormats& formats = tree->GetFormats();
    formats.m_arrArchiveTypes.RemoveAll();
    for (const wchar_t* type : {L"ZIP", L"GZ", L"TBZ2", L"001", L"XZ", L"TAR"})
        formats.m_arrArchiveTypes.Add(type);
    formats.m_arrCustomArchives.RemoveAll();
    for (const wchar_t* custom : {L"My archive#ABC=1", L"Off#DEF=0", L"Blank#GHI=1 ", L"Mine#XZ=1", L"Z#ZIP=1"})
        formats.m_arrCustomArchives.Add(custom);
    auto typeOf = [&](const CString& path) {
        const ARCHIVEFORMAT* format = formats.FindFormat(path);
        return format ? format->nType : ARCHIVE_NONE;
    };

    const CString t = scratch / L"t";
    struct CASE { CString path; int type; } cases[] = {
        {zip + L"/src/lib/a.c", ARCHIVE_ZIP}, {zip, ARCHIVE_ZIP},        {t + L"/x.tar.gz", ARCHIVE_GZIP},
        {t + L"/x.tbz2", ARCHIVE_BZIP2},       {t + L"/x.001", ARCHIVE_7Z_VOLUMES}, {t + L"/noext", ARCHIVE_NONE},
        {t + L"/x.rar", ARCHIVE_NONE},         {t + L"/x.abc", ARCHIVE_CUSTOM_ZIP}, {t + L"/Y.ABC", ARCHIVE_CUSTOM_ZIP},
        {t + L"/x.def", ARCHIVE_NONE},         {t + L"/x.ghi", ARCHIVE_NONE},  {t + L"/x.xz", ARCHIVE_CUSTOM_ZIP},
        {t, ARCHIVE_NONE},                     {t + L"/missing.zip", ARCHIVE_NONE}, {t + L"/sfx.exe", ARCHIVE_NONE},
    };
    for (const CASE& test : cases)
        EXPECT_EQ(typeOf(test.path), test.type) << Utf8(test.path);
    CString archive;
    EXPECT_NE(formats.FindFormat(zip + L"/src/main.c", &archive), nullptr);
    EXPECT_EQ(archive, zip);
    EXPECT_EQ(formats.FindFormat(t + L"/noext", &archive), nullptr);
    EXPECT_EQ(archive, CString());

    // With "EXE" on, a program file that opens as ZIP is one; a plain one is not.
    formats.m_arrArchiveTypes.Add(L"EXE");
    EXPECT_EQ(typeOf(t + L"/sfx.exe"), ARCHIVE_EXE_ZIP);
    EXPECT_EQ(typeOf(t + L"/plain.exe"), ARCHIVE_NONE);

    // A folder of other types lists them with their type; opening one says it cannot be opened.
    ASSERT_TRUE(tree->SelectPath(t));
    EXPECT_EQ(ChildTexts(tree, tree->GetSelection()),
              (std::vector<std::string>{"sfx.exe", "x.001", "x.abc", "x.tar", "x.tar.gz", "x.tbz2", "x.xz", "Y.ABC"}));
    std::string text, caption;
    OneBox([&] { tree->SelectPath(t + L"/x.tar"); }, &text, &caption);
    EXPECT_EQ(caption, "Error Opening Archive");
    EXPECT_EQ(text, "Cannot open the archive.\n\n" + Utf8(CTarArchiveReader::kErrorNotTar));
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, ExtractCommandEqualsUnzipAndRefusesASecondOperation)
{
    CScratchHome home;
    CString zip = MakeZipOfTree(home.Scratch());
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    CVeskFileTree* fileTree = frame->GetFileTree();

    // With folders unpacked without their paths, the folder's own name
    // stays: dest holds what unzip puts into the folder's parent.
    struct CASE { const wchar_t* item; const char* pattern; const wchar_t* dest; BYTE bFoldersWithoutPaths;
                  const wchar_t* refBelow; } cases[] = {
        {L"/src/lib", "src/lib/*", L"out-folder", 1, L"/src"},
        {L"/src/lib", "src/lib/*", L"out-folder-paths", 0, L""},
        {L"/nest", "nest/*", L"out-nest", 1, L""},
        {L"", "*", L"out-archive", 1, L""},
        {L"/src/main.c", nullptr, L"out-file", 1, L""},
    };
    for (const CASE& test : cases)
        ASSERT_TRUE(CreateDirectoryW(home.Scratch() / test.dest));
    const CString once = home.Scratch() / L"out-once";
    ASSERT_TRUE(CreateDirectoryW(once));
    ASSERT_TRUE(CreateDirectoryW(home.Scratch() / L"out-drop"));
    for (const CASE& test : cases) {
        CString dest = home.Scratch() / test.dest;
        CString ref = home.Scratch() / (CString(test.dest) + L"-ref");
        frame->m_iniUnpack.bFoldersWithoutPaths = test.bFoldersWithoutPaths;
        ASSERT_TRUE(fileTree->SelectPath(dest));
        ASSERT_TRUE(tree->SelectPath(zip + test.item));
        ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_EXTRACT)) << Utf8(dest);

        bool bHookRan = false;
        CArchiveOperations::UnpackStartHook() = [&](CUnpackProgress* dialog) {
            bHookRan = true;
            EXPECT_TRUE(dialog->IsShown());
            EXPECT_TRUE(frame->IsArchiveUnpackRunning());
            // While it runs, no second operation may take the reader over.
            IArchiveReader* running = tree->GetOperations().GetReader();
            EXPECT_NE(running, nullptr);
            EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_EXTRACT));
            tree->ExtractItem(zip, dest);
            tree->OpenItem();
            EXPECT_EQ(tree->GetOperations().GetReader(), running);
        };
        dock->RunCommand(ID_ARCHIVE_EXTRACT);
        CArchiveOperations::UnpackStartHook() = nullptr;
        EXPECT_TRUE(bHookRan);
        EXPECT_FALSE(frame->IsArchiveUnpackRunning());
        EXPECT_EQ(tree->GetOperations().GetReader(), nullptr);

        if (test.pattern) {
            ASSERT_EQ(RunCommand({"unzip", "-q", Utf8(zip), test.pattern, "-d", Utf8(ref)}), 0);
            std::string difference;
            EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest), Utf8(ref + test.refBelow)}, &difference), 0) << difference;
        } else {
            // A single file goes without its stored path (the default option).
            EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/main.c"), "content of tree/src/main.c");
        }
    }

    // With the refresh for each item off, the file tree refreshes once, at
    // the end, down to the last path written.
    ASSERT_TRUE(fileTree->SelectPath(once));
    frame->m_bRefreshFileBrowserTreeWithAddingOfEachItem = 0;
    frame->ForceFileTreeRefresh(false);
    ASSERT_TRUE(tree->SelectPath(zip + L"/nest"));
    dock->RunCommand(ID_ARCHIVE_EXTRACT);
    EXPECT_TRUE(frame->IsFileTreeRefreshForced());
    EXPECT_EQ(frame->GetLastFileTreeUpdatePath(), once + L"/nest/inner/deep/x.txt");
    EXPECT_EQ(fileTree->GetItemPath(fileTree->GetSelection()), once + L"/nest/inner/deep/x.txt");
    frame->m_bRefreshFileBrowserTreeWithAddingOfEachItem = 1;

    // An item dropped on a folder of the file tree is extracted into it.
    const CString dropped = home.Scratch() / L"out-drop";
    ASSERT_TRUE(fileTree->SelectPath(dropped));
    ASSERT_TRUE(tree->SelectPath(zip + L"/docs"));
    tree->m_pReportTree = fileTree;
    fileTree->m_hTargetItem = fileTree->GetSelection();
    tree->DropTreeItem(tree->GetSelection(), fileTree->GetSelection());
    EXPECT_EQ(CScratchFolder::ReadFile(dropped + L"/docs/Guide.md"), "content of tree/docs/Guide.md");

    // Extract needs a folder selected in the file browser.
    ASSERT_TRUE(fileTree->SelectPath(home.Scratch() / L"tree/top.txt"));
    ASSERT_TRUE(tree->SelectPath(zip));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_EXTRACT));
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, StopAnsweredYesEndsTheExtractionWithoutAnError)
{
    CScratchHome home;
    for (int i = 0; i < 20; ++i)
        home.Scratch().WriteFile(CString::FromUtf8("big/part" + std::to_string(i) + ".bin"),
                                 std::string(300000, static_cast<char>('a' + i)));
    ASSERT_EQ(RunIn(home.Scratch().Path(), "zip -qr big.zip big"), 0);
    CString zip = home.Scratch() / L"big.zip";
    CString dest = home.Scratch() / L"dest";
    ASSERT_TRUE(CreateDirectoryW(dest));
    CScopedHost scope;
    scope.host.boxAnswers.push_back(IDYES);

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveOperations::UnpackStartHook() = [&](CUnpackProgress* dialog) {
        EXPECT_EQ(tree->GetOperations().GetUnpackStopWnd(), dialog->GetSafeHwnd());
        // Closing the main window now only asks the extraction to stop.
        frame->Close();
        EXPECT_TRUE(frame->IsShown());
    };
    tree->ExtractItem(zip + L"/big", dest);
    CArchiveOperations::UnpackStartHook() = nullptr;
    // A stop the user confirmed is no failure: no message box follows the question.
    ASSERT_EQ(scope.host.asked.size(), 1u);
    EXPECT_EQ(Utf8(scope.host.asked.front().strText), "Interrupt the unpack?");
    std::vector<FOLDERITEM> written;
    ListFolder(dest + L"/big", written);
    EXPECT_LT(written.size(), 20u);
    EXPECT_FALSE(frame->IsArchiveUnpackRunning());
    CloseBrowserFrame(frame);
}

// Labels are the names as they are: underscores and "&" are no mnemonics.
TEST(ArchiveBrowser, LabelsAreTheNamesAsTheyAre)
{
    CScratchHome home;
    const CString zip = home.Scratch() / L"__z__&_.zip";
    ASSERT_EQ(RunCommand({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('__a__b__/x_y.txt','x')\n"
                          "z.writestr('__a__b__/R&D__1.txt','r')\n"
                          "z.close()\n",
                          Utf8(zip)}),
              0);
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    ASSERT_TRUE(tree->SelectPath(zip + L"/__a__b__/x_y.txt"));
    wxTreeItemId file = tree->GetSelection();
    wxTreeItemId folder = tree->GetItemParent(file);
    EXPECT_EQ(tree->GetItemText(file).utf8_string(), "x_y.txt");
    EXPECT_EQ(tree->GetItemText(folder).utf8_string(), "__a__b__");
    EXPECT_EQ(tree->GetItemText(tree->GetItemParent(folder)).utf8_string(), "__z__&_.zip");
    EXPECT_EQ(ChildTexts(tree, folder), (std::vector<std::string>{"R&D__1.txt", "x_y.txt"}));
    CVeskFileTree* fileTree = frame->GetFileTree();
    ASSERT_TRUE(fileTree->SelectPath(zip));
    EXPECT_EQ(fileTree->GetItemText(fileTree->GetSelection()).utf8_string(), "__z__&_.zip");
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, HostileEntryNamesWriteNothingOutside)
{
    CScratchHome home;
    CString zip = home.Scratch() / L"evil.zip";
    ASSERT_EQ(RunCommand({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('../evil.txt','x')\n"
                          "z.writestr('/abs.txt','y')\n"
                          "z.writestr('ok/x.txt','z')\n"
                          "z.writestr('ok/../../up.txt','w')\n"
                          "z.close()\n",
                          Utf8(zip)}),
              0);
    CString dest = home.Scratch() / L"dest/inner";
    ASSERT_TRUE(CreateDirectoryW(home.Scratch() / L"dest") && CreateDirectoryW(dest));
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    std::string text, caption;
    OneBox([&] { tree->ExtractItem(zip, dest); }, &text, &caption);
    EXPECT_EQ(caption, "Error Unpacking Archive");
    EXPECT_EQ(text, "Cannot unpack the archive " + Utf8(zip) + ".\n\n" + Utf8(CZipUnpacker::kErrorUnsafeName));
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/ok/x.txt"), "z");
    for (const wchar_t* outside : {L"evil.txt", L"up.txt", L"dest/evil.txt", L"dest/up.txt", L"abs.txt"})
        EXPECT_FALSE(PathExists(home.Scratch() / outside)) << Utf8(CString(outside));
    EXPECT_FALSE(PathExists(L"/abs.txt"));
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, OpenedEntryGoesToTheTemporaryFolderWithoutExecuteBits)
{
    CScratchHome home;
    CString zip = home.Scratch() / L"tools.zip";
    ASSERT_EQ(RunCommand({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "i=zipfile.ZipInfo('bin/tool.sh')\n"
                          "i.create_system=3\n"
                          "i.external_attr=0o100755<<16\n"
                          "z.writestr(i,'#!/bin/sh\\necho hi\\n')\n"
                          "l=zipfile.ZipInfo('bin/link')\n"
                          "l.create_system=3\n"
                          "l.external_attr=0o120777<<16\n"
                          "z.writestr(l,'/etc/passwd')\n"
                          "z.writestr('bin/sub/','')\n"
                          "z.close()\n",
                          Utf8(zip)}),
              0);
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    std::vector<CString> opened;
    auto saved = CArchiveOperations::OpenHook();
    CArchiveOperations::OpenHook() = [&](const CString& path, CString&) {
        opened.push_back(path);
        return true;
    };

    // Off: nothing; a folder entry: nothing; a file: written and opened.
    ASSERT_TRUE(tree->SelectPath(zip + L"/bin/tool.sh"));
    frame->m_bEnableDoubleClickToOpenAFileFromArchive = 0;
    tree->OpenItem();
    EXPECT_TRUE(opened.empty());
    frame->m_bEnableDoubleClickToOpenAFileFromArchive = 1;
    ASSERT_TRUE(tree->SelectPath(zip + L"/bin/sub"));
    tree->OpenItem();
    EXPECT_TRUE(opened.empty());
    home.Scratch().WriteFile(L"cache/Vesk-ZIP.Temp/tool.sh", "older copy");
    ASSERT_TRUE(tree->SelectPath(zip + L"/bin/tool.sh"));
    tree->OpenItem();
    // A symbolic-link entry opened for viewing stays a file holding its text.
    ASSERT_TRUE(tree->SelectPath(zip + L"/bin/link"));
    tree->OpenItem();
    CArchiveOperations::OpenHook() = saved;

    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], frame->GetTempFolder() + L"/tool.sh");
    EXPECT_EQ(CScratchFolder::ReadFile(opened[0]), "#!/bin/sh\necho hi\n");
    struct stat st {};
    ASSERT_EQ(::lstat(Utf8(opened[0]).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_EQ(opened[1], frame->GetTempFolder() + L"/link");
    ASSERT_EQ(::lstat(Utf8(opened[1]).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(CScratchFolder::ReadFile(opened[1]), "/etc/passwd");
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, PaneCommandsFollowTheSelection)
{
    CScratchHome home;
    CString zip = MakeZipOfTree(home.Scratch());
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;

    frame->ClearArchiveHistory();
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_BACK));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_FORWARD));
    ASSERT_TRUE(tree->SelectPath(zip));
    ASSERT_TRUE(tree->SelectPath(zip + L"/docs"));
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_BACK));
    dock->RunCommand(ID_ARCHIVE_BACK);
    EXPECT_EQ(frame->GetArchiveView()->GetSelectedPath(), zip);
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_FORWARD));
    dock->RunCommand(ID_ARCHIVE_FORWARD);
    EXPECT_EQ(frame->GetArchiveView()->GetSelectedPath(), zip + L"/docs");

    // Sync with File Browser on an entry selects the folder that holds the archive.
    ASSERT_TRUE(tree->SelectPath(zip + L"/docs/readme.txt"));
    dock->RunCommand(ID_ARCHIVE_SYNC);
    EXPECT_EQ(frame->GetFileTree()->GetItemPath(frame->GetFileTree()->GetSelection()), home.Scratch().Path());

    // The rules of the table for commands still waiting for their operations.
    EXPECT_TRUE(dock->IsCommandAllowed(ID_ARCHIVE_PROPERTIES));
    EXPECT_TRUE(dock->IsCommandAllowed(ID_ARCHIVE_RENAME));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_ARCHIVE_EMAIL));
    ASSERT_TRUE(tree->SelectPath(zip));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_ARCHIVE_PROPERTIES));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_ARCHIVE_RENAME));
    EXPECT_TRUE(dock->IsCommandAllowed(ID_ARCHIVE_EMAIL));
    // On the archive itself: Create Folder and Find, not Rename, Delete or Properties.
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_CREATE_FOLDER));
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_FIND));
    for (int id : {ID_ARCHIVE_BOOKMARKS, ID_ARCHIVE_RENAME, ID_ARCHIVE_DELETE, ID_ARCHIVE_PROPERTIES})
        EXPECT_FALSE(dock->IsCommandEnabled(id)) << id;
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_EMAIL));
    // The frame has its add-bookmark dialog.
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_ADD_BOOKMARK));

    // Without a Quick Access root the menu offers neither Quick Access command.
    auto* app = GetVeskZipApp();
    BYTE saved = app->m_bArchiveQuickAccess;
    app->m_bArchiveQuickAccess = 0;
    std::unique_ptr<wxMenu> menu(dock->CreateContextMenu());
    EXPECT_EQ(menu->FindItem(ID_ARCHIVE_ADD_TO_QUICK_ACCESS), nullptr);
    EXPECT_EQ(menu->FindItem(ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS), nullptr);
    EXPECT_NE(menu->FindItem(ID_ARCHIVE_PROPERTIES), nullptr);
    app->m_bArchiveQuickAccess = saved;
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, ProgressDialogsTickAndOnlyPostTheirStop)
{
    struct CASE { bool bUnpack; UINT progress; UINT tick; UINT stop; const char* caption; } cases[] = {
        {true, WM_UNPACK_PROGRESS, WM_UNPACK_TICK, WM_UNPACK_STOP, "Unpack Progress"},
        {false, WM_PACK_PROGRESS, WM_PACK_TICK, WM_PACK_STOP, "Pack Progress"},
    };
    for (const CASE& test : cases) {
        std::uint32_t now = 1000;
        CProgressDialog::CLOCK clock = [&now] { return now; };
        CProgressDialog* dialog = test.bUnpack ? static_cast<CProgressDialog*>(new CUnpackProgress(clock))
                                               : new CPackProgress(clock);
        EXPECT_EQ(dialog->GetTitle().utf8_string(), test.caption);
        EXPECT_TRUE(dialog->m_strElapsed.IsEmpty());
        now += 3725 * 1000 + 999;
        ::SendMessage(dialog->GetSafeHwnd(), test.tick, 0, 0);
        EXPECT_EQ(Utf8(dialog->m_strElapsed), "Elapsed time: 1:02:05");
        EXPECT_EQ(dialog->m_nElapsedSeconds, 3725);

        CString name = L"docs/readme.txt";
        ::SendMessage(dialog->GetSafeHwnd(), test.progress, 40, reinterpret_cast<LPARAM>(name.GetString()));
        ::SendMessage(dialog->GetSafeHwnd(), test.progress, 250, 0);
        EXPECT_EQ(dialog->m_progress->GetValue(), 100);
        auto* item = dynamic_cast<wxStaticText*>(dialog->FindWindow(CProgressDialog::IDC_PROGRESS_ITEM));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetLabelText().utf8_string(), "docs/readme.txt");

        // Stop and Esc post the stop message and leave the dialog open.
        dialog->OnCancel();
        EXPECT_TRUE(TakePendingStop(dialog->GetSafeHwnd(), test.stop));
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        dialog->ProcessWindowEvent(escape);
        EXPECT_TRUE(TakePendingStop(dialog->GetSafeHwnd(), test.stop));
        EXPECT_TRUE(dialog->IsShown());
        // The engine may rename the window (a rewrite shows "Copy Progress").
        EXPECT_TRUE(SetWindowText(dialog->GetSafeHwnd(), L"Copy Progress"));
        EXPECT_EQ(dialog->GetTitle().utf8_string(), "Copy Progress");
        dialog->Destroy();
    }
    PumpEvents(50);
}

namespace {

// Presses Esc in a confirmation dialog and returns what the dialog made of it.
template <class T>
class CPressEscape : public wxExpectModalBase<T>
{
protected:
    int OnInvoked(T* dialog) const override
    {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        dialog->ProcessWindowEvent(escape);
        return dialog->GetReturnCode();
    }
};

} // namespace

TEST(ArchiveBrowser, ConfirmationsAnswerEscapeAsNoOrCancel)
{
    CConfirmDelete remove;
    remove.m_strCaption = L"Confirm Folder Delete";
    remove.m_nIconMode = -1;
    remove.m_strIconPath = L"/nowhere/a.zip/folder";
    remove.m_nHelpKind = 3;
    int result = 0;
    wxTEST_DIALOG(result = remove.DoModal(), CPressEscape<CConfirmDelete>());
    EXPECT_EQ(result, 2);
    EXPECT_EQ(remove.GetTitle().utf8_string(), "Confirm Folder Delete");
    EXPECT_EQ(remove.m_nHelpContext, 512);

    CConfirmRename rename;
    wxTEST_DIALOG(result = rename.DoModal(), CPressEscape<CConfirmRename>());
    EXPECT_EQ(result, 2);
    EXPECT_EQ(rename.GetTitle().utf8_string(), "Confirm File Rename");

    browsers::CConfirmReplace replace;
    replace.m_strExistingPath = L"noextension";
    wxTEST_DIALOG(result = replace.DoModal(), CPressEscape<browsers::CConfirmReplace>());
    EXPECT_EQ(result, 4);
    EXPECT_TRUE(browsers::CConfirmReplace::GetIconForPath(L"/no/such/folder", -1).IsOk());
    EXPECT_FALSE(browsers::CConfirmReplace::GetIconForPath(L"x.txt", 7).IsOk());
}

namespace {

// A format that exists only in this test: a file beginning with "VKT1" holds
// the entries of a fixed table. It plugs into the program through one
// adapter, one table row and its registration, as every reader does.
struct TABLEENTRY
{
    const wchar_t* pszPath; // folder entries end with "/"
    const char* pszData;
};
const TABLEENTRY kTableEntries[] = {
    {L"docs/", nullptr},      {L"docs/a.txt", "alpha"}, {L"docs/deep/b.txt", "beta"},
    {L"Empty/", nullptr},     {L"top.txt", "top"},
};
constexpr int kTableType = 200;

class CTableReader : public IArchiveReader
{
public:
    bool Open(const CString& archivePath) override
    {
        m_bOpen = CScratchFolder::ReadFile(archivePath).rfind("VKT1", 0) == 0;
        m_strError = m_bOpen ? CString() : CString(L"(Not a table archive.)");
        return m_bOpen;
    }
    bool Close() override { return std::exchange(m_bOpen, false); }
    bool StartWalk(const CString&, bool) override
    {
        m_nNext = 0;
        return m_bOpen;
    }
    WALKSTEP NextEntry(ARCHIVEENTRY& entry) override
    {
        if (m_nNext >= std::size(kTableEntries))
            return WALKSTEP::End;
        entry = ARCHIVEENTRY();
        entry.strPath = kTableEntries[m_nNext].pszPath;
        entry.bIsFolder = kTableEntries[m_nNext].pszData ? 0 : 1;
        ++m_nNext;
        return WALKSTEP::Entry;
    }
    bool IsFolder(const CString& path) override
    {
        for (const TABLEENTRY& e : kTableEntries)
            if (CString(e.pszPath).Find(path + L"/") == 0)
                return true;
        return false;
    }
    CString GetFileOutputInfo(const CString& path) override { return L"Table entry " + path; }
    CString GetFolderOutputInfo(const CString& folder) override { return L"Table folder " + folder; }
    CString GetArchiveOutputInfo() override { return L"Table of 5 entries"; }
    void PrepareUnpack(const INIUNPACK& ini, HWND, CWnd*) override { m_ini = ini; }
    bool UnpackFile(const CString& path, const CString& target) override
    {
        return Write(target, [&](const CString& p) { return p == path; }, m_ini.bFilesWithoutPaths ? -1 : 0);
    }
    bool UnpackFolder(const CString& folder, const CString& target) override
    {
        const int keep = m_ini.bFoldersWithoutPaths ? folder.ReverseFind(L'/') + 1 : 0;
        return Write(target, [&](const CString& p) { return p.Find(folder + L"/") == 0; }, keep);
    }
    bool UnpackArchive(const CString& target) override
    {
        return Write(target, [](const CString&) { return true; }, 0);
    }
    bool IsInterrupted() const override { return false; }
    void SetIniYesToAll(const INIYESTOALL& answers) override { m_answers = answers; }
    void GetIniYesToAll(INIYESTOALL& answers) const override { answers = m_answers; }
    CString GetDetailedError() const override { return m_strError; }

private:
    // Writes the selected files below target; skip characters of each path
    // are left out (-1: all but the file name).
    template <class SELECT>
    bool Write(const CString& target, SELECT select, int skip)
    {
        bool any = false;
        for (const TABLEENTRY& e : kTableEntries) {
            CString path = e.pszPath;
            if (!e.pszData || !select(path))
                continue;
            CString relative = skip < 0 ? GetFileNamePart(path) : path.Mid(skip);
            std::string file = (target + L"/" + relative).ToUtf8();
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::ofstream(file) << e.pszData;
            any = true;
        }
        return any;
    }

    bool m_bOpen = false;
    std::size_t m_nNext = 0;
    INIUNPACK m_ini;
    INIYESTOALL m_answers;
    CString m_strError;
};

ARCHIVEFORMAT TableFormat()
{
    ARCHIVEFORMAT row;
    row.nType = kTableType;
    row.strName = L"Table";
    row.straExtensions = {L"VKT"};
    row.fnCreateReader = [] { return std::unique_ptr<IArchiveReader>(std::make_unique<CTableReader>()); };
    row.options = {MakeArchiveOption(L"VKT", L"Table archive (*.vkt)", ARCHIVE_PAGE_ORDER_ADDED, true,
                                     L"application/x-vesk-table")};
    return row;
}

// The table format registered for one test.
struct CTableRegistration
{
    CTableRegistration() { CArchiveFormats::RegisterFormat(TableFormat()); }
    ~CTableRegistration() { CArchiveFormats::UnregisterFormat(kTableType); }
};

bool Holds(const CStringArray& list, const wchar_t* text)
{
    return std::find(list.begin(), list.end(), CString(text)) != list.end();
}

} // namespace

TEST(ArchiveBrowser, AFormatPlugsInThroughOneAdapterAndOneRow)
{
    CScratchHome home;
    const CString archive = home.Scratch().WriteFile(L"t/list.vkt", "VKT1");
    const CString bad = home.Scratch().WriteFile(L"t/bad.vkt", "nothing");
    const CString dest = home.Scratch() / L"dest";
    ASSERT_TRUE(CreateDirectoryW(dest));
    CTableRegistration registration;
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;

    // Its switch is on from the first run: in the options file, the enabled
    // list and the browser's copy of it; its extension is among the
    // associations, with the MIME type its row names.
    CIniFile ini(home.OptionsFile());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString(L"Additional archives", L"VKT"), CString(L"1"));
    EXPECT_TRUE(Holds(frame->m_arrEnabledArchiveTypes, L"VKT"));
    EXPECT_TRUE(Holds(tree->GetFormats().m_arrArchiveTypes, L"VKT"));
    EXPECT_TRUE(Holds(frame->m_arrArchiveExtensions, L".VKT"));
    EXPECT_EQ(GetExtensionMimeType(L".vkt"), CString(L"application/x-vesk-table"));

    // The Archive Types page shows it before the program-file check; switched
    // off there and saved, it reads back off.
    const std::vector<CString> rows = GetAdditionalArchiveRows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[18], CString(L"Table archive (*.vkt)"));
    {
        CVeskZipOptions options;
        options.FillArchiveTypeLists();
        ASSERT_TRUE(options.LoadOptions());
        std::vector<bool> checks = LoadArchiveTypes(options.m_arrEnabledArchiveTypes);
        ASSERT_TRUE(checks[18]);
        checks[18] = false;
        EXPECT_TRUE(SaveArchiveTypes(checks, options.m_arrEnabledArchiveTypes, options.m_arrDisabledArchiveTypes));
        ASSERT_TRUE(options.SaveOptions(false));
        CVeskZipOptions reread;
        reread.FillArchiveTypeLists();
        ASSERT_TRUE(reread.LoadOptions());
        EXPECT_FALSE(Holds(reread.m_arrEnabledArchiveTypes, L"VKT"));
        EXPECT_TRUE(Holds(reread.m_arrDisabledArchiveTypes, L"VKT"));
        EXPECT_FALSE(LoadArchiveTypes(reread.m_arrEnabledArchiveTypes)[18]);
    }

    // Listed as an archive, level by level, folders first.
    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"t"));
    EXPECT_EQ(ChildTexts(tree, tree->GetSelection()), (std::vector<std::string>{"bad.vkt", "list.vkt"}));
    ASSERT_TRUE(tree->SelectPath(archive));
    EXPECT_EQ(tree->GetFormats().FindFormat(archive)->nType, kTableType);
    wxTreeItemId item = tree->GetSelection();
    EXPECT_EQ(ChildTexts(tree, item), (std::vector<std::string>{"docs", "Empty", "top.txt"}));
    EXPECT_TRUE(tree->ItemHasChildren(ChildNamed(tree, item, "docs")));
    EXPECT_FALSE(tree->ItemHasChildren(ChildNamed(tree, item, "Empty")));
    EXPECT_EQ(Utf8(StatusText(frame)), "Table of 5 entries");

    // Described in the reader's words.
    ASSERT_TRUE(tree->SelectPath(archive + L"/docs/deep/b.txt"));
    EXPECT_EQ(Utf8(StatusText(frame)), "Table entry docs/deep/b.txt");
    ASSERT_TRUE(tree->SelectPath(archive + L"/docs"));
    EXPECT_EQ(Utf8(StatusText(frame)), "Table folder docs");
    // Nothing edits it: its row gives no abilities.
    EXPECT_FALSE(dock->IsCommandAllowed(ID_ARCHIVE_RENAME));

    // Extracted by the Extract command.
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(dest));
    frame->m_iniUnpack.bFoldersWithoutPaths = 1;
    ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_EXTRACT));
    dock->RunCommand(ID_ARCHIVE_EXTRACT);
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/docs/a.txt"), "alpha");
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/docs/deep/b.txt"), "beta");
    EXPECT_FALSE(PathExists(dest + L"/top.txt"));

    // A file the reader refuses: the box carries its detailed text.
    std::string text, caption;
    OneBox([&] { tree->SelectPath(bad); }, &text, &caption);
    EXPECT_EQ(caption, "Error Opening Archive");
    EXPECT_EQ(text, "Cannot open the archive.\n\n(Not a table archive.)");
    EXPECT_EQ(Utf8(StatusText(frame)), "Invalid archive");
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, OpeningAnEntryThatFailsSaysWhy)
{
    CScratchHome home;
    CString zip = MakeZipOfTree(home.Scratch());
    CString bad = home.Scratch().WriteFile(L"bad.zip", std::string(200, 'x'));
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CArchiveOperations& operations = frame->GetArchiveTree()->GetOperations();
    frame->m_bEnableDoubleClickToOpenAFileFromArchive = 1;
    auto saved = CArchiveOperations::OpenHook();
    CArchiveOperations::OpenHook() = [](const CString&, CString& reason) {
        reason = L"(No program opens this kind of file.)";
        return false;
    };

    struct CASE {
        const char* what;
        std::function<void()> arrange;
        CString path;
        const char* caption;
        std::string text;
    };
    const CString temp = frame->GetTempFolder();
    CASE cases[] = {
        {"the archive cannot be opened", [] {}, bad + L"/x.txt", "Error Opening Archive",
         "Cannot open the archive.\n\n" + Utf8(CZipUnpacker::kErrorStructure)},
        {"no program takes the file", [] {}, zip + L"/docs/readme.txt", "Error Opening File",
         "Cannot open the file docs/readme.txt.\n\n(No program opens this kind of file.)"},
        {"the temporary folder cannot be made",
         [&] {
             // A file stands where the temporary folder belongs.
             ASSERT_EQ(RunCommand({"rm", "-rf", Utf8(temp)}), 0);
             home.Scratch().WriteFile(L"cache/Vesk-ZIP.Temp", "in the way");
             frame->SetTempFolder(CString());
         },
         zip + L"/docs/readme.txt", "Error Unpacking File",
         "Cannot unpack the file docs/readme.txt.\n\n(Cannot create the temporary folder " + Utf8(temp) +
             ": Not a directory.)"},
    };
    for (CASE& test : cases) {
        test.arrange();
        std::string text, caption;
        OneBox([&] { operations.OpenItem(test.path); }, &text, &caption);
        EXPECT_EQ(caption, test.caption) << test.what;
        EXPECT_EQ(text, test.text) << test.what;
        EXPECT_FALSE(operations.IsBusy());
        EXPECT_EQ(operations.GetReader(), nullptr);
    }
    CArchiveOperations::OpenHook() = saved;
    CloseBrowserFrame(frame);
}

TEST(ArchiveFormats, ProgramFilesAreProbedInTheOrderOfTheSwitchedOnTypes)
{
    CScratchFolder scratch;
    const CString rarInside = scratch.WriteFile(L"rar.exe", "MZ...Rar!");
    const CString plain = scratch.WriteFile(L"plain.exe", "MZ...");
    int zipProbes = 0;
    CArchiveFormats formats;
    // ZIP, JAR and XAP share one probe; RAR has its own.
    for (int type : {ARCHIVE_ZIP, ARCHIVE_JAR, ARCHIVE_XAP}) {
        ARCHIVEFORMAT row = *formats.GetFormat(type);
        row.fnProbe = [&zipProbes](const CString&) { return ++zipProbes, false; };
        formats.AddFormat(row);
    }
    ARCHIVEFORMAT rar = *formats.GetFormat(ARCHIVE_RAR);
    rar.fnProbe = [](const CString& path) { return CScratchFolder::ReadFile(path).find("Rar!") != std::string::npos; };
    rar.nProgramFileType = ARCHIVE_RAR;
    formats.AddFormat(rar);

    struct CASE { std::vector<const wchar_t*> types; CString path; int type; int probes; } cases[] = {
        {{L"ZIP", L"JAR", L"XAP", L"RAR", L"EXE"}, rarInside, ARCHIVE_RAR, 1},
        {{L"ZIP", L"JAR", L"XAP", L"RAR", L"EXE"}, plain, ARCHIVE_NONE, 1},
        {{L"ZIP", L"RAR"}, rarInside, ARCHIVE_NONE, 0},            // program files not probed
        {{L"ZIP", L"JAR", L"EXE"}, rarInside, ARCHIVE_NONE, 1},     // RAR switched off
    };
    for (const CASE& test : cases) {
        formats.m_arrArchiveTypes.RemoveAll();
        for (const wchar_t* type : test.types)
            formats.m_arrArchiveTypes.Add(type);
        zipProbes = 0;
        CString archive;
        const ARCHIVEFORMAT* format = formats.FindFormat(test.path + L"/inner/entry.txt", &archive);
        EXPECT_EQ(format ? format->nType : ARCHIVE_NONE, test.type) << Utf8(test.path);
        EXPECT_EQ(archive, format ? test.path : CString());
        // The shared probe runs once per test of the file.
        EXPECT_EQ(zipProbes, test.probes) << Utf8(test.path);
        EXPECT_EQ(formats.IsArchiveExtension(test.path), test.type != ARCHIVE_NONE);
    }
    // A found type without a reader makes no reader.
    rar.fnCreateReader = nullptr;
    formats.AddFormat(rar);
    EXPECT_EQ(CArchiveFormats::CreateReader(formats.GetFormat(ARCHIVE_RAR)), nullptr);
    EXPECT_NE(CArchiveFormats::CreateReader(formats.GetFormat(ARCHIVE_ZIP)), nullptr);
}

// ---- 7z archives and volumes ------------------------------------------------

namespace {

// The paths of a 7z archive as `7z l -slt` gives them, a folder (attributes
// beginning with D) with "/" after it.
std::vector<std::string> SevenZipNames(const CString& archive)
{
    std::string output;
    EXPECT_EQ(RunCommand({"7z", "l", "-slt", Utf8(archive)}, &output), 0) << output;
    std::vector<std::string> names;
    std::istringstream lines(output.substr(output.find("----------")));
    std::string path;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Path = ", 0) == 0)
            path = line.substr(7);
        else if (line.rfind("Attributes = ", 0) == 0 && !path.empty())
            names.push_back(line.compare(13, 1, "D") == 0 ? path + "/" : path);
    }
    return names;
}

// The tree of MakeZipOfTree (already written) packed by 7z a.
CString Make7zOfTree(const CScratchFolder& scratch, const std::string& name, const std::string& switches)
{
    EXPECT_EQ(RunIn(scratch / L"tree", "7z a -bd " + switches + " ../" + name +
                                           " src docs empty nest top.txt Zeta.txt alpha.txt >/dev/null"),
              0);
    return scratch / CString::FromUtf8(name);
}

// How often the scripted host asked for an archive's password.
std::size_t ArchivePasswordQuestions(const CScriptedEngineHost& host)
{
    std::size_t count = 0;
    for (const CScriptedEngineHost::Asked& asked : host.asked)
        count += asked.kind == CScriptedEngineHost::Asked::ArchivePassword ? 1 : 0;
    return count;
}

// An archive of the tree whose headers are encrypted, in a browser frame:
// the password is asked when its item expands and kept in list while the
// item stays expanded, so its levels, texts and an extraction (of nest into
// dest, an existing folder) ask nothing more; expanding the item again asks
// again. Leaves the archive's item selected and expanded with topItems
// children.
void CheckHeaderPasswordAskedOnceWhileExpanded(CMainFrame* frame, const CString& archive, const CString& password,
                                               const CString& dest, const CStringArray& list, std::size_t topItems)
{
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, password}};
        ASSERT_TRUE(tree->SelectPath(archive + L"/src/lib/a.c"));
        EXPECT_EQ(Utf8(StatusText(frame)).rfind("Modified - ", 0), 0u);
        ASSERT_TRUE(frame->GetFileTree()->SelectPath(dest));
        ASSERT_TRUE(tree->SelectPath(archive + L"/nest"));
        frame->GetArchiveView()->m_wndDock->RunCommand(ID_ARCHIVE_EXTRACT);
        EXPECT_EQ(ArchivePasswordQuestions(scope.host), 1u);
        EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/nest/inner/deep/x.txt"), "content of tree/nest/inner/deep/x.txt");
    }
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0], archive + L"*" + password);
    CScopedHost scope;
    scope.host.archivePasswordAnswers = {{PASSWORD_OK, password}};
    ASSERT_TRUE(tree->SelectPath(archive));
    wxTreeItemId item = tree->GetSelection();
    tree->Collapse(item);
    tree->Expand(item);
    EXPECT_EQ(ArchivePasswordQuestions(scope.host), 1u);
    EXPECT_EQ(ChildTexts(tree, item).size(), topItems);
}

} // namespace

namespace {

// An archive of the tree made by an outside tool, with the tool's own
// listing and extraction as the reference.
struct TOOLARCHIVE
{
    const wchar_t* name;   // the archive beside the tree
    const char* type;      // its switched-on type name
    const char* make;      // run inside the tree; ARCH is the archive's path
    const char* list;      // run beside it: one entry path a line, "/" separators
    const char* unpack;    // run inside an empty folder: the whole archive
    const char* topFolder; // the folder item extracted on its own
};

// A RAR 5 archive of the tree, made by the stored-RAR generator from the
// tree's own listing.
#define MAKE_RAR_OF_TREE                                                                                    \
    "find . -mindepth 1 | sort | python3 -c 'import json, os, sys; print(json.dumps([{\"name\": p[2:], "            \
    "\"dir\": True} if os.path.isdir(p) else {\"name\": p[2:], \"src\": p} for p in sys.stdin.read().split()]))'" \
    " | python3 " VESK_MAKE_RAR " 5 ARCH >/dev/null"
const char* const kMakeRar = MAKE_RAR_OF_TREE;
// One path a line as 7z lists them, a folder ending with "/".
const char* const kList7z =
    "7z l -ba -slt ARCH | awk '/^Path = /{p=substr($0,8)} /^Folder = /{print p ($3==\"+\" ? \"/\" : \"\")}'";
// The same for 7z archives, whose listing marks a folder by its attributes.
const char* const kList7zArchive =
    "7z l -ba -slt ARCH | awk '/^Path = /{p=substr($0,8)} "
    "/^Attributes = /{print p (substr($3,1,1)==\"D\" ? \"/\" : \"\")}'";

std::string Substitute(std::string command, const CString& archive)
{
    for (std::size_t at; (at = command.find("ARCH")) != std::string::npos;)
        command.replace(at, 4, "'" + Utf8(archive) + "'");
    return command;
}

} // namespace

TEST(SevenZipBrowser, ListsLevelByLevelLike7zAndExtractsLike7zX)
{
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    std::string big;
    for (int i = 0; i < 400; ++i)
        big += std::to_string(i * 7919) + "\n";
    home.Scratch().WriteFile(L"tree/src/big.txt", big); // spans several 1 KiB volumes
    const CString archive = Make7zOfTree(home.Scratch(), "tree.7z", "");
    // A volume set of the same tree, opened from its first volume.
    const CString volumes = Make7zOfTree(home.Scratch(), "vol.7z", "-v1k -mx0");
    ASSERT_TRUE(GetFileStatus(home.Scratch() / L"vol.7z.003").bExists);
    // Folders with no entry of their own.
    ASSERT_EQ(RunIn(home.Scratch() / L"tree", "7z a -bd ../t.7z docs/readme.txt nest/inner/deep/x.txt >/dev/null"), 0);
    const CString bare = home.Scratch() / L"t.7z";
    const std::vector<std::string> names = SevenZipNames(archive);
    ASSERT_FALSE(names.empty());
    for (const wchar_t* dest : {L"x-folder", L"x-archive", L"x-volumes", L"x-bare"})
        ASSERT_TRUE(CreateDirectoryW(home.Scratch() / dest));

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    for (const CString& path : {archive, volumes + L".001"}) {
        ASSERT_TRUE(tree->SelectPath(path)) << Utf8(path);
        wxTreeItemId item = tree->GetSelection();
        ASSERT_TRUE(tree->IsExpanded(item));
        int levels = 0;
        CheckLevel(tree, item, names, "", levels);
        EXPECT_EQ(levels, 7) << Utf8(path);
    }

    // docs of t.7z has no folder entry: it shows as a folder, with the
    // folder text, and extracts as a folder.
    ASSERT_TRUE(tree->SelectPath(bare));
    wxTreeItemId top = tree->GetSelection();
    EXPECT_EQ(ChildTexts(tree, top), (std::vector<std::string>{"docs", "nest"}));
    EXPECT_TRUE(tree->ItemHasChildren(ChildNamed(tree, top, "docs")));
    ASSERT_TRUE(tree->SelectPath(bare + L"/docs"));
    EXPECT_EQ(Utf8(StatusText(frame)).rfind("Files - 1, Folders - ", 0), 0u) << Utf8(StatusText(frame));

    // Extraction through the file browser equals 7z x of the same entries.
    CVeskFileTree* fileTree = frame->GetFileTree();
    struct CASE { CString item; const wchar_t* dest; CString archive; } cases[] = {
        {archive + L"/src/lib", L"x-folder", archive},
        {archive, L"x-archive", archive},
        {volumes + L".001/nest", L"x-volumes", volumes + L".001"},
        {bare + L"/nest", L"x-bare", bare},
    };
    frame->m_iniUnpack.bFoldersWithoutPaths = 1;
    for (const CASE& test : cases) {
        const CString dest = home.Scratch() / test.dest;
        const CString ref = home.Scratch() / (CString(test.dest) + L"-ref");
        ASSERT_TRUE(fileTree->SelectPath(dest));
        ASSERT_TRUE(tree->SelectPath(test.item));
        ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_EXTRACT)) << Utf8(test.item);
        {
            CScopedHost scope;
            dock->RunCommand(ID_ARCHIVE_EXTRACT);
            EXPECT_TRUE(scope.host.asked.empty()) << Utf8(test.item);
        }
        ASSERT_EQ(RunCommand({"7z", "x", "-bd", "-y", Utf8(test.archive), "-o" + Utf8(ref)}), 0);
        std::string difference;
        if (test.item == test.archive) {
            EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest), Utf8(ref)}, &difference), 0) << difference;
        } else {
            // The folder's own name stays below dest.
            const CString folder = GetFileNamePart(test.item);
            CString below = test.item.Mid(test.archive.GetLength());
            EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest + L"/" + folder), Utf8(ref + below)}, &difference), 0)
                << difference;
            std::string listing;
            RunCommand({"ls", Utf8(dest)}, &listing);
            EXPECT_EQ(listing, Utf8(folder) + "\n");
        }
    }
    CloseBrowserFrame(frame);
}

TEST(SevenZipBrowser, PasswordsAreAskedOncePerExtractionOrWhileExpanded)
{
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    const CString data = Make7zOfTree(home.Scratch(), "data.7z", "-psecret");
    const CString headers = Make7zOfTree(home.Scratch(), "headers.7z", "'-pa*b' -mhe=on");
    for (const wchar_t* dest : {L"p-one", L"p-two", L"h-out"})
        ASSERT_TRUE(CreateDirectoryW(home.Scratch() / dest));
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    CVeskFileTree* fileTree = frame->GetFileTree();
    CVeskZipApp* app = GetVeskZipApp();
    ASSERT_NE(app, nullptr);

    // Encrypted data, plain headers: the listing asks nothing, each
    // extraction asks once, and nothing is remembered.
    {
        CScopedHost scope;
        ASSERT_TRUE(tree->SelectPath(data + L"/src"));
        EXPECT_EQ(ArchivePasswordQuestions(scope.host), 0u);
    }
    for (const wchar_t* dest : {L"p-one", L"p-two"}) {
        ASSERT_TRUE(fileTree->SelectPath(home.Scratch() / dest));
        ASSERT_TRUE(tree->SelectPath(data + L"/src"));
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"secret"}, {PASSWORD_OK, L"secret"}};
        dock->RunCommand(ID_ARCHIVE_EXTRACT);
        EXPECT_EQ(ArchivePasswordQuestions(scope.host), 1u) << Utf8(CString(dest));
        EXPECT_EQ(CScratchFolder::ReadFile(home.Scratch() / dest + L"/src/main.c"), "content of tree/src/main.c");
    }
    EXPECT_EQ(app->m_arr7zPasswords.GetSize(), 0);

    // Encrypted headers: asked when the archive item expands, remembered
    // while it stays expanded, asked anew when it is expanded again. A "*"
    // in the password is kept whole.
    CheckHeaderPasswordAskedOnceWhileExpanded(frame, headers, L"a*b", home.Scratch() / L"h-out", app->m_arr7zPasswords,
                                              7);
    {
        CScopedHost scope;
        const wxTreeItemId item = tree->GetSelection();
        // Cancel: the archive cannot be opened and nothing stays remembered.
        tree->Collapse(item);
        scope.host.boxAnswers = {IDOK};
        tree->Expand(item);
        EXPECT_EQ(ArchivePasswordQuestions(scope.host), 1u);
        EXPECT_EQ(app->m_arr7zPasswords.GetSize(), 0);
    }
    CloseBrowserFrame(frame);
}

// Encrypted headers: every prompt names the archive; a wrong password is
// said to be wrong and asked again, Cancel ends with one failure text, and
// the listing that finally opens clears the failure its selection left.
TEST(SevenZipBrowser, AWrongHeaderPasswordIsAskedAgain)
{
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    const CString headers = Make7zOfTree(home.Scratch(), "headers.7z", "-psecret -mhe=on");
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    using Asked = CScriptedEngineHost::Asked;
    auto kinds = [&headers](const CScriptedEngineHost& host) {
        std::vector<Asked::Kind> list;
        for (const Asked& asked : host.asked) {
            list.push_back(asked.kind);
            if (asked.kind == Asked::ArchivePassword) {
                EXPECT_EQ(asked.strText, headers);
            }
        }
        return list;
    };

    {
        CScopedHost scope; // nothing queued: every prompt is cancelled
        scope.host.boxAnswers = {IDOK};
        ASSERT_TRUE(tree->SelectPath(headers));
        EXPECT_EQ(Utf8(StatusText(frame)), "Invalid archive");
    }
    const wxTreeItemId item = tree->GetSelection();
    tree->Collapse(item);
    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"wrong"}, {PASSWORD_OK, L"secret"}};
        scope.host.boxAnswers = {IDOK};
        tree->Expand(item);
        EXPECT_EQ(kinds(scope.host),
                  (std::vector<Asked::Kind>{Asked::ArchivePassword, Asked::Box, Asked::ArchivePassword}));
        if (scope.host.asked.size() == 3) {
            EXPECT_EQ(Utf8(scope.host.asked[1].strText), "Wrong password, or the archive is damaged.");
            EXPECT_EQ(Utf8(scope.host.asked[1].strCaption), "Vesk-ZIP Archiver");
        }
        EXPECT_EQ(ChildTexts(tree, item).size(), 7u);
        EXPECT_EQ(Utf8(StatusText(frame)), "");
    }
    tree->Collapse(item);
    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"wrong"}};
        scope.host.boxAnswers = {IDOK, IDOK};
        tree->Expand(item);
        // Wrong, said so, asked again, cancelled: one failure text.
        EXPECT_EQ(kinds(scope.host), (std::vector<Asked::Kind>{Asked::ArchivePassword, Asked::Box,
                                                               Asked::ArchivePassword, Asked::Box}));
        if (scope.host.asked.size() == 4) {
            EXPECT_EQ(Utf8(scope.host.asked[3].strText).rfind("Cannot open the archive.", 0), 0u)
                << Utf8(scope.host.asked[3].strText);
        }
        // Nothing listed, and the item keeps its expand button for the next try.
        EXPECT_FALSE(tree->IsExpanded(item));
        EXPECT_TRUE(tree->ItemHasChildren(item));
        EXPECT_EQ(ChildTexts(tree, item), std::vector<std::string>{""});
    }
    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"secret"}};
        tree->Expand(item);
        EXPECT_EQ(kinds(scope.host), std::vector<Asked::Kind>{Asked::ArchivePassword});
        EXPECT_EQ(ChildTexts(tree, item).size(), 7u);
    }
    CloseBrowserFrame(frame);
}

// A RAR archive whose headers are encrypted (made by the rar program):
// expanding it asks once, and while it stays expanded its levels, texts and
// extractions ask nothing more; expanding it again asks again.
TEST(RarBrowser, EncryptedHeadersAreAskedOnceWhileExpanded)
{
    if (RunIn(CString(L"/"), "command -v rar >/dev/null") != 0)
        GTEST_SKIP() << "the rar program is not installed (Debian's non-free rar; scripts/setup.sh tries it)";
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    EXPECT_EQ(RunIn(home.Scratch() / L"tree", "rar a -idq -ma5 -hpsecret ../headers.rar src docs nest top.txt"), 0);
    ASSERT_TRUE(CreateDirectoryW(home.Scratch() / L"h-out"));
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskZipApp* app = GetVeskZipApp();
    ASSERT_NE(app, nullptr);
    CheckHeaderPasswordAskedOnceWhileExpanded(frame, home.Scratch() / L"headers.rar", L"secret",
                                              home.Scratch() / L"h-out", app->m_arrRarPasswords, 4);
    CloseBrowserFrame(frame);
}

// Remembered passwords belong to one archive path, compared exactly, and to
// one format's list: X.7z and x.7z in one folder keep one entry each, and a
// RAR archive's password goes to the RAR list. Selecting an archive's item
// while it is collapsed asks for its password and remembers nothing.
TEST(SevenZipBrowser, RememberedPasswordsArePerExactPathAndPerFormat)
{
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    // Two archives whose names differ only in case, each with its password.
    const CString upper = home.Scratch() / L"X.7z", lower = home.Scratch() / L"x.7z";
    for (const char* name : {"X", "x"})
        Make7zOfTree(home.Scratch(), std::string(name) + ".7z",
                     std::string("-mhe=on -p") + (*name == 'X' ? "one" : "two"));
    const CString rar = DecodeRarSample("rar_encryption_header.rar", home.Scratch().Path());
    ASSERT_FALSE(rar.IsEmpty()) << "libarchive's RAR samples are missing (scripts/setup.sh fetches them)";
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    tree->GetFormats().m_arrArchiveTypes.Add(L"RAR");
    CVeskZipApp* app = GetVeskZipApp();
    ASSERT_NE(app, nullptr);

    wxTreeItemId upperItem;
    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"one"}, {PASSWORD_OK, L"two"}};
        ASSERT_TRUE(tree->SelectPath(upper));
        upperItem = tree->GetSelection();
        ASSERT_TRUE(tree->SelectPath(lower));
        // Each archive's levels open with its own password: no question, no
        // wrong-password box.
        ASSERT_TRUE(tree->SelectPath(upper + L"/src/lib"));
        ASSERT_TRUE(tree->SelectPath(lower + L"/src/lib"));
        EXPECT_EQ(ChildTexts(tree, tree->GetSelection()), (std::vector<std::string>{"a.c", "B.h"}));
        EXPECT_EQ(scope.host.asked.size(), 2u);
    }
    ASSERT_EQ(app->m_arr7zPasswords.GetSize(), 2);
    EXPECT_EQ(app->m_arr7zPasswords[0], upper + L"*one");
    EXPECT_EQ(app->m_arr7zPasswords[1], lower + L"*two");

    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"12345678"}};
        ASSERT_TRUE(tree->SelectPath(rar));
        EXPECT_FALSE(ChildTexts(tree, tree->GetSelection()).empty());
        EXPECT_EQ(ArchivePasswordQuestions(scope.host), 1u);
    }
    ASSERT_EQ(app->m_arrRarPasswords.GetSize(), 1);
    EXPECT_EQ(app->m_arrRarPasswords[0], rar + L"*12345678");
    EXPECT_EQ(app->m_arr7zPasswords.GetSize(), 2);

    // X.7z collapsed: its text asks again, and its entry is gone.
    const wxTreeItemId item = upperItem;
    ASSERT_TRUE(item.IsOk());
    tree->Collapse(item);
    {
        CScopedHost scope;
        scope.host.archivePasswordAnswers = {{PASSWORD_OK, L"one"}};
        tree->SelectItem(item);
        EXPECT_EQ(ArchivePasswordQuestions(scope.host), 1u);
        EXPECT_EQ(scope.host.asked.size(), 1u);
        EXPECT_FALSE(tree->IsExpanded(item));
    }
    EXPECT_EQ(Utf8(StatusText(frame)).find("Invalid archive"), std::string::npos) << Utf8(StatusText(frame));
    ASSERT_EQ(app->m_arr7zPasswords.GetSize(), 1);
    EXPECT_EQ(app->m_arr7zPasswords[0], lower + L"*two");
    CloseBrowserFrame(frame);
}

TEST(SevenZipBrowser, ASelfExtractorNamedExeOpensAs7z)
{
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    const CString sfx = Make7zOfTree(home.Scratch(), "setup.exe", "-sfx");
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveFormats& formats = tree->GetFormats();
    formats.m_arrArchiveTypes.Add(L"EXE");
    const ARCHIVEFORMAT* format = formats.FindFormat(sfx);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->nType, ARCHIVE_7Z);
    ASSERT_TRUE(tree->SelectPath(sfx));
    EXPECT_EQ(ChildTexts(tree, tree->GetSelection()),
              (std::vector<std::string>{"docs", "empty", "nest", "src", "alpha.txt", "top.txt", "Zeta.txt"}));
    CloseBrowserFrame(frame);
}

TEST(SevenZipBrowser, OpenedEntryLosesTheExecuteBitsTheArchiveGaveIt)
{
    CScratchHome home;
    home.Scratch().WriteFile(L"src/bin/tool.sh", "#!/bin/sh\necho hi\n");
    ASSERT_EQ(::chmod(Utf8(home.Scratch() / L"src/bin/tool.sh").c_str(), 0755), 0);
    // bin has no folder entry of its own: opening it opens nothing.
    ASSERT_EQ(RunIn(home.Scratch() / L"src", "7z a -bd ../tools.7z bin/tool.sh >/dev/null"), 0);
    const CString archive = home.Scratch() / L"tools.7z";
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    std::vector<CString> opened;
    auto saved = CArchiveOperations::OpenHook();
    CArchiveOperations::OpenHook() = [&](const CString& path, CString&) {
        opened.push_back(path);
        return true;
    };
    frame->m_bEnableDoubleClickToOpenAFileFromArchive = 1;
    ASSERT_TRUE(tree->SelectPath(archive + L"/bin"));
    tree->OpenItem();
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(tree->SelectPath(archive + L"/bin/tool.sh"));
    tree->OpenItem();
    CArchiveOperations::OpenHook() = saved;

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], frame->GetTempFolder() + L"/tool.sh");
    EXPECT_EQ(CScratchFolder::ReadFile(opened[0]), "#!/bin/sh\necho hi\n");
    struct stat st {};
    ASSERT_EQ(::lstat(Utf8(opened[0]).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0400, 0u);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    CloseBrowserFrame(frame);
}

// The top-level items of the tree that MakeZipOfTree writes.
#define TREE_ITEMS "src docs empty nest top.txt Zeta.txt alpha.txt"

TEST(ArchiveBrowser, TarCabinetAndRarListAndExtractLikeTheirTools)
{
    const TOOLARCHIVE cases[] = {
        // "./" kept as tar stores it: the archive shows a top-level folder ".".
        {L"tree.tar", "TAR", "tar cf ARCH .", "tar tf ARCH", "tar xf ARCH", "./src"},
        {L"tree.cab", "CAB", "find . -type f | sed 's|^\\./||' | sort | xargs gcab -c ARCH",
         "gcab -t ARCH | tr '\\\\' /", "gcab -x ARCH", "src"},
        {L"tree.rar", "RAR", kMakeRar, kList7z, "bsdtar -xf ARCH", "src"},
        // The image's primary names kept in their case.
        {L"tree.iso", "ISO",
         "genisoimage -quiet -l -allow-lowercase -allow-multidot -relaxed-filenames -omit-version-number -o ARCH . "
         "2>/dev/null",
         kList7z, "bsdtar -xf ARCH", "src"},
        // A compressed tar shows its member, and the tar's entries below it.
        {L"tree.tar.gz", "GZ", "tar czf ARCH " TREE_ITEMS, "tar tf ARCH | sed 's|^|tree.tar/|'", "tar xzf ARCH",
         "tree.tar/src"},
        {L"tree.tar.bz2", "BZ2", "tar cjf ARCH " TREE_ITEMS, "tar tf ARCH | sed 's|^|tree.tar/|'", "tar xjf ARCH",
         "tree.tar/src"},
        {L"tree.txz", "TXZ", "tar cJf ARCH " TREE_ITEMS, "tar tf ARCH | sed 's|^|tree/|'", "tar xJf ARCH",
         "tree/src"},
    };
    for (const TOOLARCHIVE& test : cases) {
        SCOPED_TRACE(test.type);
        CScratchHome home;
        MakeZipOfTree(home.Scratch());
        const CString archive = home.Scratch() / test.name;
        ASSERT_EQ(RunIn(home.Scratch() / L"tree", Substitute(test.make, archive)), 0);
        std::string listing;
        ASSERT_EQ(RunIn(home.Scratch().Path(), Substitute(test.list, archive), &listing), 0);
        const std::vector<std::string> names = Lines(listing);
        ASSERT_FALSE(names.empty());
        const CString bad = home.Scratch().WriteFile(CString(L"bad") + CString(test.name).Mid(4), std::string(700, 'x'));
        // The folders exist before the file browser lists them.
        const CString reference = home.Scratch() / L"ref";
        ASSERT_TRUE(CreateDirectoryW(reference));
        ASSERT_EQ(RunIn(reference, Substitute(test.unpack, archive)), 0);
        for (const wchar_t* out : {L"out-folder", L"out-archive"})
            ASSERT_TRUE(CreateDirectoryW(home.Scratch() / out));

        CMainFrame* frame = StartBrowserFrame();
        ASSERT_NE(frame, nullptr);
        CVeskArchiveTree* tree = frame->GetArchiveTree();
        CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
        CVeskFileTree* fileTree = frame->GetFileTree();
        tree->GetFormats().m_arrArchiveTypes.Add(CString::FromUtf8(test.type));

        // Level by level as the tool lists it; the texts are the reader's.
        ASSERT_TRUE(tree->SelectPath(archive));
        wxTreeItemId item = tree->GetSelection();
        int levels = 0;
        CheckLevel(tree, item, names, "", levels);
        EXPECT_GE(levels, 6);
        std::unique_ptr<IArchiveReader> reader =
            CArchiveFormats::CreateReader(tree->GetFormats().FindFormat(archive));
        ASSERT_TRUE(reader && reader->Open(archive));
        const CString folder = CString::FromUtf8(test.topFolder);
        const CString archiveText = reader->GetArchiveOutputInfo();
        const CString folderText = reader->GetFolderOutputInfo(folder);
        const CString fileText = reader->GetFileOutputInfo(folder + L"/lib/B.h");
        reader->Close();
        EXPECT_FALSE(fileText.IsEmpty());
        EXPECT_EQ(Utf8(StatusText(frame)), Utf8(archiveText));
        ASSERT_TRUE(tree->SelectPath(archive + L"/" + folder + L"/lib/B.h"));
        EXPECT_EQ(Utf8(StatusText(frame)), Utf8(fileText));

        // A folder, then the whole archive, extracted into the file browser.
        frame->m_iniUnpack.bFoldersWithoutPaths = 0;
        for (const wchar_t* out : {L"out-folder", L"out-archive"}) {
            const CString dest = home.Scratch() / out;
            ASSERT_TRUE(fileTree->SelectPath(dest));
            const bool bFolder = CString(out) == L"out-folder";
            ASSERT_TRUE(tree->SelectPath(bFolder ? archive + L"/" + folder : archive));
            if (bFolder) {
                EXPECT_EQ(Utf8(StatusText(frame)), Utf8(folderText));
            }
            ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_EXTRACT));
            dock->RunCommand(ID_ARCHIVE_EXTRACT);
            std::string difference;
            if (bFolder) {
                EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest + L"/src"), Utf8(reference + L"/src")}, &difference), 0)
                    << difference;
                std::string top;
                ASSERT_EQ(RunCommand({"ls", "-A", Utf8(dest)}, &top), 0);
                EXPECT_EQ(top, "src\n");
            } else {
                EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest), Utf8(reference)}, &difference), 0) << difference;
            }
        }

        // An entry opens from the temporary folder, as a ZIP entry does.
        std::vector<CString> opened;
        auto saved = CArchiveOperations::OpenHook();
        CArchiveOperations::OpenHook() = [&](const CString& path, CString&) {
            opened.push_back(path);
            return true;
        };
        frame->m_bEnableDoubleClickToOpenAFileFromArchive = 1;
        ASSERT_TRUE(tree->SelectPath(archive + L"/" + folder + L"/lib/B.h"));
        tree->OpenItem();
        CArchiveOperations::OpenHook() = saved;
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], frame->GetTempFolder() + L"/B.h");
        EXPECT_EQ(CScratchFolder::ReadFile(opened[0]), "content of tree/src/lib/B.h");

        // A file that is no archive of the type: the box tells why, the status says so.
        std::string text, caption;
        OneBox([&] { tree->SelectPath(bad); }, &text, &caption);
        EXPECT_EQ(caption, "Error Opening Archive");
        EXPECT_EQ(text.rfind("Cannot open the archive.\n\n(", 0), 0u) << text;
        EXPECT_EQ(Utf8(StatusText(frame)), "Invalid archive");
        // Nothing is listed; a RAR archive, which may want a password, keeps its expand button.
        const bool bKeepsButton = std::string(test.type) == "RAR";
        EXPECT_EQ(tree->ItemHasChildren(tree->GetSelection()), bKeepsButton);
        EXPECT_EQ(ChildTexts(tree, tree->GetSelection()), bKeepsButton ? std::vector<std::string>{""}
                                                                       : std::vector<std::string>{});
        CloseBrowserFrame(frame);
    }
}

// Every type over one small tree, made by its own tool: {docs/, docs/a.txt,
// docs/sub/b.txt, docs2/c.txt, top.txt} (a disc image holds the same tree in
// upper-case 8.3 names). Each level lists as the tool lists it, folders
// first; docs shows the reader's folder text; the properties of docs/a.txt
// show the fields of its text; and docs extracted into the file browser
// equals the tool's docs, with nothing of docs2 (whose name begins with docs).
TEST(ArchiveBrowser, EveryTypeListsShowsAndExtractsItsDocsFolderLikeItsTool)
{
    const struct
    {
        const wchar_t* name; // the archive, beside the trees
        const char* type;    // its switch ("" when on by default)
        const char* make;    // run inside the tree; ARCH is the archive's path
        const char* list;    // one entry path a line, a folder ending with "/"
        const char* unpack;  // run inside an empty folder: the whole archive
        const char* inner;   // the path of docs in the archive browser
        int emptyField;      // a field the format's text has not (0: none)
    } cases[] = {
        {L"t.zip", "", "zip -qr ARCH docs docs2 top.txt", kList7z, "bsdtar -xf ARCH", "docs", 0},
        {L"t.tar", "TAR", "tar cf ARCH docs docs2 top.txt", "bsdtar -tf ARCH", "bsdtar -xf ARCH", "docs",
         CArchiveEntryProperties::kIdRatio},
        {L"t.tar.gz", "GZ", "tar czf ARCH docs docs2 top.txt", "bsdtar -tf ARCH | sed 's|^|t.tar/|'",
         "bsdtar -xf ARCH", "t.tar/docs", CArchiveEntryProperties::kIdRatio},
        {L"t.tbz2", "TBZ2", "tar cjf ARCH docs docs2 top.txt", "bsdtar -tf ARCH | sed 's|^|t/|'", "bsdtar -xf ARCH",
         "t/docs", CArchiveEntryProperties::kIdRatio},
        {L"t.txz", "TXZ", "tar cJf ARCH docs docs2 top.txt", "bsdtar -tf ARCH | sed 's|^|t/|'", "bsdtar -xf ARCH",
         "t/docs", CArchiveEntryProperties::kIdRatio},
        {L"t.7z", "", "7z a -bd ARCH docs docs2 top.txt >/dev/null", kList7zArchive, "7z x -bd ARCH >/dev/null",
         "docs", 0},
        {L"v.7z.001", "", "7z a -bd -v1k -mx0 \"$(dirname ARCH)/v.7z\" docs docs2 top.txt >/dev/null",
         kList7zArchive, "7z x -bd ARCH >/dev/null", "docs", 0},
        {L"t.cab", "CAB", "gcab -c ARCH docs/a.txt docs/sub/b.txt docs2/c.txt top.txt", "bsdtar -tf ARCH",
         "bsdtar -xf ARCH", "docs", CArchiveEntryProperties::kIdCRC},
        {L"t.rar", "RAR",
         "if command -v rar >/dev/null; then rar a -m0 -idq ARCH docs docs2 top.txt; else " MAKE_RAR_OF_TREE "; fi",
         kList7z, "bsdtar -xf ARCH", "docs", 0},
        {L"t.iso", "ISO", "cd ../up && genisoimage -quiet -o ARCH .", kList7z, "bsdtar -xf ARCH", "DOCS", 0},
    };
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    std::string big;
    for (int i = 0; i < 400; ++i)
        big += std::to_string(i * 7919) + "\n"; // spans several 1 KiB volumes
    const std::pair<const wchar_t*, std::string> files[] = {
        {L"docs/a.txt", big}, {L"docs/sub/b.txt", "b\n"}, {L"docs2/c.txt", "c\n"}, {L"top.txt", "t\n"}};
    for (const auto& [path, data] : files) {
        scratch.WriteFile(CString(L"tree/") + path, data);
        CString upper = path;
        upper.MakeUpper();
        scratch.WriteFile(L"up/" + upper, data);
    }
    struct MADE
    {
        CString archive;
        std::vector<std::string> names;
    };
    std::vector<MADE> made;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        MADE one{scratch / test.name, {}};
        ASSERT_EQ(RunIn(scratch / L"tree", Substitute(test.make, one.archive)), 0) << Utf8(CString(test.name));
        std::string listing;
        ASSERT_EQ(RunIn(scratch.Path(), Substitute(test.list, one.archive), &listing), 0);
        one.names = Lines(listing);
        const CString reference = scratch / (CString(L"ref-") + test.name);
        ASSERT_TRUE(CreateDirectoryW(reference));
        ASSERT_EQ(RunIn(reference, Substitute(test.unpack, one.archive)), 0);
        ASSERT_TRUE(CreateDirectoryW(scratch / (CString(L"out-") + test.name)));
        made.push_back(one);
    }
    ASSERT_TRUE(GetFileStatus(scratch / L"v.7z.003").bExists);

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    for (const auto& test : cases)
        if (*test.type)
            tree->GetFormats().m_arrArchiveTypes.Add(CString::FromUtf8(test.type));
    frame->m_iniUnpack.bFoldersWithoutPaths = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& test = cases[i];
        const CString& archive = made[i].archive;
        SCOPED_TRACE(Utf8(archive));
        ASSERT_TRUE(tree->SelectPath(archive));
        int levels = 0;
        CheckLevel(tree, tree->GetSelection(), made[i].names, "", levels);
        EXPECT_GE(levels, 3);

        const CString docs = CString::FromUtf8(test.inner);
        const CString file = docs + (docs.Right(4) == L"DOCS" ? L"/A.TXT" : L"/a.txt");
        std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(tree->GetFormats().FindFormat(archive));
        ASSERT_TRUE(reader && reader->Open(archive));
        const CString folderText = reader->GetFolderOutputInfo(docs);
        const CString fileText = reader->GetFileOutputInfo(file);
        reader->Close();
        ASSERT_TRUE(tree->SelectPath(archive + L"/" + docs));
        EXPECT_EQ(Utf8(StatusText(frame)), Utf8(folderText));
        EXPECT_EQ(Utf8(folderText).rfind("Files - 2, Folders - 1", 0), 0u) << Utf8(folderText);

        std::map<int, std::string> fields;
        ASSERT_TRUE(tree->SelectPath(archive + L"/" + file));
        wxTEST_DIALOG(dock->RunCommand(ID_ARCHIVE_PROPERTIES), CReadFields<CArchiveFileProperties>(&fields));
        using P = CArchiveEntryProperties;
        const std::pair<int, CString> expected[] = {
            {P::kIdName, GetFileNamePart(file)},
            {P::kIdSize, CutInfoValue(fileText, L"Size")},
            {P::kIdPacked, CutInfoValue(fileText, L"Packed")},
            {P::kIdRatio, CutInfoValue(fileText, L"Ratio")},
            {P::kIdModified, CutInfoValue(fileText, L"Modified")},
            {P::kIdCRC, CutInfoValue(fileText, L"CRC")},
            {P::kIdMethod, CutInfoValue(fileText, L"Compression method", true)},
        };
        for (const auto& [id, value] : expected) {
            EXPECT_EQ(fields[id], Utf8(value)) << "field " << id << " of " << Utf8(fileText);
            if (id == P::kIdSize || id == P::kIdModified) {
                EXPECT_FALSE(value.IsEmpty()) << "field " << id << " of " << Utf8(fileText);
            }
        }
        if (test.emptyField) {
            EXPECT_EQ(fields[test.emptyField], "") << Utf8(fileText);
        }

        const CString dest = scratch / (CString(L"out-") + test.name);
        const CString reference = scratch / (CString(L"ref-") + test.name);
        ASSERT_TRUE(frame->GetFileTree()->SelectPath(dest));
        ASSERT_TRUE(tree->SelectPath(archive + L"/" + docs));
        {
            CScopedHost scope;
            dock->RunCommand(ID_ARCHIVE_EXTRACT);
            EXPECT_TRUE(scope.host.asked.empty());
        }
        const std::string docsName = Utf8(GetFileNamePart(docs));
        std::string difference, top;
        EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest) + "/" + docsName, Utf8(reference) + "/" + docsName},
                             &difference),
                  0)
            << difference;
        ASSERT_EQ(RunCommand({"ls", "-A", Utf8(dest)}, &top), 0);
        EXPECT_EQ(top, docsName + "\n");
    }
    CloseBrowserFrame(frame);
}

// A plain compressed file lists its member as a leaf; an interrupted copy of
// a tar inside leaves the member expanded and empty, without an error box.
TEST(ArchiveBrowser, CompressedFileMemberIsALeafAndAnInterruptedCopyListsNothing)
{
    CScratchHome home;
    MakeZipOfTree(home.Scratch());
    ASSERT_EQ(RunIn(home.Scratch() / L"tree",
                    "gzip -k top.txt && bzip2 -k top.txt && xz -k top.txt && mv top.txt.* .. && "
                    "tar czf ../inside.tgz " TREE_ITEMS),
              0);
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    for (const wchar_t* type : {L"GZ", L"BZ2", L"XZ", L"TGZ"})
        tree->GetFormats().m_arrArchiveTypes.Add(type);

    // The member's item tells its sizes and method.
    const std::pair<const wchar_t*, const char*> plain[] = {{L"top.txt.gz", ", Compression method - DEFLATE"},
                                                            {L"top.txt.bz2", ", Compression method - BZIP2"},
                                                            {L"top.txt.xz", ", Compression method - LZMA2:23 CRC64"}};
    for (const auto& [name, method] : plain) {
        const CString archive = home.Scratch() / name;
        ASSERT_TRUE(tree->SelectPath(archive)) << Utf8(archive);
        wxTreeItemId item = tree->GetSelection();
        EXPECT_EQ(ChildTexts(tree, item), std::vector<std::string>{"top.txt"}) << Utf8(archive);
        EXPECT_FALSE(tree->ItemHasChildren(ChildNamed(tree, item, "top.txt")));
        ASSERT_TRUE(tree->SelectPath(archive + L"/top.txt"));
        EXPECT_TRUE(Utf8(StatusText(frame)).ends_with(method)) << Utf8(StatusText(frame));
    }

    const CString inside = home.Scratch() / L"inside.tgz";
    // Selecting the archive made the copy (for its totals): it goes again.
    ASSERT_TRUE(tree->SelectPath(inside));
    const wxTreeItemId archive = tree->GetSelection();
    wxTreeItemId member = ChildNamed(tree, archive, "inside");
    ASSERT_TRUE(member.IsOk());
    ASSERT_TRUE(tree->ItemHasChildren(member));
    // A file that can be expanded, not a folder.
    EXPECT_NE(tree->GetItemImage(member), tree->m_nFolderImage);
    ASSERT_TRUE(tree->SelectPath(inside + L"/inside"));
    EXPECT_TRUE(Utf8(StatusText(frame)).ends_with(", Compression method - DEFLATE")) << Utf8(StatusText(frame));
    tree->Collapse(archive);
    ASSERT_EQ(RunCommand({"rm", "-f", Utf8(home.TempFolder() + L"/inside"),
                          Utf8(home.TempFolder() + L"/inside.vesk-source")}),
              0);
    {
        CStoppingCopyHost stopping;
        stopping.boxAnswers = {IDYES};
        IEngineHost* previous = SetEngineHost(&stopping);
        tree->Expand(archive);
        member = ChildNamed(tree, archive, "inside");
        ASSERT_TRUE(member.IsOk());
        tree->Expand(member);
        SetEngineHost(previous);
        ASSERT_EQ(stopping.asked.size(), 2u);
        EXPECT_EQ(stopping.asked[0].kind, CScriptedEngineHost::Asked::CopyProgress);
        EXPECT_EQ(Utf8(stopping.asked[1].strText), "Interrupt the copy?");
    }
    EXPECT_TRUE(tree->IsExpanded(member));
    EXPECT_EQ(tree->GetChildrenCount(member, false), 0u);
    EXPECT_FALSE(PathExists(home.TempFolder() + L"/inside"));
    CloseBrowserFrame(frame);
}

TEST(ArchiveBrowser, RarAndCabinetBehindAProgramStubOpenAsTheirType)
{
    const struct
    {
        const char* type;
        const char* make; // run inside the tree; ARCH is the archive's path
        const char* list;
        int nType;
    } cases[] = {
        {"RAR", kMakeRar, kList7z, ARCHIVE_RAR},
        {"CAB", "find . -type f | sed 's|^\\./||' | sort | xargs gcab -c ARCH", "gcab -t ARCH | tr '\\\\' /",
         ARCHIVE_CAB},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        CScratchHome home;
        MakeZipOfTree(home.Scratch());
        const CString archive = home.Scratch() / L"tree.archive";
        ASSERT_EQ(RunIn(home.Scratch() / L"tree", Substitute(test.make, archive)), 0);
        std::string listing;
        ASSERT_EQ(RunIn(home.Scratch().Path(), Substitute(test.list, archive), &listing), 0);
        const std::vector<std::string> names = Lines(listing);
        ASSERT_FALSE(names.empty());
        // No signature at the start: the stub comes first.
        std::string stub = "MZ";
        stub.resize(4096, '\x90');
        const CString program = home.Scratch().WriteFile(L"setup.exe", stub + CScratchFolder::ReadFile(archive));
        const CString plain = home.Scratch().WriteFile(L"plain.exe", CScratchFolder::ReadFile(L"/bin/true"));

        CMainFrame* frame = StartBrowserFrame();
        ASSERT_NE(frame, nullptr);
        CVeskArchiveTree* tree = frame->GetArchiveTree();
        for (const CString& type : {CString::FromUtf8(test.type), CString(L"EXE")})
            tree->GetFormats().m_arrArchiveTypes.Add(type);
        EXPECT_EQ(tree->GetFormats().FindFormat(plain), nullptr);
        const ARCHIVEFORMAT* format = tree->GetFormats().FindFormat(program);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->nType, test.nType);
        ASSERT_TRUE(tree->SelectPath(program));
        int levels = 0;
        CheckLevel(tree, tree->GetSelection(), names, "", levels);
        EXPECT_GE(levels, 6);
        CloseBrowserFrame(frame);
    }
}

// Two quirks of the level listing: a cabinet that stores a folder as an entry
// of its own ("empty\") keeps that folder's button though nothing lies below
// it, and a tar's top-level entry named like the compressed file's member is
// not listed beside the tar's other entries.
TEST(ArchiveBrowser, ACabinetFolderEntryKeepsItsButtonAndAMemberNamedEntryIsPassedOver)
{
    CScratchHome home;
    CABINETBYTES cabinet;
    CABFOLDERBYTES data;
    data.blocks.push_back(CABBLOCKBYTES{"hello", 5});
    cabinet.folders.push_back(data);
    const struct
    {
        const char* name;
        std::uint32_t size;
        std::uint16_t attributes;
    } files[] = {{"docs\\a.txt", 5, 0x20}, {"empty\\", 0, 0x10}, {"docs\\keep\\", 0, 0x10}};
    for (const auto& stored : files) {
        CABFILEBYTES file;
        file.name = stored.name;
        file.size = stored.size;
        file.offset = 5 - stored.size;
        file.attributes = stored.attributes;
        cabinet.files.push_back(file);
    }
    const CString cab = home.Scratch().WriteFile(L"folders.cab", cabinet.Build());
    home.Scratch().WriteFile(L"t/data.tar", "an entry named like the member\n");
    home.Scratch().WriteFile(L"t/docs/a.txt", "a\n");
    ASSERT_EQ(RunIn(home.Scratch() / L"t", "tar czf ../data.tar.gz data.tar docs"), 0);
    const CString tgz = home.Scratch() / L"data.tar.gz";

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    for (const wchar_t* type : {L"CAB", L"GZ"})
        tree->GetFormats().m_arrArchiveTypes.Add(type);

    ASSERT_TRUE(tree->SelectPath(cab));
    const wxTreeItemId top = tree->GetSelection();
    EXPECT_EQ(ChildTexts(tree, top), (std::vector<std::string>{"docs", "empty"}));
    const wxTreeItemId empty = ChildNamed(tree, top, "empty");
    ASSERT_TRUE(empty.IsOk());
    EXPECT_TRUE(tree->ItemHasChildren(empty));
    tree->Expand(empty);
    EXPECT_TRUE(ChildTexts(tree, empty).empty());
    ASSERT_TRUE(tree->SelectPath(cab + L"/docs"));
    const wxTreeItemId docs = tree->GetSelection();
    EXPECT_EQ(ChildTexts(tree, docs), (std::vector<std::string>{"keep", "a.txt"}));
    EXPECT_TRUE(tree->ItemHasChildren(ChildNamed(tree, docs, "keep")));

    ASSERT_TRUE(tree->SelectPath(tgz + L"/data.tar"));
    EXPECT_EQ(ChildTexts(tree, tree->GetSelection()), std::vector<std::string>{"docs"});
    CloseBrowserFrame(frame);
}
