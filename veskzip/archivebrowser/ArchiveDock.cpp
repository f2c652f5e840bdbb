/*
 * Fits the general browser pane to archives: it supplies the texts, command ids and captions as a
 * layout, creates the archive tree and answers the base class's history questions from the main
 * frame. The base class gets the layout first, and the constructor body then builds the pane
 * around the tree. Each change of selection refreshes the cached Find facts, which the enabling
 * rule for Find reads later.
 */
#include "veskzip/archivebrowser/ArchiveDock.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/frame/MainFrame.h"

#include <wx/menu.h>

namespace {

// The string table of the pane's commands.
const CBrowserDock::TOOLTEXT kToolTexts[] = {
    {ID_ARCHIVE_BACK, L"Back to previous history item\nBack"},
    {ID_ARCHIVE_FORWARD, L"Forward to next history item\nForward"},
    {ID_ARCHIVE_BOOKMARKS, L"Shows archive bookmarks\nBookmarks"},
    {ID_ARCHIVE_SYNC, L"Sync with File Browser\nSync"},
    {ID_ARCHIVE_ADD_BOOKMARK, L"Adds selected item to archive bookmarks\nAdd Bookmarks"},
    {ID_ARCHIVE_RENAME, L"Renames selected object\nPropertiess selected object\nRename"},
    {ID_ARCHIVE_DELETE, L"Deletes selected object\nDelete"},
    {ID_ARCHIVE_CREATE_FOLDER, L"Creates new empty folder\nCreate folder"},
    {ID_ARCHIVE_FIND, L"Find files in selected item\nFind files"},
    {ID_ARCHIVE_PROPERTIES, L"Shows properties\nProperties"},
    {ID_ARCHIVE_EMAIL, L"E-mail selected archive\nE-mail archive"},
    {ID_ARCHIVE_EXTRACT, L"Extract selected item to the selected File Browser folder\nExtract"},
    {ID_ARCHIVE_ADD_TO_QUICK_ACCESS, L"Adds selected objects to Quick access\nAdds to Quick access"},
    {ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS, L"Removes selected objects from Quick access\nRemoves from Quick access"},
};

CBrowserDock::LAYOUT MakeLayout()
{
    CBrowserDock::LAYOUT layout{};
    layout.pszCaption = L"Archive Browser";
    layout.pszToolBarGroup = L"ArchiveBrowserToolBar";
    layout.nToolBarId = CArchiveDock::kToolBarId;
    layout.nBack = ID_ARCHIVE_BACK;
    layout.nForward = ID_ARCHIVE_FORWARD;
    layout.nBookmarks = ID_ARCHIVE_BOOKMARKS;
    layout.nAddBookmark = ID_ARCHIVE_ADD_BOOKMARK;
    layout.nDrives = ID_ARCHIVE_DRIVES;
    layout.nSync = ID_ARCHIVE_SYNC;
    layout.nAction = ID_ARCHIVE_EXTRACT;
    layout.actionArt = wxART_FILE_SAVE;
    layout.pszActionName = L"Extract";
    layout.nLastCommand = ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS;
    layout.nAddToQuickAccess = ID_ARCHIVE_ADD_TO_QUICK_ACCESS;
    layout.nRemoveFromQuickAccess = ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS;
    layout.pTexts = kToolTexts;
    // The count follows the table, so a new row needs no change here; the pointer stays valid
    // because the table is static.
    layout.nTexts = sizeof(kToolTexts) / sizeof(kToolTexts[0]);
    return layout;
}

} // namespace

CArchiveDock::CArchiveDock(wxWindow* parent) : CBrowserDock(parent, kPaneId, MakeLayout())
{
    // The pane is built in the constructor body, not by the base constructor, because m_wndTree's
    // null initializer runs in between and would wipe a tree stored earlier. BuildPane has to call
    // the function before it returns, as the tree is used right after it.
    BuildPane([this] {
        m_wndTree = new CVeskArchiveTree();
        m_wndTree->Create(this);
        return m_wndTree;
    });
    m_wndTree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        // Without Skip the event would stop here and other handlers of the selection change would
        // not see it.
        event.Skip();
        // The answer is kept because finding it may open an archive, which is too slow to repeat
        // whenever the state of the Find button is asked for.
        m_findRoot = GetFindRoot();
    });
}

std::int64_t CArchiveDock::GetHistoryPos(const CMainFrame& frame) const
{
    return frame.GetArchiveHistoryPos();
}

std::int64_t CArchiveDock::GetHistoryCount(const CMainFrame& frame) const
{
    // The unsigned count becomes signed so that it has the same type as the history position.
    return static_cast<std::int64_t>(frame.GetArchiveHistoryCount());
}

const CString& CArchiveDock::GetHistoryName(const CMainFrame& frame, std::size_t index) const
{
    return frame.GetArchiveHistoryEntry(index).m_strName;
}

void CArchiveDock::HistoryStep(CMainFrame& frame, bool bBack)
{
    if (bBack)
        frame.ArchiveHistoryBack();
    else
        frame.ArchiveHistoryForward();
}

// A new menu is built at each call, and the caller has to delete it.
wxMenu* CArchiveDock::CreateContextMenu() const
{
    auto* menu = new wxMenu();
    AppendCommand(menu, ID_ARCHIVE_RENAME, L"&Rename");
    AppendCommand(menu, ID_ARCHIVE_DELETE, L"&Delete");
    AppendCommand(menu, ID_ARCHIVE_CREATE_FOLDER, L"&Create Folder");
    menu->AppendSeparator();
    AppendCommand(menu, ID_ARCHIVE_FIND, L"&Find");
    menu->AppendSeparator();
    AppendCommand(menu, ID_ARCHIVE_PROPERTIES, L"&Properties...");
    menu->AppendSeparator();
    AppendCommand(menu, ID_ARCHIVE_EMAIL, L"&E-mail Archive");
    menu->AppendSeparator();
    CVeskZipApp* app = GetVeskZipApp();
    // Without the application object the Quick Access commands are treated as switched off.
    AppendQuickAccessCommands(menu, app && app->m_bArchiveQuickAccess);
    return menu;
}
