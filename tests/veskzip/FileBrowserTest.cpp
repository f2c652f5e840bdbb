/*
 * Runs the real main frame against a scratch home folder and checks the file browser: its tree,
 * the dock's commands and tool bar, the properties dialogs and the drive list. A typical test
 * builds folders and links on disk, starts the frame, drives the tree by paths and items, reads
 * back selection, texts and history, and closes the frame at the end. The scratch home has to
 * exist before the frame, because the roots, the Quick Access links and the options are picked up
 * at the start. The hooks for opening files and for the mount table are shared by the whole
 * process, so the tests that replace them put them back through a destructor, which also runs when
 * an ASSERT leaves the test early.
 */
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/DrivesButton.h"
#include "veskzip/browsers/ToolImages.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzip/filebrowser/FileProperties.h"
#include "veskzip/filebrowser/FolderProperties.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/FileView.h"

#include <wx/toolbar.h>
#include "veskzipcore/common/Messages.h"

#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

// Hands back the frame once its file view exists, is on screen and has a client height above 300
// pixels, so that later checks of item rectangles and clicks meet a pane already laid out. Tests
// assert that the result is not null before they use it.
CMainFrame* StartBrowserFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetFileView() && frame->GetFileView()->IsShownOnScreen() &&
               frame->GetFileView()->GetClientSize().GetHeight() > 300;
    });
}

void CloseBrowserFrame(CMainFrame* frame)
{
    CloseTestFrame(frame);
}

// True for a folder item whose contents have not been listed: exactly one direct child, and that
// child the placeholder. The count is not recursive. An item without children gives an invalid
// first child, which is tested before IsPlaceholder sees it.
bool HasOnlyPlaceholder(CVeskFileTree* tree, const wxTreeItemId& item)
{
    wxTreeItemIdValue cookie;
    wxTreeItemId first = tree->GetFirstChild(item, cookie);
    return first.IsOk() && tree->IsPlaceholder(first) && tree->GetChildrenCount(item, false) == 1;
}

// Goes through the selected item rather than a stored path, so it tells what the tree itself would
// report for the selection.
CString SelectedPath(CVeskFileTree* tree)
{
    return tree->GetItemPath(tree->GetSelection());
}

// ASSERT_EQ needs a function returning void, and a failure here leaves only this helper: the test
// is marked as failed but goes on without the link.
void MakeLink(const CString& target, const CString& link)
{
    ASSERT_EQ(::symlink(target.ToUtf8().c_str(), link.ToUtf8().c_str()), 0) << link.ToUtf8();
}

// Some tests write into this same folder by its scratch-relative name, which starts with config/,
// so both spellings have to change together.
CString QuickAccessFolder(const CScratchHome& home)
{
    return home.Config() + L"/Vesk Systems/Vesk-ZIP Archiver/FileBrowserQuickAccess/Quick Access";
}

// A folder with sub-folders and files of mixed case, a folder with files only and an empty one.
CString MakeSortTree(const CScratchFolder& scratch)
{
    // Docs and docs are two different folders, so the scratch folder must lie on a file system
    // that tells upper from lower case.
    for (const wchar_t* file : {L"tree/b.txt", L"tree/A.txt", L"tree/c.TXT", L"tree/beta/x/y/z.txt",
                                L"tree/Alpha/a.txt", L"tree/docs/lower.txt", L"tree/Docs/upper.txt",
                                L"tree/onlyfiles/one.txt"})
        scratch.WriteFile(file, "x");
    // The other folders come into being with the files written into them; gamma has no file and is
    // made on its own, which keeps it empty.
    CreateDirectoryW(scratch / L"tree/gamma");
    return scratch / L"tree";
}

} // namespace

TEST(FileBrowser, RootsQuickAccessLinksAndDrivePaths)
{
    // Comes before the frame, which must find the scratch folders when it starts.
    CScratchHome home;
    home.Scratch().WriteFile(L"targets/Projects/a/b/deep.txt", "deep");
    home.Scratch().WriteFile(L"targets/notes.txt", "notes");
    // CreateDirectoryW fails for a folder that is already there, so an existing folder counts as
    // success too.
    ASSERT_TRUE(CreateDirectoryW(home.Config()) || IsFolderPath(home.Config()));
    // Writing .keep creates the folders on the way to it; it is removed again at once, so the
    // links made below are the only entries and the exact list of children further down holds.
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/FileBrowserQuickAccess/Quick Access/.keep", "");
    ::unlink((QuickAccessFolder(home) + L"/.keep").ToUtf8().c_str());
    MakeLink(home.Scratch() / L"targets/notes.txt", QuickAccessFolder(home) + L"/notes.txt");
    MakeLink(home.Scratch() / L"targets/Projects", QuickAccessFolder(home) + L"/Projects");
    // Points one level deeper than Projects, so a path below targets/Projects/a is reachable
    // through both links. The Quick Access check further down relies on this overlap.
    MakeLink(home.Scratch() / L"targets/Projects/a", QuickAccessFolder(home) + L"/Renamed");

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> roots = ChildTexts(tree, tree->GetRootItem());
    // At least two, not exactly two: the mount table is that of the machine running the test, and
    // further volumes may add roots after these.
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[0], "Quick Access");
    EXPECT_EQ(roots[1], "File System");

    // Quick Access is listed at once, folder links before file links.
    wxTreeItemId quick = tree->GetQuickAccessItem();
    ASSERT_TRUE(quick.IsOk());
    // The application object keeps its own copy of this item id, and it has to name the same item
    // as the tree's.
    EXPECT_EQ(TestApp().m_hFileQuickAccessItem, quick);
    EXPECT_TRUE(tree->IsExpanded(quick));
    EXPECT_EQ(ChildTexts(tree, quick), (std::vector<std::string>{"Projects", "Renamed", "notes.txt"}));
    EXPECT_EQ(tree->GetItemPath(quick), QuickAccessFolder(home));
    // Below a link the path is the target's.
    wxTreeItemId projects = ChildNamed(tree, quick, "Projects");
    EXPECT_EQ(tree->GetItemPath(projects), home.Scratch() / L"targets/Projects");
    // Folders are listed on expansion, so each level must be expanded before ChildNamed can find
    // anything below it.
    tree->Expand(projects);
    wxTreeItemId a = ChildNamed(tree, projects, "a");
    tree->Expand(a);
    wxTreeItemId b = ChildNamed(tree, a, "b");
    ASSERT_TRUE(b.IsOk());
    EXPECT_EQ(tree->GetItemPath(b), home.Scratch() / L"targets/Projects/a/b");
    EXPECT_EQ(tree->GetItemPath(ChildNamed(tree, quick, "notes.txt")), home.Scratch() / L"targets/notes.txt");
    // A link named other than its target still leads to the target.
    wxTreeItemId renamed = ChildNamed(tree, quick, "Renamed");
    tree->Expand(renamed);
    EXPECT_EQ(tree->GetItemPath(ChildNamed(tree, renamed, "b")), home.Scratch() / L"targets/Projects/a/b");

    // The system drive: its record keeps "/", it is selected at the start
    // and its status text counts its objects.
    ASSERT_FALSE(TestApp().m_arrFileDrives.empty());
    EXPECT_EQ(TestApp().m_arrFileDrives[0]->m_strRoot, CString(L"/"));
    EXPECT_EQ(tree->GetItemPath(TestApp().m_arrFileDrives[0]->m_item), CString(L"/"));
    EXPECT_EQ(tree->m_hFirstFixedDrive, TestApp().m_arrFileDrives[0]->m_item);
    // The place chosen at the start is no history entry.
    EXPECT_EQ(frame->GetFileHistoryCount(), 0u);
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith(wxS("Objects: ")));

    // In Quick Access mode a path is shown below the link with the longest
    // target that holds it, whatever the link's name.
    frame->SetArchiveQuickAccessMode(true);
    // Both targets/Projects and targets/Projects/a hold deep.txt. The second is longer, so the
    // file must appear below the link Renamed and not below Projects.
    EXPECT_TRUE(tree->SelectPath(home.Scratch() / L"targets/Projects/a/b/deep.txt"));
    wxTreeItemId selected = tree->GetSelection();
    EXPECT_EQ(SelectedPath(tree), home.Scratch() / L"targets/Projects/a/b/deep.txt");
    // Two steps up from the selection: from deep.txt to b, and from b to the link, since Renamed
    // itself stands for the folder a.
    wxTreeItemId link = tree->GetItemParent(tree->GetItemParent(selected));
    EXPECT_EQ(tree->GetItemText(link), wxString(wxS("Renamed")));
    EXPECT_EQ(tree->GetItemParent(link), quick);
    // No link target holds this path, and the file was not created either, so there is nothing to
    // select.
    EXPECT_FALSE(tree->SelectPath(home.Scratch() / L"elsewhere/x.txt"));
    // With the mode off, the SelectPath of notes.txt below finds the file under the file system
    // root although a link to it exists. That is why the second menu offers adding instead of
    // removal.
    frame->SetArchiveQuickAccessMode(false);

    // The linked-items context menu offers removal, other items adding.
    std::unique_ptr<wxMenu> menu(frame->GetFileView()->m_wndDock->CreateContextMenu());
    // A menu title would be drawn as a first item: the menu starts with Rename.
    EXPECT_TRUE(menu->GetTitle().empty());
    EXPECT_EQ(menu->FindItem(wxS("File")), wxNOT_FOUND);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), ID_FILE_RENAME);
    EXPECT_NE(menu->FindItem(ID_FILE_REMOVE_FROM_QUICK_ACCESS), nullptr);
    EXPECT_EQ(menu->FindItem(ID_FILE_ADD_TO_QUICK_ACCESS), nullptr);
    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"targets/notes.txt"));
    // The menu is built for the selection of that moment and belongs to the caller, so a new one
    // is needed after each selection; reset deletes the former one.
    menu.reset(frame->GetFileView()->m_wndDock->CreateContextMenu());
    EXPECT_EQ(menu->FindItem(ID_FILE_REMOVE_FROM_QUICK_ACCESS), nullptr);
    EXPECT_NE(menu->FindItem(ID_FILE_ADD_TO_QUICK_ACCESS), nullptr);
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, QuickAccessWithoutFilesListsOnlyFolderLinks)
{
    CScratchHome home;
    home.Scratch().WriteFile(L"targets/Projects/p.txt", "p");
    home.Scratch().WriteFile(L"targets/notes.txt", "notes");
    // Written before the frame starts, because Quick Access is listed right at the start and the
    // option decides what goes into that list.
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini",
                             "[Interface]\nShowFilesInQuickAccessFileBrowser=No\n");
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/FileBrowserQuickAccess/Quick Access/.keep", "");
    ::unlink((QuickAccessFolder(home) + L"/.keep").ToUtf8().c_str());
    MakeLink(home.Scratch() / L"targets/notes.txt", QuickAccessFolder(home) + L"/notes.txt");
    MakeLink(home.Scratch() / L"targets/Projects", QuickAccessFolder(home) + L"/Projects");

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    // The folder holds a file link and a folder link; with the option off only the folder link may
    // become an item.
    EXPECT_EQ(ChildTexts(tree, tree->GetQuickAccessItem()), std::vector<std::string>{"Projects"});
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, ListsLazilyFoldersFirstAndForgetsOnCollapse)
{
    CScratchHome home;
    CString root = MakeSortTree(home.Scratch());
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();

    // Selecting a folder by path expands it as well, which is why its children can be read below
    // without a call to Expand.
    ASSERT_TRUE(tree->SelectPath(root));
    wxTreeItemId item = tree->GetSelection();
    EXPECT_EQ(SelectedPath(tree), root);
    EXPECT_TRUE(tree->IsExpanded(item));
    // Folders before files, each ignoring case; names equal but for case keep byte order.
    EXPECT_EQ(ChildTexts(tree, item), (std::vector<std::string>{"Alpha", "beta", "Docs", "docs", "gamma", "onlyfiles",
                                                                "A.txt", "b.txt", "c.TXT"}));
    // Not listed yet: a placeholder stands for the children; an empty folder has none.
    EXPECT_TRUE(HasOnlyPlaceholder(tree, ChildNamed(tree, item, "beta")));
    EXPECT_TRUE(HasOnlyPlaceholder(tree, ChildNamed(tree, item, "onlyfiles")));
    EXPECT_FALSE(tree->ItemHasChildren(ChildNamed(tree, item, "gamma")));
    EXPECT_FALSE(tree->ItemHasChildren(ChildNamed(tree, item, "A.txt")));

    // Names on disk compare exactly.
    ASSERT_TRUE(tree->SelectPath(root + L"/docs"));
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()), wxString(wxS("docs")));
    EXPECT_TRUE(tree->SelectPath(root + L"/Docs/upper.txt"));
    EXPECT_EQ(SelectedPath(tree), root + L"/Docs/upper.txt");
    // Both Docs and docs exist, so a comparison that ignored case would have found one of them
    // here.
    EXPECT_FALSE(tree->SelectPath(root + L"/DOCS"));

    // A deep path: every level on the way is expanded.
    ASSERT_TRUE(tree->SelectPath(root + L"/beta/x/y/z.txt"));
    EXPECT_EQ(SelectedPath(tree), root + L"/beta/x/y/z.txt");
    wxTreeItemId beta = ChildNamed(tree, item, "beta");
    wxTreeItemId x = ChildNamed(tree, beta, "x");
    EXPECT_TRUE(tree->IsExpanded(beta));
    EXPECT_TRUE(tree->IsExpanded(x));
    // A missing last component selects nothing and leaves the way expanded.
    EXPECT_FALSE(tree->SelectPath(root + L"/beta/x/gone.txt"));
    // The failed call must not move the selection to the last folder it reached; z.txt, selected
    // before, stays selected.
    EXPECT_EQ(SelectedPath(tree), root + L"/beta/x/y/z.txt");
    EXPECT_TRUE(tree->IsExpanded(x));

    // A collapse above the selection selects the folder and forgets the listing;
    // the next expansion lists the folder again.
    tree->Collapse(beta);
    EXPECT_EQ(tree->GetSelection(), beta);
    EXPECT_TRUE(HasOnlyPlaceholder(tree, beta));
    // The file arrives while beta is collapsed. It can show up below only if the expansion reads
    // the folder afresh; a kept listing would still hold x alone.
    home.Scratch().WriteFile(L"tree/beta/new.txt", "new");
    tree->Expand(beta);
    EXPECT_EQ(ChildTexts(tree, beta), (std::vector<std::string>{"x", "new.txt"}));

    // Screenshot of the program with the file browser expanded to the scratch folder.
    ASSERT_TRUE(tree->SelectPath(root + L"/beta/x/y/z.txt"));
    SaveScreenshot(frame, "veskzip-file-browser.png");
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, RefreshAfterAWriteFollowsTheOptionAndTheForceFlag)
{
    CScratchHome home;
    home.Scratch().WriteFile(L"out/a.txt", "a");
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    const CString out = home.Scratch() / L"out";

    // The rows in turn: option and force both off, so the report is only recorded; force alone
    // refreshes; the option alone refreshes; and the option refreshes even when no anchor item is
    // set. A refresh is seen by the written file becoming the selection.
    struct {
        // Goes into the frame's option for refreshing the tree with each added item.
        BYTE bOption;
        BYTE bForce;
        // Whether m_hTargetItem names the out folder or is left as an invalid item.
        bool bAnchor;
        bool bRefreshes;
    } cases[] = {{0, 0, true, false}, {0, 1, true, true}, {1, 0, true, true}, {1, 0, false, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // A case that refreshed leaves the selection on its new file, so each round starts by
        // going back to the out folder, whose item then serves as the anchor.
        ASSERT_TRUE(tree->SelectPath(out));
        const wxTreeItemId anchor = tree->GetSelection();
        frame->m_bRefreshFileBrowserTreeWithAddingOfEachItem = c.bOption;
        frame->ForceFileTreeRefresh(c.bForce);
        tree->m_hTargetItem = c.bAnchor ? anchor : wxTreeItemId();
        // Each round writes into a new folder, sub0 to sub3, so no earlier listing can already
        // hold the file. The message carries a pointer into this string and not a copy, so the
        // string has to live until SendMessage returns; the checks that follow also count on the
        // message being handled by then.
        CString written = home.Scratch().WriteFile(CString(L"out/sub") + CString(std::to_wstring(n++)) + L"/new.txt", "n");
        ::SendMessage(tree->GetSafeHwnd(), WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(written.GetString()));
        // The path is recorded in every case, even when neither the option nor the force flag lets
        // the tree refresh.
        EXPECT_EQ(frame->GetLastFileTreeUpdatePath(), written);
        EXPECT_EQ(SelectedPath(tree), c.bRefreshes ? written : out);
    }
    // A report outside the anchor lists the anchor again and selects nothing there.
    ASSERT_TRUE(tree->SelectPath(out));
    const wxTreeItemId anchor = tree->GetSelection();
    tree->m_hTargetItem = anchor;
    // The last case left the option on, so this report does refresh the tree; only its path lies
    // outside the anchor folder.
    CString elsewhere = home.Scratch().WriteFile(L"elsewhere/b.txt", "b");
    ::SendMessage(tree->GetSafeHwnd(), WM_FILETREE_UPDATE, 0, reinterpret_cast<LPARAM>(elsewhere.GetString()));
    EXPECT_EQ(tree->GetSelection(), anchor);
    EXPECT_EQ(ChildTexts(tree, anchor).size(), 5u); // a.txt and the four sub-folders written above
    frame->ForceFileTreeRefresh(false);
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, StatusTextsGroupSizesAndNameAttributes)
{
    CScratchHome home;
    const CString many = home.Scratch() / L"many";
    ASSERT_TRUE(CreateDirectoryW(many));
    // Four digits are the least that show the grouping: 1234 objects must read as 1 234. Each
    // stream is a temporary that creates an empty file and closes it at once.
    for (int i = 0; i < 1234; ++i)
        std::ofstream((many + L"/f" + CString(std::to_wstring(i))).ToUtf8());
    // The leading dot makes the file hidden, and its 2048 bytes give a grouped size of 2 048.
    CString secret = home.Scratch().WriteFile(L"files/.secret", std::string(2048, 's'));
    // Mode 0444 has no write bit for anyone, which the status text reports as read-only.
    ASSERT_EQ(::chmod(secret.ToUtf8().c_str(), 0444), 0);
    CString plain = home.Scratch().WriteFile(L"files/plain.txt", "12345");

    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    EXPECT_EQ(tree->GetItemInfoText(many), CString(L"Objects: 1 234"));
    // Each attribute name is followed by a space, so the expected text ends in one. A file without
    // attributes, such as plain.txt below, gets no Attributes part at all.
    EXPECT_EQ(tree->GetItemInfoText(secret), L"Size - 2 048 bytes, Modified - " +
                                                 FormatFileTime(GetFileStatus(secret).nModified) +
                                                 L", Attributes - read-only hidden ");
    EXPECT_EQ(tree->GetItemInfoText(plain),
              L"Size - 5 bytes, Modified - " + FormatFileTime(GetFileStatus(plain).nModified));
    // A path that is not on disk gives an empty text, without a size or date of zero.
    EXPECT_EQ(tree->GetItemInfoText(home.Scratch() / L"files/gone.txt"), CString());

    // Selecting shows the text in the status bar.
    ASSERT_TRUE(tree->SelectPath(secret));
    EXPECT_EQ(CString(frame->GetStatusBar()->GetStatusText(0).ToStdWstring()), tree->GetItemInfoText(secret));
    ASSERT_TRUE(tree->SelectPath(many));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), wxString(wxS("Objects: 1 234")));
    CloseBrowserFrame(frame);
}

namespace {

// Reads the shown values of a properties dialog, then closes it.
struct SHOWNVALUES
{
    wxString strSize, strName, strLocation, strObjects, strButton;
    // The last two start as true while the test expects false, so values that were not read from a
    // dialog fail the checks instead of passing by default.
    bool bCreatedRow = false, bSystemBox = false, bBoxesEnabled = true, bFieldsLookEditable = true;
};

// Given to wxTEST_DIALOG, it takes the place of the user when a modal dialog of class T comes up.
// The folder dialog is read with the control ids of CFileProperties too, so the two dialogs have
// to share them.
template <class T>
class CExpectProperties : public wxExpectModalBase<T, CExpectProperties<T>>
{
public:
    explicit CExpectProperties(std::shared_ptr<SHOWNVALUES> values) : m_values(std::move(values)) {}

protected:
    // Reads the controls while the dialog still exists. The returned wxID_OK becomes the result of
    // ShowModal, which then does not wait for a user. The method is const, so the values leave
    // through the shared pointer.
    int OnInvoked(T* dialog) const override
    {
        auto text = [dialog](int id) {
            auto* control = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
            return control ? control->GetValue() : wxString(wxS("<none>"));
        };
        m_values->strSize = text(CFileProperties::kIdSize);
        m_values->strName = text(CFileProperties::kIdName);
        m_values->strLocation = text(CFileProperties::kIdLocation);
        m_values->strObjects = text(CFileProperties::kIdObjects);
        auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(CFileProperties::kIdOk));
        // GetLabelText leaves out the mnemonic mark, so a label of "&OK" is compared as "OK".
        m_values->strButton = button ? button->GetLabelText() : wxString();
        m_values->bCreatedRow = dialog->FindWindow(CFileProperties::kIdCreated) != nullptr;
        m_values->bSystemBox = dialog->FindWindow(CFileProperties::kIdSystem) != nullptr;
        auto* box = dialog->FindWindow(CFileProperties::kIdReadOnly);
        // A missing box counts as enabled, and the test expects disabled boxes, so a dialog that
        // lost the box fails the check.
        m_values->bBoxesEnabled = !box || box->IsEnabled();
        auto* field = dialog->FindWindow(CFileProperties::kIdLocation);
        // A field that cannot be edited is recognised by having the dialog's own background
        // colour. As with the box, a missing field counts as the unwanted state.
        m_values->bFieldsLookEditable = !field || field->GetBackgroundColour() != dialog->GetBackgroundColour();
        return wxID_OK;
    }

private:
    // Shared with the test, which reads the values after the dialog is gone.
    std::shared_ptr<SHOWNVALUES> m_values;
};

} // namespace

TEST(FileBrowser, PropertiesCountEveryEntryAndShowTheFile)
{
    CScratchHome home;
    const CString folder = home.Scratch() / L"small";
    home.Scratch().WriteFile(L"small/a.txt", "a");
    home.Scratch().WriteFile(L"small/.hidden", "h");
    CString big = home.Scratch().WriteFile(L"small/big.bin", "");
    // Extends the empty file to 1234567 bytes without writing them; seven digits show two group
    // separators, as in 1 234 567.
    ASSERT_EQ(::truncate(big.ToUtf8().c_str(), 1234567), 0);
    ASSERT_TRUE(CreateDirectoryW(folder + L"/d1"));
    ASSERT_TRUE(CreateDirectoryW(folder + L"/d2"));
    MakeLink(folder + L"/d1", folder + L"/dl");

    // The dialog serves only as a holder of values here: the static fill function sets its members
    // and nothing is shown.
    CFolderProperties folderDialog(nullptr);
    CFileDock::FillFolderProperties(folder, folderDialog);
    // The files are a.txt, .hidden and big.bin; the folders are d1, d2 and dl. So hidden entries
    // count, and a link to a folder counts as a folder: 3 + 3 = 6.
    EXPECT_EQ(folderDialog.m_strObjects, CString(L"6 (Files - 3, Folders - 3)"));
    EXPECT_EQ(folderDialog.m_strName, CString(L"small"));
    EXPECT_EQ(folderDialog.m_strLocation, home.Scratch().Path());

    CFileProperties fileDialog(nullptr);
    CFileDock::FillFileProperties(big, fileDialog);
    EXPECT_EQ(fileDialog.m_strSize, CString(L"1 234 567 bytes"));
    EXPECT_EQ(fileDialog.m_strModified, FormatFileTime(GetFileStatus(big).nModified));
    EXPECT_FALSE(fileDialog.m_strAccessed.IsEmpty());
    EXPECT_EQ(fileDialog.m_bHidden, 0);

    // A file that vanished: name and location only.
    CFileProperties goneDialog(nullptr);
    CFileDock::FillFileProperties(folder + L"/gone.txt", goneDialog);
    EXPECT_EQ(goneDialog.m_strName, CString(L"gone.txt"));
    EXPECT_EQ(goneDialog.m_strLocation, folder);
    EXPECT_TRUE(goneDialog.m_strSize.IsEmpty() && goneDialog.m_strModified.IsEmpty());
    // One sum checks three flags: it is 0 when none of them is set.
    EXPECT_EQ(goneDialog.m_bReadOnly + goneDialog.m_bHidden + goneDialog.m_bSystem, 0);

    // The pane's command shows the dialog with those values.
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(big));
    CFileDock* dock = frame->GetFileView()->m_wndDock;
    ASSERT_TRUE(dock->IsCommandEnabled(ID_FILE_PROPERTIES));
    auto shown = std::make_shared<SHOWNVALUES>();
    // Runs the command and fails the test if no dialog of this class appears, so the command
    // cannot quietly do nothing.
    wxTEST_DIALOG(dock->RunCommand(ID_FILE_PROPERTIES), CExpectProperties<CFileProperties>(shown));
    EXPECT_EQ(shown->strSize, wxString(wxS("1 234 567 bytes")));
    EXPECT_EQ(shown->strName, wxString(wxS("big.bin")));
    EXPECT_EQ(shown->strLocation, wxString(folder.GetString()));
    // "OK", no system box, shown values that cannot be edited look so, and a
    // creation time only where the file system keeps one.
    EXPECT_EQ(shown->strButton, wxString(wxS("OK")));
    EXPECT_FALSE(shown->bSystemBox);
    EXPECT_FALSE(shown->bBoxesEnabled);
    EXPECT_FALSE(shown->bFieldsLookEditable);
    FILETIMES times;
    ASSERT_TRUE(GetFileTimes(big, times));
    // Whether there is a creation time depends on the file system under the scratch folder, so the
    // expectation is taken from the file itself; 0 means none is kept.
    EXPECT_EQ(shown->bCreatedRow, times.created != 0);
    {
        // Covers both outcomes whatever the file system does: an empty creation text leaves the
        // row out, any other text brings it in. OnInitDialog is called directly, so the controls
        // are built without a modal loop.
        CFileProperties dialog(nullptr);
        dialog.m_strCreated = L"";
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.FindWindow(CFileProperties::kIdCreated), nullptr);
        CFileProperties withBirth(nullptr);
        withBirth.m_strCreated = L"01/02/24 10:00:00";
        withBirth.OnInitDialog();
        EXPECT_NE(withBirth.FindWindow(CFileProperties::kIdCreated), nullptr);
    }
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(folder));
    // Fills the same record again, so the checks of the file dialog's values have to stand before
    // this call.
    wxTEST_DIALOG(dock->RunCommand(ID_FILE_PROPERTIES), CExpectProperties<CFolderProperties>(shown));
    EXPECT_EQ(shown->strObjects, wxString(wxS("6 (Files - 3, Folders - 3)")));
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, CommandsFollowTheSelectionAndTheHistory)
{
    CScratchHome home;
    CString file = home.Scratch().WriteFile(L"work/sub/file.txt", "f");
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    CFileDock* dock = frame->GetFileView()->m_wndDock;

    // A drive root: no Properties, Rename or Delete; it is a folder.
    tree->SelectItem(TestApp().m_arrFileDrives[0]->m_item);
    EXPECT_FALSE(dock->IsCommandAllowed(ID_FILE_PROPERTIES));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_FILE_RENAME));
    EXPECT_TRUE(dock->IsCommandAllowed(ID_FILE_CREATE_FOLDER));
    EXPECT_TRUE(dock->IsCommandAllowed(ID_FILE_FIND));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_FILE_REMOVE_FROM_QUICK_ACCESS));

    // A file: Properties, not Create Folder or Find.
    ASSERT_TRUE(tree->SelectPath(file));
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_PROPERTIES));
    EXPECT_TRUE(dock->IsCommandAllowed(ID_FILE_RENAME));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_FILE_CREATE_FOLDER));
    EXPECT_FALSE(dock->IsCommandAllowed(ID_FILE_FIND));
    // Rename and Delete work on a file, and wait while an operation runs.
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_RENAME));
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_DELETE));
    // The selection stays the same between these checks, so only the running operation can turn
    // the two commands off. The flag is cleared again before the other commands are checked.
    frame->SetFilePackRunning(true);
    EXPECT_FALSE(dock->IsCommandEnabled(ID_FILE_RENAME));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_FILE_DELETE));
    frame->SetFilePackRunning(false);
    // Bookmarks waits for a bookmark, Create Folder for a folder.
    for (int id : {ID_FILE_BOOKMARKS, ID_FILE_CREATE_FOLDER})
        EXPECT_FALSE(dock->IsCommandEnabled(id)) << id;
    // The frame has its add-bookmark dialog.
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_ADD_BOOKMARK));
    // The tool bar follows the rules when the frame idles.
    PumpEvents(200);
    EXPECT_FALSE(dock->m_wndToolBar->GetToolEnabled(ID_FILE_BOOKMARKS));
    // The history holds the file alone: nothing to go back to.
    EXPECT_FALSE(dock->m_wndToolBar->GetToolEnabled(ID_FILE_BACK));
    // Sync hands the archive browser a path: a file gives its folder.
    auto archiveSelectPath = dock->m_fnArchiveSelectPath;
    EXPECT_TRUE(archiveSelectPath);
    CString synced;
    dock->m_fnArchiveSelectPath = [&synced](const CString& path) { synced = path; return true; };
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_SYNC));
    dock->RunCommand(ID_FILE_SYNC);
    // The selected file is work/sub/file.txt, so the path handed over is its folder, work/sub.
    EXPECT_EQ(synced, home.Scratch() / L"work/sub");
    dock->m_fnArchiveSelectPath = archiveSelectPath;

    // History: each selection is an entry; Back and Forward step through them.
    const CString work = home.Scratch() / L"work";
    ASSERT_TRUE(tree->SelectPath(work));
    EXPECT_EQ(frame->GetFileHistoryEntry(frame->GetFileHistoryCount() - 1).m_strPath, work);
    EXPECT_EQ(frame->GetFileHistoryEntry(frame->GetFileHistoryCount() - 1).m_strName, CString(L"work"));
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_BACK));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_FILE_FORWARD));
    // Two entries by now: the file, then work. Back and Forward only move within them, so the
    // count has to stay at 2.
    const std::size_t count = frame->GetFileHistoryCount();
    dock->RunCommand(ID_FILE_BACK);
    EXPECT_EQ(SelectedPath(tree), file);
    EXPECT_EQ(frame->GetFileHistoryCount(), count); // stepping records nothing
    EXPECT_TRUE(dock->IsCommandEnabled(ID_FILE_FORWARD));
    dock->RunCommand(ID_FILE_FORWARD);
    EXPECT_EQ(SelectedPath(tree), work);
    // A new selection after a step back is appended after every entry.
    dock->RunCommand(ID_FILE_BACK);
    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"work/sub"));
    // Stepping back had returned to the file, entry 0. The new selection does not cut off what lay
    // ahead: the entries are now file, work and work/sub, so work is still at index count - 1 = 1.
    // The position moves to the new end, which leaves nothing for Forward.
    EXPECT_EQ(frame->GetFileHistoryCount(), count + 1);
    EXPECT_EQ(frame->GetFileHistoryEntry(count - 1).m_strPath, work);
    EXPECT_FALSE(dock->IsCommandEnabled(ID_FILE_FORWARD));
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, ActivatingAFolderExpandsItAndAFileOpens)
{
    CScratchHome home;
    home.Scratch().WriteFile(L"open/inner/x.txt", "x");
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    std::vector<CString> opened;
    // Takes the hook when it is constructed and puts it back when the test ends, even after a
    // failed ASSERT. It is declared after the list of opened paths and so destroyed before it,
    // which means the hook below does not outlive the list it refers to.
    struct CRestoreOpen
    {
        std::function<bool(const CString&, CString&)> saved = CVeskFileTree::OpenHook();
        ~CRestoreOpen() { CVeskFileTree::OpenHook() = saved; }
    } restore;
    // Stands in for the desktop: it notes the path and reports success, so no program is started.
    CVeskFileTree::OpenHook() = [&opened](const CString& path, CString&) {
        opened.push_back(path);
        return true;
    };

    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"open"));
    wxTreeItemId inner = ChildNamed(tree, tree->GetSelection(), "inner");
    ASSERT_TRUE(inner.IsOk());
    tree->SelectItem(inner);
    // GetBoundingRect fails for an item scrolled out of view, so the item is brought into view and
    // the events are pumped before its rectangle is asked for.
    tree->EnsureVisible(inner);
    PumpEvents(100);
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(inner, rect, true));
    // Simulated keys go to whichever window has the focus, so the tree must have it before the
    // first key is sent.
    tree->SetFocus();
    PumpEvents(50);
    // Enter on a folder expands it in the tree, and again collapses it;
    // nothing goes to the desktop's programs.
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    // The key passes through the window system and arrives later, so the test pumps events until
    // the effect shows, for at most three seconds.
    EXPECT_TRUE(PumpUntil([&] { return tree->IsExpanded(inner); }, 3000));
    EXPECT_EQ(ChildTexts(tree, inner), std::vector<std::string>{"x.txt"});
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return !tree->IsExpanded(inner); }, 3000));
    EXPECT_TRUE(opened.empty());

    // A double click on a file opens it with its program.
    tree->Expand(inner);
    wxTreeItemId file = ChildNamed(tree, inner, "x.txt");
    ASSERT_TRUE(file.IsOk());
    tree->SelectItem(file);
    tree->EnsureVisible(file);
    PumpEvents(100);
    ASSERT_TRUE(tree->GetBoundingRect(file, rect, true));
    // The rectangle covers the item's text only, so its centre lies on the label and not on the
    // expander. It is in the tree's client coordinates, while the simulator wants screen
    // coordinates.
    sim.MouseMove(tree->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
    PumpEvents(50);
    sim.MouseDblClick();
    EXPECT_TRUE(PumpUntil([&opened] { return !opened.empty(); }, 3000));
    // The several mouse events of one double click must add up to a single opening.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], home.Scratch() / L"open/inner/x.txt");

    // Enter on a file that no program of the desktop takes says why.
    CVeskFileTree::OpenHook() = restore.saved;
    const CString unknown = home.Scratch() / L"open/inner/blob.vesk-unknown";
    // The length is given because the data holds a zero byte; without it the string would end
    // after two bytes.
    home.Scratch().WriteFile(L"open/inner/blob.vesk-unknown", std::string("\x01\x02\x00\xff\xfe", 5));
    // The folder was listed before this file was written; collapsing drops that listing and
    // expanding reads the new file in.
    tree->Collapse(inner);
    tree->Expand(inner);
    ASSERT_TRUE(tree->SelectPath(unknown));
    tree->SetFocus();
    PumpEvents(50);
    {
        // Collects the messages the program would show while this block lasts, so the test can
        // read caption and text with no dialog to answer.
        CScopedHost scope;
        sim.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&scope] { return !scope.host.asked.empty(); }, 3000));
        ASSERT_EQ(scope.host.asked.size(), 1u);
        EXPECT_EQ(scope.host.asked[0].strCaption, CString(L"Error Opening File"));
        const std::string text = scope.host.asked[0].strText.ToUtf8();
        const std::string head = "Cannot open the file " + unknown.ToUtf8() + ".\n\n(";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        // The text must run at least three characters past the opening bracket, so an empty pair
        // of brackets does not pass as a reason.
        EXPECT_GT(text.size(), head.size() + 2) << "no reason given";
    }
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, VolumesKeepTheirMountPath)
{
    std::vector<DRIVEROOT> roots;
    // Four mounts give three roots, as /proc has no place among the drives. Spaces in a mount path
    // are written as the octal escape \040, so USB\040STICK must come back as USB STICK. The name
    // of a volume is the last part of its mount path, and / is named File System.
    ParseDriveRoots("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                    "40 22 8:17 / /media/u/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                    "41 22 0:5 / /proc rw - proc proc rw\n"
                    "42 22 8:33 / /run/media/u/Disc rw - iso9660 /dev/sr0 ro\n",
                    roots);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0].strRoot, CString(L"/"));
    EXPECT_EQ(roots[0].strName, CString(L"File System"));
    EXPECT_FALSE(roots[0].bRemovable);
    EXPECT_EQ(roots[1].strRoot, CString(L"/media/u/USB STICK"));
    EXPECT_EQ(roots[1].strName, CString(L"USB STICK"));
    EXPECT_TRUE(roots[1].bRemovable);
    EXPECT_EQ(roots[2].strRoot, CString(L"/run/media/u/Disc"));

    CScratchHome home;
    // The mount table source is shared by the whole process; null puts back the default, so later
    // tests see the machine's own mounts again.
    struct CRestoreMountInfo
    {
        ~CRestoreMountInfo() { DriveMountInfoSource() = nullptr; }
    } restore;
    // Set before the frame starts, so that exactly one drive is found whatever is mounted on the
    // machine.
    DriveMountInfoSource() = [] { return std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"); };
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    ASSERT_EQ(TestApp().m_arrFileDrives.size(), 1u);

    // A volume arrives: its root follows the system drive and keeps its mount path.
    DriveMountInfoSource() = [] {
        return std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "40 22 8:17 / /media/u/USB\\040STICK rw - vfat /dev/sdb1 rw\n");
    };
    // An arrival names no path: the frame has to read the mount table again and find what is new
    // in it.
    frame->OnDeviceChange(true, CString());
    ASSERT_EQ(TestApp().m_arrFileDrives.size(), 2u);
    // Refers to the drive's own record, which leaves the list when the volume goes away, so it is
    // not to be read after the removal below.
    const CDriveInfo& volume = *TestApp().m_arrFileDrives[1];
    EXPECT_EQ(volume.m_strRoot, CString(L"/media/u/USB STICK"));
    EXPECT_EQ(tree->GetItemPath(volume.m_item), CString(L"/media/u/USB STICK"));
    EXPECT_EQ(tree->GetItemText(volume.m_item), wxString(wxS("USB STICK")));
    EXPECT_EQ(tree->GetNextSibling(TestApp().m_arrFileDrives[0]->m_item), volume.m_item);
    EXPECT_TRUE(tree->ItemHasChildren(volume.m_item)); // removable: never touched
    EXPECT_EQ(frame->GetFileView()->m_wndDock->m_pDrivesButton->GetRoots().size(), 2u);
    // Choosing it in the drives combo selects its root.
    frame->GetFileView()->m_wndDock->SelectDriveRoot(L"/media/u/USB STICK");
    EXPECT_EQ(tree->GetSelection(), volume.m_item);
    // The same volume again: no second root.
    frame->OnDeviceChange(true, CString());
    // The mount table lists the same two mounts as before, so the second report must match the
    // stick with the record already there.
    EXPECT_EQ(TestApp().m_arrFileDrives.size(), 2u);
    // The Quick Access folder, made empty at the start, is a root too.
    EXPECT_EQ(ChildTexts(tree, tree->GetRootItem()).size(), 3u);

    // It goes away: record, root and combo entry go.
    frame->OnDeviceChange(false, L"/media/u/USB STICK");
    // The mount table source still lists the stick at this point, so the removal goes by the path
    // handed to OnDeviceChange and not by a new reading of the table.
    EXPECT_EQ(TestApp().m_arrFileDrives.size(), 1u);
    EXPECT_EQ(ChildTexts(tree, tree->GetRootItem()), (std::vector<std::string>{"Quick Access", "File System"}));
    CloseBrowserFrame(frame);
}

TEST(FileBrowser, PackTimerTicksToTheProgressWindow)
{
    // Receives the ticks in place of the real progress window and counts them, passing each
    // message on to the base class. It is declared before the frame and so outlives it.
    struct CProgress : CWnd
    {
        int nTicks = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_PACK_TICK)
                ++nTicks;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    } progress;
    CScratchHome home;
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    tree->StartPackTimer(progress.GetSafeHwnd());
    EXPECT_EQ(tree->m_nPackTimer, CVeskFileTree::kPackTimerId);
    EXPECT_TRUE(PumpUntil([&progress] { return progress.nTicks >= 1; }, 3000));
    tree->StopPackTimer();
    // A timer id of 0 means that no timer is running.
    EXPECT_EQ(tree->m_nPackTimer, 0u);
    int ticks = progress.nTicks;
    // Events are pumped for 1.2 seconds so that a timer still running has the chance to raise the
    // count noted just before.
    PumpEvents(1200);
    EXPECT_EQ(progress.nTicks, ticks);
    CloseBrowserFrame(frame);
}

TEST(BrowserPanes, ToolImagesShowTheirStateTruly)
{
    // Both colours come from the running theme, so contrast is measured against the background the
    // tool bar really has.
    const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    // A symbolic icon: one light grey on transparency, as the icon theme gives it.
    wxImage symbolic(16, 16);
    symbolic.InitAlpha();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            symbolic.SetRGB(x, y, 190, 190, 190);
            // Opaque in columns 4 to 11 and in rows 7 and 8, transparent elsewhere, so the image
            // has both a shape and a background.
            symbolic.SetAlpha(x, y, (x > 3 && x < 12) || (y > 6 && y < 9) ? 255 : 0);
        }
    }
    // A coloured icon keeps its colours.
    wxImage coloured(16, 16);
    coloured.SetRGB(wxRect(0, 0, 16, 16), 20, 120, 220);
    for (const wxImage& image : {symbolic, coloured}) {
        TOOLIMAGES images = MakeToolImages(image, text);
        const double normal = GetImageContrast(images.normal.ConvertToImage(), back);
        const double disabled = GetImageContrast(images.disabled.ConvertToImage(), back);
        EXPECT_GT(normal, 60.0);
        // The disabled image must have less than half the contrast of the normal one: with a
        // normal value of 100 it has to stay below 50.
        EXPECT_LT(disabled * 2, normal);
    }
    // The blue of 220 must survive unchanged, which shows that the coloured icon was not painted
    // over with the text colour.
    EXPECT_EQ(MakeToolImages(coloured, text).normal.ConvertToImage().GetBlue(5, 5), 220);

    // In the panes: the tools follow their rules, every tool has a disabled
    // look of its own, and an enabled Back stands out.
    CScratchHome home;
    home.Scratch().WriteFile(L"a/b.txt", "b");
    CMainFrame* frame = StartBrowserFrame();
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    // Two selections in a row give the history two entries, which is what enables Back below.
    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"a"));
    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"a/b.txt"));
    wxToolBar* bar = frame->GetFileView()->m_wndDock->m_wndToolBar;
    // Runs the update handlers of the bar at once, so the tool states are current without waiting
    // for an idle moment.
    bar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    PumpEvents(100);
    EXPECT_FALSE(bar->GetToolEnabled(ID_FILE_BOOKMARKS)); // an empty store
    EXPECT_TRUE(bar->GetToolEnabled(ID_FILE_ADD_BOOKMARK));
    EXPECT_TRUE(bar->GetToolEnabled(ID_FILE_BACK));
    for (int id : {ID_FILE_BACK, ID_FILE_FORWARD, ID_FILE_BOOKMARKS, ID_FILE_ADD_BOOKMARK, ID_FILE_SYNC,
                   ID_FILE_CREATE_OR_ADD}) {
        const wxToolBarToolBase* tool = bar->FindById(id);
        ASSERT_NE(tool, nullptr);
        const double normal = GetImageContrast(tool->GetNormalBitmap().ConvertToImage(), back);
        const double disabled = GetImageContrast(tool->GetDisabledBitmap().ConvertToImage(), back);
        // Only these two are held to the fixed limit of 60. The other tools are judged just by the
        // distance between their own normal and disabled images.
        if (id == ID_FILE_BACK || id == ID_FILE_FORWARD) {
            EXPECT_GT(normal, 60.0) << "tool " << id;
        }
        EXPECT_LT(disabled * 2, normal) << "tool " << id;
    }
    SaveScreenshot(frame, "veskzip-tool-states.png");
    CloseBrowserFrame(frame);
}
