// The file browser's item operations on the disk: rename, new folder, delete.
#include "veskzip/GuiTestSupport.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/FileView.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// lstat looks at the entry itself, so a link counts as present even if its target is gone, and a
// deleted link is not mistaken for the folder it pointed to.
bool ExistsAt(const CString& path)
{
    struct stat st {};
    return ::lstat(NativePath(path).c_str(), &st) == 0;
}

// The question a confirmation asks, then its answer.
template <class T>
CAnswerModal<T> AnswerQuestion(int answer, std::string* question)
{
    // The lambda stores only the pointer, so the caller's string has to outlive the dialog. It
    // stays empty if no dialog appears, which is what the cases without a confirmation compare
    // with.
    return CAnswerModal<T>(answer, [question](T* dialog) { *question = dialog->m_strQuestion.ToUtf8(); });
}

std::string EditorState(CVeskFileTree* tree)
{
    // Pending events run first, so that an editor about to open or close has done so before it is
    // read.
    PumpEvents(50);
    wxTextCtrl* edit = tree->GetEditControl();
    return edit ? edit->GetValue().utf8_string() : std::string("(closed)");
}

void CloseEditor(CVeskFileTree* tree)
{
    // The second argument discards the typed text, so closing never renames anything. An editor
    // left open by a rejected name or a new folder would otherwise reach into the next case.
    if (tree->GetEditControl())
        tree->EndEditLabel(tree->GetSelection(), true);
    PumpEvents(20);
}

} // namespace

// Each case selects an item in a folder of its own, runs the dock's command, and then compares the
// question, the message, the editor, the disk and the tree in turn.
TEST(FileEdit, RenameNewFolderAndDeleteOnTheDisk)
{
    CScratchHome home;
    const CScratchFolder& scratch = home.Scratch();
    CMainFrame* frame = StartTestFrame([](CMainFrame* frame) {
        return frame->GetFileView() && frame->GetFileView()->IsShownOnScreen();
    });
    ASSERT_NE(frame, nullptr);
    CVeskFileTree* tree = frame->GetFileTree();
    CFileDock* dock = frame->GetFileView()->m_wndDock;

    enum ACTION { Rename, NewFolder, Delete };
    struct CASE {
        ACTION action;
        const char* item;     // below the case's folder
        const char* typed;    // the name typed (Rename)
        // Answer 1 carries the operation out and 2 leaves the disk as it was, as the two cases for
        // .hidden show.
        int answer;           // the confirmation's answer; 0: no confirmation expected
        const char* question; // what the confirmation asks
        const char* box;      // the message shown; empty: none
        // A rejected name leaves the editor open with the typed text, for example "b.txt" after
        // the message that the name is taken. A new folder opens it with the name that was chosen.
        const char* editor;   // the label editor afterwards
        std::vector<std::string> present, absent; // below the case's folder afterwards
    } cases[] = {
        // Names on disk compare exactly: a change of case renames.
        {Rename, "a.txt", "A.txt", 0, "", "", "(closed)", {"A.txt"}, {"a.txt"}},
        {Rename, "sub", "Sub", 0, "", "", "(closed)", {"Sub/inner.txt"}, {"sub"}},
        {Rename, ".hidden", "shown", 1, "Are you sure you want to rename the hidden file", "", "(closed)",
         {"shown"}, {".hidden"}},
        {Rename, ".hidden", "shown", 2, "Are you sure you want to rename the hidden file", "", "(closed)",
         {".hidden"}, {"shown"}},
        {Rename, "ro.txt", "rw.txt", 1, "Are you sure you want to rename the read-only file", "", "(closed)",
         {"rw.txt"}, {"ro.txt"}},
        {Rename, "a.txt", "b.txt", 0, "", "A file with this name already exists. Specify a different name.",
         "b.txt", {"a.txt", "b.txt"}, {}},
        {Rename, "a.txt", "a:b", 0, "",
         "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |", "a:b", {"a.txt"}, {}},
        {Rename, "sub", "..", 0, "",
         "A folder name cannot contain any of the following characters:\n\\ / : * ? \" < > |", "..", {"sub"}, {}},
        {Rename, "sub", "link", 0, "", "A folder with this name already exists. Specify a different name.", "link",
         {"sub", "link"}, {}},
        {NewFolder, "", "", 0, "", "", "New Folder 2", {"New Folder 2", "New Folder 1", "New Folder"}, {}},
        {Delete, "ro.txt", "", 1, "Are you sure you want to delete the read-only file", "", "(closed)", {},
         {"ro.txt"}},
        {Delete, "a.txt", "", 2, "Are you sure you want to delete the file", "", "(closed)", {"a.txt"}, {}},
        // A folder with a read-only file and a link to a folder outside: all
        // of it goes, the outside folder stays whole.
        {Delete, "sub", "", 1, "Are you sure you want to delete the folder", "", "(closed)", {}, {"sub"}},
        // A linked folder: the link goes, its target stays.
        {Delete, "link", "", 1, "Are you sure you want to delete the folder", "", "(closed)", {"sub/inner.txt"},
         {"link"}},
    };
    // Every case's folder exists before the tree lists their parent.
    std::vector<CString> folders;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CString folder = scratch / CString::FromUtf8("case" + std::to_string(i));
        folders.push_back(folder);
        scratch.WriteFile(GetFileNamePart(folder) + L"/a.txt", "a");
        scratch.WriteFile(GetFileNamePart(folder) + L"/b.txt", "b");
        scratch.WriteFile(GetFileNamePart(folder) + L"/.hidden", "h");
        scratch.WriteFile(GetFileNamePart(folder) + L"/ro.txt", "r");
        scratch.WriteFile(GetFileNamePart(folder) + L"/sub/inner.txt", "i");
        scratch.WriteFile(GetFileNamePart(folder) + L"/sub/locked.txt", "l");
        // This folder is a sibling of the case's folder, such as case0.outside beside case0, so
        // deleting inside the case must not reach it.
        scratch.WriteFile(GetFileNamePart(folder) + L".outside/keep.txt", "k");
        // With "New Folder" and "New Folder 1" both taken, the next free name is "New Folder 2",
        // which the new folder case expects.
        CreateDirectoryW(folder + L"/New Folder");
        CreateDirectoryW(folder + L"/New Folder 1");
        // Deleting sub has to remove this link without entering it; following it would take
        // keep.txt along.
        ASSERT_EQ(::symlink(NativePath(folder + L".outside").c_str(), NativePath(folder + L"/sub/out").c_str()), 0);
        // The relative text resolves from the folder that holds the link, so it leads to the sub
        // of the same case.
        ASSERT_EQ(::symlink("sub", NativePath(folder + L"/link").c_str()), 0);
        ::chmod(NativePath(folder + L"/ro.txt").c_str(), 0444);
        ::chmod(NativePath(folder + L"/sub/locked.txt").c_str(), 0444);
    }
    std::size_t index = 0;
    for (const CASE& test : cases) {
        // The folders were made in the order of the cases, so the index must advance once for each
        // case.
        const CString folder = folders[index++];
        SCOPED_TRACE(Utf8(folder) + " " + test.item + " " + test.typed);
        // An empty item selects the case's folder itself, which is where the new folder is to be
        // made.
        ASSERT_TRUE(tree->SelectPath(*test.item ? folder + L"/" + CString::FromUtf8(test.item) : folder));
        CScopedHost scope;
        std::string question;
        switch (test.action) {
        case Rename:
            ASSERT_TRUE(dock->IsCommandEnabled(ID_FILE_RENAME));
            dock->RunCommand(ID_FILE_RENAME);
            // The editor has to be open before the next line uses its pointer; an ASSERT ends the
            // test here instead of crashing.
            ASSERT_NE(tree->GetEditControl(), nullptr);
            tree->GetEditControl()->SetValue(wxString::FromUTF8(test.typed));
            if (test.answer) {
                // wxTEST_DIALOG reports a failure if the expected dialog does not appear, so a
                // rename that skips its confirmation is caught. Cases with answer 0 take the plain
                // call below.
                wxTEST_DIALOG(tree->EndEditLabel(tree->GetSelection(), false),
                              AnswerQuestion<CConfirmRename>(test.answer, &question));
            } else {
                tree->EndEditLabel(tree->GetSelection(), false);
            }
            break;
        case NewFolder:
            ASSERT_TRUE(dock->IsCommandEnabled(ID_FILE_CREATE_FOLDER));
            dock->RunCommand(ID_FILE_CREATE_FOLDER);
            break;
        case Delete:
            ASSERT_TRUE(dock->IsCommandEnabled(ID_FILE_DELETE));
            wxTEST_DIALOG(dock->RunCommand(ID_FILE_DELETE), AnswerQuestion<CConfirmDelete>(test.answer, &question));
            break;
        }
        EXPECT_EQ(question, test.question);
        if (*test.box) {
            ASSERT_EQ(scope.host.asked.size(), 1u);
            EXPECT_EQ(Utf8(scope.host.asked[0].strText), test.box);
        } else {
            // The text after << is evaluated only when the expectation fails, so the first element
            // is not read from an empty list.
            EXPECT_TRUE(scope.host.asked.empty()) << Utf8(scope.host.asked[0].strText);
        }
        // Must come before CloseEditor, which would turn any open editor into "(closed)".
        EXPECT_EQ(EditorState(tree), test.editor);
        CloseEditor(tree);
        for (const std::string& name : test.present)
            EXPECT_TRUE(ExistsAt(folder + L"/" + CString::FromUtf8(name))) << name;
        for (const std::string& name : test.absent)
            EXPECT_FALSE(ExistsAt(folder + L"/" + CString::FromUtf8(name))) << name;
        // Nothing outside the case's folder is ever touched.
        EXPECT_EQ(CScratchFolder::ReadFile(folder + L".outside/keep.txt"), "k");
        // The tree shows what the disk holds: a renamed item its new name, a
        // deleted one is gone, a new folder is there.
        if (test.action == Rename && !*test.box && test.answer != 2) {
            // Skipped for a rejected name and for answer 2, where the item keeps its old name.
            EXPECT_EQ(tree->GetItemText(tree->GetSelection()).utf8_string(), test.typed);
        }
        if (test.action == Delete && test.answer == 1) {
            // SelectPath gives false for a path it cannot find, so this shows that the tree has
            // dropped the item too.
            EXPECT_FALSE(tree->SelectPath(folder + L"/" + CString::FromUtf8(test.item)));
        }
        if (test.action == NewFolder) {
            EXPECT_TRUE(tree->SelectPath(folder + L"/New Folder 2"));
        }
    }
    CloseTestFrame(frame);
}
