#include "veskzip/frame/MainFrame.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"
#include "veskzipcore/common/Messages.h"

#include <wx/config.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/persist/toplevel.h>

const wxChar* const CMainFrame::kTitle = wxS("Vesk-ZIP Archiver");

CMainFrame::CMainFrame()
{
    FillArchiveTypeLists();
    if (CVeskZipApp* app = GetVeskZipApp()) {
        long look = 218;
        if (wxConfigBase* config = wxConfigBase::Get(false))
            look = config->ReadLong(wxS("/Workspace/ApplicationLook"), 218);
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
    if (wxConfigBase::Get(false))
        wxPersistentRegisterAndRestore(static_cast<wxTopLevelWindow*>(this), wxS("MainFrame"));
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    return OnCreate(args);
}

bool CMainFrame::OnCreateClient()
{
    wxSize client = GetClientSize();
    const int W = client.GetWidth();
    const int H = client.GetHeight();

    FillArchiveTypeLists();
    if (!LoadOptions()) {
        CString error = GetOptionsError();
        CallAfter([this, error] {
            wxMessageBox(wxString(error.GetString()), kTitle, wxOK | wxICON_ERROR, this);
        });
    }
    if (m_bUsePlan)
        BuildPlanMap(m_strArchivingPlan);

    if (CVeskZipApp* app = GetVeskZipApp()) {
        app->m_abQuickAccessShow[0] = m_bShowArchivesInQuickAccessArchiveBrowser;
        app->m_abQuickAccessShow[1] = m_bShowFoldersInQuickAccessArchiveBrowser;
        app->m_abQuickAccessShow[2] = m_bShowFilesInQuickAccessFileBrowser;
        app->m_abQuickAccessShow[3] = m_bShowFoldersInQuickAccessFileBrowser;
        app->m_bArchiveQuickAccess = m_bShowFoldersInQuickAccessArchiveBrowser || m_bShowArchivesInQuickAccessArchiveBrowser;
        app->m_bFileQuickAccess = m_bShowFoldersInQuickAccessFileBrowser || m_bShowFilesInQuickAccessFileBrowser;
        app->m_bCloudDrivesEnabled = m_bEnableiCloudDrive || m_bEnableBox || m_bEnableGoogleDrive ||
                                     m_bEnableDropbox || m_bEnableOneDrive || m_bEnableSugarSync;
        app->m_bSpecialFoldersEnabled = m_bEnableDesktop || m_bEnableDownloads || m_bEnableDocuments ||
                                        m_bEnableMusic || m_bEnablePictures || m_bEnableVideos;
        // The linked folders (Quick Access, SugarSync, cloud drives, special
        // folders) are read here once they exist; until then the lists stay empty.
    }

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

    m_pSplitterMain->m_strSection = L"SplitterPos";
    m_pSplitterMain->m_nMinSize[0] = m_pSplitterMain->m_nMinSize[1] = 200;
    m_pSplitterMain->m_nSize[0] = m_pSplitterMain->m_nSize[1] = W / 2;
    for (CVeskSplitter* inner : {m_pSplitterArchive, m_pSplitterFile}) {
        if (!inner)
            continue;
        inner->m_strSection = L"SplitterPos";
        inner->m_nMinSize[0] = inner->m_nMinSize[1] = 100;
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

void CMainFrame::CreateMenuBar()
{
    auto* menuBar = new wxMenuBar();
    auto* file = new wxMenu();
    file->Append(wxID_EXIT, wxS("E&xit"));
    menuBar->Append(file, wxS("&File"));
    auto* help = new wxMenu();
    help->Append(wxID_ABOUT, wxS("&About Vesk-ZIP Archiver"));
    menuBar->Append(help, wxS("&Help"));
    SetMenuBar(menuBar);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    Bind(wxEVT_MENU, [](wxCommandEvent&) {
        if (CVeskZipApp* app = GetVeskZipApp())
            app->OnAppAbout();
    }, wxID_ABOUT);
}

bool CMainFrame::OnCreate(const std::vector<CString>& args)
{
    if (!OnCreateClient())
        return false;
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
    InitBrowsers();
    if (CVeskZipApp* app = GetVeskZipApp()) {
        app->m_arrRarPasswords.RemoveAll();
        app->m_arr7zPasswords.RemoveAll();
    }

    wxString cwd = wxGetCwd();
    m_strCommandLinePath = GetCommandLinePath(args, CString(cwd.ToStdWstring()));
    // The archive browser selects m_strCommandLinePath once it exists.

    m_strTempFolder = SetUpTempFolder(m_strCommandLinePath.IsEmpty());
    if (CVeskArchiveTree* tree = GetArchiveTree(); tree && !m_strCommandLinePath.IsEmpty())
        tree->SelectPath(m_strCommandLinePath);
    return true;
}

bool CMainFrame::IsOperationRunning()
{
    if (m_bArchiveUnpackRunning) {
        if (CVeskArchiveTree* tree = GetArchiveTree())
            PostMessage(tree->GetOperations().GetUnpackStopWnd(), WM_UNPACK_STOP, 0, 0);
        return true;
    }
    // The file browser's pack and the archive browser's add post their stops
    // once those operations exist.
    if (m_bFilePackRunning || m_bArchiveAddRunning)
        return true;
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
