// "Find" in process: archives made by zip, 7z and GNU tar, the dialogs
// answered by wxTEST_DIALOG and the messages by the scripted host.

#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "veskzip/finder/FindProgress.h"
#include "veskzip/finder/VeskListFiles.h"
#include "veskzipdialogs/DialogTestSupport.h"
#include "veskzipext/FindFiles.h"
#include "veskzipext/FoundFiles.h"
#include "veskzipext/ShellTestSupport.h"
#include "veskzipext/VeskZipShellExt.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

namespace {

// {a.txt, d/B.TXT, c.bin} as s/z.zip and s/s.7z, and s/b.tar.gz holding b.tar.
void MakeArchives(const CScratchFolder& s)
{
    // The extraction test compares these contents, line ends included, so changing a byte here
    // means changing the expected tree there.
    s.WriteFile(L"src/a.txt", "alpha\n");
    s.WriteFile(L"src/d/B.TXT", "bravo\n");
    s.WriteFile(L"src/c.bin", "charlie\n");
    // The commands run inside src, so the entries get relative names such as d/B.TXT, while "../"
    // puts the archives beside src and out of their own input. gzip has to come last: it replaces
    // the b.tar made just before with b.tar.gz.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"zip", "-qr", "../z.zip", "a.txt", "d", "c.bin"},
          std::vector<std::string>{"7z", "a", "-bd", "-bso0", "../s.7z", "a.txt", "d", "c.bin"},
          std::vector<std::string>{"tar", "cf", "../b.tar", "a.txt", "d", "c.bin"},
          std::vector<std::string>{"gzip", "-f", "../b.tar"}}) {
        std::string out;
        // A fatal assertion leaves this function alone, which is why it returns void; the calling
        // test goes on.
        ASSERT_EQ(RunCommandIn(s / L"src", argv, &out), 0) << argv.front() << ": " << out;
    }
}

// The mask typed into "Find Files in Archives", then "&Find".
CAnswer<CFindFiles> TypeMask(const wxString& mask)
{
    // The lambda holds its own copy of the mask because it runs when the dialog is shown, after
    // TypeMask has returned.
    return CAnswer<CFindFiles>(-1, [mask](CFindFiles* dialog) {
        EXPECT_EQ(dialog->GetTitle(), "Find Files in Archives");
        // Nothing is typed yet, so an empty mask must not be searchable.
        EXPECT_FALSE(dialog->FindWindow(CFindFiles::IDC_FIND)->IsEnabled());
        auto* edit = wxDynamicCast(dialog->FindWindow(CFindFiles::IDC_MASK), wxTextCtrl);
        // SetValue sends a text event, unlike ChangeValue, so the dialog can react to the mask
        // before the button is pressed.
        edit->SetValue(mask);
        dialog->PressButton(CFindFiles::IDC_FIND);
    });
}

// Gives one string per request the host recorded, in order. A request that is no message box
// becomes "<asked>", so a password question still shows its place among the messages.
std::vector<std::string> Boxes(const CScriptedEngineHost& host)
{
    std::vector<std::string> texts;
    for (const auto& asked : host.asked)
        texts.push_back(asked.kind == CScriptedEngineHost::Asked::Box ? asked.strText.ToUtf8() : "<asked>");
    return texts;
}

// Reads the full paths, archive plus entry, in the order of the rows; the tests compare that order
// too.
std::vector<std::string> Locations(CFoundFiles* dialog)
{
    std::vector<std::string> rows;
    CVeskListFiles* list = dialog->GetList();
    for (long row = 0; row < list->GetItemCount(); ++row)
        rows.push_back(list->GetRecord(row)->strPath.ToUtf8());
    return rows;
}

// Sends the click through the button's own event handling and returns when the handlers have run.
// The enabled state is checked first because a command event sent this way would reach the
// handlers of a disabled button as well.
void Click(wxWindow* dialog, int id)
{
    auto* button = wxDynamicCast(dialog->FindWindow(id), wxButton);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->Command(click);
}

} // namespace

// Runs the whole command once per case: the mask dialog, the search, the message with the count
// and, when there are hits, the list. Each case has a new host and a new extension object, so no
// message or selection carries over.
TEST(ShellFindTest, MatchesEntryNamesInEachFormatAndACompressedTarAsItsMember)
{
    CShellUserFolders folders;
    CScratchFolder s;
    MakeArchives(s);
    const CString zip = s / L"z.zip", sevenZip = s / L"s.7z", tgz = s / L"b.tar.gz";
    const CString profile = folders.Scratch() / L"config/Vesk Systems/veskzipext/profile.ini";

    struct CASE
    {
        // An entry's own name is matched without regard to case: "*.txt" also finds d/B.TXT.
        const char* mask;
        std::vector<CString> archives;
        // Full paths in list order. An empty list also means that no window of found files may
        // open.
        std::vector<CString> hits;
    };
    // b.tar.gz counts as an archive with one entry, b.tar. So "*.txt" finds nothing there although
    // the tar holds a.txt, and "*.tar" over b.tar.gz and z.zip gives exactly one hit.
    const CASE cases[] = {
        {"*.txt", {zip}, {zip + L"/a.txt", zip + L"/d/B.TXT"}},
        {"*.txt", {sevenZip}, {sevenZip + L"/a.txt", sevenZip + L"/d/B.TXT"}},
        {"*.txt", {tgz}, {}},
        // The mask never meets folder names: "d*" is no hit in d/.
        {"d*", {zip, sevenZip}, {}},
        {"*.tar", {tgz, zip}, {tgz + L"/b.tar"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " over " + c.archives.front().ToUtf8());
        CScopedHost scoped;
        CVeskZipShellExt ext;
        // Starts as the value that is not expected, so the check for S_OK fails if the command
        // never assigns it.
        HRESULT result = S_FALSE;
        std::vector<std::string> rows;
        auto close = CAnswer<CFoundFiles>(wxID_CANCEL, [&rows](CFoundFiles* dialog) {
            rows = Locations(dialog);
            // No row ticked: "&Extract" stays disabled. Widths changed but closed: not stored.
            EXPECT_FALSE(dialog->FindWindow(CFoundFiles::IDC_EXTRACT)->IsEnabled());
            dialog->GetList()->SetColumnWidth(0, 99);
            Click(dialog, CFoundFiles::IDC_CLOSE);
        });
        // wxTEST_DIALOG fails both when a listed dialog does not appear and when an unlisted one
        // does. The answer for the list may therefore be passed only when hits are expected.
        if (c.hits.empty()) {
            wxTEST_DIALOG(result = InvokeInProcess(ext, c.archives, VERB_FIND), TypeMask(c.mask));
        } else {
            wxTEST_DIALOG(result = InvokeInProcess(ext, c.archives, VERB_FIND), TypeMask(c.mask), close);
        }
        EXPECT_EQ(result, S_OK);
        // The wording is the same for one hit: "1 files are found."
        EXPECT_EQ(Boxes(scoped.host), std::vector<std::string>{"For the given search options " +
                                                               std::to_string(c.hits.size()) + " files are found."});
        std::vector<std::string> expected;
        for (const CString& hit : c.hits)
            expected.push_back(hit.ToUtf8());
        EXPECT_EQ(rows, expected);
        // Covers the cases with a list, where column 0 was set to 99 before closing, and those
        // without one.
        EXPECT_FALSE(GetFileStatus(profile).bExists);
    }

    // A blank mask keeps "&Find" disabled; Cancel ends the command before any search.
    CScopedHost scoped;
    // The result starts as S_OK here because S_FALSE is the value expected from a cancelled
    // command.
    CVeskZipShellExt ext;
    HRESULT result = S_OK;
    wxTEST_DIALOG(result = InvokeInProcess(ext, {zip}, VERB_FIND), CAnswer<CFindFiles>(-1, [](CFindFiles* dialog) {
                      wxDynamicCast(dialog->FindWindow(CFindFiles::IDC_MASK), wxTextCtrl)->SetValue("   ");
                      EXPECT_FALSE(dialog->FindWindow(CFindFiles::IDC_FIND)->IsEnabled());
                      dialog->PressButton(CFindFiles::IDC_CANCEL);
                  }));
    EXPECT_EQ(result, S_FALSE);
    // Not even a message with a count of 0 may appear.
    EXPECT_TRUE(scoped.host.asked.empty());
}

// The user presses Stop at the first look at the messages, in the first archive.
class CStopAtFirstPump
{
public:
    // The hook keeps a pointer to this object, so the object has to live until the command has
    // returned; the tests declare it before they invoke.
    CStopAtFirstPump()
    {
        SetGuiMessageHooks(
            [this] {
                // The hook is called again whenever messages are looked at, also while the
                // question raised by Stop is handled. The flag is set before the button is
                // pressed, so such a nested call returns at once and Stop is pressed a single
                // time.
                if (m_bPressed)
                    return;
                m_bPressed = true;
                // The cast gives null if another kind of window is in front, and the assertion
                // then ends the hook before the pointer is used.
                auto* progress = dynamic_cast<CFindProgress*>(CEngineDialog::GetFrontWindow());
                ASSERT_NE(progress, nullptr);
                EXPECT_EQ(progress->GetTitle(), "Find");
                progress->PressButton(IDC_FIND_PROGRESS_STOP);
            },
            {});
    }
    // Empty hooks replace the one that points here. A copy's destructor would remove the hook too
    // early, hence the deleted copy operations.
    ~CStopAtFirstPump() { SetGuiMessageHooks({}, {}); }
    CStopAtFirstPump(const CStopAtFirstPump&) = delete;
    CStopAtFirstPump& operator=(const CStopAtFirstPump&) = delete;

private:
    bool m_bPressed = false;
};

// The same three archives are searched twice, with Yes and then No as the answer to the question
// after Stop. The encrypted archive in the middle shows how far the search went, since opening it
// leaves a request at the host.
TEST(ShellFindTest, ConfirmedInterruptionOpensNoFurtherArchive)
{
    CShellUserFolders folders;
    CScratchFolder s;
    s.WriteFile(L"src/x.txt", "x");
    // The second archive asks for its password when it is opened.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"zip", "-q", "../1.zip", "x.txt"},
          std::vector<std::string>{"7z", "a", "-bd", "-bso0", "-psecret", "-mhe=on", "../2.7z", "x.txt"},
          std::vector<std::string>{"zip", "-q", "../3.zip", "x.txt"}})
        ASSERT_EQ(RunCommandIn(s / L"src", argv), 0);
    // 2.7z has to stay between the two ZIPs: a hit from 3.zip then proves that the search went on
    // past an archive it could not read.
    const std::vector<CString> archives = {s / L"1.zip", s / L"2.7z", s / L"3.zip"};

    {
        CScopedHost scoped;
        // One answer is scripted, for the question about the interruption, which is the first box
        // to come.
        scoped.host.boxAnswers = {IDYES};
        CStopAtFirstPump stop;
        CVeskZipShellExt ext;
        HRESULT result = S_FALSE;
        wxTEST_DIALOG(result = InvokeInProcess(ext, archives, VERB_FIND), TypeMask("*"));
        EXPECT_EQ(result, S_OK);
        // Had 2.7z been opened, "<asked>" would stand between the two texts. With 0 hits no list
        // opens, so the mask dialog is the only one answered above.
        EXPECT_EQ(Boxes(scoped.host),
                  (std::vector<std::string>{"Interrupt the find?", "For the given search options 0 files are found."}));
    }
    // No goes on through all three: the password asked (and cancelled), the hits of both ZIPs.
    CScopedHost scoped;
    scoped.host.boxAnswers = {IDNO};
    CStopAtFirstPump stop;
    CVeskZipShellExt ext;
    std::vector<std::string> rows;
    wxTEST_DIALOG(InvokeInProcess(ext, archives, VERB_FIND), TypeMask("*"),
                  CAnswer<CFoundFiles>(wxID_CANCEL, [&rows](CFoundFiles* dialog) { rows = Locations(dialog); }));
    const std::vector<std::string> boxes = Boxes(scoped.host);
    // Fatal, because the lines below index all three entries.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "Interrupt the find?");
    EXPECT_EQ(boxes[1], "<asked>");
    // Position 0 means the message begins with this text. What follows the archive's name is left
    // open and is printed on failure.
    EXPECT_EQ(boxes[2].find("For the given search options 2 files are found.\n\nThese archives could not be read:\n" +
                            (s / L"2.7z").ToUtf8()),
              0u)
        << boxes[2];
    EXPECT_EQ(rows, (std::vector<std::string>{(s / L"1.zip/x.txt").ToUtf8(), (s / L"3.zip/x.txt").ToUtf8()}));
}

// Follows hits from the list through the folder dialog to the disk, with one archive deleted in
// between, so that success and failure meet in one extraction.
TEST(ShellFindTest, TickedHitsLandInFoldersNamedAfterTheirArchives)
{
    CShellUserFolders folders;
    CScratchFolder s;
    MakeArchives(s);
    // Written after MakeArchives, so g.txt is in gone.zip and in none of the other archives.
    s.WriteFile(L"src/g.txt", "gone");
    ASSERT_EQ(RunCommandIn(s / L"src", {"zip", "-q", "../gone.zip", "g.txt"}), 0);
    std::string tarBytes;
    // -c sends the unpacked tar to the output and leaves b.tar.gz in place for the search.
    ASSERT_EQ(RunCommand({"gzip", "-dc", (s / L"b.tar.gz").ToUtf8()}, &tarBytes), 0);
    // Neither out nor new exists yet; the extraction has to create both.
    const CString out = s / L"out/new";

    CScopedHost scoped;
    CVeskZipShellExt ext;
    HRESULT result = S_OK;
    wxTEST_DIALOG(
        result = InvokeInProcess(ext, {s / L"z.zip", s / L"b.tar.gz", s / L"gone.zip"}, VERB_FIND), TypeMask("*"),
        CAnswer<CFoundFiles>(-1,
                             [&s](CFoundFiles* dialog) {
                                 EXPECT_EQ(dialog->GetTitle(), "Found Files");
                                 CVeskListFiles* list = dialog->GetList();
                                 // Every hit but c.bin is ticked.
                                 for (long row = 0; row < list->GetItemCount(); ++row)
                                     list->CheckItem(row, list->GetRecord(row)->strName != L"c.bin");
                                 list->SetColumnWidth(0, 200);
                                 // The archive of one hit goes away before the extraction.
                                 ASSERT_TRUE(DeleteFileW(s / L"gone.zip"));
                                 Click(dialog, CFoundFiles::IDC_EXTRACT);
                             }),
        CAnswer<CExtractFromFound>(-1, [&s, &out](CExtractFromFound* dialog) {
            // The selection starts with z.zip, yet the proposed folder comes from b.tar.gz, whose
            // hit is the first ticked row. Cutting one extension leaves b.tar, not b.
            auto* edit = wxDynamicCast(dialog->FindWindow(CExtractFromFound::IDC_FOLDER), wxTextCtrl);
            // The first ticked hit's archive without its last extension.
            EXPECT_EQ(CString(edit->GetValue().wc_str()), s / L"b.tar");
            // ChangeValue sends no text event, so the dialog has to take the folder from the
            // control itself when OK is pressed.
            edit->ChangeValue(wxString(out.GetString()));
            auto* separate = wxDynamicCast(dialog->FindWindow(CExtractFromFound::IDC_SEPARATE), wxCheckBox);
            EXPECT_TRUE(separate->IsEnabled());
            separate->SetValue(true);
            dialog->PressButton(wxID_OK);
        }));
    // One ticked hit that cannot be extracted is enough for S_FALSE, although the other three
    // reach the disk.
    EXPECT_EQ(result, S_FALSE);
    std::map<std::string, std::string> tree = ReadTree(out);
    // The member of the compressed tar is the tar itself, byte for byte.
    std::string& member = tree["b.tar.gz/b.tar"];
    // The short marks keep the binary tar out of the failure output.
    member = member == tarBytes ? "<the tar>" : "<other bytes>";
    // "/" marks a folder. B.TXT lies directly in z.zip, without its folder d, and the unticked
    // c.bin is absent. The archives' folders keep the full name, b.tar.gz, unlike the folder
    // proposed in the dialog.
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"b.tar.gz", "/"},
                                                        {"b.tar.gz/b.tar", "<the tar>"},
                                                        {"z.zip", "/"},
                                                        {"z.zip/a.txt", "alpha\n"},
                                                        {"z.zip/B.TXT", "bravo\n"}}));
    // The five are a.txt, B.TXT and c.bin from z.zip, b.tar and g.txt; the ZIP's own entry for the
    // folder d is not counted. The count includes the unticked c.bin because it is shown before
    // the list.
    EXPECT_EQ(Boxes(scoped.host), (std::vector<std::string>{"For the given search options 5 files are found.",
                                                            "Cannot open the archive.\n\n(No archive holds " +
                                                                (s / L"gone.zip/g.txt").ToUtf8() + " any longer.)"}));
    // "&Extract" stored the widths in the helper's own profile.
    const std::string profile =
        CScratchFolder::ReadFile(folders.Scratch() / L"config/Vesk Systems/veskzipext/profile.ini");
    // 200 is the width set in the list above; the other three columns were left as they were.
    EXPECT_NE(profile.find("[ArchiveFinderShellExt_Columns]\nWidth=200 220 100 140"), std::string::npos) << profile;
}
