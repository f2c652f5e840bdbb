// The bookmark dialogs: Add Bookmark with its folder lists, and the
// Bookmarks manager's tree and list with their renames, deletes, new
// folders and moves, all on a scratch store.
#include "veskzip/GuiTestSupport.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/bookmarks/AddBookmark.h"
#include "veskzip/bookmarks/BookmarksManager.h"
#include "veskzip/bookmarks/VeskBookmarksFolders.h"
#include "veskzip/bookmarks/VeskBookmarksList.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/dialogs/ConfirmReplace.h"
#include "veskzip/frame/MainFrame.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace {

// Produces the same section with its Type and Path keys that the first test reads back from a
// label saved through the dialog, so bookmarks written straight into a store read like ones the
// program made.
std::string FileBookmark(const CString& path)
{
    return "[FileBookmark]\nType=0\nPath=" + path.ToUtf8() + "\n";
}

// Uses lstat, so a symbolic link counts as present even when its target is not there. Any failure
// of the call reads as absent, not only a missing name.
bool ExistsAt(const CString& path)
{
    struct stat st {};
    return ::lstat(NativePath(path).c_str(), &st) == 0;
}

// The store as find lists it: one relative path per line, sorted.
std::string FindListing(const CString& folder)
{
    std::string output;
    // -mindepth 1 leaves out the folder itself. LC_ALL=C sorts by byte value, so upper case comes
    // before lower case: ./Folder is listed ahead of ./beta.vkb whatever the locale of the
    // machine.
    EXPECT_EQ(RunCommandIn(folder, {"sh", "-c", "find . -mindepth 1 | LC_ALL=C sort"}, &output), 0);
    return output;
}

// Gives each entry as its last path part, a star and its depth, in the order of the combo:
// store/A/C at depth 2 becomes "C*2". Comparing the whole vector therefore checks nesting and
// order together.
std::vector<std::string> Entries(const CVeskBookmarksFolders* combo)
{
    std::vector<std::string> texts;
    for (const auto& entry : combo->m_arrFolderEntries)
        texts.push_back(GetFileNamePart(entry.strPath).ToUtf8() + "*" + std::to_string(entry.nDepth));
    return texts;
}

// Joins the two columns with a bar, in row order. A folder has an empty second column and reads
// "A|", while a bookmark reads as its label, the bar and its target path.
std::vector<std::string> Rows(const CVeskBookmarksList* list)
{
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
        rows.push_back((list->GetItemText(row, 0) + "|" + list->GetItemText(row, 1)).utf8_string());
    return rows;
}

// The modal answer of a dialog that already ended itself (OnAdd, OnCancel).
class CAnswerWithOwnResult : public wxExpectModalBase<CAddBookmark>
{
public:
    explicit CAnswerWithOwnResult(std::function<void(CAddBookmark*)> act) : m_fnAct(std::move(act)) {}

protected:
    int OnInvoked(CAddBookmark* dialog) const override
    {
        // The code is reset first so that it shows afterwards whether the action ended the dialog.
        // An action that leaves it at wxID_NONE, for instance because an ASSERT inside it returned
        // early, is answered as wxID_CANCEL and the caller's modal call still returns.
        dialog->SetReturnCode(wxID_NONE);
        m_fnAct(dialog);
        return dialog->GetReturnCode() == wxID_NONE ? wxID_CANCEL : dialog->GetReturnCode();
    }

private:
    std::function<void(CAddBookmark*)> m_fnAct;
};

// A manager shown without a modal loop on a store.
struct CManagerFixture
{
    // The root, title and columns section are set before OnInitDialog runs, and the window is
    // shown last. Pumping events then lets the tree and list settle before a test reads them.
    explicit CManagerFixture(const CString& root, const CString& section = L"FileBookmarksList_Columns")
        : dialog(new CBookmarksManager(nullptr))
    {
        dialog->m_strTitle = L"File Boookmarks Manager";
        dialog->m_strRootFolder = root;
        dialog->m_bFileBookmarks = 1;
        dialog->m_strColumnsSection = section;
        dialog->OnInitDialog();
        dialog->Show();
        PumpEvents(100);
    }
    // wxWidgets puts off deleting a top-level window until events are processed, hence the pump
    // after Destroy. Tests declare the fixture after the scratch home, so the dialog goes away
    // while its store is still on disk.
    ~CManagerFixture()
    {
        dialog->Destroy();
        PumpEvents(50);
    }
    CVeskBookmarksTree* Tree() const { return dialog->m_tree; }
    CVeskBookmarksList* List() const { return dialog->m_list; }
    // Finds the first row whose label matches exactly. The -1 for a missing label is what some
    // tests check to see that a row has left the list; helpers that take a row number need a label
    // that is listed.
    long Row(const std::string& label) const
    {
        for (long row = 0; row < List()->GetItemCount(); ++row)
            if (List()->GetItemText(row).utf8_string() == label)
                return row;
        return -1;
    }
    // Clears each row before setting the named ones, so nothing selected by an earlier step leaks
    // into the command that follows.
    void SelectOnly(const std::vector<std::string>& labels) const
    {
        for (long row = 0; row < List()->GetItemCount(); ++row)
            List()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (const std::string& label : labels)
            List()->SetItemState(Row(label), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Events are pumped first so that a pending close or reopening of the editor has happened
    // before it is looked at. The text "(closed)" keeps a missing editor apart from an open one
    // holding an empty label.
    std::string ListEditor() const
    {
        PumpEvents(50);
        wxTextCtrl* edit = List()->GetEditControl();
        return edit ? edit->GetValue().utf8_string() : std::string("(closed)");
    }
    CBookmarksManager* dialog;
};

} // namespace

TEST(AddBookmark, FrameWritesTheTrimmedLabelWhereTheDialogSaid)
{
    CScratchHome home;
    CMainFrame* frame = StartTestFrame([](CMainFrame* frame) { return frame->IsShownOnScreen(); });
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->m_fnAddBookmarkDialog);
    const CString store = frame->GetFileBookmarksFolder();
    ASSERT_TRUE(CreateDirectoryW(store + L"/Work"));
    const CString target = home.Scratch().WriteFile(L"data/report.final.zip", "zip");

    std::string title, proposed;
    // The action runs in place of the modal loop. It reads what the dialog proposes, then picks
    // the Work folder, types a label with blanks around it and ends through OnAdd, so both the
    // folder and the label of the written file come from the dialog.
    wxTEST_DIALOG(frame->AddFileBookmark(target), CAnswerWithOwnResult([&](CAddBookmark* dialog) {
                      title = dialog->GetTitle().utf8_string();
                      proposed = dialog->m_editLabel->GetValue().utf8_string();
                      ASSERT_TRUE(dialog->m_comboFolders->SelectFolder(store + L"/Work"));
                      dialog->m_editLabel->SetValue(wxS("  report.final "));
                      dialog->OnAdd();
                  }));
    EXPECT_EQ(title, "Add File Boookmark");
    // Only the last extension is dropped from the proposal: report.final.zip becomes report.final.
    EXPECT_EQ(proposed, "report.final");
    std::vector<std::string> keys;
    // The typed "  report.final " has to arrive as report.final.vkb: the blanks are trimmed and
    // .vkb is appended after the dot already in the label, not put in place of ".final".
    ASSERT_TRUE(ReadSectionWithConfigParser(store + L"/Work/report.final.vkb", "FileBookmark", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"Type=0", "Path=" + target.ToUtf8()}));

    // Cancel writes nothing.
    wxTEST_DIALOG(frame->AddFileBookmark(home.Scratch() / L"data/other.txt"),
                  CAnswerWithOwnResult([](CAddBookmark* dialog) { dialog->OnCancel(); }));
    // The target other.txt would be proposed as "other", so other.vkb in the store root is where
    // an unwanted bookmark would appear.
    EXPECT_FALSE(ExistsAt(store + L"/other.vkb"));
    CloseTestFrame(frame);
}

TEST(AddBookmark, LabelsAreCheckedBeforeTheDialogEnds)
{
    CScratchFolder store;
    store.WriteFile(L"taken.vkb", FileBookmark(L"/old"));
    struct CASE {
        const char* label;
        int boxAnswer;       // answer to the replace question
        const char* caption; // the box shown; empty: none
        const char* text;
        bool bEnded;         // the dialog ended with OK
    } cases[] = {
        {"a:b", 0, "Error Adding Label",
         "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |", false},
        {"taken", IDNO, "Adding Label", "A label with this name already exists. Replace the existent label with new?",
         false},
        {"taken", IDYES, "Adding Label", "A label with this name already exists. Replace the existent label with new?",
         true},
        {" fresh  ", 0, "", "", true},
    };
    // Each case gets its own dialog and its own host, so the chosen label, the return code and the
    // recorded boxes belong to that case alone. The store with taken.vkb is shared by them.
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.label);
        CAddBookmark dialog;
        dialog.m_strRootFolder = store.Path();
        dialog.m_strTitle = L"Add Archive Boookmark";
        dialog.m_nKind = 1;
        dialog.OnInitDialog();
        dialog.Show();
        // Starts from a code other than wxID_OK, so finding wxID_OK below can only come from OnAdd
        // accepting the label.
        dialog.SetReturnCode(0);
        CScopedHost scope;
        // An answer is queued only where a question is expected. The case "a:b" also shows a box,
        // but a plain error whose answer the case does not set.
        if (test.boxAnswer)
            scope.host.boxAnswers.push_back(test.boxAnswer);
        dialog.m_editLabel->SetValue(wxString::FromUTF8(test.label));
        dialog.OnAdd();
        if (*test.caption) {
            // ASSERT rather than EXPECT, because the next two lines index the first box and need
            // it to be there.
            ASSERT_EQ(scope.host.asked.size(), 1u);
            EXPECT_EQ(scope.host.asked[0].strCaption.ToUtf8(), test.caption);
            EXPECT_EQ(scope.host.asked[0].strText.ToUtf8(), test.text);
        } else {
            EXPECT_TRUE(scope.host.asked.empty());
        }
        EXPECT_EQ(dialog.GetReturnCode() == wxID_OK, test.bEnded);
        // The dialog was opened with Show, so ending it is visible as a hidden window. After a
        // refused label, or a No to the replace question, it stays open for another try.
        EXPECT_EQ(dialog.IsShown(), !test.bEnded);
        if (test.bEnded) {
            CString label = CString::FromUtf8(test.label);
            // The label handed out is trimmed: " fresh  " has to come back as "fresh".
            EXPECT_EQ(dialog.m_strChosenLabel, label.Trim(L' '));
        }
        // Holds for refused labels too, since the store root is the selected folder from the start
        // and no case picks another.
        EXPECT_EQ(dialog.m_strChosenFolder, store.Path());
    }
}

TEST(AddBookmark, AddButtonFollowsTheLabelAndFoldersAreMadeOnTheSpot)
{
    CScratchFolder scratch;
    const CString store = scratch / L"store";
    // The store folder does not exist yet, so CreateFolderPath has to make the missing parents as
    // well. B is made before A, so the A-before-B order expected below cannot come from the order
    // of creation.
    ASSERT_TRUE(CVeskBookmarksTree::CreateFolderPath(store + L"/B"));
    ASSERT_TRUE(CVeskBookmarksTree::CreateFolderPath(store + L"/A/C"));
    scratch.WriteFile(L"store/A/C/file", "a file where a folder goes");

    CAddBookmark dialog;
    dialog.m_strRootFolder = store;
    dialog.m_strLabel = L"   ";
    dialog.OnInitDialog();
    dialog.Show();
    PumpEvents(50);
    wxWindow* add = dialog.FindWindow(CAddBookmark::kIdAdd);
    // The label is three blanks: not empty, but nothing would be left after trimming, so Add stays
    // off. Typing " x" is enough to turn it on, without leaving the field.
    EXPECT_FALSE(add->IsEnabled());
    dialog.m_editLabel->SetValue(wxS(" x"));
    EXPECT_TRUE(add->IsEnabled());
    // The root, then each folder followed by its sub-folders.
    EXPECT_EQ(Entries(dialog.m_comboFolders), (std::vector<std::string>{"store*0", "A*1", "C*2", "B*1"}));
    EXPECT_FALSE(dialog.IsCreatePartShown());

    struct CASE {
        const char* name;
        const char* box; // the refusal shown; empty: made
    } cases[] = {
        {"file", "A folder with this name already exists. Specify a different name."},
        {"x|y", "A folder name cannot contain any of the following characters:\n\\ / : * ? \" < > |"},
        {" Deep ", ""},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.name);
        // Selecting A/C again for each case fixes the parent. OnCreateFolder then opens the create
        // part with that folder already chosen, which is why the name "file" collides with the
        // file written into A/C.
        ASSERT_TRUE(dialog.m_comboFolders->SelectFolder(store + L"/A/C"));
        dialog.OnCreateFolder();
        EXPECT_TRUE(dialog.IsCreatePartShown());
        // Add is off while the create part is open, although the label " x" is valid. It comes
        // back on once the part closes, whether a folder was made or the step was cancelled.
        EXPECT_FALSE(add->IsEnabled());
        EXPECT_EQ(dialog.m_comboCreateIn->GetSelectedFolder(), store + L"/A/C");
        CScopedHost scope;
        dialog.m_editFolderName->SetValue(wxString::FromUTF8(test.name));
        dialog.OnCreate();
        if (*test.box) {
            ASSERT_EQ(scope.host.asked.size(), 1u);
            EXPECT_EQ(scope.host.asked[0].strText.ToUtf8(), test.box);
            EXPECT_EQ(scope.host.asked[0].strCaption.ToUtf8(), "Error Creating Folder");
            // A refused name leaves the create part open so that another can be typed. The case
            // closes it by cancelling, which lets the two checks after the branch hold for each
            // outcome.
            EXPECT_TRUE(dialog.IsCreatePartShown());
            dialog.OnCancelCreate();
        } else {
            EXPECT_TRUE(scope.host.asked.empty());
        }
        EXPECT_FALSE(dialog.IsCreatePartShown());
        EXPECT_TRUE(add->IsEnabled());
    }
    // The new folder is listed one step deeper than its parent, selected.
    EXPECT_EQ(Entries(dialog.m_comboFolders),
              (std::vector<std::string>{"store*0", "A*1", "C*2", "Deep*3", "B*1"}));
    // The name was typed as " Deep ", so this path also shows that folder names are trimmed.
    EXPECT_EQ(dialog.m_comboFolders->GetSelectedFolder(), store + L"/A/C/Deep");
    EXPECT_TRUE(IsFolderPath(store + L"/A/C/Deep"));
}

TEST(AddBookmark, MissingStoreRootIsMadeOrNothingCanBeAdded)
{
    CScratchFolder scratch;
    scratch.WriteFile(L"plain", "a file");
    // The first root lacks its parent too, so two levels must be made. The second lies below a
    // regular file, where no folder can be created.
    for (const CString& root : {scratch / L"made/Store", scratch / L"plain/Store"}) {
        SCOPED_TRACE(root.ToUtf8());
        const bool bCanMake = root.Find(L"made") >= 0;
        CAddBookmark dialog;
        dialog.m_strRootFolder = root;
        dialog.m_strLabel = L"label";
        dialog.OnInitDialog();
        EXPECT_EQ(IsFolderPath(root), bCanMake);
        // A store that was just made lists one entry, its own root. With no entry there is nowhere
        // to put a bookmark, so Add and Create Folder are both off even though the label is filled
        // in.
        EXPECT_EQ(dialog.m_comboFolders->GetCount(), bCanMake ? 1u : 0u);
        EXPECT_EQ(dialog.FindWindow(CAddBookmark::kIdAdd)->IsEnabled(), bCanMake);
        EXPECT_EQ(dialog.FindWindow(CAddBookmark::kIdCreateFolder)->IsEnabled(), bCanMake);
    }
}

TEST(BookmarksManager, OpensOnTheStoreWithFoldersFirstAndKeepsColumnWidths)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    home.Scratch().WriteFile(L"store/x.vkb", FileBookmark(target));
    home.Scratch().WriteFile(L"store/gone.vkb", FileBookmark(L"/no/such/target"));
    home.Scratch().WriteFile(L"store/A/inner.vkb", FileBookmark(target));
    // CreateDirectoryW makes a single level, so it has to come after the WriteFile calls that
    // brought the store folder into being.
    ASSERT_TRUE(CreateDirectoryW(store + L"/B"));
    {
        // This manager is destroyed at the end of the block, before the next one opens on the same
        // store, so the column widths set on its list have to outlive it to be found again.
        CManagerFixture manager(store);
        CVeskBookmarksTree* tree = manager.Tree();
        const wxTreeItemId root = tree->GetRootItem();
        ASSERT_TRUE(root.IsOk());
        EXPECT_TRUE(tree->IsExpanded(root));
        // A bookmark whose target is not on disk is left out of the tree only.
        EXPECT_EQ(ChildTexts(tree, root), (std::vector<std::string>{"A", "B", "x"}));
        // Folders come first and bookmarks after them, each group in name order. The bookmark
        // "gone" is listed with its path even though that target is missing.
        EXPECT_EQ(Rows(manager.List()),
                  (std::vector<std::string>{"A|", "B|", "gone|/no/such/target", "x|" + target.ToUtf8()}));
        EXPECT_EQ(tree->GetItemPath(root), store);
        // On opening, the commands act on the store root, which can be neither renamed nor deleted
        // but can take a new folder. Once A is selected below, rename becomes available.
        EXPECT_FALSE(manager.dialog->IsCommandEnabled(CBookmarksManager::ID_BOOKMARKS_TREE_RENAME));
        EXPECT_FALSE(manager.dialog->IsCommandEnabled(CBookmarksManager::ID_BOOKMARKS_TREE_DELETE));
        EXPECT_TRUE(manager.dialog->IsCommandEnabled(CBookmarksManager::ID_BOOKMARKS_TREE_CREATE_FOLDER));
        // Double-clicking a folder row opens it in the tree and the list.
        manager.dialog->OnListDblClk(manager.Row("A"));
        EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), store + L"/A");
        EXPECT_EQ(Rows(manager.List()), (std::vector<std::string>{"inner|" + target.ToUtf8()}));
        // Opening a folder selects its first row.
        EXPECT_EQ(manager.List()->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
        EXPECT_TRUE(manager.dialog->IsCommandEnabled(CBookmarksManager::ID_BOOKMARKS_TREE_RENAME));
        tree->SelectItem(root);
        SaveScreenshot(manager.dialog, "veskzip-bookmarks-manager.png");
        manager.List()->SetColumnWidth(0, 180);
        manager.List()->SetColumnWidth(1, 300);
    }
    CManagerFixture again(store);
    EXPECT_EQ(again.List()->GetColumnWidth(0), 180);
    EXPECT_EQ(again.List()->GetColumnWidth(1), 300);
    // Width is a single value that holds the widths of both columns. Neither of the two words is a
    // number, and the list takes each as 0 instead of going back to a default width.
    wxConfigBase::Get()->Write(wxS("ArchiveBookmarksList_Columns/Width"), wxS("wide narrow"));
    CManagerFixture unreadable(store, L"ArchiveBookmarksList_Columns");
    EXPECT_EQ(unreadable.List()->GetColumnWidth(0), 0);
    EXPECT_EQ(unreadable.List()->GetColumnWidth(1), 0);
}

TEST(BookmarksManager, ListRenamesRefuseAndReopenTheEditor)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    for (const wchar_t* name : {L"alpha.vkb", L"beta.vkb", L"locked.vkb"})
        home.Scratch().WriteFile(CString(L"store/") + name, FileBookmark(target));
    ASSERT_TRUE(CreateDirectoryW(store + L"/Folder"));
    ::chmod(NativePath(store + L"/locked.vkb").c_str(), 0444);
    CManagerFixture manager(store);

    struct CASE {
        const char* row;
        const char* typed;
        int answer;         // the rename confirmation's answer; 0: none expected
        const char* box;    // the refusal shown; empty: none
        const char* editor; // the editor afterwards: reopened on the old label after a refusal
        const char* listing;
    } cases[] = {
        // Store paths compare exactly: a change of case renames.
        {"alpha", "Alpha", 0, "", "(closed)", "./Alpha.vkb\n./Folder\n./beta.vkb\n./locked.vkb\n"},
        {"Alpha", "beta", 0, "A file with this name already exists. Specify a different name.", "Alpha",
         "./Alpha.vkb\n./Folder\n./beta.vkb\n./locked.vkb\n"},
        {"Folder", "a/b", 0, "A folder name cannot contain any of the following characters:\n\\ / : * ? \" < > |",
         "Folder", "./Alpha.vkb\n./Folder\n./beta.vkb\n./locked.vkb\n"},
        {"locked", "open", 2, "", "(closed)", "./Alpha.vkb\n./Folder\n./beta.vkb\n./locked.vkb\n"},
        {"locked", "open", 1, "", "(closed)", "./Alpha.vkb\n./Folder\n./beta.vkb\n./open.vkb\n"},
        {"Folder", "Renamed", 0, "", "(closed)", "./Alpha.vkb\n./Renamed\n./beta.vkb\n./open.vkb\n"},
    };
    // The cases share one store and build on each other, so their order matters: the first turns
    // alpha into Alpha, which the second then selects, and locked has to survive a declined rename
    // before it is renamed for real.
    for (const CASE& test : cases) {
        SCOPED_TRACE(std::string(test.row) + " -> " + test.typed);
        manager.SelectOnly({test.row});
        // The command opens the in-place editor on the selected row. The typed text goes into that
        // editor, and EndEditLabel(false) accepts it as Enter would, while true discards it.
        manager.dialog->RunCommand(CBookmarksManager::ID_BOOKMARKS_LIST_RENAME);
        ASSERT_NE(manager.List()->GetEditControl(), nullptr);
        manager.List()->GetEditControl()->SetValue(wxString::FromUTF8(test.typed));
        CScopedHost scope;
        std::string question;
        if (test.answer) {
            // Only the file with mode 0444 brings up this question. Answer 2 declines and leaves
            // locked.vkb alone, answer 1 goes ahead. Declining is no refusal, so there is no error
            // box and the editor stays closed.
            wxTEST_DIALOG(manager.List()->EndEditLabel(false),
                          CAnswerModal<CConfirmRename>(test.answer, [&](CConfirmRename* dialog) {
                              question = dialog->m_strQuestion.ToUtf8();
                          }));
            EXPECT_EQ(question, "Are you sure you want to rename the read-only file");
        } else {
            manager.List()->EndEditLabel(false);
        }
        if (*test.box) {
            ASSERT_EQ(scope.host.asked.size(), 1u);
            EXPECT_EQ(scope.host.asked[0].strText.ToUtf8(), test.box);
        } else {
            EXPECT_TRUE(scope.host.asked.empty());
        }
        EXPECT_EQ(manager.ListEditor(), test.editor);
        // After a refusal the editor is open again on the old label. It has to be discarded here,
        // or it would still be open when the next case selects its own row.
        if (manager.List()->GetEditControl())
            manager.List()->EndEditLabel(true);
        PumpEvents(30);
        // Checks the disk rather than the rows. Labels carry no extension but files do: typing
        // Alpha gives Alpha.vkb, while a renamed folder gets the typed name as it is.
        EXPECT_EQ(FindListing(store), test.listing);
    }
    // The tree carries the folder's new name.
    EXPECT_EQ(ChildTexts(manager.Tree(), manager.Tree()->GetRootItem()),
              (std::vector<std::string>{"Renamed", "Alpha", "beta", "open"}));
}

TEST(BookmarksManager, DeletesAskForEachRowAndNewFoldersOpenTheirLabel)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    for (const wchar_t* name : {L"one.vkb", L"two.vkb", L"three.vkb"})
        home.Scratch().WriteFile(CString(L"store/") + name, FileBookmark(target));
    // A folder holding a read-only file and a link to a folder outside.
    home.Scratch().WriteFile(L"store/Gone/ro.vkb", FileBookmark(target));
    ::chmod(NativePath(store + L"/Gone/ro.vkb").c_str(), 0444);
    home.Scratch().WriteFile(L"outside/keep.txt", "k");
    // The link leads out of the store. Deleting Gone must remove the link itself and not go
    // through it, which is why keep.txt is read again after the delete.
    ASSERT_EQ(::symlink(NativePath(home.Scratch() / L"outside").c_str(), NativePath(store + L"/Gone/out").c_str()), 0);
    ASSERT_TRUE(CreateDirectoryW(store + L"/A"));
    // With this name taken, the next new folder inside A has to be numbered "New Folder 1".
    ASSERT_TRUE(CreateDirectoryW(store + L"/A/New Folder"));
    CManagerFixture manager(store);

    manager.SelectOnly({"one", "three", "two"});
    std::vector<std::string> asked;
    // Builds one expected confirmation that records its full question before giving the result.
    // The vector is captured by reference, so the questions of several dialogs gather in it in the
    // order they were asked.
    auto answer = [&asked](int result) {
        return CAnswerModal<CConfirmDelete>(result, [&asked](CConfirmDelete* dialog) {
            asked.push_back((dialog->m_strQuestion + dialog->m_strName).ToUtf8());
        });
    };
    // The expectations are used up in order, one for each selected row: one is confirmed, three is
    // declined, two is confirmed. Declining a row therefore skips that row only and does not stop
    // the rest.
    wxTEST_DIALOG(manager.dialog->RunCommand(CBookmarksManager::ID_BOOKMARKS_LIST_DELETE), answer(1), answer(2),
                  answer(1));
    EXPECT_EQ(asked, (std::vector<std::string>{"Are you sure you want to delete the file 'one.vkb'?",
                                               "Are you sure you want to delete the file 'three.vkb'?",
                                               "Are you sure you want to delete the file 'two.vkb'?"}));
    EXPECT_EQ(Rows(manager.List()), (std::vector<std::string>{"A|", "Gone|", "three|" + target.ToUtf8()}));
    // The declined row stays listed, but it does not stay selected.
    EXPECT_EQ(manager.List()->GetItemState(manager.Row("three"), wxLIST_STATE_SELECTED), 0);

    manager.SelectOnly({"Gone"});
    // One expectation covers the folder and what it holds. The read-only ro.vkb inside must not
    // raise a question of its own, since a second dialog would have no expected answer.
    wxTEST_DIALOG(manager.dialog->RunCommand(CBookmarksManager::ID_BOOKMARKS_LIST_DELETE), answer(1));
    EXPECT_FALSE(ExistsAt(store + L"/Gone"));
    EXPECT_EQ(CScratchFolder::ReadFile(home.Scratch() / L"outside/keep.txt"), "k");
    EXPECT_EQ(ChildTexts(manager.Tree(), manager.Tree()->GetRootItem()), (std::vector<std::string>{"A", "three"}));

    // A new folder inside the row A: the list shows A with it under edit, the tree has it under A.
    manager.SelectOnly({"A"});
    manager.dialog->RunCommand(CBookmarksManager::ID_BOOKMARKS_LIST_CREATE_FOLDER);
    // The folder is already on disk under this name while its label is being edited, so typing
    // Archive2 is a rename, and the old name has to be gone afterwards.
    EXPECT_EQ(manager.ListEditor(), "New Folder 1");
    EXPECT_EQ(manager.List()->GetFolder(), store + L"/A");
    manager.List()->GetEditControl()->SetValue(wxS("Archive2"));
    manager.List()->EndEditLabel(false);
    PumpEvents(50);
    EXPECT_TRUE(IsFolderPath(store + L"/A/Archive2"));
    EXPECT_FALSE(ExistsAt(store + L"/A/New Folder 1"));
    const wxTreeItemId a = ChildNamed(manager.Tree(), manager.Tree()->GetRootItem(), "A");
    ASSERT_TRUE(a.IsOk());
    // Archive2 keeps the place that New Folder 1 had, after New Folder. Renaming changes the label
    // in the tree without sorting the children again.
    EXPECT_EQ(ChildTexts(manager.Tree(), a), (std::vector<std::string>{"New Folder", "Archive2"}));
    EXPECT_EQ(manager.Tree()->GetItemPath(ChildNamed(manager.Tree(), a, "Archive2")), store + L"/A/Archive2");

    // A "New Folder" that is a file stops the numbering: nothing is made.
    home.Scratch().WriteFile(L"store/A/Archive2/New Folder", "file");
    CScopedHost scope;
    EXPECT_FALSE(manager.List()->CreateNewFolder(store + L"/A/Archive2"));
    ASSERT_EQ(scope.host.asked.size(), 1u);
    // The first 25 characters are exactly the fixed sentence. What follows must contain the
    // system's own text for EEXIST, which the next line looks for.
    EXPECT_EQ(scope.host.asked[0].strText.Left(25).ToUtf8(), "Cannot create the folder.");
    EXPECT_NE(scope.host.asked[0].strText.ToUtf8().find(std::strerror(EEXIST)), std::string::npos);
}

TEST(BookmarksManager, MovesMergeFoldersAndAskBeforeReplacing)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    // The bookmarks share one target, so the label goes into a comment line at the end of the
    // file. That text is what later tells a replaced file ("new ro2") from one that was kept ("old
    // plain").
    auto bookmark = [&](const wchar_t* path, const char* label) {
        home.Scratch().WriteFile(CString(L"store/") + path,
                                 "[FileBookmark]\nType=0\nPath=" + target.ToUtf8() + "\n; " + label + "\n");
    };
    bookmark(L"S/ro1.vkb", "new ro1");
    bookmark(L"S/ro2.vkb", "new ro2");
    bookmark(L"S/zplain.vkb", "new plain");
    bookmark(L"S/Sub/deep.vkb", "new deep");
    bookmark(L"D/S/ro1.vkb", "old ro1");
    bookmark(L"D/S/ro2.vkb", "old ro2");
    bookmark(L"D/S/zplain.vkb", "old plain");
    bookmark(L"B/C/c.vkb", "c");
    bookmark(L"B2/b2.vkb", "b2");
    bookmark(L"row.vkb", "row");
    ::chmod(NativePath(store + L"/D/S/ro1.vkb").c_str(), 0444);
    ::chmod(NativePath(store + L"/D/S/ro2.vkb").c_str(), 0444);
    // The target is relative: it resolves from store/S but no longer from store/D/S, one level
    // deeper. The move therefore has to carry the link's text over unchanged and not depend on
    // what it leads to.
    ASSERT_EQ(::symlink("../../targets", NativePath(store + L"/S/link").c_str()), 0);
    CManagerFixture manager(store);
    CVeskBookmarksTree* tree = manager.Tree();
    const wxTreeItemId root = tree->GetRootItem();

    // B onto its own B/C, or onto B2 (a name that extends B): refused, nothing moves.
    const std::string before = FindListing(store);
    ASSERT_TRUE(tree->SelectPath(store + L"/B/C"));
    EXPECT_FALSE(tree->MoveItem(ChildNamed(tree, root, "B"), tree->FindItemByPath(store + L"/B/C")));
    // B already lies in the root, so dropping it there is refused as well, and so is a row dropped
    // on itself.
    EXPECT_FALSE(tree->MoveItem(ChildNamed(tree, root, "B"), tree->GetRootItem()));
    EXPECT_FALSE(manager.List()->DropOnRow(manager.Row("row"), manager.Row("row")));
    EXPECT_EQ(FindListing(store), before);
    // B2 shares its first letter with B but does not lie inside it, so this move goes through and
    // B ends up as B2/B with C in it. A bare comparison of path beginnings would wrongly take B2
    // for a part of B.
    EXPECT_TRUE(tree->MoveItem(ChildNamed(tree, root, "B"), ChildNamed(tree, root, "B2")));
    EXPECT_TRUE(IsFolderPath(store + L"/B2/B/C"));

    // S into D, which holds an S: merged. Yes To All on the first read-only
    // question replaces the second read-only file unasked; the ordinary one
    // still asks, and Cancel there keeps what moved so far.
    std::vector<std::string> questions;
    auto answer = [&questions](int result) {
        return CAnswerModal<browsers::CConfirmReplace>(result, [&questions](browsers::CConfirmReplace* dialog) {
            questions.push_back((dialog->m_strQuestion + L" " + dialog->m_strName).ToUtf8());
        });
    };
    const wxTreeItemId s = ChildNamed(tree, tree->GetRootItem(), "S");
    // Two answers serve three name clashes: ro1.vkb asks and gets 2, ro2.vkb is replaced without
    // asking, and zplain.vkb asks and gets 4. The result is false because the move was cancelled,
    // even though part of it was carried out.
    wxTEST_DIALOG(EXPECT_FALSE(tree->MoveItem(s, ChildNamed(tree, tree->GetRootItem(), "D"))), answer(2),
                  answer(4));
    EXPECT_EQ(questions, (std::vector<std::string>{"This folder already contains a read-only file named 'ro1.vkb'.",
                                                   "This folder already contains a file named 'zplain.vkb'."}));
    EXPECT_EQ(FindListing(store + L"/D/S"), "./Sub\n./Sub/deep.vkb\n./link\n./ro1.vkb\n./ro2.vkb\n./zplain.vkb\n");
    // What was moved before the Cancel has left the source. S keeps zplain.vkb, the file that was
    // asked about, and its folder Sub, now empty.
    EXPECT_EQ(FindListing(store + L"/S"), "./Sub\n./zplain.vkb\n");
    EXPECT_NE(CScratchFolder::ReadFile(store + L"/D/S/ro2.vkb").find("new ro2"), std::string::npos);
    EXPECT_NE(CScratchFolder::ReadFile(store + L"/D/S/zplain.vkb").find("old plain"), std::string::npos);
    // The link moved as a link.
    char text[64] = {};
    // readlink does not end the text with a null. The zeroed buffer and the size less one make
    // sure that one follows it.
    EXPECT_GT(::readlink(NativePath(store + L"/D/S/link").c_str(), text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "../../targets");
    // The merge must not add a second S to the tree beside the one D already had.
    EXPECT_EQ(ChildTexts(tree, ChildNamed(tree, tree->GetRootItem(), "D")), (std::vector<std::string>{"S"}));

    // A row of the list dropped on a tree folder: the file moves whole; the
    // tree re-reads the folder and selects the moved bookmark's own item.
    const CString copy = home.Scratch() / L"row-copy.vkb";
    // The copy is kept outside the store so that the moved file can be compared with it byte by
    // byte once the original is gone.
    ASSERT_EQ(RunCommand({"cp", NativePath(store + L"/row.vkb"), NativePath(copy)}), 0);
    // The tree moves above may have left the list on another folder. Filling it from the store
    // root brings the row back, so that Row finds it.
    manager.List()->FillBookmarkFolder(store);
    EXPECT_TRUE(manager.List()->DropOnTreeItem(manager.Row("row"), ChildNamed(tree, tree->GetRootItem(), "D")));
    EXPECT_EQ(RunCommand({"cmp", NativePath(copy), NativePath(store + L"/D/row.vkb")}), 0);
    EXPECT_FALSE(ExistsAt(store + L"/row.vkb"));
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), store + L"/D/row.vkb");
    EXPECT_EQ(ChildTexts(tree, ChildNamed(tree, tree->GetRootItem(), "D")), (std::vector<std::string>{"S", "row"}));
    EXPECT_EQ(manager.Row("row"), -1) << "the moved row stays listed";
    // The tree has just selected the bookmark item itself. Selecting its folder D makes the list
    // show D, where both row and S are rows that can be dragged.
    tree->SelectItem(ChildNamed(tree, tree->GetRootItem(), "D"));
    ASSERT_EQ(manager.List()->GetFolder(), store + L"/D");

    // Onto a folder row: a bookmark, then a whole folder. The list shows
    // where each went; the source's item leaves the tree.
    EXPECT_TRUE(manager.List()->DropOnRow(manager.Row("row"), manager.Row("S")));
    EXPECT_TRUE(ExistsAt(store + L"/D/S/row.vkb"));
    // After a bookmark is dropped the list opens the folder that received it. After a folder is
    // dropped, as with B2 below, it opens the moved folder itself, D/B2 and not D.
    EXPECT_EQ(manager.List()->GetFolder(), store + L"/D/S");
    EXPECT_GE(manager.Row("row"), 0);
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), store + L"/D/S");
    tree->SelectItem(tree->GetRootItem());
    ASSERT_EQ(manager.List()->GetFolder(), store);
    EXPECT_TRUE(manager.List()->DropOnRow(manager.Row("B2"), manager.Row("D")));
    EXPECT_EQ(FindListing(store + L"/D/B2"), "./B\n./B/C\n./B/C/c.vkb\n./b2.vkb\n");
    EXPECT_FALSE(ExistsAt(store + L"/B2"));
    EXPECT_EQ(manager.List()->GetFolder(), store + L"/D/B2");
    EXPECT_EQ(Rows(manager.List()), (std::vector<std::string>{"B|", "b2|" + target.ToUtf8()}));
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), store + L"/D/B2");
    // ChildNamed gives an invalid item for a name that is not there, so this checks that no stale
    // B2 is left at its old place in the tree.
    EXPECT_FALSE(ChildNamed(tree, tree->GetRootItem(), "B2").IsOk());

    // A file where the merge needs a folder: the move stops with the path
    // and the reason, never silently, and the source keeps its bookmark.
    bookmark(L"M/Sub/m.vkb", "m");
    // The source has a folder M/Sub and the destination gets a regular file of that name. D/M
    // exists as a folder, so the merge gets past M and only fails one level further down.
    home.Scratch().WriteFile(L"store/D/M/Sub", "file");
    bookmarks::CBookmarkMover mover(bookmarks::kFileStore);
    CScopedHost failure;
    EXPECT_FALSE(mover.MoveFolder(store + L"/M", store + L"/D"));
    ASSERT_EQ(failure.host.asked.size(), 1u);
    const std::string message = failure.host.asked[0].strText.ToUtf8();
    // Searching backwards with start position 0 can only match at the very beginning, so the
    // message has to open with the sentence, a blank line and the path of the file in the way.
    EXPECT_EQ(message.rfind("Cannot move the file.\n\n" + NativePath(store + L"/D/M/Sub"), 0), 0u) << message;
    EXPECT_NE(message.find(std::strerror(ENOTDIR)), std::string::npos) << message;
    EXPECT_EQ(failure.host.asked[0].strCaption.ToUtf8(), "Error Moving File");
    EXPECT_TRUE(ExistsAt(store + L"/M/Sub/m.vkb"));
}

namespace {

// Presses the mouse at from, moves there in steps and releases at to.
void DragWithMouse(const wxPoint& from, const wxPoint& to)
{
    wxUIActionSimulator mouse;
    mouse.MouseMove(from);
    PumpEvents(100);
    mouse.MouseDown();
    PumpEvents(100);
    // A drag needs motion events between press and release, so the way is split into ten moves
    // with events pumped after each. Multiplying before dividing lets the integer arithmetic end
    // exactly on the target at step 10.
    for (int step = 1; step <= 10; ++step) {
        mouse.MouseMove(from + (to - from) * step / 10);
        PumpEvents(40);
    }
    mouse.MouseUp();
    PumpEvents(300);
}

wxPoint TreeItemCentre(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    wxRect rect;
    // The last argument asks for the rectangle of the label alone, so its centre lies on the text
    // and not somewhere along an empty row. The call fails for an item that is not visible, so
    // callers must have its parent expanded.
    EXPECT_TRUE(tree->GetBoundingRect(item, rect, true));
    return tree->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
}

wxPoint RowCentre(wxListCtrl* list, long row)
{
    wxRect rect;
    // The rectangle is in the list's client coordinates, while the mouse simulator takes screen
    // coordinates, hence the conversion on return.
    EXPECT_TRUE(list->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    return list->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
}

} // namespace

TEST(BookmarksManager, MouseDragsMoveOntoFoldersOnlyAndKeysStayWithTheEditor)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    home.Scratch().WriteFile(L"store/row.vkb", FileBookmark(target));
    home.Scratch().WriteFile(L"store/B/C/c.vkb", FileBookmark(target));
    ASSERT_TRUE(CreateDirectoryW(store + L"/A"));
    const CString copy = home.Scratch().WriteFile(L"row-copy.vkb", FileBookmark(target));
    CManagerFixture manager(store);
    // Simulated input goes to whatever window lies at that point of the screen, so the dialog has
    // to be on top.
    manager.dialog->Raise();
    CVeskBookmarksTree* tree = manager.Tree();
    CVeskBookmarksList* list = manager.List();
    const wxTreeItemId root = tree->GetRootItem();

    // Released outside both controls: nothing moves.
    const std::string before = FindListing(store);
    wxWindow* close = manager.dialog->FindWindow(CBookmarksManager::kIdClose);
    // Aims just left of the Close button, a spot that belongs to neither the tree nor the list and
    // that does not press the button.
    DragWithMouse(RowCentre(list, manager.Row("row")), close->GetScreenRect().GetBottomLeft() + wxPoint(-20, -4));
    EXPECT_EQ(FindListing(store), before);
    EXPECT_FALSE(list->m_bDragging);

    // The tree's B onto its own B/C: refused.
    ASSERT_TRUE(tree->SelectPath(store + L"/B/C"));
    tree->SelectItem(root);
    PumpEvents(100);
    const wxTreeItemId b = ChildNamed(tree, root, "B");
    DragWithMouse(TreeItemCentre(tree, b), TreeItemCentre(tree, ChildNamed(tree, b, "C")));
    EXPECT_EQ(FindListing(store), before);

    // A row onto a tree folder: the file moves whole.
    tree->SelectItem(root);
    PumpEvents(100);
    // Row gives -1 while the list shows another folder, and RowCentre could not aim at that.
    // Selecting the root just above brings the store's own rows back.
    ASSERT_GE(manager.Row("row"), 0);
    DragWithMouse(RowCentre(list, manager.Row("row")), TreeItemCentre(tree, ChildNamed(tree, root, "A")));
    EXPECT_EQ(FindListing(store), "./A\n./A/row.vkb\n./B\n./B/C\n./B/C/c.vkb\n");
    EXPECT_EQ(RunCommand({"cmp", NativePath(copy), NativePath(store + L"/A/row.vkb")}), 0);

    // The tree's A onto B: the folder moves with what it holds, and the tree follows.
    tree->SelectItem(root);
    PumpEvents(100);
    // A now holds row.vkb from the drag before, so this move also shows that a folder's contents
    // travel with it.
    DragWithMouse(TreeItemCentre(tree, ChildNamed(tree, root, "A")), TreeItemCentre(tree, ChildNamed(tree, root, "B")));
    EXPECT_EQ(FindListing(store), "./B\n./B/A\n./B/A/row.vkb\n./B/C\n./B/C/c.vkb\n");
    EXPECT_EQ(ChildTexts(tree, root), (std::vector<std::string>{"B"}));

    // Esc in a label editor ends the edit and leaves the dialog open.
    tree->SelectItem(root);
    PumpEvents(50);
    manager.SelectOnly({"B"});
    manager.dialog->RunCommand(CBookmarksManager::ID_BOOKMARKS_LIST_RENAME);
    ASSERT_NE(list->GetEditControl(), nullptr);
    // Simulated keys go to the focused window, so the editor needs the focus first. Escape is also
    // the key that closes a wxDialog, which is why the dialog is checked to be still shown
    // afterwards.
    list->GetEditControl()->SetFocus();
    PumpEvents(50);
    wxUIActionSimulator keys;
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return list->GetEditControl() == nullptr; }, 3000));
    EXPECT_TRUE(manager.dialog->IsShown());
    EXPECT_TRUE(IsFolderPath(store + L"/B"));
}

TEST(BookmarksManager, DragImageFollowsTheMouseOverBothControlsAndTheirEdgesScroll)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    ASSERT_TRUE(CreateDirectoryW(store));
    // Forty folders, F10 to F49, make both controls long enough to scroll. Starting at 10 keeps
    // the names at two digits, so name order and number order agree.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(CreateDirectoryW(store + CString::FromUtf8("/F" + std::to_string(10 + i))));
    CManagerFixture manager(store);
    manager.dialog->Raise();
    CVeskBookmarksTree* tree = manager.Tree();
    CVeskBookmarksList* list = manager.List();
    PumpEvents(100);

    wxUIActionSimulator mouse;
    wxPoint at = RowCentre(list, manager.Row("F10"));
    // Goes in even steps from the last position to the new one and then stores it in at, so each
    // call carries on where the one before stopped. The button is not touched, which lets one
    // press span many calls.
    auto moveTo = [&](const wxPoint& to, int steps) {
        for (int step = 1; step <= steps; ++step) {
            mouse.MouseMove(at + (to - at) * step / steps);
            PumpEvents(40);
        }
        at = to;
    };
    // The image's hot spot (8, 8) lies on the mouse.
    auto imageOnMouse = [&](const bookmarks::CBookmarkDragImage& image) {
        // With the mouse at (300, 200) the image's top left corner has to be at (292, 192).
        return image.IsShown() && image.GetScreenRect().GetTopLeft() == wxGetMousePosition() - wxPoint(8, 8);
    };
    mouse.MouseMove(at);
    PumpEvents(100);
    mouse.MouseDown();
    PumpEvents(100);
    const wxRect listRect = list->GetScreenRect();
    moveTo(wxPoint(at.x, listRect.GetTop() + listRect.height / 2), 6);
    ASSERT_TRUE(list->m_bDragging);
    EXPECT_TRUE(imageOnMouse(list->m_dragImage));

    // Near the list's bottom edge each move scrolls it one line.
    int x = 0, y = 0;
    list->GetViewStart(&x, &y);
    EXPECT_EQ(y, 0);
    moveTo(wxPoint(at.x, listRect.GetBottom() - 12), 4);
    // Scrolling is driven by mouse moves, so a pointer at rest would not scroll further. The
    // one-pixel steps go left and right in turn, leaving the pointer where it began after four of
    // them.
    for (int jiggle = 0; jiggle < 4; ++jiggle)
        moveTo(at + wxPoint(jiggle % 2 ? 1 : -1, 0), 1);
    list->GetViewStart(&x, &y);
    EXPECT_GT(y, 0);
    EXPECT_TRUE(imageOnMouse(list->m_dragImage));

    // Over the tree the image follows; near its bottom edge the tree scrolls.
    const wxRect treeRect = tree->GetScreenRect();
    tree->GetViewStart(&x, &y);
    EXPECT_EQ(y, 0);
    moveTo(wxPoint(treeRect.GetLeft() + treeRect.width / 2, treeRect.GetBottom() - 12), 8);
    for (int jiggle = 0; jiggle < 4; ++jiggle)
        moveTo(at + wxPoint(jiggle % 2 ? 1 : -1, 0), 1);
    tree->GetViewStart(&x, &y);
    EXPECT_GT(y, 0);
    EXPECT_TRUE(imageOnMouse(list->m_dragImage));

    // Outside both controls it hides.
    wxWindow* close = manager.dialog->FindWindow(CBookmarksManager::kIdClose);
    moveTo(close->GetScreenRect().GetBottomLeft() + wxPoint(-20, -4), 4);
    // The image is hidden but the drag goes on: the button is still down, and the image shows
    // again once the pointer is back over the tree.
    EXPECT_FALSE(list->m_dragImage.IsShown());

    // Released over a tree folder: the row's folder moves into it and the
    // list shows it there.
    moveTo(wxPoint(treeRect.GetLeft() + treeRect.width / 3, treeRect.GetTop() + treeRect.height / 2), 6);
    int flags = 0;
    // The tree has scrolled by an amount that depends on its size, so the test asks which item is
    // under the pointer instead of naming one. HitTest needs client coordinates.
    const wxTreeItemId drop = tree->HitTest(tree->ScreenToClient(at), flags);
    ASSERT_TRUE(drop.IsOk());
    const CString folder = tree->GetItemPath(drop);
    // F10 is the folder being dragged, and dropping it on itself would be refused, so the checks
    // below need another folder under the pointer.
    ASSERT_NE(folder, store + L"/F10");
    EXPECT_TRUE(imageOnMouse(list->m_dragImage));
    mouse.MouseUp();
    PumpEvents(300);
    EXPECT_FALSE(list->m_bDragging);
    EXPECT_FALSE(list->m_dragImage.IsShown());
    EXPECT_TRUE(IsFolderPath(folder + L"/F10"));
    EXPECT_FALSE(ExistsAt(store + L"/F10"));
    EXPECT_EQ(list->GetFolder(), folder + L"/F10");
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), folder + L"/F10");

    // A tree item dragged inside the tree: its image follows, and hides
    // when the mouse leaves the tree.
    tree->SelectItem(tree->GetRootItem());
    // The tree is still scrolled from the drag before. Going back to the top brings F11 into view,
    // now that F10 has left the root.
    tree->Scroll(0, 0);
    PumpEvents(100);
    const wxTreeItemId first = ChildNamed(tree, tree->GetRootItem(), "F11");
    ASSERT_TRUE(first.IsOk());
    at = TreeItemCentre(tree, first);
    mouse.MouseMove(at);
    PumpEvents(100);
    mouse.MouseDown();
    PumpEvents(100);
    moveTo(at + wxPoint(0, 60), 6);
    // The tree has a drag flag and an image of its own, apart from those of the list.
    ASSERT_TRUE(tree->m_bDragging);
    EXPECT_TRUE(imageOnMouse(tree->m_dragImage));
    moveTo(close->GetScreenRect().GetBottomLeft() + wxPoint(-20, -4), 6);
    EXPECT_FALSE(tree->m_dragImage.IsShown());
    // Taken while the button is still down, so the comparison after the release covers the effect
    // of that release alone. Outside the tree it must move nothing.
    const std::string before = FindListing(store);
    mouse.MouseUp();
    PumpEvents(300);
    EXPECT_FALSE(tree->m_bDragging);
    EXPECT_EQ(FindListing(store), before);
}

TEST(BookmarksManager, RightClickActsOnTheRowOrItemUnderThePointer)
{
    CScratchHome home;
    const CString store = home.Scratch() / L"store";
    const CString target = home.Scratch().WriteFile(L"targets/t.txt", "t");
    home.Scratch().WriteFile(L"store/x.vkb", FileBookmark(target));
    home.Scratch().WriteFile(L"store/y.vkb", FileBookmark(target));
    ASSERT_TRUE(CreateDirectoryW(store + L"/A"));
    ASSERT_TRUE(CreateDirectoryW(store + L"/B"));
    CManagerFixture manager(store);
    manager.dialog->Raise();
    CVeskBookmarksTree* tree = manager.Tree();
    CVeskBookmarksList* list = manager.List();
    std::vector<std::string> shown;
    // Receives the menu in place of a popup on the screen and notes each label with + when enabled
    // or - when disabled, so "Create Folder- " is an item that is shown but cannot be chosen.
    manager.dialog->m_fnShowMenu = [&shown](wxMenu& menu) {
        std::string items;
        for (const wxMenuItem* item : menu.GetMenuItems())
            items += item->GetItemLabelText().utf8_string() + (item->IsEnabled() ? "+ " : "- ");
        shown.push_back(items);
    };
    auto rightClick = [&](const wxPoint& at) {
        wxUIActionSimulator mouse;
        mouse.MouseMove(at);
        PumpEvents(600); // no double click with the click before
        mouse.MouseClick(wxMOUSE_BTN_RIGHT);
        // Counted before events are pumped again, so the menu raised by this click is the one that
        // makes the number grow. If none comes, the return below avoids taking the last element of
        // an empty vector.
        const std::size_t before = shown.size();
        EXPECT_TRUE(PumpUntil([&] { return shown.size() > before; }, 3000)) << "no menu";
        return shown.empty() ? std::string() : shown.back();
    };
    auto selectedRows = [&] {
        std::vector<std::string> rows;
        // GetNextItem looks after the given row, so starting at -1 includes row 0, and a result of
        // -1 ends the loop.
        for (long row = -1; (row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
            rows.push_back(list->GetItemText(row).utf8_string());
        return rows;
    };

    // A row that is not selected becomes the only selected one, whatever
    // row was selected before, and the menu acts on it.
    manager.SelectOnly({"y"});
    // x is a bookmark and cannot hold a folder, so Create Folder is off. For the folder row A it
    // is on.
    EXPECT_EQ(rightClick(RowCentre(list, manager.Row("x"))), "Rename+ Delete+ Create Folder- ");
    EXPECT_EQ(selectedRows(), (std::vector<std::string>{"x"}));
    EXPECT_EQ(rightClick(RowCentre(list, manager.Row("A"))), "Rename+ Delete+ Create Folder+ ");
    EXPECT_EQ(selectedRows(), (std::vector<std::string>{"A"}));
    // A right-click on a selected row keeps the selection for a delete of them all.
    manager.SelectOnly({"A", "y"});
    // With A and y both selected Create Folder is off, although the row under the pointer is a
    // folder. The state follows the whole selection, not only the row that was clicked.
    EXPECT_EQ(rightClick(RowCentre(list, manager.Row("A"))), "Rename+ Delete+ Create Folder- ");
    EXPECT_EQ(selectedRows(), (std::vector<std::string>{"A", "y"}));

    // The tree selects the item under the pointer; the root's own menu
    // offers only a new folder.
    EXPECT_EQ(rightClick(TreeItemCentre(tree, ChildNamed(tree, tree->GetRootItem(), "B"))),
              "Rename+ Delete+ Create Folder+ ");
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), store + L"/B");
    EXPECT_EQ(rightClick(TreeItemCentre(tree, tree->GetRootItem())), "Rename- Delete- Create Folder+ ");

    // The same rows take a drop: x dragged onto the row of A goes into A,
    // which the list then shows.
    DragWithMouse(RowCentre(list, manager.Row("x")), RowCentre(list, manager.Row("A")));
    EXPECT_EQ(FindListing(store), "./A\n./A/x.vkb\n./B\n./y.vkb\n");
    EXPECT_EQ(list->GetFolder(), store + L"/A");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"x|" + target.ToUtf8()}));
}
