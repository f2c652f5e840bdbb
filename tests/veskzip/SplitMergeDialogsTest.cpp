/*
 * Drives the split and merge dialogs, their progress window and the main frame's handling of a
 * running job. Modal dialogs are answered by wxTEST_DIALOG with functions that fill fields and
 * call the handlers directly, while boxes from the engine go to a scripted host that records them.
 * The tests then compare the files on disk with the source. The interruption test hooks the
 * message pump, because the main window has to be closed while a split or merge is still at work.
 */
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/dialogs/MergeFiles.h"
#include "veskzip/dialogs/SplitFile.h"
#include "veskzip/dialogs/SplitProgress.h"
#include "veskzip/dialogs/VeskMaskEdit.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipdialogs/EngineDialog.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>

namespace {

CMainFrame* StartFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen();
    });
}

std::string Utf8(const CString& s)
{
    return s.ToUtf8();
}

// cmp -s prints nothing and exits with 0 for identical files, 1 for different ones and a higher
// code on trouble, so a missing file counts as unequal.
bool CmpEqual(const CString& a, const CString& b)
{
    return RunCommand({"cmp", "-s", Utf8(a), Utf8(b)}) == 0;
}

// Reduces the full paths in the list to file names, so the expected order can be written without
// the scratch folder.
std::vector<std::string> Rows(const CMergeFiles& dialog)
{
    std::vector<std::string> rows;
    for (const CString& row : dialog.GetRows())
        rows.push_back(Utf8(GetFileNamePart(row)));
    return rows;
}

// Replaces the whole selection. Setting the selected state on a row leaves the other rows as they
// are, so every row is cleared first; otherwise the selection of an earlier step would join the
// new one.
void Select(CMergeFiles& dialog, const std::vector<long>& rows)
{
    wxListCtrl* list = dialog.m_listParts;
    for (long i = 0; i < list->GetItemCount(); ++i)
        list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    for (long row : rows)
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// The engines' pump calls this on each pass while a split or merge runs.
class CScopedYield
{
public:
    // The hooks are global. The destructor sets them empty again, so that a function which
    // captures a test's local variables cannot be called once those are gone. It therefore has to
    // be declared inside the lifetime of what it captures.
    explicit CScopedYield(std::function<void()> yield) { SetGuiMessageHooks(std::move(yield), {}); }
    ~CScopedYield() { SetGuiMessageHooks({}, {}); }
};

} // namespace

TEST(SplitMergeDialogs, ProgressShowsPartPercentAndElapsedTimeAndStopPostsTheStop)
{
    // The dialog reads its time through this variable, captured by reference, so the test moves
    // the clock without waiting.
    std::uint32_t now = 5000;
    auto* progress = new CSplitProgress([&] { return now; });
    EXPECT_EQ(progress->GetTitle(), wxS("Splitting..."));
    auto* bar = dynamic_cast<wxGauge*>(progress->FindWindow(CProgressDialog::IDC_PROGRESS_BAR));
    auto* item = dynamic_cast<wxStaticText*>(progress->FindWindow(CProgressDialog::IDC_PROGRESS_ITEM));
    auto* elapsed = dynamic_cast<wxStaticText*>(progress->FindWindow(CProgressDialog::IDC_PROGRESS_ELAPSED));
    ASSERT_TRUE(bar && item && elapsed);
    // Kept for the messages sent below, which stand in for those of a running split.
    HWND hwnd = progress->GetSafeHwnd();
    ::SendMessage(hwnd, WM_SPLIT_PROGRESS, 40, reinterpret_cast<LPARAM>(L"Current recording part - f.001 ..."));
    EXPECT_EQ(bar->GetValue(), 40);
    EXPECT_EQ(item->GetLabel(), wxS("Current recording part - f.001 ..."));
    // No time has passed on the injected clock since the dialog was built, so the first message
    // shows zero.
    EXPECT_EQ(elapsed->GetLabel(), wxS("Elapsed time: 0:00:00"));
    // The time moves only with a progress message; the bar stays in range.
    now += 3723000;
    // The clock has moved but no message has come, so the label keeps its old text.
    EXPECT_EQ(elapsed->GetLabel(), wxS("Elapsed time: 0:00:00"));
    ::SendMessage(hwnd, WM_SPLIT_PROGRESS, 250, 0);
    // A percentage of 250 is held at the bar's upper end of 100.
    EXPECT_EQ(bar->GetValue(), 100);
    // This message carried a null text, which leaves the previous part name standing.
    EXPECT_EQ(item->GetLabel(), wxS("Current recording part - f.001 ..."));
    // 3723000 ms are 3723 s, which is 3600 + 120 + 3: one hour, two minutes and three seconds.
    EXPECT_EQ(elapsed->GetLabel(), wxS("Elapsed time: 1:02:03"));
    // The button leaves a stop message pending for the engine and does not close the window.
    progress->PressButton(CProgressDialog::IDC_PROGRESS_STOP);
    EXPECT_TRUE(TakePendingStop(hwnd, WM_SPLIT_STOP));
    EXPECT_TRUE(progress->IsShown());
    // A wxWidgets window is destroyed through Destroy, which may put off the deletion; the pump
    // after it lets that finish.
    progress->Destroy();
    PumpEvents(50);
}

TEST(SplitMergeDialogs, SplitFileTakesOnlyValuesASplitCanUse)
{
    CScratchHome home;
    // The size is chosen against the smallest part of 1024 bytes: 3000 gives two full parts and a
    // rest of 952.
    const CString source = home.Scratch().WriteFile(L"src/data.bin", RandomBytes(3000, 5));
    const CString folder = home.Scratch() / L"out";
    ASSERT_TRUE(CreateDirectoryW(folder));
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);

    std::vector<std::string> refusals;
    // Collects the refusals in order, so that one comparison after the run shows which inputs were
    // turned down.
    auto refusal = [&](wxMessageDialog* box) {
        refusals.push_back(box->GetMessage().utf8_string());
        EXPECT_EQ(box->GetTitle(), wxS("Vesk-ZIP Archiver"));
    };
    // GTK's choosers give no path to a scripted answer: they are checked and
    // cancelled, and the fields are filled as a choice would fill them.
    auto sourceChooser = [&](wxFileDialog* chooser) {
        EXPECT_EQ(chooser->GetMessage(), wxS("Open File"));
        // Filter indexes start at 0, so 1 is the entry for Zip archives.
        EXPECT_EQ(chooser->GetFilterIndex(), 1);
        EXPECT_EQ(chooser->GetWildcard(), wxS("7-Zip Archives (*.7z)|*.7z|Zip Archives (*.zip)|*.zip|All Files (*.*)|*"));
    };
    auto folderChooser = [&](wxDirDialog* chooser) { EXPECT_EQ(chooser->GetMessage(), wxS("Folder for Output Files")); };
    auto fill = [&](CSplitFile* dialog) {
        // Opens by size in bytes, with Split disabled until every field it needs is filled.
        EXPECT_FALSE(dialog->m_btnSplit->IsEnabled());
        EXPECT_FALSE(dialog->m_editParts->IsEnabled());
        EXPECT_TRUE(dialog->m_editPartSize->IsEnabled());
        EXPECT_EQ(dialog->m_comboUnit->GetStringSelection(), wxS("Bytes"));
        // Three digits at most, so no more than 999 parts can be typed.
        EXPECT_EQ(dialog->m_editParts->m_nMaxLength, 3);
        // The two browse calls open the file chooser and then the folder chooser, in the order in
        // which the answers are listed further down.
        dialog->OnBrowseSource();
        dialog->OnBrowseFolder();
        dialog->m_strSource = source;
        dialog->m_editSource->SetValue(wxString(source.GetString()));
        EXPECT_FALSE(dialog->m_btnSplit->IsEnabled());
        dialog->m_strFolder = folder;
        dialog->m_editFolder->SetValue(wxString(folder.GetString()));
        EXPECT_FALSE(dialog->m_btnSplit->IsEnabled());
        // Changes from a size to a number of parts, for which the unit has no meaning.
        dialog->OnNumberOfParts();
        EXPECT_FALSE(dialog->m_comboUnit->IsEnabled());
        dialog->m_editParts->SetValue(wxS("0"));
        // Split is enabled as soon as the field has content. The value itself is judged in
        // OnSplit, which refuses the 0 with the first message.
        EXPECT_TRUE(dialog->m_btnSplit->IsEnabled());
        dialog->OnSplit();
        dialog->OnSizeOfEachPart();
        // Back in size mode the button follows the size field, which is still empty.
        EXPECT_FALSE(dialog->m_btnSplit->IsEnabled());
        // The field groups its digits with a blank. 1023 lies one below the smallest size, which
        // gives the second refusal.
        dialog->m_editPartSize->SetValue(wxS("1 023"));
        dialog->OnSplit();
        dialog->m_comboUnit->SetSelection(1);
        // Zero stays below the limit whatever the unit, which gives the third refusal, again
        // worded in bytes.
        dialog->m_editPartSize->SetValue(wxS("0"));
        dialog->OnSplit();
        // After three refusals the dialog must not have ended with OK.
        EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
        dialog->m_comboUnit->SetSelection(0);
        // Exactly 1024 bytes is accepted, so the limit itself belongs to the valid range.
        dialog->m_editPartSize->SetValue(wxS("1 024"));
        dialog->OnSplit();
        EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    };
    {
        CScopedHost scope;
        // The answers are used up in this order: the split dialog, the two choosers it opens, then
        // one box for each refused value. A dialog that is missing or out of order fails the test.
        wxTEST_DIALOG(frame->OnSplitFile(), CAnswerModal<CSplitFile>(wxID_OK, fill),
                      CAnswerModal<wxFileDialog>(wxID_CANCEL, sourceChooser),
                      CAnswerModal<wxDirDialog>(wxID_CANCEL, folderChooser),
                      CAnswerModal<wxMessageDialog>(wxID_OK, refusal), CAnswerModal<wxMessageDialog>(wxID_OK, refusal),
                      CAnswerModal<wxMessageDialog>(wxID_OK, refusal));
        // The refusals came as wxWidgets boxes, so the engine's host must not have been asked
        // anything.
        EXPECT_TRUE(scope.host.asked.empty());
    }
    EXPECT_EQ(refusals, (std::vector<std::string>{"Number of parts may not be less than 1.",
                                                  "Part size may not be less than 1024 bytes.",
                                                  "Part size may not be less than 1024 bytes."}));
    // The frame keeps what the accepted dialog held, with the size as plain bytes.
    EXPECT_EQ(frame->m_strSplitSource, source);
    EXPECT_EQ(frame->m_strSplitFolder, folder);
    EXPECT_EQ(frame->m_nSplitPartSize, 1024u);
    EXPECT_FALSE(frame->IsSplitRunning());
    std::vector<FOLDERITEM> items;
    ASSERT_TRUE(ListFolder(folder, items));
    ASSERT_EQ(items.size(), 3u);
    // The third entry of the listing is the last part: 3000 - 2 * 1024 = 952 bytes.
    EXPECT_EQ(Utf8(items[2].strName), "data.bin.003");
    EXPECT_EQ(items[2].qwSize, 952u);
    const CString joined = home.Scratch() / L"joined";
    // Joins the parts with plain cat, so the parts are shown to be bare slices of the source with
    // nothing added. The target is placed outside the folder that holds them.
    ASSERT_EQ(RunCommandIn(folder, {"sh", "-c", "cat data.bin.001 data.bin.002 data.bin.003 > ../joined"}), 0);
    EXPECT_TRUE(CmpEqual(source, joined));
    CloseTestFrame(frame);
}

TEST(SplitMergeDialogs, ClosingDuringARunAsksToInterruptAndKeepsTheWindow)
{
    CScratchHome home;
    // Large enough to be cut in two by a part size of 1048576 bytes, and for the pump to be called
    // at least twice while the work runs.
    const CString source = home.Scratch().WriteFile(L"f", RandomBytes(2000000, 9));
    const CString folder = home.Scratch() / L"parts";
    ASSERT_TRUE(CreateDirectoryW(folder));
    // An existing output, so that an interrupted merge can be shown to leave it alone.
    const CString target = home.Scratch().WriteFile(L"merged", "old output");
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);

    // The split: No goes on to the end.
    std::vector<wxString> titles;
    int nPass = 0;
    // Closes the frame on the second pass and on no other, so there is one question per run. The
    // counter is raised before the test, so passes that come while the question is handled do
    // nothing. It has to be set back to 0 before the merge.
    auto closeOnSecondPass = [&] {
        if (++nPass != 2)
            return;
        EXPECT_TRUE(frame->IsSplitRunning());
        // The label of the front window tells which progress window was up; both titles are
        // compared at the end.
        if (wxWindow* front = CEngineDialog::GetFrontWindow())
            titles.push_back(front->GetLabel());
        frame->Close();
    };
    {
        CScopedHost scope;
        scope.host.boxAnswers = {IDNO};
        // Declared after the host, so it is destroyed first and the hook is gone before the
        // scripted host is.
        CScopedYield yield(closeOnSecondPass);
        wxTEST_DIALOG(frame->OnSplitFile(), CAnswerModal<CSplitFile>(wxID_OK, [&](CSplitFile* dialog) {
                          dialog->m_strSource = source;
                          dialog->m_strFolder = folder;
                          dialog->m_editPartSize->SetValue(wxS("1"));
                          // With the third unit, a size of 1 means 1048576 bytes, as the size of
                          // the first part shows.
                          dialog->m_comboUnit->SetSelection(2);
                          dialog->OnSplit();
                      }));
        ASSERT_EQ(scope.host.asked.size(), 1u);
        EXPECT_EQ(scope.host.asked[0].strText, CString(L"Interrupt the splitting?"));
        EXPECT_EQ(scope.host.asked[0].strCaption, CString(L"Vesk-ZIP Archiver"));
    }
    // The close request was answered with No, so the window is still there and the split ran to
    // its end.
    EXPECT_TRUE(frame->IsShown());
    EXPECT_FALSE(frame->IsSplitRunning());
    const std::vector<CString> parts = {folder + L"/f.001", folder + L"/f.002"};
    EXPECT_EQ(GetFileStatus(parts[0]).qwSize, 1048576u);
    // The rest of the source: 2000000 - 1048576 = 951424 bytes.
    EXPECT_EQ(GetFileStatus(parts[1]).qwSize, 2000000u - 1048576u);

    // The merge: Yes leaves the old output as it was.
    nPass = 0;
    {
        CScopedHost scope;
        scope.host.boxAnswers = {IDYES};
        CScopedYield yield(closeOnSecondPass);
        wxTEST_DIALOG(frame->OnMergeFiles(), CAnswerModal<CMergeFiles>(wxID_OK, [&](CMergeFiles* dialog) {
                          dialog->AddFiles(parts);
                          // Path and field are both set, as a choice in the chooser would do,
                          // because the Merge button depends on them.
                          dialog->m_strTarget = target;
                          dialog->m_editTarget->SetValue(wxString(target.GetString()));
                          EXPECT_TRUE(dialog->m_btnMerge->IsEnabled());
                          dialog->OnMerge();
                      }));
        ASSERT_EQ(scope.host.asked.size(), 1u);
        EXPECT_EQ(scope.host.asked[0].strText, CString(L"Interrupt the merging?"));
    }
    // The target was named before the run and must still hold its old bytes after the stop.
    EXPECT_EQ(CScratchFolder::ReadFile(target), "old output");
    EXPECT_EQ(titles, (std::vector<wxString>{wxS("Splitting..."), wxS("Merging...")}));

    // Without a stop the parts join into the source; a refused merge is reported.
    {
        CScopedHost scope;
        wxTEST_DIALOG(frame->OnMergeFiles(), CAnswerModal<CMergeFiles>(wxID_OK, [&](CMergeFiles* dialog) {
                          dialog->AddFiles(parts);
                          dialog->m_strTarget = target;
                          dialog->OnMerge();
                      }));
        EXPECT_TRUE(scope.host.asked.empty());
        EXPECT_TRUE(CmpEqual(source, target));
        wxTEST_DIALOG(frame->OnMergeFiles(), CAnswerModal<CMergeFiles>(wxID_OK, [&](CMergeFiles* dialog) {
                          // The target is listed as a source too. Merging would overwrite a file
                          // that is still to be read, so the run is refused before anything is
                          // written.
                          dialog->AddFiles({parts[0], target});
                          dialog->m_strTarget = target;
                          dialog->OnMerge();
                      }));
        // The host is shared with the merge above, which asked nothing, so this one message
        // belongs to the refusal.
        ASSERT_EQ(scope.host.asked.size(), 1u);
        EXPECT_EQ(scope.host.asked[0].strText, CString(L"The destination file cannot be one of the source files."));
        EXPECT_EQ(scope.host.asked[0].strCaption, CString(L"Error Creating File"));
        // The target still holds the result of the merge before, which shows that the refusal did
        // not touch it.
        EXPECT_TRUE(CmpEqual(source, target));
    }
    CloseTestFrame(frame);
}

TEST(SplitMergeDialogs, MergeListMovesRemovesAndEnablesMerge)
{
    CScratchHome home;
    std::vector<CString> files;
    for (const char* name : {"A", "B", "C", "D", "E"})
        files.push_back(home.Scratch().WriteFile(CString::FromUtf8(name), name));
    CMergeFiles dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.m_btnUp->GetToolTipText(), wxS("Move the selected items up."));
    EXPECT_EQ(dialog.m_btnDown->GetToolTipText(), wxS("Move the selected items down."));
    EXPECT_EQ(dialog.m_btnRemove->GetToolTipText(), wxS("Remove the selected items from the list."));
    EXPECT_EQ(dialog.m_btnRemoveAll->GetToolTipText(), wxS("Remove all items from the list."));
    EXPECT_FALSE(dialog.m_btnMerge->IsEnabled());

    dialog.AddFiles({files[0], files[1], files[2], files[3]});
    Select(dialog, {1, 2});
    // Rows 1 and 2 are B and C. Both step over A as a block, so A B C D becomes B C A D.
    dialog.OnMoveUp();
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"B", "C", "A", "D"}));
    // The selection moved with its rows.
    dialog.OnMoveUp();
    // B and C are still selected and now stand at the top. The second move changes nothing, and
    // does not swap the two with each other.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"B", "C", "A", "D"}));
    Select(dialog, {2});
    dialog.OnRemove();
    // New files go to the end in the order given, without sorting. A may come back after its
    // removal.
    dialog.AddFiles({files[4], files[0]});
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"B", "C", "D", "E", "A"}));
    Select(dialog, {0, 1});
    dialog.OnMoveDown();
    // B and C move down past D, so B C D E A becomes D B C E A.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"D", "B", "C", "E", "A"}));
    Select(dialog, {3, 4});
    dialog.OnMoveDown();
    // E and A already stand at the bottom, so the block stays and keeps its inner order.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"D", "B", "C", "E", "A"}));

    // Save As proposes "Untitled" and asks before an existing file is chosen.
    const CString target = home.Scratch() / L"joined";
    wxTEST_DIALOG(dialog.OnBrowseTarget(), CAnswerModal<wxFileDialog>(wxID_CANCEL, [&](wxFileDialog* chooser) {
                      EXPECT_EQ(chooser->GetMessage(), wxS("Save As"));
                      EXPECT_EQ(chooser->GetFilename(), wxS("Untitled"));
                      EXPECT_EQ(chooser->GetFilterIndex(), 0);
                      EXPECT_TRUE(chooser->HasFlag(wxFD_OVERWRITE_PROMPT));
                  }));
    // The chooser was cancelled, so there is still no target, although the list has files.
    EXPECT_FALSE(dialog.m_btnMerge->IsEnabled());
    dialog.m_strTarget = target;
    dialog.m_editTarget->SetValue(wxString(target.GetString()));
    EXPECT_TRUE(dialog.m_btnMerge->IsEnabled());
    Select(dialog, {0, 1, 2, 3, 4});
    dialog.OnRemove();
    // A target alone is not enough: with the list empty, Merge is disabled again.
    EXPECT_FALSE(dialog.m_btnMerge->IsEnabled());
    dialog.AddFiles({files[0]});
    // One file in the list is sufficient, since the target is still set.
    EXPECT_TRUE(dialog.m_btnMerge->IsEnabled());
    dialog.OnRemoveAll();
    EXPECT_FALSE(dialog.m_btnMerge->IsEnabled());
}
