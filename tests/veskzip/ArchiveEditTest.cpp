// Editing ZIP archives from the archive browser (create folder, rename,
// delete) and the properties of archive entries.
#include "veskzip/GuiTestSupport.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/ArchiveProperties.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

namespace {

// The frame counts as ready once the archive view exists, is on screen and has a client area more
// than 300 high. The null check comes first because the later conditions call through that
// pointer. Callers still have to check the returned frame for nullptr.
CMainFrame* StartEditFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetArchiveView()->GetClientSize().GetHeight() > 300;
    });
}

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// A small archive made by zip: two folders, files at the top, a read-only
// file (its DOS bit and Unix mode say so).
CString MakeEditZip(const CScratchFolder& scratch, const wchar_t* name)
{
    // The sources go into a sibling folder, so name "full" gives full.src and full.zip in the same
    // scratch folder.
    const CString folder = scratch / (CString(name) + L".src");
    // Each file holds "content of ", its relative path and a newline, so its size is the path
    // length plus 12. The tests expect those sizes: top.txt has 7 + 12 = 19 bytes and src/lib/a.c
    // has 11 + 12 = 23. Changing the text or the paths changes the sizes and folder counts
    // expected further down.
    for (const wchar_t* file : {L"docs/readme.txt", L"docs/Guide.md", L"src/main.c", L"src/lib/a.c", L"top.txt",
                                L"ro.txt", L"noext"})
        scratch.WriteFile(CString(name) + L".src/" + file, "content of " + CString(file).ToUtf8() + "\n");
    ::chmod(NativePath(folder + L"/ro.txt").c_str(), 0444);
    const CString zip = scratch / (CString(name) + L".zip");
    // The zip tool runs inside the source folder so that the entries get relative names such as
    // docs/readme.txt. With -r it also stores the folders themselves, as docs/ or src/lib/. EXPECT
    // is used rather than ASSERT because a fatal assertion cannot stand in a function that returns
    // a value.
    EXPECT_EQ(RunCommandIn(folder, {"zip", "-qr", Utf8(zip), "docs", "src", "top.txt", "ro.txt", "noext"}), 0);
    return zip;
}

// Gives one name for each entry, in the archive's order, and folder entries end in a slash. Two
// lists can therefore be compared directly to show that nothing was changed.
std::vector<std::string> ZipNames(const CString& zip)
{
    std::string output;
    EXPECT_EQ(RunCommand({"zipinfo", "-1", Utf8(zip)}, &output), 0);
    return SplitLines(output);
}

// Entry name to CRC, from unzip -v.
std::map<std::string, std::string> ZipCrcs(const CString& zip)
{
    std::string output;
    EXPECT_EQ(RunCommand({"unzip", "-v", Utf8(zip)}, &output), 0);
    std::map<std::string, std::string> crcs;
    // A row of unzip -v has seven columns before the name: length, method, size, ratio, date, time
    // and CRC. The loop splits off those seven and leaves the rest of the line alone, so a name
    // that contains spaces stays whole.
    for (const std::string& line : SplitLines(output)) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        while (fields.size() < 7) {
            std::size_t start = line.find_first_not_of(' ', at);
            if (start == std::string::npos)
                break;
            // After each field, at stands on the blank behind it, or is npos when the line ends
            // there. After the seventh field it marks where the name column begins.
            at = line.find(' ', start);
            fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos)
                break;
        }
        // The CRC must be eight characters long. This drops the heading row, whose seventh field
        // "CRC-32" has six, and the totals row, which has fewer than seven fields.
        if (fields.size() == 7 && fields[6].size() == 8 && at != std::string::npos)
            crcs[line.substr(line.find_first_not_of(' ', at))] = fields[6];
    }
    return crcs;
}

// Both outside tools find every entry sound.
void ExpectSound(const CString& zip)
{
    // Exit code 0 is required, and unzip returns 1 for mere warnings, so an archive that is
    // readable but slightly irregular fails here too.
    EXPECT_EQ(RunCommand({"unzip", "-tq", Utf8(zip)}), 0) << Utf8(zip);
    EXPECT_EQ(RunCommand({"7z", "t", Utf8(zip)}), 0) << Utf8(zip);
}

// The comparison is exact and respects case, which lets the rename test tell top.txt from TOP.txt.
bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Types a name into the open label editor and presses Enter.
void TypeAndEnter(CVeskArchiveTree* tree, const std::string& name)
{
    wxTextCtrl* edit = tree->GetEditControl();
    // A fatal assertion leaves only this helper. The calling test goes on, so it needs its own
    // checks afterwards.
    ASSERT_NE(edit, nullptr);
    edit->SetValue(wxString::FromUTF8(name));
    // Passing false for the discard argument commits the text. The tests look for a message box or
    // confirmation as soon as this returns, so they rely on the rename being handled inside this
    // call.
    tree->EndEditLabel(tree->GetSelection(), false);
}

// The label editor after the pending calls ran: its text, or "(closed)".
std::string EditorState(CVeskArchiveTree* tree)
{
    // A refused name reopens the editor through a pending call, so events must run before the
    // control is looked up. An open but empty editor gives "", which stays distinct from
    // "(closed)".
    PumpEvents(50);
    wxTextCtrl* edit = tree->GetEditControl();
    return edit ? edit->GetValue().utf8_string() : std::string("(closed)");
}

void CloseEditor(CVeskArchiveTree* tree)
{
    // Passing true discards the typed text, so closing never starts a rename. Without an open
    // editor only the events are pumped.
    if (tree->GetEditControl())
        tree->EndEditLabel(tree->GetSelection(), true);
    PumpEvents(20);
}

// The texts of a confirmation: caption, question, name lines, details, help context.
template <class T>
std::vector<std::string> ConfirmTexts(T* dialog);

// The order here is the order of the expected list in the read-only test, which compares all five
// strings at once.
template <>
std::vector<std::string> ConfirmTexts(CConfirmRename* dialog)
{
    return {Utf8(dialog->m_strCaption), Utf8(dialog->m_strQuestion), Utf8(dialog->m_strOldName),
            Utf8(dialog->m_strNewName), Utf8(dialog->m_strDetail1)};
}

// The delete test reads these by index: 0 is the caption, 2 the name, 3 and 4 the details, 5 the
// help kind as a decimal string. Inserting a string in between shifts those checks.
template <>
std::vector<std::string> ConfirmTexts(CConfirmDelete* dialog)
{
    return {Utf8(dialog->m_strCaption), Utf8(dialog->m_strQuestion), Utf8(dialog->m_strName),
            Utf8(dialog->m_strDetail1), Utf8(dialog->m_strDetail2), std::to_string(dialog->m_nHelpKind)};
}

// The tests pass 1 for Yes and 2 for No. The callback holds only the pointer, so the vector must
// outlive the modal call. It is filled only when the callback runs, which is why tests check that
// it is not empty to prove that the dialog appeared.
template <class T>
CAnswerModal<T> Answer(int answer, std::vector<std::string>* texts)
{
    return CAnswerModal<T>(answer, [texts](T* dialog) { *texts = ConfirmTexts(dialog); });
}

// The archives of a test's cases, made before the tree lists their folder.
std::vector<CString> MakeEditZips(const CScratchFolder& scratch, const std::string& prefix, std::size_t count)
{
    // Each case gets its own archive, numbered from zero as in rename0.zip and rename1.zip, so an
    // edit in one case cannot affect the next.
    std::vector<CString> zips;
    for (std::size_t i = 0; i < count; ++i)
        zips.push_back(MakeEditZip(scratch, CString::FromUtf8(prefix + std::to_string(i))));
    return zips;
}

} // namespace

// Runs Create Folder three times in an archive root, in a subfolder and in an archive without
// entries, leaving each default name in place so that the next run has to move on to a higher
// number.
TEST(ArchiveEdit, CreateFolderTakesTheNextFreeNameAndOpensItsLabel)
{
    CScratchHome home;
    CString full = MakeEditZip(home.Scratch(), L"full");
    CString empty = home.Scratch() / L"empty.zip";
    // Closing a Python zipfile that was opened for writing and given no members leaves a valid
    // archive with no entries.
    ASSERT_EQ(RunCommand({"python3", "-c", "import zipfile,sys; zipfile.ZipFile(sys.argv[1],'w').close()",
                          Utf8(empty)}),
              0);
    CMainFrame* frame = StartEditFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;

    // The first two rows share one archive. By the time the second runs, the root already holds
    // all three new folders, yet docs must start again at "New Folder", so numbering goes by
    // folder and not by archive.
    struct CASE { CString zip; CString folder; std::string prefix; } cases[] = {
        {full, L"", ""},
        {full, L"/docs", "docs/"},
        {empty, L"", ""},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(Utf8(test.zip + test.folder));
        CScopedHost scope;
        for (const char* name : {"New Folder", "New Folder 1", "New Folder 2"}) {
            ASSERT_TRUE(tree->SelectPath(test.zip + test.folder));
            ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_CREATE_FOLDER));
            dock->RunCommand(ID_ARCHIVE_CREATE_FOLDER);
            // The trailing slash marks a folder entry. For the second row and the second name this
            // looks for "docs/New Folder 1/".
            EXPECT_TRUE(Has(ZipNames(test.zip), test.prefix + name + "/")) << name;
            // The new item is in the tree, its name open for editing.
            const wxTreeItemId item = ChildNamed(tree, tree->GetSelection(), name);
            EXPECT_TRUE(item.IsOk()) << name;
            // This pumps events, so the new item was looked up before it, while the selection was
            // still the parent folder.
            EXPECT_EQ(EditorState(tree), name);
            EXPECT_EQ(tree->m_nLabelEditMode, 1);
            // The entry being edited is kept as a full path inside the archive but without the
            // trailing slash that zipinfo shows.
            EXPECT_EQ(Utf8(tree->m_strLabelEditEntry), test.prefix + name);
            // Cancelling keeps the folder under its default name, which is what makes the next
            // turn collide and take the next number.
            CloseEditor(tree);
        }
        // The scope covers all three creations of this row, so none of them may have asked
        // anything.
        EXPECT_TRUE(scope.host.asked.empty());
        ExpectSound(test.zip);
    }

    // Create Folder applies to archives and their folders, not to files.
    ASSERT_TRUE(tree->SelectPath(full + L"/top.txt"));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_CREATE_FOLDER));
    ASSERT_TRUE(tree->SelectPath(full + L"/src"));
    EXPECT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_CREATE_FOLDER));
    CloseTestFrame(frame);
}

// Each row selects an entry, starts the label edit, types a name and commits it. Refused rows end
// at the continue after checking that nothing changed; accepted rows go on to compare names and
// CRCs.
TEST(ArchiveEdit, RenameThroughTheLabelEditChecksNamesAndKinds)
{
    CScratchHome home;
    CMainFrame* frame = StartEditFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;

    // entry to rename, typed name, the box it shows (empty: none), and the
    // entries the archive has afterwards.
    struct CASE {
        const char* entry;
        const char* typed;
        // Clashes are found without regard to case: top.txt may not become DOCS beside docs. An
        // entry does not clash with itself, so top.txt may become TOP.txt. The wording follows the
        // kind of the renamed item, so that first clash speaks of a file although docs is a
        // folder. Only siblings count, as when src/main.c meets src/lib by typing LIB.
        const char* box;
        // Both lists stay empty in refused rows, where the byte comparison of the whole archive
        // takes their place.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"docs", "man", "", {"man/readme.txt", "man/Guide.md", "src/main.c"}, {"docs/readme.txt", "docs/Guide.md"}},
        {"top.txt", "TOP.txt", "", {"TOP.txt"}, {"top.txt"}},
        {"docs", "DOCS", "", {"DOCS/readme.txt"}, {"docs/readme.txt"}},
        {"top.txt", "a:b", "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |", {}, {}},
        {"top.txt", "..", "A file name cannot contain any of the following characters:\n\\ / : * ? \" < > |", {}, {}},
        {"docs", ".", "A folder name cannot contain any of the following characters:\n\\ / : * ? \" < > |", {}, {}},
        {"top.txt", "", "You must specify a file name.", {}, {}},
        {"top.txt", "DOCS", "A file with this name already exists. Specify a different name.", {}, {}},
        {"docs", "Top.TXT", "A folder with this name already exists. Specify a different name.", {}, {}},
        {"src/main.c", "LIB", "A file with this name already exists. Specify a different name.", {}, {}},
    };
    const std::vector<CString> zips = MakeEditZips(home.Scratch(), "rename", std::size(cases));
    std::size_t index = 0;
    for (const CASE& test : cases) {
        SCOPED_TRACE(std::string(test.entry) + " -> " + test.typed);
        const CString zip = zips[index++];
        // The raw bytes are kept because a refused rename must not even rewrite the archive with
        // equal contents.
        const std::string before = CScratchFolder::ReadFile(zip);
        const auto crcs = ZipCrcs(zip);
        ASSERT_TRUE(tree->SelectPath(zip + L"/" + CString::FromUtf8(test.entry)));
        ASSERT_TRUE(dock->IsCommandEnabled(ID_ARCHIVE_RENAME));
        CScopedHost scope;
        dock->RunCommand(ID_ARCHIVE_RENAME);
        TypeAndEnter(tree, test.typed);
        if (*test.box) {
            ASSERT_EQ(scope.host.asked.size(), 1u);
            EXPECT_EQ(Utf8(scope.host.asked[0].strText), test.box);
            // Refused: the archive is as it was and the editor reopens with the typed text.
            EXPECT_EQ(CScratchFolder::ReadFile(zip), before);
            // An empty name is the exception: the editor comes back with the entry's present name,
            // here top.txt, instead of an empty field.
            EXPECT_EQ(EditorState(tree), *test.typed ? test.typed : GetFileNamePart(CString::FromUtf8(test.entry)).ToUtf8());
            CloseEditor(tree);
            // The label shows only the last path part. For src/main.c the slash is at 3, so the
            // text from 4 is main.c. For docs, rfind gives npos and adding 1 wraps to 0, which
            // keeps the whole name.
            EXPECT_EQ(tree->GetItemText(tree->GetSelection()).utf8_string(),
                      std::string(test.entry).substr(std::string(test.entry).rfind('/') + 1));
            continue;
        }
        EXPECT_TRUE(scope.host.asked.empty());
        EXPECT_EQ(EditorState(tree), "(closed)");
        EXPECT_EQ(tree->GetItemText(tree->GetSelection()).utf8_string(), test.typed);
        const std::vector<std::string> names = ZipNames(zip);
        for (const std::string& name : test.present)
            EXPECT_TRUE(Has(names, name)) << name;
        for (const std::string& name : test.absent)
            EXPECT_FALSE(Has(names, name)) << name;
        // Every entry keeps its CRC under its new name.
        const auto after = ZipCrcs(zip);
        // Equal counts rule out lost or duplicated entries, which the loop over the old names
        // alone would not fully show. It is fatal because the comparison below means little
        // otherwise.
        ASSERT_EQ(after.size(), crcs.size());
        for (const auto& [name, crc] : crcs) {
            std::string renamed = name;
            const std::string from = test.entry, to = test.typed;
            // Renaming a folder must carry along everything below it. For docs to man,
            // docs/readme.txt keeps its tail "/readme.txt" and becomes man/readme.txt. Testing for
            // the name plus a slash avoids matching a sibling that merely starts with the same
            // letters.
            if (renamed == from || renamed.rfind(from + "/", 0) == 0)
                renamed = to + renamed.substr(from.size());
            // A missing name yields an empty string, so it shows as a failed comparison with the
            // name printed and not as an exception from at().
            EXPECT_EQ(after.count(renamed) ? after.at(renamed) : "", crc) << renamed;
        }
        ExpectSound(zip);
    }
    CloseTestFrame(frame);
}

// The confirmation comes after the name is typed, not when the editor opens, so only the
// committing call is wrapped in wxTEST_DIALOG.
TEST(ArchiveEdit, ReadOnlyEntryAsksBeforeItIsRenamed)
{
    CScratchHome home;
    const CString zip = MakeEditZip(home.Scratch(), L"ro");
    CMainFrame* frame = StartEditFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    const std::string before = CScratchFolder::ReadFile(zip);

    // No: the label keeps its text and the editor does not reopen.
    ASSERT_TRUE(tree->SelectPath(zip + L"/ro.txt"));
    dock->RunCommand(ID_ARCHIVE_RENAME);
    std::vector<std::string> declined;
    wxTEST_DIALOG(TypeAndEnter(tree, "new.txt"), Answer<CConfirmRename>(2, &declined));
    ASSERT_FALSE(declined.empty());
    // Declining differs from a refused name, after which the editor would open again.
    EXPECT_EQ(EditorState(tree), "(closed)");
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()).utf8_string(), "ro.txt");
    EXPECT_EQ(CScratchFolder::ReadFile(zip), before);

    // Yes renames.
    std::vector<std::string> asked;
    // No new selection is made, because declining must have left ro.txt selected and ready to be
    // renamed again.
    dock->RunCommand(ID_ARCHIVE_RENAME);
    wxTEST_DIALOG(TypeAndEnter(tree, "new.txt"), Answer<CConfirmRename>(1, &asked));
    // The size is 18 bytes: 11 for "content of ", 6 for ro.txt and 1 for the newline.
    EXPECT_EQ(asked, (std::vector<std::string>{"Confirm Rename of File in Archive",
                                               "Are you sure you want to rename the read-only file", " 'ro.txt'",
                                               "to 'new.txt'?", "size: 18 bytes"}));
    EXPECT_EQ(tree->GetItemText(tree->GetSelection()).utf8_string(), "new.txt");
    const std::vector<std::string> names = ZipNames(zip);
    EXPECT_TRUE(Has(names, "new.txt"));
    EXPECT_FALSE(Has(names, "ro.txt"));
    ExpectSound(zip);
    CloseTestFrame(frame);
}

// Each case first declines and then confirms the deletion of the same selected item, so it also
// shows that No leaves both the archive and the selection usable.
TEST(ArchiveEdit, DeleteAsksAndRemovesOnlyTheItem)
{
    CScratchHome home;
    CMainFrame* frame = StartEditFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;

    struct CASE {
        const char* entry;
        const char* caption;
        const char* name;
        // For src the counts cover what lies below it: the files main.c and lib/a.c, and the
        // single folder lib, without src itself. The sizes are 22 + 23 = 45 bytes.
        const char* detail1;
        const char* detail2;
        // Folder entries are listed with their slash. Deleting src/lib/a.c lists that file alone,
        // so the entry src/lib/ has to survive although the folder is now empty.
        std::vector<std::string> gone;
    } cases[] = {
        {"top.txt", "Confirm Delete of File from Archive", " 'top.txt'?", "size: 19 bytes", "", {"top.txt"}},
        {"src", "Confirm Delete of Folder from Archive", " 'src' from the archive and all its contents?",
         "Files - 2, Folders - 1", "Size - 45 bytes", {"src/", "src/main.c", "src/lib/", "src/lib/a.c"}},
        {"src/lib/a.c", "Confirm Delete of File from Archive", " 'a.c'?", "size: 23 bytes", "", {"src/lib/a.c"}},
    };
    const std::vector<CString> zips = MakeEditZips(home.Scratch(), "delete", std::size(cases));
    std::size_t index = 0;
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.entry);
        const CString zip = zips[index++];
        const std::vector<std::string> before = ZipNames(zip);
        const CString path = zip + L"/" + CString::FromUtf8(test.entry);
        ASSERT_TRUE(tree->SelectPath(path));
        // The parent's item id is used again after the deletion, so the tree must keep that item
        // and remove just the child. The sibling list includes the item that is about to go.
        const wxTreeItemId parent = tree->GetItemParent(tree->GetSelection());
        const std::vector<std::string> siblings = ChildTexts(tree, parent);

        // No changes nothing.
        std::vector<std::string> declined;
        wxTEST_DIALOG(dock->RunCommand(ID_ARCHIVE_DELETE), Answer<CConfirmDelete>(2, &declined));
        ASSERT_FALSE(declined.empty());
        EXPECT_EQ(ZipNames(zip), before);
        EXPECT_EQ(ChildTexts(tree, parent), siblings);

        std::vector<std::string> asked;
        CScopedHost scope;
        wxTEST_DIALOG(dock->RunCommand(ID_ARCHIVE_DELETE), Answer<CConfirmDelete>(1, &asked));
        // This must be fatal, since the lines below index up to 5.
        ASSERT_EQ(asked.size(), 6u);
        EXPECT_EQ(asked[0], test.caption);
        EXPECT_EQ(asked[2], test.name);
        EXPECT_EQ(asked[3], test.detail1);
        // The folder's summary splits at ", Size"; a file's second line is its date.
        if (*test.detail2) {
            // Only the beginning is compared, as more of the summary can follow the size.
            EXPECT_EQ(asked[4].substr(0, std::string(test.detail2).size()), test.detail2);
        } else {
            // The date depends on when the test wrote the file, so only its label is checked.
            EXPECT_EQ(asked[4].rfind("modified: ", 0), 0u) << asked[4];
        }
        EXPECT_EQ(asked[5], "1");
        // Progress is the one kind of host call allowed here; any other would be a question
        // besides the confirmation. Having no calls at all also passes.
        for (const CScriptedEngineHost::Asked& question : scope.host.asked)
            EXPECT_EQ(question.kind, CScriptedEngineHost::Asked::CopyProgress) << Utf8(question.strText);
        const std::vector<std::string> after = ZipNames(zip);
        // One comparison covers both directions: an old entry must be missing if it is listed as
        // gone and present if it is not.
        for (const std::string& name : before)
            EXPECT_EQ(Has(after, name), !Has(test.gone, name)) << name;
        // Only the deleted item leaves the tree.
        std::vector<std::string> expected = siblings;
        expected.erase(std::find(expected.begin(), expected.end(), GetFileNamePart(path).ToUtf8()));
        // The lists are compared in order, so the remaining siblings must not be rearranged
        // either.
        EXPECT_EQ(ChildTexts(tree, parent), expected);
        // The progress message must not be left in the status bar once the command has returned.
        EXPECT_NE(frame->GetStatusBar()->GetStatusText(0).utf8_string(), "Deleting...");
        ExpectSound(zip);
    }
    CloseTestFrame(frame);
}

// The commands are checked as enabled first, so that their later disabled state can be put down to
// the running operation and not to the selection.
TEST(ArchiveEdit, EditsAndPropertiesWaitWhileAnOperationRuns)
{
    CScratchHome home;
    const CString zip = MakeEditZip(home.Scratch(), L"busy");
    CMainFrame* frame = StartEditFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    ASSERT_TRUE(tree->SelectPath(zip + L"/docs"));
    const int commands[] = {ID_ARCHIVE_RENAME, ID_ARCHIVE_DELETE, ID_ARCHIVE_CREATE_FOLDER, ID_ARCHIVE_PROPERTIES};
    for (int id : commands)
        EXPECT_TRUE(dock->IsCommandEnabled(id)) << id;
    // An extraction holds the reader slot, or another operation of the frame runs.
    ASSERT_TRUE(tree->GetOperations().BeginEdit());
    for (int id : commands)
        EXPECT_FALSE(dock->IsCommandEnabled(id)) << id;
    tree->GetOperations().EndEdit();
    frame->SetArchiveAddRunning(true);
    for (int id : commands)
        EXPECT_FALSE(dock->IsCommandEnabled(id)) << id;
    frame->SetArchiveAddRunning(false);
    // The archive itself is neither renamed nor deleted.
    ASSERT_TRUE(tree->SelectPath(zip));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_RENAME));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_DELETE));
    EXPECT_FALSE(dock->IsCommandEnabled(ID_ARCHIVE_PROPERTIES));
    CloseTestFrame(frame);
}

// The dialogs are built without a parent and never shown; SetInfoText alone has to fill their
// fields. A label that is absent from the text leaves its field empty.
TEST(ArchiveProperties, ValuesAreCutFromTheInformationTextByLabel)
{
    struct CASE {
        bool bFolder;
        const char* text;
        // A value may itself contain a comma: "Compression method - LZMA, Level 5" must give
        // "LZMA, Level 5". In the tar file row, Packed still has to stop before ", Mode", a label
        // that has no field here.
        std::vector<std::string> values; // Size, Packed, Ratio, then Modified, CRC, Method or Files, Folders
    } cases[] = {
        {false,
         "Modified - 01/02/24 10:11:12, Size - 1 234 bytes, Packed - 567 bytes, Ratio - 54%, CRC - 0a1b2c3d, "
         "Compression method - LZMA, Level 5",
         {"1 234 bytes", "567 bytes", "54%", "01/02/24 10:11:12", "0a1b2c3d", "LZMA, Level 5"}},
        {true, "Files - 3, Folders - 1, Size - 10 bytes, Packed - 8 bytes, Ratio - 20%",
         {"10 bytes", "8 bytes", "20%", "3", "1"}},
        // A tar folder: no ratio. A tar file: no CRC and no method.
        {true, "Files - 2, Folders - 0, Size - 4 bytes, Packed - 4 bytes", {"4 bytes", "4 bytes", "", "2", "0"}},
        {false, "Modified - 01/02/24 10:11:12, Size - 7 bytes, Packed - 7 bytes, Mode - 0644, User - a, Group - b",
         {"7 bytes", "7 bytes", "", "01/02/24 10:11:12", "", ""}},
        {false, "", {"", "", "", "", "", ""}},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.text);
        std::vector<std::string> values;
        if (test.bFolder) {
            CArchiveFolderProperties dialog(nullptr);
            dialog.SetInfoText(CString::FromUtf8(test.text));
            // The order of these members must match the expected list, because the comparison goes
            // by position.
            for (const CString* value : {&dialog.m_strSize, &dialog.m_strPacked, &dialog.m_strRatio,
                                         &dialog.m_strFiles, &dialog.m_strFolders})
                values.push_back(Utf8(*value));
        } else {
            CArchiveFileProperties dialog(nullptr);
            dialog.SetInfoText(CString::FromUtf8(test.text));
            for (const CString* value : {&dialog.m_strSize, &dialog.m_strPacked, &dialog.m_strRatio,
                                         &dialog.m_strModified, &dialog.m_strCRC, &dialog.m_strMethod})
                values.push_back(Utf8(*value));
        }
        EXPECT_EQ(values, test.values);
    }
}

// Opens the properties of a file at the top and of a nested folder, and reads the dialog fields
// into maps keyed by control id. Looking up an id that was not filled gives an empty string, so it
// shows up as a mismatch.
TEST(ArchiveProperties, PropertiesShowTheSelectedEntry)
{
    CScratchHome home;
    const CString zip = MakeEditZip(home.Scratch(), L"props");
    CMainFrame* frame = StartEditFrame();
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    CArchiveDock* dock = frame->GetArchiveView()->m_wndDock;
    // The CRCs come from unzip, which gives the dialog's value an independent reference.
    const auto crcs = ZipCrcs(zip);

    std::map<int, std::string> file;
    ASSERT_TRUE(tree->SelectPath(zip + L"/noext"));
    wxTEST_DIALOG(dock->RunCommand(ID_ARCHIVE_PROPERTIES), CReadFields<CArchiveFileProperties>(&file));
    EXPECT_EQ(file[1067], "noext");
    // For an entry at the top the location is the archive's own path; for src/lib below it is that
    // path followed by /src.
    EXPECT_EQ(file[1068], Utf8(zip));
    // The path noext has 5 characters, and 5 + 12 = 17.
    EXPECT_EQ(file[1069], "17 bytes");
    EXPECT_EQ(file[1087], crcs.at("noext"));
    // Only presence is checked, as the method is chosen by the zip tool.
    EXPECT_FALSE(file[1088].empty());
    EXPECT_EQ(file[1066], "icon");

    std::map<int, std::string> folder;
    ASSERT_TRUE(tree->SelectPath(zip + L"/src/lib"));
    wxTEST_DIALOG(dock->RunCommand(ID_ARCHIVE_PROPERTIES), CReadFields<CArchiveFolderProperties>(&folder));
    EXPECT_EQ(folder[1067], "lib");
    EXPECT_EQ(folder[1068], Utf8(zip) + "/src");
    // The folder src/lib holds just a.c, hence one file, no folders and the 23 bytes of that file.
    EXPECT_EQ(folder[1072], "1");
    EXPECT_EQ(folder[1073], "0");
    EXPECT_EQ(folder[1069], "23 bytes");
    CloseTestFrame(frame);
}
