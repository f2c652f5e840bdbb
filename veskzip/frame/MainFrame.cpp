#include "veskzip/frame/MainFrame.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/common/ToolBarTooltips.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrameIds.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"
#include "veskzip/finder/FindDialogs.h"
#include "veskzipcore/common/Messages.h"

#include <algorithm>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/persist/toplevel.h>

const wxChar* const CMainFrame::kTitle = wxS("Vesk-ZIP Archiver");

CMainFrame::CMainFrame()
{
    FillArchiveTypeLists();
    if (CVeskZipApp* app = GetVeskZipApp()) {
        long look = ID_VIEW_APPLOOK_DEFAULT;
        if (wxConfigBase* config = wxConfigBase::Get(false))
            look = config->ReadLong(wxS("/Workspace/ApplicationLook"), look);
        app->m_nAppLook = static_cast<int>(look);
    }
}

CMainFrame::~CMainFrame()
{
    UnwatchVolumes();
}

bool CMainFrame::Create(const std::vector<CString>& args)
{
    if (!wxFrame::Create(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(1000, 700)))
        return false;
    SetName(wxS("MainFrame"));
    // Never smaller than the bars and a little of each browser: GTK would
    // otherwise lay the bars out in less room than they need while the
    // window manager first decorates the window.
    SetMinSize(wxSize(kMinWidth, kMinHeight));
#ifdef __WXGTK__
    // wx would hold the first show back until the window manager tells the
    // decorations' size, laying the bars out in a 2x1 window meanwhile (GTK
    // reports that as a critical, and the window manager then ignores the
    // place asked for): show at once, the decorations are learnt afterwards.
    m_deferShow = false;
#endif
    if (wxConfigBase::Get(false))
        m_bLayoutRestored = wxPersistentRegisterAndRestore(static_cast<wxTopLevelWindow*>(this), wxS("MainFrame"));
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    return OnCreate(args);
}

bool CMainFrame::OnCreateClient()
{
    FillArchiveTypeLists();
    if (!LoadOptions()) {
        CString error = GetOptionsError();
        CallAfter([this, error] {
            wxMessageBox(wxString(error.GetString()), kTitle, wxOK | wxICON_ERROR, this);
        });
    }
    if (m_bUsePlan)
        BuildPlanMap(m_strArchivingPlan);

    // The Quick Access, SugarSync, cloud-drive and special-folder links.
    if (CVeskZipApp* app = GetVeskZipApp())
        m_linkedFolders.LoadAll(*app, *this);

    m_pSplitterMain = new CVeskSplitter(0);
    auto browserSide = [this](bool bArchive) {
        return [this, bArchive](wxWindow* parent) -> wxWindow* {
            auto* splitter = new CVeskSplitter(bArchive ? 1 : 2);
            CVeskSplitter::PaneFactory browser, finder;
            if (bArchive) {
                browser = [this](wxWindow* p) { return m_pArchiveView = new CArchiveView(p); };
                finder = [this](wxWindow* p) { return m_pArchiveFinderView = new CFinderArchiveView(p); };
            } else {
                browser = [this](wxWindow* p) { return m_pFileView = new CFileView(p); };
                finder = [this](wxWindow* p) { return m_pFileFinderView = new CFinderFileView(p); };
            }
            if (!splitter->CreateSplit(parent, browser, finder, false)) {
                delete splitter;
                return nullptr;
            }
            (bArchive ? m_pSplitterArchive : m_pSplitterFile) = splitter;
            return splitter;
        };
    };
    if (!m_pSplitterMain->CreateSplit(this, browserSide(true), browserSide(false), true)) {
        delete m_pSplitterMain;
        m_pSplitterMain = nullptr;
        return true;
    }
    m_pSplitterMain->m_pChild[0] = m_pSplitterArchive;
    m_pSplitterMain->m_pChild[1] = m_pSplitterFile;

    // The frame takes its place once the tool bars know their widths.
    PlaceOnScreen();
    wxSize client = GetClientSize();
    const int W = client.GetWidth();
    const int H = client.GetHeight();

    m_pSplitterMain->m_strSection = L"SplitterPos";
    m_pSplitterMain->m_nMinSize[0] = m_pSplitterMain->m_nMinSize[1] = 200;
    m_pSplitterMain->m_nSize[0] = m_pSplitterMain->m_nSize[1] = W / 2;
    for (CVeskSplitter* inner : {m_pSplitterArchive, m_pSplitterFile}) {
        if (!inner)
            continue;
        inner->m_strSection = L"SplitterPos";
        inner->m_nMinSize[0] = inner->m_nMinSize[1] = 100;
        // The browser row never hides its tool bar or squeezes its tree.
        CBrowserDock* dock = inner == m_pSplitterArchive ? static_cast<CBrowserDock*>(m_pArchiveView->m_wndDock)
                                                          : static_cast<CBrowserDock*>(m_pFileView->m_wndDock);
        if (dock)
            inner->m_nMinSize[0] = std::max(inner->m_nMinSize[0], dock->GetMinimumHeight());
        inner->m_nSize[0] = 3 * (H / 4);
        inner->m_nSize[1] = H / 4;
    }
    // The inner splitters load twice, as the outer one loads them too.
    m_pSplitterMain->LoadState();
    if (m_pSplitterArchive)
        m_pSplitterArchive->LoadState();
    if (m_pSplitterFile)
        m_pSplitterFile->LoadState();
    return true;
}

bool CMainFrame::OnCreate(const std::vector<CString>& args)
{
    if (!OnCreateClient())
        return false;
    // The saved style is kept as it was chosen; wx draws with the desktop's theme.
    if (CVeskZipApp* app = GetVeskZipApp())
        OnApplicationLook(app->m_nAppLook);
    CreateMenuBar();
    if (!CreateStatusBar(1))
        return false;

    // Both finder rows start hidden.
    if (m_pSplitterArchive)
        m_pSplitterArchive->TogglePane(1);
    if (m_pSplitterFile)
        m_pSplitterFile->TogglePane(1);
    SetTitle(kTitle);

    SetUpBookmarkFolders();
    SetUpBookmarkDialogs();
    InitBrowsers();
    ShowToolBarTooltips(m_bEnableShowTooltipForToolbars != 0);
    if (CVeskZipApp* app = GetVeskZipApp()) {
        for (CStringArray* list : app->GetPasswordLists())
            list->RemoveAll();
    }

    wxString cwd = wxGetCwd();
    m_strCommandLinePath = GetCommandLinePath(args, CString(cwd.ToStdWstring()));
    // The archive browser selects m_strCommandLinePath once it exists.

    m_strTempFolder = SetUpTempFolder(m_strCommandLinePath.IsEmpty());
    if (CVeskArchiveTree* tree = GetArchiveTree(); tree && !m_strCommandLinePath.IsEmpty()) {
        tree->SelectPath(m_strCommandLinePath);
        Bind(wxEVT_IDLE, &CMainFrame::OnIdleShowSelection, this);
        // Whether it is an archive that opens (the browser has said why when not).
        m_bCommandLineArchiveOpened = tree->GetOperations().IsOpenable(m_strCommandLinePath);
    }
    // The places chosen during start-up are not part of the histories.
    m_bRecordArchiveHistory = 1;
    ClearArchiveHistory();
    m_bRecordFileHistory = 1;
    ClearFileHistory();
    return true;
}

void CMainFrame::OnIdleShowSelection(wxIdleEvent& event)
{
    event.Skip();
    CVeskArchiveTree* tree = GetArchiveTree();
    // Until the tree is on screen with its size, scrolling has nothing to go by.
    if (tree && (!tree->IsShownOnScreen() || tree->GetClientSize().GetHeight() < 2 * tree->GetCharHeight()))
        return;
    Unbind(wxEVT_IDLE, &CMainFrame::OnIdleShowSelection, this);
    if (tree && tree->GetSelection().IsOk())
        tree->EnsureVisible(tree->GetSelection());
}

bool CMainFrame::IsOperationRunning()
{
    if (m_bArchiveUnpackRunning) {
        if (CVeskArchiveTree* tree = GetArchiveTree())
            PostMessage(tree->GetOperations().GetUnpackStopWnd(), WM_UNPACK_STOP, 0, 0);
        return true;
    }
    if (m_bFilePackRunning) {
        if (CVeskFileTree* tree = GetFileTree())
            PostMessage(tree->m_hPackProgressWnd ? tree->m_hPackProgressWnd : tree->m_hCopyProgressWnd, WM_PACK_STOP,
                        0, 0);
        return true;
    }
    if (m_bArchiveAddRunning) {
        if (CVeskArchiveTree* tree = GetArchiveTree())
            PostMessage(tree->m_hPackStopWnd ? tree->m_hPackStopWnd : tree->m_hPackProgressWnd, WM_PACK_STOP, 0, 0);
        return true;
    }
    if (m_bFindRunning) {
        PostMessage(m_hFindProgress, WM_FIND_STOP, 0, 0);
        return true;
    }
    if (m_bSplitRunning) {
        PostMessage(m_hSplitProgress, WM_SPLIT_STOP, 0, 0);
        return true;
    }
    return false;
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && IsOperationRunning()) {
        event.Veto();
        return;
    }
    Destroy();
}
