// The navigation histories of both browsers and the dynamic drop-downs of
// the panes' Back, Forward and Bookmarks buttons.
#include "veskzip/frame/MainFrame.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrameIds.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <algorithm>
#include <wx/menu.h>

namespace {

// Keeps one history for each browser and fills the Back, Forward and Bookmarks drop-downs. A
// history is a list with a current position; moving through it selects a path with recording
// switched off. OnShowPopupMenu builds the menu when its button opens and notes the kind in
// m_nPopupKind. All drop-downs share one id range, so OnHistoryOrBookmarkItem needs that kind to
// know what a chosen id refers to.
enum : int {
    kPopupArchiveBack = 0,
    kPopupArchiveForward = 1,
    kPopupArchiveBookmarks = 2,
    kPopupFileBack = 3,
    kPopupFileForward = 4,
    kPopupFileBookmarks = 5,
};

// One item of a drop-down with its icon and, when tips are on, its path as
// the help text that the status bar shows while the item is highlighted.
wxMenuItem* MakeDynamicItem(wxMenu& menu, int nId, const CString& text, int nImage, const CString& tip)
{
    auto* item = new wxMenuItem(&menu, nId, MenuLabel(text), wxString(tip.GetString()));
    wxImageList* images = CFileIconList::Get().GetImageList();
    // An index outside the image list, such as -1 for "no icon", leaves the item without a bitmap.
    if (nImage >= 0 && nImage < images->GetImageCount())
        item->SetBitmap(images->GetBitmap(nImage));
    return item;
}

void RemoveAllItems(wxMenu& menu)
{
    // The items move up after each removal, so position 0 is the next one until the menu is empty.
    // Destroy also deletes a submenu along with its item.
    while (menu.GetMenuItemCount() > 0)
        menu.Destroy(menu.FindItemByPosition(0));
}

// The entries from the current one back (or forward) by at most nSteps,
// nearest first.
template <class THistory>
void FillHistoryMenu(wxMenu& menu, const std::vector<std::unique_ptr<THistory>>& history, std::int64_t nPos,
                     int nSteps, bool bBack, bool bTips)
{
    RemoveAllItems(menu);
    const std::int64_t count = static_cast<std::int64_t>(history.size());
    // A negative setting counts as zero steps and gives an empty menu.
    const std::int64_t steps = std::max(nSteps, 0);
    auto add = [&](std::int64_t i) {
        const THistory& entry = *history[static_cast<std::size_t>(i)];
        // Entries past the id range are reached with Back and Forward only.
        const int nId = DynamicCommandId::FromIndex(entry.m_nIndex);
        if (nId != DynamicCommandId::kNone)
            menu.Append(MakeDynamicItem(menu, nId, entry.m_strName, entry.m_nImage, bTips ? entry.m_strPath : CString()));
    };
    // An empty history has position -1 and ends here, with the old items already removed.
    if (nPos < 0 || nPos >= count)
        return;
    if (bBack) {
        // At position 7 with 3 steps this offers entries 6, 5 and 4; at position 1 only entry 0 is
        // left.
        for (std::int64_t i = nPos - 1; i >= std::max<std::int64_t>(nPos - steps, 0); --i)
            add(i);
    } else {
        // With 10 entries, position 7 and 3 steps, the end of the list cuts this to entries 8 and
        // 9.
        for (std::int64_t i = nPos + 1; i <= std::min(count - 1, nPos + steps); ++i)
            add(i);
    }
}

// Appends the entry, numbered by its place, and makes it current.
template <class THistory>
void AppendHistory(std::vector<std::unique_ptr<THistory>>& history, std::int64_t& nPos, const CString& path,
                   int nImage)
{
    auto entry = std::make_unique<THistory>();
    entry->m_strPath = path;
    entry->m_strName = CMainFrame::GetHistoryName(path);
    // The size before the append is the entry's own place. It stays right because entries are only
    // added at the end or cleared all at once, and the menu ids are made from it.
    entry->m_nIndex = static_cast<std::int64_t>(history.size());
    entry->m_nImage = nImage;
    history.push_back(std::move(entry));
    // Entries ahead of the old position are not cut off. With 5 entries and position 2, a new path
    // goes to place 5 and becomes current, and Back then leads to place 4, not to 2.
    nPos = static_cast<std::int64_t>(history.size()) - 1;
}

} // namespace

CString CMainFrame::GetHistoryName(const CString& path)
{
    CString name = path;
    // Trailing slashes go first, so "/a/b/" is named "b". The length test keeps the last
    // character, so "/" and "///" both end as "/".
    while (name.GetLength() > 1 && name[name.GetLength() - 1] == L'/')
        name.Delete(name.GetLength() - 1);
    return name == L"/" ? name : GetFileNamePart(name);
}

void CMainFrame::SelectWithoutHistory(bool bArchive, const CString& path)
{
    if (bArchive) {
        if (CVeskArchiveTree* tree = GetArchiveTree()) {
            // Selecting a path must not be recorded here: a new entry at the end would move the
            // current position there, and Back could not go on from the place it had reached. The
            // flag is set to 1 afterwards, not to its former value.
            m_bRecordArchiveHistory = 0;
            tree->SelectPath(path);
            m_bRecordArchiveHistory = 1;
            m_pArchiveView->Refresh();
        }
    } else if (CVeskFileTree* tree = GetFileTree()) {
        m_bRecordFileHistory = 0;
        tree->SelectPath(path);
        m_bRecordFileHistory = 1;
        m_pFileView->Refresh();
    }
}

void CMainFrame::AddFileHistory(const CString& path)
{
    AppendHistory(m_arrFileHistory, m_nFileHistoryPos, path, CFileIconList::Get().GetPathIcon(path));
}

bool CMainFrame::FileHistoryGoTo(std::int64_t nPos)
{
    // This test also serves Back and Forward at the ends: Back from 0 asks for -1, Forward from
    // the last entry asks for the size, and both return false without moving. In an empty history
    // both fail too.
    if (nPos < 0 || nPos >= static_cast<std::int64_t>(m_arrFileHistory.size()))
        return false;
    // The position is set here because the selection below does not touch it.
    m_nFileHistoryPos = nPos;
    SelectWithoutHistory(false, m_arrFileHistory[static_cast<std::size_t>(nPos)]->m_strPath);
    return true;
}

bool CMainFrame::FileHistoryBack()
{
    return FileHistoryGoTo(m_nFileHistoryPos - 1);
}

bool CMainFrame::FileHistoryForward()
{
    return FileHistoryGoTo(m_nFileHistoryPos + 1);
}

void CMainFrame::ClearFileHistory()
{
    m_arrFileHistory.clear();
    // With -1 there is no current entry; the next append goes to place 0.
    m_nFileHistoryPos = -1;
}

// The caller supplies the image, unlike AddFileHistory, which looks it up from the path.
void CMainFrame::AddArchiveHistory(const CString& path, int image)
{
    AppendHistory(m_arrArchiveHistory, m_nArchiveHistoryPos, path, image);
}

bool CMainFrame::ArchiveHistoryGoTo(std::int64_t nPos)
{
    if (nPos < 0 || nPos >= static_cast<std::int64_t>(m_arrArchiveHistory.size()))
        return false;
    m_nArchiveHistoryPos = nPos;
    SelectWithoutHistory(true, m_arrArchiveHistory[static_cast<std::size_t>(nPos)]->m_strPath);
    return true;
}

bool CMainFrame::ArchiveHistoryBack()
{
    return ArchiveHistoryGoTo(m_nArchiveHistoryPos - 1);
}

bool CMainFrame::ArchiveHistoryForward()
{
    return ArchiveHistoryGoTo(m_nArchiveHistoryPos + 1);
}

void CMainFrame::ClearArchiveHistory()
{
    m_arrArchiveHistory.clear();
    m_nArchiveHistoryPos = -1;
}

bool CMainFrame::OnShowPopupMenu(int nButtonId, wxMenu& menu)
{
    const bool bHistoryTips = m_bEnableShowTooltipForBackOrForwardMenu != 0;
    const bool bBookmarkTips = m_bEnableShowTooltipForBookmarksMenu != 0;
    auto fillBookmarks = [&](CBookmarks& model) {
        // The same menu object can be filled again at each opening, so the old items go first.
        // Items carry the command id of their node, by which the chosen one is found later.
        RemoveAllItems(menu);
        model.BuildMenu(menu, [&](wxMenu& parent, const CBookmarks& node) {
            return MakeDynamicItem(parent, static_cast<int>(node.m_nCommandId), node.m_strTitle, node.m_nIcon,
                                   bBookmarkTips ? node.m_strPath : CString());
        });
    };
    switch (nButtonId) {
    case ID_ARCHIVE_BACK:
    case ID_ARCHIVE_FORWARD:
        // Must match the menu filled below, since an id alone does not tell which list it belongs
        // to.
        m_nPopupKind = nButtonId == ID_ARCHIVE_BACK ? kPopupArchiveBack : kPopupArchiveForward;
        FillHistoryMenu(menu, m_arrArchiveHistory, m_nArchiveHistoryPos, m_nArchiveHistoryStepsShown,
                        nButtonId == ID_ARCHIVE_BACK, bHistoryTips);
        return true;
    case ID_ARCHIVE_BOOKMARKS:
        m_nPopupKind = kPopupArchiveBookmarks;
        // The reload comes before the menu is built, and the model then has to stay as it is until
        // an item is chosen: FindByCommandId searches these same nodes.
        ReloadArchiveBookmarks(m_strArchiveBookmarksFolder);
        fillBookmarks(m_ArchiveBookmarks);
        return true;
    case ID_FILE_BACK:
    case ID_FILE_FORWARD:
        m_nPopupKind = nButtonId == ID_FILE_BACK ? kPopupFileBack : kPopupFileForward;
        FillHistoryMenu(menu, m_arrFileHistory, m_nFileHistoryPos, m_nFileHistoryStepsShown,
                        nButtonId == ID_FILE_BACK, bHistoryTips);
        return true;
    case ID_FILE_BOOKMARKS:
        m_nPopupKind = kPopupFileBookmarks;
        ReloadFileBookmarks(m_strFileBookmarksFolder);
        fillBookmarks(m_FileBookmarks);
        return true;
    default:
        // For any other button the menu and the noted kind stay as they were.
        return false;
    }
}

void CMainFrame::OnHistoryOrBookmarkItem(int nId)
{
    // Undoes the numbering of the menu: id 2024 is place 0, and id 6000, the first after the block
    // reserved by wx, is place 2975. An id outside the range gives -1 and is ignored.
    const std::int64_t index = DynamicCommandId::ToIndex(nId);
    if (index < 0)
        return;
    switch (m_nPopupKind) {
    case kPopupArchiveBack:
    case kPopupArchiveForward:
        ArchiveHistoryGoTo(index);
        break;
    case kPopupFileBack:
    case kPopupFileForward:
        FileHistoryGoTo(index);
        break;
    case kPopupArchiveBookmarks:
    case kPopupFileBookmarks: {
        const bool bArchive = m_nPopupKind == kPopupArchiveBookmarks;
        // Bookmarks are looked up by the id itself and not by the index, as the model is a tree
        // and its nodes keep their ids. An id that no node has leads to no jump.
        CBookmarks* node = (bArchive ? m_ArchiveBookmarks : m_FileBookmarks).FindByCommandId(static_cast<unsigned>(nId));
        // A jump to a bookmark leaves the history as it is.
        if (node)
            SelectWithoutHistory(bArchive, node->m_strPath);
        break;
    }
    default:
        break;
    }
}
