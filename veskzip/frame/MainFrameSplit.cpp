// Split File and Merge Files: the dialogs, the runs with their progress
// window, the pump and the questions.
#include "veskzip/frame/MainFrame.h"

#include "platform/EngineHost.h"
#include "veskzip/dialogs/MergeFiles.h"
#include "veskzip/dialogs/SplitFile.h"
#include "veskzip/dialogs/SplitProgress.h"
#include "veskzip/dialogs/VeskMaskEdit.h"
#include "veskzip/tools/SplitMerge.h"
#include "veskzipcore/common/Messages.h"

void CMainFrame::OnSplitFile()
{
    // The run pumps messages, so this command can arrive again while one is under way.
    if (m_bSplitRunning)
        return;
    CSplitFile dialog(this, this);
    dialog.m_nUnit = 0;
    dialog.m_nMode = 1;
    dialog.m_editParts->m_nMaxLength = 3;
    dialog.m_hOwner = this;
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Runs after the dialog is accepted and takes its input from the frame's members, not from the
    // dialog.
    RunSplitOrMerge(false);
}

void CMainFrame::OnMergeFiles()
{
    if (m_bSplitRunning)
        return;
    CMergeFiles dialog(this, this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    RunSplitOrMerge(true);
}

// Pumps messages, then looks for a stop from the progress window. Once a stop is noted it does
// nothing until confirmStop has settled the question.
void CMainFrame::SplitDoEvents()
{
    if (m_bSplitStopRequested)
        return;
    PumpMessages();
    if (m_hSplitProgress && TakePendingStop(m_hSplitProgress, WM_SPLIT_STOP))
        m_bSplitStopRequested = 1;
}

void CMainFrame::UpdateSplitProgress(std::uint64_t done, std::uint64_t total, CString text)
{
    // There is no window before the begin hook has run or after the run has ended.
    if (!m_hSplitProgress)
        return;
    ::SendMessage(m_hSplitProgress, WM_SPLIT_PROGRESS, static_cast<WPARAM>(CSplitMerge::Percent(done, total)),
                  text.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(text.GetString()));
}

// Lends the tool four hooks that tie it to the progress window, runs it to its end, then clears
// the run's state.
void CMainFrame::RunSplitOrMerge(bool bMerge)
{
    CSplitProgress* progress = nullptr;
    CSplitMerge::HOOKS hooks;
    // The window is made only here, so progress stays null if the tool ends without calling this
    // hook.
    hooks.begin = [&] {
        progress = new CSplitProgress();
        if (bMerge)
            progress->SetTitle(wxS("Merging..."));
        m_bSplitStopped = 0;
        m_bSplitRunning = 1;
        m_bSplitStopRequested = 0;
        m_hSplitProgress = progress->GetSafeHwnd();
    };
    hooks.progress = [this](std::uint64_t done, std::uint64_t total, const CString& text) {
        UpdateSplitProgress(done, total, text);
    };
    // True means a stop was requested and is not yet confirmed.
    hooks.pump = [this] {
        SplitDoEvents();
        return m_bSplitStopRequested != 0 && !m_bSplitStopped;
    };
    hooks.confirmStop = [this, bMerge] {
        const int answer = GetEngineHost().MessageBox(bMerge ? L"Interrupt the merging?" : L"Interrupt the splitting?",
                                                      kTitle, MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            m_bSplitStopped = 1;
            return true;
        }
        // Answering No drops the request, so pumping resumes and a later stop can ask again.
        m_bSplitStopRequested = 0;
        return false;
    };

    CSplitMerge tool;
    CSplitMerge::RESULT result;
    if (bMerge) {
        result = tool.Merge(m_arrMergeParts, m_strMergeTarget, hooks);
    } else {
        // Mode 0 passes a size of 0 next to the part count.
        const std::uint64_t nPartSize =
            m_nSplitMode != 0 ? CSplitMerge::PartSizeInBytes(m_nSplitPartSize, m_nSplitUnit) : 0;
        result = tool.Split(m_strSplitSource, m_strSplitFolder, nPartSize, m_nSplitParts, hooks);
    }
    m_bSplitRunning = 0;
    // Cleared before Destroy so that nothing sends to a window that is going away.
    m_hSplitProgress = nullptr;
    if (progress)
        progress->Destroy();
    if (result == CSplitMerge::Failed)
        GetEngineHost().MessageBox(tool.m_strMessage, tool.m_strCaption, MB_OK | MB_ICONERROR);
}
