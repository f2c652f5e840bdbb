/*
 * Turns the command line into a path, prepares the temporary and bookmark folders, and places the
 * frame on a screen. The folder steps return or leave empty paths when they cannot work.
 * PlaceOnScreen gathers the displays and the docks' widths and leaves the arithmetic to
 * GetFirstWindowRect; it reads the restored layout, so that has to be loaded first.
 */
#include "veskzip/frame/MainFrame.h"

#include "platform/FileSystem.h"
#include "platform/LeftoverFiles.h"
#include "platform/UserFolders.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <algorithm>
#include <filesystem>
#include <wx/display.h>

// Joins all arguments into one path, because an unquoted name with blanks arrives in pieces:
// "/tmp/my" and "file.zip" become "/tmp/my file.zip". The result is empty when nothing exists
// there.
CString CMainFrame::GetCommandLinePath(const std::vector<CString>& args, const CString& workingFolder)
{
    CString text;
    for (const CString& arg : args) {
        if (!text.IsEmpty() || &arg != &args.front())
            text += L' ';
        text += arg;
    }
    text.TrimLeft(L' ');
    text.TrimLeft(L'"');
    text.TrimRight(L' ');
    text.TrimRight(L'"');
    if (text.IsEmpty())
        return CString();
    if (text[0] != L'/')
        text = JoinPath(workingFolder, text);
    // Normalizes by text alone, without following links: "/home/a/../b/" becomes "/home/b/", and
    // the loop then drops the last slash. The size test keeps the root "/" whole.
    std::string normal = std::filesystem::path(NativePath(text)).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    CString path = CString::FromUtf8(normal);
    return PathExists(path) ? path : CString();
}

// An empty result means that there is no usable temporary folder.
CString CMainFrame::SetUpTempFolder(bool bEmpty)
{
    // What a killed run of this user left beside the data it changed.
    SweepLeftoverFiles();
    CString base = GetUserTempPath();
    if (base.IsEmpty() || !CVeskBookmarksTree::CreateFolderPath(base))
        return CString();
    CString folder = JoinPath(base, L"Vesk-ZIP.Temp");
    return PreparePrivateFolder(folder, bEmpty) ? folder : CString();
}

void CMainFrame::SetUpBookmarkFolders()
{
    if (m_strAppDataFolder.IsEmpty())
        return;
    CString root = m_strAppDataFolder + L"/Vesk Systems/Vesk-ZIP Archiver/Bookmarks";
    m_strArchiveBookmarksFolder = root + L"/Archive Bookmarks";
    m_strFileBookmarksFolder = root + L"/File Bookmarks";
    for (const CString& folder : {m_strArchiveBookmarksFolder, m_strFileBookmarksFolder}) {
        if (GetFileAttributesW(folder) != FILE_ATTRIBUTE_DIRECTORY)
            CVeskBookmarksTree::CreateFolderPath(folder);
    }
}

wxRect CMainFrame::GetFirstWindowRect(const wxRect& saved, bool bSaved, int nMinWidth,
                                      const std::vector<wxRect>& workAreas)
{
    // Without a known display there is nothing to fit into.
    if (workAreas.empty())
        return saved;
    // The work area that shows the saved title bar (its top strip).
    const wxRect* area = nullptr;
    if (bSaved) {
        wxRect titleBar(saved.GetX(), saved.GetY(), saved.GetWidth(), std::min(saved.GetHeight(), 30));
        for (const wxRect& work : workAreas) {
            wxRect shown = work.Intersect(titleBar);
            // At least 100 pixels of the title bar must show, or its whole width if it is
            // narrower, so that the window can still be grasped.
            if (shown.GetWidth() >= std::min(100, titleBar.GetWidth()) && shown.GetHeight() > 0) {
                area = &work;
                break;
            }
        }
    }
    const bool bKeepPlace = area != nullptr;
    if (!area)
        area = &workAreas.front();
    wxRect rect = saved;
    // A first start takes nine tenths of the area: 1920 by 1040 gives 1728 by 936. The width may
    // rise to nMinWidth, but the next step caps it at the area.
    if (!bSaved)
        rect.SetSize(wxSize(std::max(area->GetWidth() * 9 / 10, nMinWidth), area->GetHeight() * 9 / 10));
    rect.SetWidth(std::max(1, std::min(rect.GetWidth(), area->GetWidth())));
    rect.SetHeight(std::max(1, std::min(rect.GetHeight(), area->GetHeight())));
    if (!bKeepPlace)
        return rect.CentreIn(*area);
    // A kept place moves only as far as it takes to bring the title bar on the area.
    rect.SetX(std::clamp(rect.GetX(), area->GetLeft() - rect.GetWidth() + 100, area->GetRight() - 100));
    // Keeps the top 30 pixels or so above the area's lower edge.
    rect.SetY(std::clamp(rect.GetY(), area->GetTop(), area->GetBottom() - 30));
    return rect;
}

void CMainFrame::PlaceOnScreen()
{
    std::vector<wxRect> workAreas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        wxDisplay display(i);
        // The primary display goes first because GetFirstWindowRect falls back to the front entry.
        if (display.IsPrimary())
            workAreas.insert(workAreas.begin(), display.GetClientArea());
        else
            workAreas.push_back(display.GetClientArea());
    }
    // Both browsers' tool bars whole, the splitters' bar and borders, and the frame's own edges.
    int minWidth = GetSize().GetWidth() - GetClientSize().GetWidth() + kSplitterOverhead;
    for (CBrowserDock* dock : {static_cast<CBrowserDock*>(m_pArchiveView ? m_pArchiveView->m_wndDock : nullptr),
                               static_cast<CBrowserDock*>(m_pFileView ? m_pFileView->m_wndDock : nullptr)}) {
        if (dock)
            minWidth += dock->GetMinimumWidth();
    }
    wxRect rect = GetFirstWindowRect(GetRect(), m_bLayoutRestored, minWidth, workAreas);
    if (rect != GetRect())
        SetSize(rect);
}
