// The extract commands: archives made by the tools, through the real
// program; questions, hostile and damaged archives in process with the
// scripted host.

#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "support/TestSupport.h"
#include "veskzipext/ShellTestSupport.h"
#include "veskzip/dialogs/ProgressDialog.h"
#include "veskzipdialogs/DialogTestSupport.h"
#include "veskzipext/ExtractTo.h"
#include "veskzipext/ShellProgressFrame.h"
#include "veskzipext/VeskZipShellExt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <cstdlib>

namespace {

// Runs the real program in a child process and returns its exit status. The LeakSuppressions()
// text goes to env ahead of the program path, so it concerns this child only. The output is
// checked here for every caller: status 2 must carry the refusal text, any other status must come
// with no output at all. The checks are EXPECT, since gtest's fatal ASSERT cannot be used in a
// function that returns a value.
int Invoke(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"env", LeakSuppressions(), VESK_SHELL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int status = RunCommand(argv, &out);
    // The program's windows speak only through their dialogs: a warning fails.
    if (status != 2)
        EXPECT_EQ(out, "");
    else
        EXPECT_NE(out.find("does not offer that command"), std::string::npos) << out;
    return status;
}

} // namespace

// The steps share one folder of archives, so their order matters: the first command fills a folder
// per archive, and the later ones rely on which folders exist by then.
TEST(ShellExtractTest, ToolMadeArchivesEqualTheirSources)
{
    CShellUserFolders folders;
    CScratchFolder s;
    s.WriteFile(L"src/a.txt", "alpha\n");
    s.WriteFile(L"src/sub/b.bin", RandomBytes(70000, 7));
    s.WriteFile(L"src/sub/c.txt", std::string(5000, 'c'));
    // Maps each path below src to its contents, for example "sub/b.bin" to the 70000 random bytes.
    // It is read before any tool runs and is the reference for the later comparisons.
    const auto source = ReadTree(s / L"src");
    const CString arch = s / L"arch";
    auto at = [&arch](const CString& name) { return JoinPath(arch, name); };
    ASSERT_TRUE(CreateDirectoryW(arch));
    // The tools run inside the scratch folder with relative names, so the archives store src/...
    // and not the absolute path. This is why the results are looked up below a further src level.
    auto tool = [&s](std::vector<std::string> argv) {
        std::string out;
        EXPECT_EQ(RunCommandIn(s.Path(), argv, &out), 0) << argv.front() << ": " << out;
    };
    tool({"zip", "-qr", "arch/z.zip", "src"});
    tool({"7z", "a", "-bd", "-bso0", "arch/s.7z", "src"});
    // Random bytes do not compress, so 70000 of them in volumes of 30 * 1024 = 30720 bytes need at
    // least three files. Only the first, v.7z.001, is handed to the command; the others must be
    // found from it.
    tool({"7z", "a", "-bd", "-bso0", "-v30k", "arch/v.7z", "src"});
    tool({"gcab", "-c", "arch/c.cab", "src/a.txt", "src/sub/b.bin", "src/sub/c.txt"});
    tool({"genisoimage", "-quiet", "-R", "-J", "-o", "arch/i.iso", "src"});
    tool({"tar", "czf", "arch/g.tar.gz", "src"});
    // bzip2 and xz replace their input with the compressed file, so they get copies. It also
    // clears the names x.bin and y.bin, which must be free for the folders made from x.bin.bz2 and
    // y.bin.xz.
    s.WriteFile(L"arch/x.bin", CScratchFolder::ReadFile(s / L"src/sub/b.bin"));
    s.WriteFile(L"arch/y.bin", CScratchFolder::ReadFile(s / L"src/sub/b.bin"));
    tool({"bzip2", "arch/x.bin"});
    tool({"xz", "arch/y.bin"});
    std::string tarBytes;
    ASSERT_EQ(RunCommand({"gzip", "-dc", at(L"g.tar.gz").ToUtf8()}, &tarBytes), 0);

    // "Extract here using file names for folders" on all of them: each into its own folder.
    std::vector<std::string> args = {"--invoke", "4", "--"};
    for (const wchar_t* name : {L"z.zip", L"s.7z", L"v.7z.001", L"c.cab", L"i.iso", L"g.tar.gz", L"x.bin.bz2",
                                L"y.bin.xz"})
        args.push_back(at(name).ToUtf8());
    ASSERT_EQ(Invoke(args), 0);
    // Only the last extension is dropped for the folder name: z.zip gives z, but v.7z.001 gives
    // v.7z.
    for (const wchar_t* folder : {L"z/src", L"s/src", L"v.7z/src", L"c/src"}) {
        SCOPED_TRACE(CString(folder).ToUtf8());
        EXPECT_EQ(ReadTree(at(folder)), source);
    }
    // Disc images give the names of the primary volume's tree: upper case.
    std::map<std::string, std::string> recorded;
    for (const auto& [name, data] : source) {
        // "sub/b.bin" is expected as "SUB/B.BIN". There is no src level here, because genisoimage
        // puts the contents of the given folder at the root of the image.
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        recorded[upper] = data;
    }
    EXPECT_EQ(ReadTree(at(L"i")), recorded);
    // A compressed tar is extracted as its member, the tar itself.
    EXPECT_EQ(CScratchFolder::ReadFile(at(L"g.tar/g.tar")), tarBytes);
    EXPECT_EQ(CScratchFolder::ReadFile(at(L"x.bin/x.bin")), source.at("sub/b.bin"));
    EXPECT_EQ(CScratchFolder::ReadFile(at(L"y.bin/y.bin")), source.at("sub/b.bin"));

    // "Extract here" beside the archive, "Extract to" the folder named after it.
    ASSERT_EQ(Invoke({"--invoke", "6", "--", at(L"s.7z").ToUtf8()}), 0);
    EXPECT_EQ(ReadTree(at(L"src")), source);
    // The first command already made the folder c. With it gone, the comparison can only succeed
    // on files written by this second extraction, and nothing is there to be replaced.
    ASSERT_EQ(RunCommand({"rm", "-r", at(L"c").ToUtf8()}), 0);
    ASSERT_EQ(Invoke({"--invoke", "5", "--", at(L"c.cab").ToUtf8()}), 0);
    EXPECT_EQ(ReadTree(at(L"c/src")), source);

    // A code the menu would not offer is refused: one archive has no "own folders" item, a text file no extract.
    EXPECT_EQ(Invoke({"--invoke", "4", "--", at(L"z.zip").ToUtf8()}), 2);
    EXPECT_EQ(Invoke({"--invoke", "6", "--", (s / L"src/a.txt").ToUtf8()}), 2);
}

TEST(ShellExtractTest, CommandsGetTheSelectionFromStandardInput)
{
    // veskzip-shell hands the command on and leaves standard input to the program that reads it.
    CShellUserFolders folders;
    CScratchFolder s;
    PythonZip(s / L"in put.zip", {{"got.txt", "through stdin"}});
    std::string out;
    // With sh -c the first argument after the script is $0, so $0 is the program, $1 the
    // suppressions and $2 the archive. Passing them as parameters keeps the space in "in put.zip"
    // out of the shell's parsing. printf ends the path with a NUL byte, the separator that
    // --paths0 reads.
    EXPECT_EQ(RunCommand({"sh", "-c", "printf '%s\\0' \"$2\" | env \"$1\" \"$0\" --invoke 6 --paths0", VESK_SHELL_PROGRAM,
                          LeakSuppressions(), (s / L"in put.zip").ToUtf8()},
                         &out),
              0)
        << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"got.txt"), "through stdin");
}

// A command that writes first removes what an ended run of this user left
// beside the user's files; the menu writes nothing.
TEST(ShellExtractTest, ACommandRemovesWhatAnEndedRunLeftAndTheMenuDoesNot)
{
    CShellUserFolders folders;
    CScratchFolder s;
    PythonZip(s / L"z.zip", {{"got.txt", "extracted"}});
    const pid_t run = ::fork();
    // The child makes the temporary file and leaves through _exit, which runs no destructors and
    // no exit handlers. So nothing in the child tidies the file away, and the child never returns
    // into the test framework.
    if (run == 0) {
        auto folder = SafeOpenFolder(s.Path(), CString());
        CFileHandle file;
        CString name;
        ::_exit(folder && folder->CreateTemporaryFile(".vesk-copy-", file, name) ? 0 : 1);
    }
    int status = 0;
    // The child must have ended before anything is counted, or its file would belong to a live
    // run. Exit code 0 confirms that the file was made.
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Lists the folder afresh on each call and counts only names that begin with the prefix, as
    // Find must return 0.
    auto leftovers = [&s]() {
        std::vector<FOLDERITEM> items;
        ListFolder(s.Path(), items);
        return std::count_if(items.begin(), items.end(),
                             [](const FOLDERITEM& item) { return item.strName.Find(L".vesk-copy-") == 0; });
    };
    ASSERT_EQ(leftovers(), 1);

    std::string out;
    // Invoke is not used for the menu, because it insists on empty output. Here the output only
    // explains a failure.
    EXPECT_EQ(RunCommand({VESK_SHELL_PROGRAM, "--menu", "--", (s / L"z.zip").ToUtf8()}, &out), 0) << out;
    EXPECT_EQ(leftovers(), 1);
    EXPECT_EQ(Invoke({"--invoke", "6", "--", (s / L"z.zip").ToUtf8()}), 0);
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"got.txt"), "extracted");
}

TEST(ShellExtractTest, YesToAllHoldsForTheWholeCommandOnly)
{
    CShellUserFolders folders;
    CScratchFolder s;
    for (const char* name : {"1", "2", "3"})
        PythonZip(s / (CString(L"a") + CString(name) + L".zip"), {{"same.txt", std::string("from ") + name}});
    s.WriteFile(L"same.txt", "old");
    const std::vector<CString> archives = {s / L"a1.zip", s / L"a2.zip", s / L"a3.zip"};

    CScopedHost scoped;
    // Each archive holds same.txt and the file already exists, so without a lasting answer there
    // would be three questions. One scripted answer and one recorded question show that it carries
    // over to a2 and a3.
    scoped.host.replaceAnswers = {REPLACE_YESTOALL};
    CVeskZipShellExt ext;
    EXPECT_EQ(InvokeInProcess(ext, archives, VERB_EXTRACT_HERE), S_OK);
    ASSERT_EQ(scoped.host.asked.size(), 1u);
    EXPECT_EQ(scoped.host.asked[0].kind, CScriptedEngineHost::Asked::Replace);
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"same.txt"), "from 3");

    // A new command asks again; "No" keeps the file and is no failure.
    scoped.host.asked.clear();
    // One answer per archive, since REPLACE_NO settles only the file it was asked for.
    scoped.host.replaceAnswers = {REPLACE_NO, REPLACE_NO, REPLACE_NO};
    CVeskZipShellExt again;
    EXPECT_EQ(InvokeInProcess(again, archives, VERB_EXTRACT_HERE), S_OK);
    EXPECT_EQ(scoped.host.asked.size(), 3u);
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"same.txt"), "from 3");
}

TEST(ShellExtractTest, FailuresAreReportedAndTheNextArchiveExtracts)
{
    CShellUserFolders folders;
    CScratchFolder s;
    // The ZIP signature makes this count as an archive that then fails while unpacking, whereas
    // the garbage file cannot even be opened; the two messages below differ accordingly. The space
    // after \x04 is needed: a hex escape takes in all following hex digits, and "a" is one.
    s.WriteFile(L"work/a-damaged.zip", "PK\x03\x04 a local header cut short");
    s.WriteFile(L"work/a-garbage.zip", "this is no archive at all");
    PythonZip(s / L"work/b-hostile.zip", {{"../escaped.txt", "out"}, {"/abs.txt", "abs"}});
    // The tar first stores a symbolic link to /tmp, then a file renamed to link/planted.txt.
    // Extracted in that order, a careless reader would write through the link to /tmp/planted.txt.
    // The second entry is appended with -r, which works only on an uncompressed tar.
    ASSERT_EQ(RunCommandIn(s / L"work", {"ln", "-s", "/tmp", "link"}), 0);
    ASSERT_EQ(RunCommandIn(s / L"work", {"tar", "cf", "c-hostile.tar", "link"}), 0);
    s.WriteFile(L"work/d.txt", "later");
    ASSERT_EQ(RunCommandIn(s / L"work", {"tar", "--transform", "s,^d.txt,link/planted.txt,", "-rf",
                                         "c-hostile.tar", "d.txt"}),
              0);
    ASSERT_EQ(RunCommandIn(s / L"work", {"rm", "link", "d.txt"}), 0);
    PythonZip(s / L"work/e-good.zip", {{"good.txt", "fine"}});
    const std::vector<CString> archives = {s / L"work/a-damaged.zip", s / L"work/a-garbage.zip", s / L"work/b-hostile.zip",
                                           s / L"work/c-hostile.tar", s / L"work/e-good.zip"};

    CScopedHost scoped;
    CVeskZipShellExt ext;
    // S_FALSE reports that some archive failed, even though the last one extracts completely.
    EXPECT_EQ(InvokeInProcess(ext, archives, VERB_EXTRACT_TO_NAME), S_FALSE);
    // Everything stays inside the destination; the good archive after the bad ones is whole.
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"work/e-good/good.txt"), "fine");
    // The archive unpacks into work/b-hostile, so "../escaped.txt" would land here, one level up.
    EXPECT_FALSE(GetFileStatus(s / L"work/escaped.txt").bExists);
    EXPECT_FALSE(GetFileStatus(L"/abs.txt").bExists);
    EXPECT_FALSE(GetFileStatus(L"/tmp/planted.txt").bExists);
    std::vector<CString> boxes;
    for (const auto& asked : scoped.host.asked)
        if (asked.kind == CScriptedEngineHost::Asked::Box)
            boxes.push_back(asked.strText);
    ASSERT_EQ(boxes.size(), 4u);
    // These are only the beginnings of the messages, in the order of the archives; the reason in
    // brackets is left open for the hostile ones. The / binds tighter than +, so each path is
    // joined before the text is put around it.
    const CString expected[] = {
        L"Cannot unpack the archive " + s / L"work/a-damaged.zip" + L".\n\n(The archive is damaged",
        L"Cannot open the archive " + s / L"work/a-garbage.zip" + L".",
        L"Cannot unpack the archive " + s / L"work/b-hostile.zip" + L".\n\n(",
        L"Cannot unpack the archive " + s / L"work/c-hostile.tar" + L".\n\n(",
    };
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i].Find(expected[i]), 0) << boxes[i].ToUtf8();
}

TEST(ShellExtractTest, NamesWithoutReaderOrFolderFail)
{
    CShellUserFolders folders;
    folders.WriteOptions("[Custom archives]\nACE archive#ACE=1\n");
    CScratchFolder s;
    s.WriteFile(L"old.ace", "**ACE**");
    PythonZip(s / L"b.zip", {{"b.txt", "b"}});
    PythonZip(s / L"x.zip", {{"x.txt", "x"}});
    // A file stands where the folder of "Extract to x" must be made.
    s.WriteFile(L"x", "in the way");

    // A custom ACE extension is offered, but no reader opens it; the ZIP before it extracts.
    CScopedHost scoped;
    CVeskZipShellExt ext;
    EXPECT_EQ(InvokeInProcess(ext, {s / L"old.ace", s / L"b.zip"}, VERB_EXTRACT_HERE), S_FALSE);
    // The type comes from the custom extension in the options, so the failure lies in opening the
    // file and not in recognising its name.
    EXPECT_EQ(ext.GetArchiveType(s / L"old.ace"), ARCHIVE_ACE);
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"b.txt"), "b");
    ASSERT_EQ(scoped.host.asked.size(), 1u);
    EXPECT_EQ(scoped.host.asked[0].strText.Find(L"Cannot open the archive " + s / L"old.ace" + L"."), 0);

    scoped.host.asked.clear();
    CVeskZipShellExt other;
    EXPECT_EQ(InvokeInProcess(other, {s / L"x.zip"}, VERB_EXTRACT_TO_NAME), S_FALSE);
    ASSERT_EQ(scoped.host.asked.size(), 1u);
    // The whole text is compared here, including the system's reason for the failure.
    EXPECT_EQ(scoped.host.asked[0].strText, L"Cannot create the folder:\n\n" + s / L"x" + L"\n\nNot a directory");
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"x"), "in the way");
}

TEST(ShellExtractTest, HeaderEncrypted7zProgramFileAsksNothing)
{
    CShellUserFolders folders;
    CScratchFolder s;
    s.WriteFile(L"in.txt", "secret");
    // -mhe=on encrypts the file list as well, so even the names cannot be read without the
    // password. The new name x.exe then leaves only the contents to show that this is an archive.
    ASSERT_EQ(RunCommandIn(s.Path(), {"7z", "a", "-bd", "-bso0", "-psecret", "-mhe=on", "x.7z", "in.txt"}), 0);
    ASSERT_EQ(RunCommandIn(s.Path(), {"mv", "x.7z", "x.exe"}), 0);
    CScopedHost scoped;
    CVeskZipShellExt ext;
    SHELLMENU menu;
    UINT used = 0;
    // Initialize hands over the selection that QueryContextMenu then judges, so it has to come
    // first.
    ASSERT_EQ(ext.Initialize({s / L"x.exe"}, CString()), S_OK);
    ext.QueryContextMenu(menu, 0, false, used);
    EXPECT_TRUE(scoped.host.asked.empty());
    EXPECT_EQ(ext.m_bExtractAllowed, 0);
    EXPECT_EQ(used, 5u); // the add items and the submenu
}

TEST(ShellExtractTest, ProgressWindowTicksAtOnceThenEverySecond)
{
    CShellProgressFrame frame(CShellProgressFrame::KIND::Unpack);
    CProgressDialog* dialog = frame.GetDialog();
    EXPECT_EQ(dialog->GetTitle(), "Unpack Progress");
    EXPECT_EQ(dialog->m_nElapsedSeconds, 0);
    // Only Stop interrupts: Esc does nothing in the helper's windows.
    EXPECT_FALSE(dialog->m_bEscapeStops);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    // Timer events arrive only while events are processed, hence the wxYield on each round. The
    // loop stops at the first tick or after 3000 ms, so a timer that never fires fails the test
    // instead of hanging it.
    while (dialog->m_nElapsedSeconds < 1 && std::chrono::steady_clock::now() < until) {
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dialog->m_nElapsedSeconds, 1);
}

TEST(ShellExtractTest, ExtractToMakesTheChosenFolder)
{
    CShellUserFolders folders;
    CScratchFolder s;
    PythonZip(s / L"a.zip", {{"a.txt", "a"}});
    CScopedHost scoped;

    // Cancelled: nothing is made and nothing is said.
    CVeskZipShellExt cancelled;
    // Starts as S_OK so that the S_FALSE expected below can only come from the command.
    HRESULT result = S_OK;
    wxTEST_DIALOG(result = InvokeInProcess(cancelled, {s / L"a.zip"}, VERB_EXTRACT_TO),
                  CAnswer<CExtractTo>(wxID_CANCEL));
    EXPECT_EQ(result, S_FALSE);
    EXPECT_TRUE(scoped.host.asked.empty());

    // The folder proposed is the archive's own; a new one typed there is made with all its levels.
    const CString chosen = s / L"new/deeper/out";
    CVeskZipShellExt ext;
    wxTEST_DIALOG(result = InvokeInProcess(ext, {s / L"a.zip"}, VERB_EXTRACT_TO),
                  CAnswer<CExtractTo>(-1, [&](CExtractTo* dialog) {
                      EXPECT_EQ(dialog->GetTitle(), "Extract");
                      // wxDynamicCast gives null for a missing control or one of another class.
                      // The ASSERT after it leaves only this lambda, not the test.
                      auto* edit = wxDynamicCast(dialog->FindWindow(CExtractTo::IDC_FOLDER), wxTextCtrl);
                      ASSERT_NE(edit, nullptr);
                      EXPECT_EQ(CString(edit->GetValue().wc_str()), s / L"a");
                      // ChangeValue sets the text without sending a text event, unlike SetValue.
                      // The path reaches the command when OK is pressed.
                      edit->ChangeValue(wxString(chosen.GetString()));
                      dialog->PressButton(wxID_OK);
                  }));
    EXPECT_EQ(result, S_OK);
    // a.txt lies directly in the chosen folder: no level named after the archive is added to a
    // path the user typed.
    EXPECT_EQ(CScratchFolder::ReadFile(chosen + L"/a.txt"), "a");
    EXPECT_TRUE(scoped.host.asked.empty());
}
