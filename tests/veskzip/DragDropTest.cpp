// Drag and drop of both browser trees through their drag objects: where a
// drop may land, what a drag offers and when an entry is extracted for
// another program, and what a drop on a tree does.
#include "veskzip/GuiTestSupport.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/VeskDataSource.h"
#include "veskzip/browsers/VeskDragData.h"
#include "veskzip/browsers/VeskDropTarget.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

CMainFrame* StartDragFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetArchiveView()->GetClientSize().GetHeight() > 300;
    });
}

// The item of a path, selected (and so listed and shown).
wxTreeItemId ItemOf(CVeskDragDropTree* tree, const CString& path)
{
    EXPECT_TRUE(tree->SelectPath(path)) << Utf8(path);
    return tree->GetSelection();
}

// A drag-over at the middle of the item.
wxDragResult DragOverItem(CVeskDragDropTree* tree, const wxTreeItemId& item, CVeskDropTarget::DRAGDATA data)
{
    tree->EnsureVisible(item);
    PumpEvents(50);
    wxRect rect;
    EXPECT_TRUE(tree->GetBoundingRect(item, rect, true));
    return tree->GetTreeDropTarget()->DragOver(rect.GetPosition() + wxPoint(rect.GetWidth() / 2, rect.GetHeight() / 2),
                                           data);
}

// What the data source gives for a format, as a drop asks for it: the size,
// then the bytes; empty when it gives no data.
std::string Render(const CVeskDataSource& source, const wxDataFormat& format)
{
    const std::size_t size = source.GetDataSize(format);
    if (size == 0)
        return std::string();
    std::string bytes(size, '\0');
    EXPECT_TRUE(source.GetDataHere(format, bytes.data()));
    return bytes;
}

std::vector<std::string> FolderNames(const CString& folder)
{
    std::string output;
    RunCommand({"ls", "-A", Utf8(folder)}, &output);
    return SplitLines(output);
}

// The tree entries of the zip fixture: folders a/ and a/b/, a file b in c,
// a nested folder and files of their own.
CString MakeZip(const CScratchFolder& scratch)
{
    for (const wchar_t* file : {L"z/a/b/x.txt", L"z/c/b", L"z/src/lib/one.c", L"z/src/lib/two.h", L"z/top.txt"})
        scratch.WriteFile(file, "content of " + CString(file).ToUtf8() + std::string(3000, 'q'));
    EXPECT_EQ(RunCommandIn(scratch / L"z", {"zip", "-qr", "../t.zip", "a", "c", "src", "top.txt"}), 0);
    return scratch / L"t.zip";
}

// The desktop's subpixel order of font smoothing ("none": none); returns
// the order it had.
std::string SetSubpixelOrder(const char* order)
{
    using GetSettings = GObject* (*)();
    auto getSettings = reinterpret_cast<GetSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    if (!getSettings)
        return std::string();
    gchar* old = nullptr;
    g_object_get(getSettings(), "gtk-xft-rgba", &old, nullptr);
    std::string previous = old ? old : "none";
    g_free(old);
    g_object_set(getSettings(), "gtk-xft-rgba", order, nullptr);
    return previous;
}

} // namespace

TEST(DragDrop, DropTargetsOfBothTrees)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    const CString zip = MakeZip(scratch);
    const CString t = scratch / L"t";
    ASSERT_TRUE(CreateDirectoryW(t));
    ASSERT_EQ(RunCommandIn(scratch / L"z", {"7z", "a", "-bd", "-bso0", Utf8(t + L"/x.7z"), "top.txt"}), 0);
    ASSERT_EQ(RunCommandIn(scratch / L"z", {"tar", "cf", Utf8(t + L"/x.tar"), "a"}), 0);
    ASSERT_EQ(RunCommandIn(scratch / L"z", {"rar", "a", "-idq", Utf8(t + L"/x.rar"), "top.txt"}), 0);
    ASSERT_EQ(RunCommand({"cp", Utf8(zip), Utf8(t + L"/x.abc")}), 0);
    ASSERT_EQ(RunCommand({"cp", Utf8(zip), Utf8(t + L"/sfx.exe")}), 0);
    const CString links = scratch / L"links";
    ASSERT_TRUE(CreateDirectoryW(links));
    ASSERT_TRUE(CreateDirectoryW(t + L"/sub"));
    ASSERT_TRUE(CreateDirectoryW(t + L"/sub/deeper"));
    // Other names of folders: a link to the dragged folder and one to t.
    ASSERT_EQ(::symlink(NativePath(t + L"/sub").c_str(), NativePath(links + L"/to-sub").c_str()), 0);
    ASSERT_EQ(::symlink(NativePath(t).c_str(), NativePath(links + L"/to-t").c_str()), 0);

    CMainFrame* frame = StartDragFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archives = frame->GetArchiveTree();
    CVeskFileTree* files = frame->GetFileTree();
    archives->GetFormats().m_arrArchiveTypes.Add(L"EXE");
    archives->GetFormats().m_arrArchiveTypes.Add(L"RAR");
    archives->GetFormats().m_arrArchiveTypes.Add(L"TAR");
    archives->GetFormats().m_arrArchiveTypes.Add(L"7Z");
    archives->GetFormats().m_arrCustomArchives.Add(L"Mine#ABC=1");
    const CString linkFolder = scratch / L"SugarSync";
    ASSERT_TRUE(CreateDirectoryW(linkFolder));
    const_cast<CString&>(frame->GetSugarSyncLinkFolder()) = linkFolder;

    struct CASE { CVeskDragDropTree* tree; CString path; bool bTarget; } cases[] = {
        {archives, zip, true},
        {archives, zip + L"/a", true},
        {archives, zip + L"/a/b", true},
        {archives, zip + L"/c/b", false}, // a file named like the folder a/b/
        {archives, zip + L"/top.txt", false},
        {archives, t, true},
        {archives, t + L"/x.7z", false},
        {archives, t + L"/x.tar", false},
        {archives, t + L"/x.tar/a", false},
        {archives, t + L"/x.rar", false},
        {archives, t + L"/x.abc", false},
        {archives, t + L"/sfx.exe", false},
        {archives, linkFolder, false},
        {files, t, true},
        {files, t + L"/x.rar", false},
        {files, linkFolder, false},
        {files, links + L"/to-t", true},
    };
    for (const CASE& test : cases) {
        const wxTreeItemId item = ItemOf(test.tree, test.path);
        ASSERT_TRUE(item.IsOk()) << Utf8(test.path);
        EXPECT_EQ(test.tree->GetDropTargetItem(item).IsOk(), test.bTarget)
            << test.tree->GetTreeKind() << " " << Utf8(test.path);
    }
    for (CVeskDragDropTree* tree : {static_cast<CVeskDragDropTree*>(archives), static_cast<CVeskDragDropTree*>(files)}) {
        if (tree->GetQuickAccessItem().IsOk()) {
            EXPECT_FALSE(tree->GetDropTargetItem(tree->GetQuickAccessItem()).IsOk()) << tree->GetTreeKind();
        }
    }

    // While the archive tree drags, none of its items takes the drop.
    archives->m_nOwnDrag = -1;
    EXPECT_FALSE(archives->GetDropTargetItem(ItemOf(archives, zip)).IsOk());
    EXPECT_FALSE(archives->GetDropTargetItem(ItemOf(archives, t)).IsOk());
    archives->m_nOwnDrag = 0;

    // The file tree's own drag of t/sub: not onto itself, its parent, below
    // it, nor another name of it; a sibling folder takes it.
    std::unique_ptr<CVeskDataSource> source = files->BeginItemDrag(ItemOf(files, t + L"/sub"));
    ASSERT_NE(source, nullptr);
    struct OWNCASE { CString path; bool bTarget; } own[] = {
        {t + L"/sub", false}, {t, false}, {t + L"/sub/deeper", false}, {links + L"/to-sub", false},
        {links + L"/to-t", false}, {links, true}, {scratch / L"z", true},
    };
    for (const OWNCASE& test : own) {
        // Selecting another item leaves the drag's own item and path as they were.
        const wxTreeItemId item = ItemOf(files, test.path);
        EXPECT_EQ(files->GetDropTargetItem(item).IsOk(), test.bTarget) << Utf8(test.path);
    }
    files->EndItemDrag();
    EXPECT_EQ(g_hDragSourceTree, nullptr);
    CloseTestFrame(frame);
}

TEST(DragDrop, ZipEntryIsExtractedAtTheFirstListRequestOnly)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    const CString zip = MakeZip(scratch);
    CMainFrame* frame = StartDragFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    const CString temp = frame->GetTempFolder();
    ASSERT_FALSE(temp.IsEmpty());
    CScopedHost scope;

    std::unique_ptr<CVeskDataSource> source = tree->BeginItemDrag(ItemOf(tree, zip + L"/src/lib/one.c"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(g_hDragSourceTree, tree->GetSafeHwnd());
    ASSERT_EQ(source->GetFormatCount(), 2u);
    std::vector<wxDataFormat> formats(2);
    source->GetAllFormats(formats.data());
    EXPECT_EQ(formats[0], GetOwnDragFormat());
    EXPECT_EQ(formats[1], GetUriListFormat());

    // The private format names the tree and the entry and extracts nothing.
    const std::string own = Render(*source, GetOwnDragFormat());
    DRAGPAYLOAD payload;
    ASSERT_TRUE(DecodeDragPayload(own.data(), own.size(), payload));
    EXPECT_EQ(payload.nProcessId, static_cast<long>(::getpid()));
    EXPECT_EQ(payload.nTreeKind, 1);
    EXPECT_EQ(payload.strPath, zip + L"/src/lib/one.c");
    EXPECT_TRUE(FolderNames(temp).empty());

    // The first request for the list writes the entry, as unzip -p gives it.
    const std::string list = Render(*source, GetUriListFormat());
    const std::vector<CString> paths = ParseUriList(list.data(), list.size());
    ASSERT_EQ(paths, std::vector<CString>{temp + L"/one.c"});
    std::string expected;
    ASSERT_EQ(RunCommand({"unzip", "-p", Utf8(zip), "src/lib/one.c"}, &expected), 0);
    EXPECT_EQ(CScratchFolder::ReadFile(paths[0]), expected);
    // A second request hands the same list over and writes nothing.
    ASSERT_TRUE(DeleteFileW(paths[0]));
    EXPECT_EQ(Render(*source, GetUriListFormat()), list);
    EXPECT_FALSE(PathExists(paths[0]));
    EXPECT_EQ(frame->m_nDragRenderCount, 2);
    tree->EndItemDrag();
    EXPECT_EQ(g_hDragSourceTree, nullptr);
    EXPECT_EQ(tree->m_nOwnDrag, 0);

    // A folder entry goes without the paths above it: its own name stays.
    source = tree->BeginItemDrag(ItemOf(tree, zip + L"/src/lib"));
    ASSERT_NE(source, nullptr);
    const std::string folderList = Render(*source, GetUriListFormat());
    EXPECT_EQ(ParseUriList(folderList.data(), folderList.size()), std::vector<CString>{temp + L"/lib"});
    tree->EndItemDrag();
    ASSERT_EQ(RunCommand({"unzip", "-q", Utf8(zip), "src/lib/*", "-d", Utf8(scratch / L"ref")}), 0);
    std::string difference;
    EXPECT_EQ(RunCommand({"diff", "-r", Utf8(temp + L"/lib"), Utf8(scratch / L"ref/src/lib")}, &difference), 0)
        << difference;

    // The archive itself, and any entry while the option is off, offer no list.
    source = tree->BeginItemDrag(ItemOf(tree, zip));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetFormatCount(), 1u);
    EXPECT_EQ(frame->m_bDragOffersFile, 0);
    EXPECT_EQ(source->GetDataSize(GetUriListFormat()), 0u);
    tree->EndItemDrag();
    frame->m_bEnableDraggingFromArchiveToOtherApplications = 0;
    source = tree->BeginItemDrag(ItemOf(tree, zip + L"/top.txt"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetFormatCount(), 1u);
    tree->EndItemDrag();
    frame->m_bEnableDraggingFromArchiveToOtherApplications = 1;

    // Folders and drives are not dragged.
    EXPECT_EQ(tree->BeginItemDrag(ItemOf(tree, scratch.Path())), nullptr);
    EXPECT_TRUE(scope.host.asked.empty());
    CloseTestFrame(frame);
}

TEST(DragDrop, TarEntryAndFailuresOfTheRender)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    scratch.WriteFile(L"z/docs/notes.txt", std::string(70000, 'n') + "end");
    ASSERT_EQ(RunCommandIn(scratch / L"z", {"tar", "cf", "../t.tar", "docs"}), 0);
    scratch.WriteFile(L"s/secret.txt", "secret");
    ASSERT_EQ(RunCommandIn(scratch / L"s", {"zip", "-q", "-P", "pw", "../s.zip", "secret.txt"}), 0);
    CMainFrame* frame = StartDragFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    tree->GetFormats().m_arrArchiveTypes.Add(L"TAR");
    const CString temp = frame->GetTempFolder();
    CScopedHost scope;

    // A tar entry arrives as tar xf writes it.
    std::unique_ptr<CVeskDataSource> source = tree->BeginItemDrag(ItemOf(tree, scratch / L"t.tar/docs/notes.txt"));
    ASSERT_NE(source, nullptr);
    const std::string list = Render(*source, GetUriListFormat());
    EXPECT_EQ(ParseUriList(list.data(), list.size()), std::vector<CString>{temp + L"/notes.txt"});
    tree->EndItemDrag();
    ASSERT_TRUE(CreateDirectoryW(scratch / L"ref"));
    ASSERT_EQ(RunCommandIn(scratch / L"ref", {"tar", "xf", Utf8(scratch / L"t.tar")}), 0);
    EXPECT_EQ(RunCommand({"cmp", Utf8(temp + L"/notes.txt"), Utf8(scratch / L"ref/docs/notes.txt")}), 0);
    EXPECT_TRUE(scope.host.asked.empty());

    // An encrypted entry: the password prompt is cancelled without asking,
    // no data is given, and the failure is shown once the drag has ended.
    source = tree->BeginItemDrag(ItemOf(tree, scratch / L"s.zip/secret.txt"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetDataSize(GetUriListFormat()), 0u);
    EXPECT_EQ(source->GetDataSize(GetUriListFormat()), 0u);
    EXPECT_EQ(frame->m_nDragRenderCount, 2);
    EXPECT_TRUE(scope.host.asked.empty());
    tree->EndItemDrag();
    ASSERT_EQ(scope.host.asked.size(), 1u);
    EXPECT_EQ(scope.host.asked[0].kind, CScriptedEngineHost::Asked::Box);
    EXPECT_EQ(Utf8(scope.host.asked[0].strCaption), "Error Unpacking File");
    EXPECT_EQ(Utf8(scope.host.asked[0].strText).rfind("Cannot unpack the file secret.txt.", 0), 0u)
        << Utf8(scope.host.asked[0].strText);
    EXPECT_FALSE(PathExists(temp + L"/secret.txt"));
    CloseTestFrame(frame);
}

TEST(DragDrop, DropsGoToTheReceivingTreesOperations)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    const CString zip = MakeZip(scratch);
    const CString dest = scratch / L"dest";
    ASSERT_TRUE(CreateDirectoryW(dest));
    ASSERT_TRUE(CreateDirectoryW(dest + L"/inner"));
    CMainFrame* frame = StartDragFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archives = frame->GetArchiveTree();
    CVeskFileTree* files = frame->GetFileTree();
    CVeskDropTarget* fileTarget = files->GetTreeDropTarget();
    CVeskDropTarget* archiveTarget = archives->GetTreeDropTarget();
    const CString temp = frame->GetTempFolder();
    using DRAGDATA = CVeskDropTarget::DRAGDATA;

    // An archive folder dropped on a file-tree folder is extracted there
    // with the [Unpack] settings; nothing goes to the temporary folder.
    frame->m_iniUnpack.bFoldersWithoutPaths = 0;
    std::unique_ptr<CVeskDataSource> source = archives->BeginItemDrag(ItemOf(archives, zip + L"/src/lib"));
    ASSERT_NE(source, nullptr);
    // While the archive tree drags, its own items refuse the drop.
    EXPECT_EQ(DragOverItem(archives, ItemOf(archives, scratch.Path()), DRAGDATA::Own), wxDragNone);
    archiveTarget->LeaveTree();
    EXPECT_EQ(DragOverItem(files, ItemOf(files, dest), DRAGDATA::Own), wxDragCopy);
    EXPECT_EQ(fileTarget->m_hDropItem, files->GetSelection());
    EXPECT_EQ(files->m_nHoverTimer, CVeskDragDropTree::kHoverTimerId);
    ASSERT_TRUE(fileTarget->SetDropData(GetOwnDragFormat(), Render(*source, GetOwnDragFormat())));
    ASSERT_TRUE(archives->SelectPath(zip + L"/src/lib"));
    EXPECT_EQ(fileTarget->DropData(), wxDragCopy);
    EXPECT_EQ(g_hDragSourceTree, nullptr);
    EXPECT_EQ(files->m_nHoverTimer, 0u);
    archives->EndItemDrag();
    ASSERT_TRUE(PumpUntil([&] { return PathExists(dest + L"/src/lib/two.h") && !frame->IsArchiveUnpackRunning(); }));
    ASSERT_EQ(RunCommand({"unzip", "-q", Utf8(zip), "src/lib/*", "-d", Utf8(scratch / L"ref")}), 0);
    std::string difference;
    EXPECT_EQ(RunCommand({"diff", "-r", Utf8(dest + L"/src"), Utf8(scratch / L"ref/src")}, &difference), 0)
        << difference;
    EXPECT_TRUE(FolderNames(temp).empty());

    // A drag of another process, or bytes that are no drag, are not taken.
    DRAGPAYLOAD foreign;
    foreign.nProcessId = static_cast<long>(::getpid()) + 1;
    foreign.nTreeKind = 1;
    foreign.strPath = zip + L"/top.txt";
    EXPECT_FALSE(fileTarget->SetDropData(GetOwnDragFormat(), EncodeDragPayload(foreign)));
    EXPECT_FALSE(fileTarget->SetDropData(GetOwnDragFormat(), "not a drag"));

    // A file list from outside: the archive tree takes it only while its
    // option lets it; the file tree refuses a folder into itself, below or its parent,
    // and a file into its own folder, also under another name.
    const std::string intoInner = MakeUriList({dest});
    EXPECT_EQ(DragOverItem(files, ItemOf(files, dest + L"/inner"), DRAGDATA::List), wxDragCopy);
    ASSERT_TRUE(fileTarget->SetDropData(GetUriListFormat(), intoInner));
    EXPECT_EQ(fileTarget->DropData(), wxDragNone);
    EXPECT_EQ(DragOverItem(files, ItemOf(files, dest), DRAGDATA::List), wxDragCopy);
    ASSERT_TRUE(fileTarget->SetDropData(GetUriListFormat(), MakeUriList({dest + L"/inner"})));
    EXPECT_EQ(fileTarget->DropData(), wxDragNone);
    const std::string ownFile = MakeUriList({zip});
    EXPECT_EQ(DragOverItem(files, ItemOf(files, scratch.Path()), DRAGDATA::List), wxDragCopy);
    ASSERT_TRUE(fileTarget->SetDropData(GetUriListFormat(), ownFile));
    EXPECT_EQ(fileTarget->DropData(), wxDragNone);
    EXPECT_EQ(DragOverItem(files, ItemOf(files, dest + L"/inner"), DRAGDATA::List), wxDragCopy);
    ASSERT_TRUE(fileTarget->SetDropData(GetUriListFormat(), ownFile));
    EXPECT_EQ(fileTarget->DropData(), wxDragCopy);
    PumpEvents(100);

    EXPECT_EQ(DragOverItem(archives, ItemOf(archives, zip), DRAGDATA::List), wxDragCopy);
    frame->m_bEnableDraggingToArchiveFromOtherApplications = 0;
    EXPECT_EQ(DragOverItem(archives, ItemOf(archives, zip), DRAGDATA::List), wxDragNone);
    ASSERT_TRUE(archiveTarget->SetDropData(GetUriListFormat(), MakeUriList({dest + L"/inner"})));
    EXPECT_EQ(archiveTarget->DropData(), wxDragNone);
    frame->m_bEnableDraggingToArchiveFromOtherApplications = 1;

    // While an operation runs no drag starts and no drop is taken.
    frame->SetFilePackRunning(true);
    EXPECT_EQ(archives->BeginItemDrag(ItemOf(archives, zip + L"/top.txt")), nullptr);
    EXPECT_EQ(files->BeginItemDrag(ItemOf(files, dest + L"/inner")), nullptr);
    EXPECT_EQ(DragOverItem(files, ItemOf(files, dest), DRAGDATA::List), wxDragNone);
    ASSERT_TRUE(fileTarget->SetDropData(GetUriListFormat(), ownFile));
    EXPECT_EQ(fileTarget->DropData(), wxDragNone);
    frame->SetFilePackRunning(false);
    CloseTestFrame(frame);
}

TEST(DragDrop, HoverExpandsTheHighlightedFolder)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    scratch.WriteFile(L"h/inside/file.txt", "x");
    CMainFrame* frame = StartDragFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* files = frame->GetFileTree();
    const wxTreeItemId folder = ItemOf(files, scratch / L"h/inside");
    files->Collapse(folder);
    ASSERT_TRUE(files->ItemHasChildren(folder));
    EXPECT_EQ(DragOverItem(files, folder, CVeskDropTarget::DRAGDATA::List), wxDragCopy);
    PumpEvents(1000);
    EXPECT_FALSE(files->IsExpanded(folder));
    EXPECT_TRUE(PumpUntil([&] { return files->IsExpanded(folder); }, 2500));
    files->GetTreeDropTarget()->LeaveTree();
    EXPECT_EQ(files->m_nHoverTimer, 0u);
    CloseTestFrame(frame);
}

TEST(DragDrop, DragImagesFollowTheModeOnlyUnderSubpixelSmoothing)
{
    CScratchHome home;
    const CString zip = MakeZip(home.Scratch());
    CMainFrame* frame = StartDragFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archives = frame->GetArchiveTree();
    CVeskFileTree* files = frame->GetFileTree();
    const wxTreeItemId entry = ItemOf(archives, zip + L"/top.txt");
    const wxTreeItemId file = ItemOf(files, zip);
    int smallWidth = 0, smallHeight = 0;
    archives->GetImageList()->GetSize(0, smallWidth, smallHeight);

    // Without subpixel smoothing the image is the item's own icon, whatever the mode.
    const std::string previous = SetSubpixelOrder("none");
    frame->m_nDraggingImageForModeClearType = 1;
    EXPECT_EQ(archives->CreateItemDragImage(entry).GetSize(), wxSize(smallWidth, smallHeight));
    EXPECT_EQ(files->CreateItemDragImage(file).GetSize(), wxSize(smallWidth, smallHeight));

    SetSubpixelOrder("rgb");
    // 1: the large icon with a frame 5 pixels wide.
    EXPECT_EQ(archives->CreateItemDragImage(entry).GetSize(), wxSize(42, 42));
    EXPECT_EQ(files->CreateItemDragImage(file).GetSize(), wxSize(42, 42));
    // 2: the large icon and the text right of it; else the small icon and the text.
    frame->m_nDraggingImageForModeClearType = 2;
    const wxBitmap large = archives->CreateItemDragImage(entry);
    EXPECT_EQ(large.GetHeight(), 32);
    EXPECT_GT(large.GetWidth(), 32 + 5);
    frame->m_nDraggingImageForModeClearType = 0;
    const wxBitmap small = archives->CreateItemDragImage(entry);
    EXPECT_LT(small.GetHeight(), 32);
    EXPECT_EQ(small.GetWidth(), large.GetWidth() - 32 + smallWidth);
    SetSubpixelOrder(previous.c_str());
    CloseTestFrame(frame);
}
