// The add commands, the drop on a ZIP file and its information tip: in
// process with the scripted host and the dialog hooks, and through the real
// program where a file manager or a script would start it.

#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzip/dialogs/ProgressDialog.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipdialogs/DialogTestSupport.h"
#include "veskzipext/NameAndLevel.h"
#include "veskzipext/ShellTestSupport.h"
#include "veskzipext/VeskZipShellExt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace {

// Entry name -> "compress_type flag_bits&6" as python3's zipfile reads them
// (the flag bits 1 and 2 give deflate's level class: 0 normal).
std::map<std::string, std::string> ZipMethods(const CString& zip)
{
    std::string out;
    // Python reads the archive independently of the packer under test. A failed run shows what the
    // command printed.
    EXPECT_EQ(RunCommand({"python3", "-c",
                          "import sys, zipfile\n"
                          "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                          "    print(i.filename + '|' + str(i.compress_type) + ' ' + str(i.flag_bits & 6))\n",
                          zip.ToUtf8()},
                         &out),
              0)
        << out;
    std::map<std::string, std::string> methods;
    for (const std::string& line : SplitLines(out)) {
        // A line such as "x.txt|8 0" is split at its first bar into the name "x.txt" and the value
        // "8 0"; a line without a bar is passed over.
        const size_t bar = line.find('|');
        if (bar != std::string::npos)
            methods[line.substr(0, bar)] = line.substr(bar + 1);
    }
    return methods;
}

// 7z's test of the archive (with the password when one is given) and its contents.
std::map<std::string, std::string> TestAndExtract(const CString& zip, const CScratchFolder& s,
                                                  const std::string& password = std::string())
{
    std::string out;
    EXPECT_EQ(RunCommand({"7z", "t", "-bd", "-p" + password, zip.ToUtf8()}, &out), 0) << out;
    const CString folder = s / L"extracted";
    // The folder has a fixed name and is used again by each call in a test, so files from an
    // earlier archive are removed first; otherwise a missing entry could go unnoticed.
    RunCommand({"rm", "-rf", folder.ToUtf8()});
    EXPECT_EQ(RunCommand({"7z", "x", "-bd", "-bso0", "-p" + password, "-o" + folder.ToUtf8(), zip.ToUtf8()}, &out), 0)
        << out;
    return ReadTree(folder);
}

// The texts of the message boxes alone, in the order they came up. Other questions, such as the
// one about updating an entry, are left out and have to be checked in host.asked.
std::vector<CString> Boxes(const CScriptedEngineHost& host)
{
    std::vector<CString> boxes;
    for (const auto& asked : host.asked)
        if (asked.kind == CScriptedEngineHost::Asked::Box)
            boxes.push_back(asked.strText);
    return boxes;
}

// Presses the progress window's Stop when the pack first pumps its messages.
class CStopAtFirstPump
{
public:
    CStopAtFirstPump()
    {
        // The hook runs at each pump. Until the progress window is in front the cast gives null
        // and the hook waits for the next pump.
        SetGuiMessageHooks(
            [this] {
                auto* progress = dynamic_cast<CProgressDialog*>(CEngineDialog::GetFrontWindow());
                if (!m_bPosted && progress) {
                    // Marked before posting, so that one object sends a single stop however many
                    // pumps follow.
                    m_bPosted = true;
                    ::PostMessage(progress->GetSafeHwnd(), WM_PACK_STOP, 0, 0);
                }
            },
            {});
    }
    // The hook holds a pointer to this object, so it must be gone before the object is. The guard
    // therefore lives in a scope around the command it stops.
    ~CStopAtFirstPump() { SetGuiMessageHooks({}, {}); }
    // A copy would clear the shared hooks when it died, while the first object still needed them.
    CStopAtFirstPump(const CStopAtFirstPump&) = delete;
    CStopAtFirstPump& operator=(const CStopAtFirstPump&) = delete;

private:
    bool m_bPosted = false;
};

// With this option the folder d/sub is stored as sub/y.txt, which is the form the expected tree
// has.
constexpr const char* kFolderNames = "[Pack]\nPackFoldersWithoutPaths=Yes\n";

// A folder d with x.txt and sub/y.txt: the selection of the add tests.
struct SELECTION
{
    // The tree is read before an archive exists, because d.zip will be made in the same folder.
    // The paths name the contents of d and not d itself, and the archive takes its name from d.
    explicit SELECTION(const CScratchFolder& s)
    {
        s.WriteFile(L"d/x.txt", std::string(3000, 'x') + "\n");
        s.WriteFile(L"d/sub/y.txt", "why\n");
        tree = ReadTree(s / L"d");
        paths = {s / L"d/x.txt", s / L"d/sub"};
    }
    std::map<std::string, std::string> tree;
    std::vector<CString> paths;
};

} // namespace

TEST(ShellAddTest, NamedArchiveTakesTheSettingsMethod)
{
    const struct
    {
        const char* options;
        // Compared as a beginning: "8 0" fixes the level class too, while "14 " and "98 " end at
        // the blank and leave the flag bits open.
        const char* method; // compress_type, and for deflate its level class
    } cases[] = {
        {"", "8 0"}, // neither method nor plan: deflate, level 6
        {"[Creation and adding]\nUseMethod=Yes\nCompressionMethod=3\nCompressionLevel=-1\n", "14 "},
        {"[Creation and adding]\nUseMethod=Yes\nCompressionMethod=4\n", "98 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // New user folders for each case, so neither the options nor the d.zip of the case before
        // can affect it.
        CShellUserFolders folders;
        folders.WriteOptions(std::string(kFolderNames) + c.options);
        const CScratchFolder& s = folders.Scratch();
        SELECTION selection(s);
        CScopedHost scoped;
        CVeskZipShellExt ext;
        ASSERT_EQ(InvokeInProcess(ext, selection.paths, VERB_ADD_NAME), S_OK);
        // With no older archive in the way the command has nothing to ask.
        EXPECT_TRUE(scoped.host.asked.empty());
        const CString zip = s / L"d/d.zip";
        EXPECT_EQ(TestAndExtract(zip, s), selection.tree);
        const auto methods = ZipMethods(zip);
        ASSERT_EQ(methods.count("x.txt"), 1u);
        // The settings' numbers are not those of the ZIP format: method 3 is stored as type 14
        // (LZMA) and method 4 as type 98 (PPMd).
        EXPECT_EQ(methods.at("x.txt").substr(0, std::string(c.method).size()), c.method);
    }
}

TEST(ShellAddTest, NamedArchiveOverAnOldFileReplacesItOnlyWhenWhole)
{
    CShellUserFolders folders;
    folders.WriteOptions(kFolderNames);
    const CScratchFolder& s = folders.Scratch();
    SELECTION selection(s);
    // Not a ZIP file at all, just 1234 bytes, so a changed or half-written file is easy to tell;
    // the question shows the size as "1 234 bytes".
    const std::string old(1234, 'o');
    const CString zip = s.WriteFile(L"d/d.zip", old);
    // Taken before the command runs, because the question must show the old file's size and time.
    const FILESTATUS status = GetFileStatus(zip);
    const CString question = L"Replace the existent file:\n\n" + zip + L"\n1 234 bytes, " +
                             CTime(status.nModified).Format(L"%x %X") + L"\n\nwith the created archive?";
    // 786432 random bytes, which hardly compress, give the pack a longer piece of work to be
    // stopped in.
    s.WriteFile(L"d/big.bin", RandomBytes(3 * 262144, 3));
    selection.paths.push_back(s / L"d/big.bin");
    selection.paths.push_back(s / L"d/x.txt"); // once more: the stop must end the command before it
    CScopedHost scoped;

    // No: nothing is touched.
    scoped.host.boxAnswers = {IDNO};
    CVeskZipShellExt declined;
    // A declined replacement is S_FALSE, as is a stopped pack further down; S_OK is kept for a
    // finished archive.
    EXPECT_EQ(InvokeInProcess(declined, selection.paths, VERB_ADD_NAME), S_FALSE);
    ASSERT_EQ(scoped.host.asked.size(), 1u);
    EXPECT_EQ(scoped.host.asked[0].strText, question);
    EXPECT_EQ(scoped.host.asked[0].strCaption, L"Vesk-ZIP Archiver");

    // Yes, then a confirmed Stop: the command ends at once, the old file stays as it was, no leftover.
    scoped.host.asked.clear();
    // The answers are used in order: the first agrees to the replacement, the second confirms the
    // interruption.
    scoped.host.boxAnswers = {IDYES, IDYES};
    {
        // The braces matter: the hook ends with them, and the replacement later in the test must
        // run without a stop.
        CStopAtFirstPump stop;
        CVeskZipShellExt stopped;
        EXPECT_EQ(InvokeInProcess(stopped, selection.paths, VERB_ADD_NAME), S_FALSE);
    }
    EXPECT_EQ(Boxes(scoped.host), (std::vector<CString>{question, L"Interrupt the pack?"}));
    EXPECT_EQ(scoped.host.asked.size(), 2u); // no update question: the second x.txt was not tried
    EXPECT_TRUE(CScratchFolder::ReadFile(zip) == old);
    std::vector<FOLDERITEM> items;
    ASSERT_TRUE(ListFolder(s / L"d", items));
    // A temporary archive left behind in d would make this five.
    EXPECT_EQ(items.size(), 4u); // big.bin, d.zip, sub, x.txt

    // Yes: the new archive takes the old one's place.
    scoped.host.asked.clear();
    scoped.host.boxAnswers = {IDYES};
    CVeskZipShellExt replaced;
    // S_OK even though one item was asked about and not taken a second time.
    EXPECT_EQ(InvokeInProcess(replaced, selection.paths, VERB_ADD_NAME), S_OK);
    // x.txt named twice is appended once and then asked about (No by default).
    ASSERT_EQ(scoped.host.asked.size(), 2u);
    EXPECT_EQ(scoped.host.asked[1].kind, CScriptedEngineHost::Asked::Update);
    const auto tree = TestAndExtract(zip, s);
    EXPECT_EQ(tree.at("x.txt"), selection.tree.at("x.txt"));
    EXPECT_EQ(tree.at("sub/y.txt"), "why\n");
    EXPECT_EQ(tree.at("big.bin").size(), 3u * 262144);
}

TEST(ShellAddTest, AddToArchiveTakesNameFolderAndPassword)
{
    CShellUserFolders folders;
    // Encryption is switched on together with password rule 3, but the four archives made first
    // get no password and must be created without complaint.
    folders.WriteOptions(std::string(kFolderNames) +
                         "[Creation and adding]\nUseMethod=Yes\nCompressionMethod=1\n"
                         "[Encryption]\nEnableEncryption=Yes\nEncryptionMethod=-1\nEnableRulesForPasswords=Yes\n"
                         "RuleForPasswords=3\n");
    const CScratchFolder& s = folders.Scratch();
    SELECTION selection(s);
    const CString d = s / L"d";
    // The place is worked out from both fields: "a" gains ".zip", "ARC.ZIP" keeps its own ending,
    // the relative folder "bare" is taken below d, and an absolute folder is used as it stands.
    // Neither "bare" nor "abs/deeper" exists beforehand, so the command has to create them.
    const struct
    {
        const wchar_t* name;
        CString folder;
        CString archive;
    } cases[] = {
        {L"a", d, JoinPath(d, L"a.zip")},
        {L"ARC.ZIP", d, JoinPath(d, L"ARC.ZIP")},
        {L"b", L"bare", JoinPath(d, L"bare/b.zip")},
        {L"c", s / L"abs/deeper", s / L"abs/deeper/c.zip"},
    };
    // One host for the four cases, so the check after the loop covers them together.
    CScopedHost scoped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.ToUtf8());
        CVeskZipShellExt ext;
        HRESULT result = S_FALSE;
        wxTEST_DIALOG(result = InvokeInProcess(ext, selection.paths, VERB_ADD),
                      CAnswer<CNameAndLevel>(-1, [&](CNameAndLevel* dialog) {
                          // The dialog proposes the parent folder's name and place; both fields
                          // can be changed here, unlike in the dialog for a drop.
                          EXPECT_EQ(CString(dialog->m_editName->GetValue().wc_str()), L"d");
                          EXPECT_EQ(CString(dialog->m_editFolder->GetValue().wc_str()), d);
                          EXPECT_TRUE(dialog->m_editName->IsEnabled());
                          dialog->m_editName->ChangeValue(c.name);
                          dialog->m_editFolder->ChangeValue(wxString(c.folder.GetString()));
                          dialog->PressButton(wxID_OK);
                      }));
        EXPECT_EQ(result, S_OK);
        // Archives from earlier cases also lie in d, but the selection names x.txt and sub, so
        // they do not get into the later ones.
        EXPECT_EQ(TestAndExtract(c.archive, s), selection.tree);
    }
    EXPECT_TRUE(scoped.host.asked.empty());

    // The password: rule 3 wants a special character; the confirmation compares case; AES-256.
    const std::string password = "abcde12345!";
    CVeskZipShellExt ext;
    HRESULT result = S_FALSE;
    wxTEST_DIALOG(result = InvokeInProcess(ext, selection.paths, VERB_ADD),
                  CAnswer<CNameAndLevel>(-1, [&](CNameAndLevel* dialog) {
                      dialog->m_editName->ChangeValue("secret");
                      dialog->PressButton(CNameAndLevel::IDC_SET_PASSWORD);
                      EXPECT_TRUE(dialog->IsPasswordPartShown());
                      // Both fields agree, so the refusal that follows can come from the rule
                      // alone: letters and digits without a special character.
                      dialog->m_editPassword->SetValue("abcde12345");
                      dialog->m_editConfirm->SetValue("abcde12345");
                      EXPECT_FALSE(dialog->IsRuleSatisfied());
                      // The first of three presses of OK. This one fails the rule, the second
                      // fails the comparison, and the third goes through; a refused OK must leave
                      // the dialog usable for the next try.
                      dialog->PressButton(wxID_OK);
                      dialog->m_editPassword->SetValue(password);
                      EXPECT_TRUE(dialog->IsRuleSatisfied());
                      // Satisfies the rule but differs from the password in case, which has to
                      // count as a mismatch.
                      dialog->m_editConfirm->SetValue("ABCDE12345!");
                      dialog->PressButton(wxID_OK);
                      dialog->m_editConfirm->SetValue(password);
                      // Position 3 in the encryption list is the one that yields AES-256; the
                      // listing by 7z below confirms it.
                      dialog->m_listEncryption->SetSelection(3);
                      dialog->PressButton(wxID_OK);
                  }));
    EXPECT_EQ(result, S_OK);
    // Two refusals, two boxes, in the order of the presses; the accepted password adds none.
    EXPECT_EQ(Boxes(scoped.host),
              (std::vector<CString>{
                  L"The password you entered does not match the established rule for checking passwords.",
                  L"Password does not match the confirm password."}));
    // The password is gone from the object after the command.
    EXPECT_TRUE(ext.m_strPassword.IsEmpty());
    const CString secret = JoinPath(d, L"secret.zip");
    EXPECT_EQ(TestAndExtract(secret, s, password), selection.tree);
    std::string out;
    // The test with a wrong password must fail, or the right one would have proved nothing about
    // the encryption.
    EXPECT_NE(RunCommand({"7z", "t", "-pwrong", secret.ToUtf8()}, &out), 0);
    EXPECT_EQ(RunCommand({"7z", "l", "-slt", secret.ToUtf8()}, &out), 0);
    EXPECT_NE(out.find("AES-256"), std::string::npos) << out;

    // Cancelled: nothing made, nothing said.
    scoped.host.asked.clear();
    CVeskZipShellExt cancelled;
    wxTEST_DIALOG(result = InvokeInProcess(cancelled, selection.paths, VERB_ADD),
                  CAnswer<CNameAndLevel>(wxID_CANCEL));
    EXPECT_EQ(result, S_FALSE);
    EXPECT_TRUE(scoped.host.asked.empty());
}

TEST(ShellAddTest, DialogListsAndSwitches)
{
    CNameAndLevel dialog;
    // A method number by itself does not select the method radio button, so the dialog opens with
    // OK disabled.
    dialog.m_nMethod = 1;
    wxTEST_DIALOG(dialog.DoModal(), CAnswer<CNameAndLevel>(wxID_CANCEL, [](CNameAndLevel* d) {
                      // Neither method nor plan chosen: OK waits for a radio button.
                      EXPECT_FALSE(d->m_buttonOk->IsEnabled());
                      EXPECT_FALSE(d->m_listMethod->IsEnabled());
                      d->m_radioUseMethod->SetValue(true);
                      // SetValue on a radio button sends no event, so the handler is called by
                      // hand; it is what enables OK.
                      d->OnUseMethod();
                      EXPECT_TRUE(d->m_buttonOk->IsEnabled());
                      // The table's order matters. The method without levels stands between two
                      // with levels, so the list has to be emptied and then filled again, and
                      // method 3 comes last for the check after the loop.
                      const struct
                      {
                          int method;
                          const char* label;
                          unsigned items;
                          int defaultPosition;
                          int level; // of the last item
                      } lists[] = {{2, "Compression level:", 9, 0, 9}, {4, "Model order:", 15, 6, 16},
                                   {0, "", 0, -1, 0}, {3, "Compression level:", 10, 5, 9}};
                      for (const auto& l : lists) {
                          d->m_listMethod->SetSelection(l.method);
                          // Selecting by program sends no event either; without this call the
                          // level list would still belong to the previous method.
                          d->OnMethodChange();
                          EXPECT_EQ(d->m_listLevel->GetCount(), l.items);
                          EXPECT_EQ(d->m_listLevel->IsEnabled(), l.method != 0);
                          // Method 0 has no levels: the list is empty and disabled, so there is no
                          // label, default or last item to check.
                          if (l.method == 0)
                              continue;
                          EXPECT_EQ(d->m_labelLevel->GetLabel(), l.label);
                          EXPECT_EQ(d->m_listLevel->GetSelection(), l.defaultPosition);
                          // Picks the last item to show that the stored level is the item's value
                          // and not its position: method 2 has 9 items, and position 8 gives level
                          // 9; method 4 has 15, and position 14 gives 16.
                          d->m_listLevel->SetSelection(static_cast<int>(l.items) - 1);
                          ASSERT_TRUE(d->OnOk());
                          EXPECT_EQ(d->m_nLevel, l.level);
                      }
                      // The list stood at position 3, yet the member holds 14: after OK it carries
                      // the method number of the ZIP format.
                      EXPECT_EQ(d->m_nMethod, 14);
                  }));
}

TEST(ShellAddTest, MailedArchiveIsTheTemporaryOneAndOnlyWhenWhole)
{
    CShellUserFolders folders;
    folders.WriteOptions(kFolderNames);
    const CScratchFolder& s = folders.Scratch();
    SELECTION selection(s);
    const CString args = s / L"bin/args";
    s.WriteFile(L"bin/xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.ToUtf8() + "'\n");
    ::chmod((s / L"bin/xdg-email").ToUtf8().c_str(), 0755);
    // PATH belongs to the whole process and is put back at the end of the test.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((s / L"bin").ToUtf8() + ":" + oldPath).c_str(), 1);
    const CString temp = s / L"cache/Vesk-ZIP.Temp";
    // A file of someone else in the temporary folder, which must survive the archives made beside
    // it.
    const CString other = s.WriteFile(L"cache/Vesk-ZIP.Temp/other.txt", "kept");
    const CString zip = JoinPath(temp, L"d.zip");
    CScopedHost scoped;

    // Twice: the second archive replaces the first; nothing else in the folder is touched.
    for (int run = 0; run < 2; ++run) {
        CVeskZipShellExt ext;
        // In the second run d.zip already exists. Other than a named archive next to the files,
        // the temporary one is replaced without a question, as the empty list of questions further
        // down confirms.
        EXPECT_EQ(InvokeInProcess(ext, selection.paths, VERB_ADD_NAME_AND_EMAIL), S_OK);
        EXPECT_EQ(SplitLines(CScratchFolder::ReadFile(args)), (std::vector<std::string>{"--attach", zip.ToUtf8()}));
        std::string out;
        EXPECT_EQ(RunCommand({"unzip", "-t", zip.ToUtf8()}, &out), 0) << out;
        EXPECT_EQ(TestAndExtract(zip, s), selection.tree);
    }
    // "Add to archive and e-mail...": the dialog's place is the temporary folder.
    CVeskZipShellExt asked;
    HRESULT result = S_FALSE;
    wxTEST_DIALOG(result = InvokeInProcess(asked, selection.paths, VERB_ADD_AND_EMAIL),
                  CAnswer<CNameAndLevel>(-1, [&](CNameAndLevel* dialog) {
                      // The folder shown is the temporary one, although the selection lies in d.
                      EXPECT_EQ(CString(dialog->m_editFolder->GetValue().wc_str()), temp);
                      dialog->m_editName->ChangeValue("m");
                      // These options choose no method, so OK is disabled until a radio button is
                      // set and its handler has run.
                      dialog->m_radioUseMethod->SetValue(true);
                      dialog->OnUseMethod();
                      dialog->PressButton(wxID_OK);
                  }));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(SplitLines(CScratchFolder::ReadFile(args)),
              (std::vector<std::string>{"--attach", JoinPath(temp, L"m.zip").ToUtf8()}));
    EXPECT_TRUE(scoped.host.asked.empty());
    EXPECT_EQ(CScratchFolder::ReadFile(other), "kept");

    // An item that cannot be added: said, and nothing is mailed.
    DeleteFileW(args);
    // A named pipe is neither a file nor a folder and cannot be packed. The argument file was
    // deleted just before, so if it exists afterwards, something was mailed.
    ASSERT_EQ(RunCommand({"mkfifo", (s / L"d/pipe").ToUtf8()}), 0);
    selection.paths.push_back(s / L"d/pipe");
    CVeskZipShellExt failed;
    EXPECT_EQ(InvokeInProcess(failed, selection.paths, VERB_ADD_NAME_AND_EMAIL), S_FALSE);
    EXPECT_FALSE(GetFileStatus(args).bExists);
    const auto boxes = Boxes(scoped.host);
    ASSERT_EQ(boxes.size(), 1u);
    // Position 0 means that the message begins with this text; the archive's name and the reason
    // after it are left open.
    EXPECT_EQ(boxes[0].Find(L"Cannot add " + s / L"d/pipe" + L" to the archive "), 0) << boxes[0].ToUtf8();
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(ShellAddTest, DropWithTheDialogCancelledAddsNothing)
{
    CShellUserFolders folders;
    // With method 3 chosen, the level -2 appears in the dialog as "5 - default", as checked below.
    folders.WriteOptions("[Creation and adding]\nUseMethod=Yes\nCompressionMethod=3\nCompressionLevel=-2\n");
    const CScratchFolder& s = folders.Scratch();
    PythonZip(s / L"t.zip", {{"in.txt", "x"}});
    // The bytes are kept for the comparison at the end: a cancelled drop must not even rewrite the
    // archive with the same entries.
    const std::string before = CScratchFolder::ReadFile(s / L"t.zip");
    s.WriteFile(L"f1", "one");
    CScopedHost scoped;
    CVeskZipShellExt ext;
    DWORD effect = DROPEFFECT_NONE;
    // The steps follow a drop in a file manager: Load names the archive dropped on, DragEnter
    // takes the files and offers an effect, and Drop does the work.
    ext.Load(s / L"t.zip");
    ASSERT_EQ(ext.DragEnter({s / L"f1"}, effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // Starts as true, so the false checked below has to come from Drop.
    bool bDone = true;
    wxTEST_DIALOG(ext.Drop(effect, bDone), CAnswer<CNameAndLevel>(wxID_CANCEL, [&](CNameAndLevel* dialog) {
                      EXPECT_EQ(CString(dialog->m_editName->GetValue().wc_str()), L"t.zip");
                      EXPECT_EQ(CString(dialog->m_editFolder->GetValue().wc_str()), s.Path());
                      // The archive is settled by where the files were dropped; name and folder
                      // are shown but cannot be changed.
                      EXPECT_FALSE(dialog->m_editName->IsEnabled());
                      EXPECT_FALSE(dialog->m_editFolder->IsEnabled());
                      EXPECT_EQ(dialog->m_listMethod->GetSelection(), 3);
                      EXPECT_EQ(dialog->m_listLevel->GetStringSelection(), "5 - default");
                  }));
    // DragEnter had offered a copy; after the cancel the effect goes back to none, which tells the
    // source that nothing was taken.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_FALSE(bDone);
    EXPECT_EQ(CScratchFolder::ReadFile(s / L"t.zip"), before);
    EXPECT_TRUE(scoped.host.asked.empty());
}

TEST(ShellAddTest, ProgramDropsAndTellsInfo)
{
    CShellUserFolders folders;
    folders.WriteOptions("[Creation and adding]\nUseMethod=Yes\nCompressionMethod=2\n"
                         "[Pack]\nPackFoldersWithoutPaths=Yes\n");
    const CScratchFolder& s = folders.Scratch();
    PythonZip(s / L"T.ZIP", {{"a.txt", "aaaa"}, {"b.txt", "bb"}, {"c.txt", "c"}});
    s.WriteFile(L"x.zip", "just text\n");
    // The shell receives the leak suppressions as $0 and the program with its arguments as $@, so
    // env sets the variable and then starts the program. stderr is dropped to keep it out of the
    // compared output, and exec makes the exit code the program's own.
    auto run = [](std::vector<std::string> args, std::string* out) {
        args.insert(args.begin(), {"sh", "-c", "exec env \"$0\" \"$@\" 2>/dev/null", LeakSuppressions(),
                                   VESK_SHELL_PROGRAM});
        return RunCommand(args, out);
    };

    std::string out;
    EXPECT_EQ(run({"--info", (s / L"T.ZIP").ToUtf8()}, &out), 0);
    // The sizes are 4 + 2 + 1 = 7 bytes. The entries are stored uncompressed, so the packed size
    // is also 7 and the ratio 100%.
    EXPECT_EQ(out, "Vesk-ZIP Archiver Info:\n\n  Files - 3,\n  Folders - 0,\n  Size - 7 bytes,\n"
                   "  Packed - 7 bytes,\n  Ratio - 100%\n");
    // The name ends in .zip but the content is no archive: exit code 1 and nothing on stdout, so a
    // caller has no half tip to show.
    EXPECT_EQ(run({"--info", (s / L"x.zip").ToUtf8()}, &out), 1);
    EXPECT_EQ(out, "");

    s.WriteFile(L"dir/in/deep.txt", std::string(2000, 'd'));
    s.WriteFile(L"f1", std::string(2000, 'f'));
    EXPECT_EQ(run({"--drop", (s / L"T.ZIP").ToUtf8(), "--", (s / L"dir").ToUtf8(), (s / L"f1").ToUtf8()}, &out), 0)
        << out;
    const auto methods = ZipMethods(s / L"T.ZIP");
    // The old entry keeps method 0: adding to the archive does not pack again what was already in
    // it.
    EXPECT_EQ(methods.at("a.txt"), "0 0");
    // Method 2 of the settings is stored as type 12 (bzip2), for the file inside the folder as
    // well as for the one named directly.
    EXPECT_EQ(methods.at("dir/in/deep.txt").substr(0, 3), "12 ");
    EXPECT_EQ(methods.at("f1").substr(0, 3), "12 ");
    EXPECT_EQ(RunCommand({"7z", "t", (s / L"T.ZIP").ToUtf8()}, &out), 0) << out;

    s.WriteFile(L"x.zip.bak", "not named as a ZIP file");
    // Exit code 2 differs from the 1 given for unreadable content: here the name alone is refused.
    EXPECT_EQ(run({"--drop", (s / L"x.zip.bak").ToUtf8(), "--", (s / L"f1").ToUtf8()}, &out), 2);
}

namespace {

// PackFilesWithoutPaths stores sel/f0007.txt as f0007.txt, so the tests can compare entry names
// with bare file names.
constexpr const char* kDeflateNoPaths =
    "[Creation and adding]\nUseMethod=Yes\nCompressionMethod=1\n[Pack]\nPackFilesWithoutPaths=Yes\n";

// count small files sel/f000.txt ... in the scratch folder, each its own text.
std::vector<CString> WriteSelection(const CScratchFolder& s, int count)
{
    std::vector<CString> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        // Four digits with leading zeros, so number 7 becomes f0007.txt and the names sort in the
        // order of their numbers, here up to 3000 files.
        std::snprintf(name, sizeof name, "sel/f%04d.txt", i);
        paths.push_back(s.WriteFile(CString::FromUtf8(name), "file " + std::to_string(i) + "\n"));
    }
    return paths;
}

// The user's folders with t.zip (old.txt in it, made by python3) and the
// options of the selection tests.
struct OLDARCHIVE
{
    OLDARCHIVE() : s(folders.Scratch()), zip(s / L"t.zip")
    {
        folders.WriteOptions(kDeflateNoPaths);
        PythonZip(zip, {{"old.txt", "old"}});
    }
    // The order of the members matters, because they are initialised in it: s refers to the
    // scratch folder inside folders, and zip is built from s.
    CShellUserFolders folders;
    const CScratchFolder& s;
    const CString zip;
};

} // namespace

// Many files dropped on an archive: one change (one undo record), a file that
// cannot be read is told with its reason and the others go in, and the bar
// runs once over the whole selection.
TEST(ShellAddTest, DroppedFilesAreOneChangeAndAFailedFileIsToldAndSkipped)
{
    const OLDARCHIVE old;
    const CScratchFolder& s = old.s;
    const CString& zip = old.zip;
    constexpr int kFiles = 300;
    const std::vector<CString> paths = WriteSelection(s, kFiles);
    // The middle file, f0150.txt, so that files are added both before and after the failure.
    const CString gone = paths[kFiles / 2];
    std::set<std::string> expected = {"old.txt"};
    for (const CString& path : paths)
        if (path != gone)
            expected.insert(GetFileNamePart(path).ToUtf8());

    CScopedHost scoped;
    // Set up before the drop to count how often the undo record is created. The record is gone
    // again at the end, so looking at the folder afterwards could not show whether there had been
    // one or three hundred.
    CCreatedFiles records(s.Path(), ".~t.zip.vesk-undo");
    std::vector<int> bar; // the bar at each pump
    // The hook notes the percentage whenever the pack pumps its messages. It refers to the local
    // vector, so it is cleared right after the drop.
    SetGuiMessageHooks(
        [&] {
            if (auto* progress = dynamic_cast<CProgressDialog*>(CEngineDialog::GetFrontWindow()))
                bar.push_back(progress->m_nLastPercent);
        },
        {});
    CVeskZipShellExt ext;
    DWORD effect = DROPEFFECT_NONE;
    ext.Load(zip);
    ASSERT_EQ(ext.DragEnter(paths, effect), S_OK);
    DeleteFileW(gone); // gone between the drop and its add: it cannot be read
    bool bDone = true;
    ASSERT_EQ(ext.Drop(effect, bDone), S_OK);
    SetGuiMessageHooks({}, {});

    // The drop itself returned S_OK with one file left out, and bDone is false all the same.
    EXPECT_FALSE(bDone);
    EXPECT_EQ(Boxes(scoped.host), (std::vector<CString>{L"Cannot add " + gone + L" to the archive " + zip +
                                                        L".\n\n" + CZipPacker::kErrorReadingFile}));
    // One record for 300 files: the selection is a single change that can be undone as a whole. A
    // record per file would protect just the last one.
    EXPECT_EQ(records.Count(), 1);
    EXPECT_FALSE(PathExists(s / L".~t.zip.vesk-undo"));
    std::string out;
    EXPECT_EQ(RunCommand({"unzip", "-tq", zip.ToUtf8()}, &out), 0) << out;
    std::set<std::string> listed;
    for (const auto& [name, data] : TestAndExtract(zip, s))
        listed.insert(name);
    EXPECT_EQ(listed, expected);

    // At least one pump for each file, so the window stays responsive and the checks below have
    // enough values to judge.
    ASSERT_GE(bar.size(), static_cast<size_t>(kFiles));
    // A bar that started again for each file would fall back to a lower value and break the order.
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    // Halfway through the pumps the bar must stand near the middle; one that stayed at 0 or jumped
    // to the end early would still be sorted but fail here.
    EXPECT_GT(bar[bar.size() / 2], 30);
    EXPECT_LT(bar[bar.size() / 2], 70);
}

// The helper killed in the middle of a dropped selection: our next open puts
// the archive back byte for byte, and it passes unzip -t.
TEST(ShellAddTest, KilledDropLeavesTheOldArchive)
{
    const OLDARCHIVE old;
    const CScratchFolder& s = old.s;
    const CString& zip = old.zip;
    const std::string before = CScratchFolder::ReadFile(zip);
    std::string list;
    // Each path ends with a zero byte, the form that --paths0 reads from standard input. Such a
    // list has no trouble with blanks or line breaks in names, nor with the length limit of a
    // command line.
    for (const CString& path : WriteSelection(s, 3000))
        list += path.ToUtf8() + '\0';
    const CString input = s.WriteFile(L"paths0", list);
    const CString record = s / L".~t.zip.vesk-undo";

    // Worked out before the fork, so the child just passes it on.
    const std::string suppressions = LeakSuppressions();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(input.ToUtf8().c_str(), O_RDONLY);
        const int null = ::open("/dev/null", O_WRONLY);
        // The child reads the list as its standard input and writes to /dev/null. If that cannot
        // be arranged it leaves with _exit, which skips the exit handlers inherited from the test
        // program.
        if (in < 0 || null < 0 || ::dup2(in, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
            ::_exit(127);
        ::execl("/usr/bin/env", "env", suppressions.c_str(), VESK_SHELL_PROGRAM, "--drop", zip.ToUtf8().c_str(),
                "--paths0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Killed once the change has begun and entries are being appended.
    bool bSeen = false;
    int status = 0;
    // Looks about every 2 ms, for roughly a minute at most, and gives up early when the helper has
    // ended by itself.
    for (int wait = 0; wait < 60000 && !bSeen; wait += 2) {
        // Both signs are needed: the record shows that the change has begun, and more than 4096
        // bytes of growth that entries are being written.
        bSeen = PathExists(record) && GetFileStatus(zip).qwSize > before.size() + 4096;
        if (!bSeen && ::waitpid(pid, &status, WNOHANG) == pid)
            break;
        ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // Without this the test could pass on a helper that had finished or had not started, and the
    // restore would remain untested.
    ASSERT_TRUE(bSeen) << "the helper ended, or did not begin, before it could be killed";
    // The archive on disk must really be damaged or longer at this point, or there would be
    // nothing to restore.
    EXPECT_NE(CScratchFolder::ReadFile(zip), before);

    {
        // Opening is enough to start the restore; nothing is added. The braces close the packer
        // before the file is read and compared.
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(zip)) << packer.GetDetailedErrorMessage().ToUtf8();
        EXPECT_TRUE(packer.WasArchiveRestored());
    }
    // The used record must be gone, or a later open could put the old state back over newer
    // changes.
    EXPECT_FALSE(PathExists(record));
    EXPECT_EQ(CScratchFolder::ReadFile(zip), before);
    std::string out;
    EXPECT_EQ(RunCommand({"unzip", "-tq", zip.ToUtf8()}, &out), 0) << out;
}
