/*
 * Runs the program from start to exit and holds the state its windows share. OnInit collects the
 * arguments; InitInstance then opens the profile, reads the recent files from it, installs the
 * engine host and creates the main frame. OnExit saves the recent files while the profile is still
 * open, then closes it and removes the host. The profile is the process-wide wxConfig object, and
 * the Quick Access helpers work on whichever map they are given.
 */
#include "veskzip/app/VeskZipApp.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/app/AboutDlg.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipdialogs/WxEngineHost.h"

#include <clocale>
#include <string.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>

CVeskZipApp* GetVeskZipApp()
{
    return dynamic_cast<CVeskZipApp*>(wxApp::GetInstance());
}

CVeskZipApp::CVeskZipApp()
{
    SetAppName(wxS("veskzip"));
    SetVendorName(wxS("Vesk Systems"));
}

void WipePasswordText(CString& text)
{
    std::wstring& chars = text.str();
    // The overwrite comes before clear, while size still covers the characters. explicit_bzero is
    // used because a compiler may drop a plain memset of memory that is not read again.
    if (!chars.empty())
        ::explicit_bzero(chars.data(), chars.size() * sizeof(wchar_t));
    chars.clear();
}

CVeskZipApp::~CVeskZipApp()
{
    // The remembered passwords leave nothing behind in freed memory.
    for (CStringArray* list : GetPasswordLists())
        for (int i = 0; i < list->GetSize(); ++i)
            WipePasswordText((*list)[i]);
}

CStringArray& CVeskZipApp::GetPasswordList(const CString& name)
{
    if (name == L"RAR")
        return m_arrRarPasswords;
    if (name == L"7z")
        return m_arr7zPasswords;
    // A name seen for the first time gets an empty list here. Names compare exactly, and the
    // reference stays good when more lists are added, as map nodes do not move.
    return m_mapOtherPasswords[name.str()];
}

std::vector<CStringArray*> CVeskZipApp::GetPasswordLists()
{
    std::vector<CStringArray*> lists = {&m_arrRarPasswords, &m_arr7zPasswords};
    for (auto& [name, list] : m_mapOtherPasswords)
        lists.push_back(&list);
    return lists;
}

bool CVeskZipApp::OnInit()
{
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(CString(argv[i].ToStdWstring()));
    return InitInstance(args);
}

bool CVeskZipApp::InitInstance(const std::vector<CString>& args)
{
    std::setlocale(LC_ALL, "");
    OpenProfile();
    // Get(false) does not create a default config, so null means that no profile is open.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->SetPath(wxS("/Recent File List"));
        m_recentFiles.Load(*config);
        // The config is shared, so its path goes back to the root for later readers.
        config->SetPath(wxS("/"));
    }

    // The engines ask through the wx dialogs (replace, update, password, copy
    // progress, questions), and their pump yields to the wx loop.
    InstallWxEngineHost();

    auto* frame = new CMainFrame();
    if (!frame->Create(args)) {
        frame->Destroy();
        return false;
    }
    // An archive named at start-up that opened joins the recent files.
    if (frame->IsCommandLineArchiveOpened())
        m_recentFiles.AddFileToHistory(wxString(frame->GetCommandLinePath().GetString()));
    SetTopWindow(frame);
    frame->Show();
    return true;
}

int CVeskZipApp::OnExit()
{
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        config->SetPath(wxS("/Recent File List"));
        m_recentFiles.Save(*config);
        config->SetPath(wxS("/"));
    }
    CloseProfile();
    UninstallWxEngineHost();
    return wxApp::OnExit();
}

CString CVeskZipApp::GetProfilePath()
{
    CString folder = GetAppDataFolder();
    return folder.IsEmpty() ? CString() : folder + L"/Vesk Systems/veskzip/profile.ini";
}

void CVeskZipApp::OpenProfile()
{
    CloseProfile();
    CString path = GetProfilePath();
    wxConfigBase* config = nullptr;
    if (!path.IsEmpty() && CVeskBookmarksTree::CreateFolderPath(GetParentPath(path))) {
        config = new wxFileConfig(wxS("veskzip"), wxS("Vesk Systems"), wxString(path.GetString()), wxString(),
                                  wxCONFIG_USE_LOCAL_FILE);
    } else {
        wxStringInputStream empty(wxString{});
        config = new wxFileConfig(empty);
    }
    wxConfigBase::Set(config);
}

void CVeskZipApp::CloseProfile()
{
    // Set hands back the previous config, whose destructor writes unsaved changes to its file.
    // Deleting null does nothing, so OpenProfile can begin with this call.
    delete wxConfigBase::Set(nullptr);
}

bool CVeskZipApp::AddQuickAccessLink(CQuickAccessMap& map, const CString& linkPath, const CString& targetPath)
{
    // emplace keeps the target of a link path already present and returns false.
    return map.emplace(linkPath.str(), targetPath).second;
}

CString CVeskZipApp::LookupQuickAccessLink(const CQuickAccessMap& map, const CString& linkPath)
{
    auto it = map.find(linkPath.str());
    return it == map.end() ? CString() : it->second;
}

bool CVeskZipApp::IsPathInFolder(const CString& path, const CString& folder)
{
    // Past this test the path is at least as long as the folder, and the equal-length case is
    // settled first below, so path[folder.GetLength()] stays inside the text.
    if (folder.IsEmpty() || !path.str().starts_with(folder.str()))
        return false;
    // /u/Dropbox2 is not inside /u/Dropbox: the folder ends at a separator or the path's end.
    return path.GetLength() == folder.GetLength() || folder[folder.GetLength() - 1] == L'/' ||
           path[folder.GetLength()] == L'/';
}

CString CVeskZipApp::FindQuickAccessTarget(const CQuickAccessMap& map, const CString& path)
{
    CString best;
    for (const auto& [link, target] : map) {
        // With targets /u and /u/docs, the path /u/docs/a.zip gives /u/docs. An empty target is
        // never longer than best, so it is skipped.
        if (target.GetLength() > best.GetLength() && IsPathInFolder(path, target))
            best = target;
    }
    return best;
}

CMainFrame* CVeskZipApp::GetMainFrame() const
{
    return dynamic_cast<CMainFrame*>(GetTopWindow());
}

void CVeskZipApp::OnAppAbout()
{
    CMainFrame* frame = GetMainFrame();
    if (frame && frame->IsOperationRunning())
        return;
    CAboutDlg dialog(frame);
    dialog.ShowModal();
}
