/*
 * Sets up the file browser's pane on top of CBrowserDock. MakeLayout describes the tool bar by
 * command ids and texts, and the constructor supplies the tree through a factory. The history
 * methods pass on to the frame, which keeps the file history, so the pane stores no position of
 * its own. CreateContextMenu builds a new menu at each call.
 */
#include "veskzip/filebrowser/FileDock.h"

#include "veskzip/archivebrowser/ArchiveFormats.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"

#include <wx/menu.h>

namespace {

// The string table of the pane's commands.
const CBrowserDock::TOOLTEXT kToolTexts[] = {
    {ID_FILE_BACK, L"Back to previous history item\nBack"},
    {ID_FILE_FORWARD, L"Forward to next history item\nForward"},
    {ID_FILE_BOOKMARKS, L"Shows file bookmarks\nBookmarks"},
    {ID_FILE_SYNC, L"Sync with Archive Browser\nSync"},
    {ID_FILE_RENAME, L"Renames selected object\nPropertiess selected object\nRename"},
    {ID_FILE_DELETE, L"Deletes selected object\nDelete"},
    {ID_FILE_CREATE_FOLDER, L"Creates new empty folder\nCreate folder"},
    {ID_FILE_PROPERTIES, L"Shows properties\nProperties"},
    {ID_FILE_ADD_BOOKMARK, L"Adds selected item to file bookmarks\nAdd Bookmarks"},
    {ID_FILE_FIND, L"Find files in selected item\nFind files"},
    {ID_FILE_CREATE_OR_ADD,
     L"Create a archive (or add to an existing one) in the selected folder Archive Browser of the selected item\n"
     L"Create or Add"},
    {ID_FILE_ADD_TO_QUICK_ACCESS, L"Adds selected objects to Quick access\nAdds to Quick access"},
    {ID_FILE_REMOVE_FROM_QUICK_ACCESS, L"Removes selected objects from Quick access\nRemoves from Quick access"},
};

CBrowserDock::LAYOUT MakeLayout()
{
    // Value-initialized, so a field not set below is zero or null.
    CBrowserDock::LAYOUT layout{};
    layout.pszCaption = L"File Browser";
    layout.pszToolBarGroup = L"FileBrowserToolBar";
    layout.nToolBarId = CFileDock::kToolBarId;
    layout.nBack = ID_FILE_BACK;
    layout.nForward = ID_FILE_FORWARD;
    layout.nBookmarks = ID_FILE_BOOKMARKS;
    layout.nAddBookmark = ID_FILE_ADD_BOOKMARK;
    layout.nDrives = ID_FILE_DRIVES;
    layout.nSync = ID_FILE_SYNC;
    layout.nAction = ID_FILE_CREATE_OR_ADD;
    layout.actionArt = wxART_NEW;
    layout.pszActionName = L"CreateOrAdd";
    // The highest command id of the pane's enum, 12916; a new command with a higher id has to take
    // its place here.
    layout.nLastCommand = ID_FILE_REMOVE_FROM_QUICK_ACCESS;
    layout.nAddToQuickAccess = ID_FILE_ADD_TO_QUICK_ACCESS;
    layout.nRemoveFromQuickAccess = ID_FILE_REMOVE_FROM_QUICK_ACCESS;
    // The layout keeps a pointer to the table, not a copy; that holds because the table has static
    // storage.
    layout.pTexts = kToolTexts;
    // The row count, 13 here, follows the table when rows are added or removed.
    layout.nTexts = sizeof(kToolTexts) / sizeof(kToolTexts[0]);
    return layout;
}

} // namespace

CFileDock::CFileDock(wxWindow* parent) : CBrowserDock(parent, kPaneId, MakeLayout())
{
    // The factory also sets m_wndTree. BuildPane has to run it before it returns, as the next
    // statement already uses the tree.
    BuildPane([this] {
        m_wndTree = new CVeskFileTree();
        m_wndTree->Create(this);
        return m_wndTree;
    });
    m_wndTree->SetEditableTypes(CArchiveFormats());
}

std::int64_t CFileDock::GetHistoryPos(const CMainFrame& frame) const
{
    return frame.GetFileHistoryPos();
}

std::int64_t CFileDock::GetHistoryCount(const CMainFrame& frame) const
{
    // Cast to a signed type to match GetHistoryPos, so that the two can be compared without a sign
    // conversion.
    return static_cast<std::int64_t>(frame.GetFileHistoryCount());
}

const CString& CFileDock::GetHistoryName(const CMainFrame& frame, std::size_t index) const
{
    return frame.GetFileHistoryEntry(index).m_strName;
}

void CFileDock::HistoryStep(CMainFrame& frame, bool bBack)
{
    if (bBack)
        frame.FileHistoryBack();
    else
        frame.FileHistoryForward();
}

wxMenu* CFileDock::CreateContextMenu() const
{
    // No title: GTK would draw it as the menu's first item.
    auto* menu = new wxMenu();
    AppendCommand(menu, ID_FILE_RENAME, L"&Rename");
    AppendCommand(menu, ID_FILE_DELETE, L"&Delete");
    AppendCommand(menu, ID_FILE_CREATE_FOLDER, L"&Create Folder");
    menu->AppendSeparator();
    AppendCommand(menu, ID_FILE_FIND, L"&Find");
    menu->AppendSeparator();
    AppendCommand(menu, ID_FILE_PROPERTIES, L"&Properties...");
    menu->AppendSeparator();
    CVeskZipApp* app = GetVeskZipApp();
    // Without an application object the flag is false.
    AppendQuickAccessCommands(menu, app && app->m_bFileQuickAccess);
    return menu;
}
