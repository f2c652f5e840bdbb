/*
 * Reads a folder of bookmark files into a tree of nodes, turns that tree into a wx menu and maps a
 * chosen menu id back to its node. Load recurses through the folders and numbers the bookmarks
 * from one static counter, BuildMenu puts those numbers on the menu items, and FindByCommandId
 * searches the same tree for them. The counter is shared by all trees and Clear restarts it, so
 * trees whose ids must differ have to be cleared first and loaded afterwards.
 */
#include "veskzip/bookmarks/Bookmarks.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "veskzip/frame/MainFrameIds.h"

#include <algorithm>
#include <wx/menu.h>

unsigned CBookmarks::s_nNextCommandId = CBookmarks::kFirstCommandId;

namespace {

// A name that is only ".vkb" passes too and later gets an empty title.
bool HasBookmarkExtension(const CString& name)
{
    return name.GetLength() >= 4 && name.Right(4).CompareNoCase(L".vkb") == 0;
}

void SortByTitle(std::vector<std::unique_ptr<CBookmarks>>& nodes)
{
    // The sort is stable, so titles that differ only in case, such as "docs" and "Docs", keep
    // their order each time the menu is rebuilt.
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
        return a->m_strTitle.CompareNoCase(b->m_strTitle) < 0;
    });
}

} // namespace

CBookmarks::~CBookmarks()
{
    // Destroying any node, even a child, goes through Clear and so restarts the shared counter.
    Clear();
}

void CBookmarks::Clear()
{
    m_arrFolders.clear();
    m_arrBookmarks.clear();
    m_nCommandId = 0;
    s_nNextCommandId = kFirstCommandId;
}

bool CBookmarks::LoadFileBookmarks(const CString& folder, IBookmarkIcons* pIcons)
{
    Load(folder, false, pIcons);
    return true;
}

bool CBookmarks::LoadArchiveBookmarks(const CString& folder, IBookmarkIcons* pIcons)
{
    Load(folder, true, pIcons);
    return true;
}

void CBookmarks::Load(const CString& folder, bool bArchive, IBookmarkIcons* pIcons)
{
    std::vector<FOLDERITEM> items;
    // Items are appended to what the node already holds, so loading twice without Clear doubles
    // them.
    if (!ListFolder(folder, items))
        return;
    for (const FOLDERITEM& item : items) {
        CString path = JoinPath(folder, item.strName);
        // Folders first, so a folder named like a bookmark file is a folder;
        // a link to a folder is never entered.
        if (item.bIsFolder) {
            auto node = std::make_unique<CBookmarks>();
            node->Load(path, bArchive, pIcons);
            node->m_strPath = path;
            node->m_strTitle = item.strName;
            node->m_nType = -1;
            node->m_nIcon = -1;
            node->m_nCommandId = 0;
            m_arrFolders.push_back(std::move(node));
            continue;
        }
        if (!item.bIsRegular || !HasBookmarkExtension(item.strName))
            continue;
        CIniFile file(path);
        file.Load();
        const wchar_t* section = bArchive ? L"ArchiveBookmark" : L"FileBookmark";
        auto node = std::make_unique<CBookmarks>();
        node->m_strPath = file.GetString(section, L"Path", L"Empty");
        node->m_strTitle = item.strName.Left(item.strName.GetLength() - 4);
        node->m_nType = file.GetInt(section, L"Type", 0);
        // File bookmarks get 0 here, which leads to the path icon below, as does a missing archive
        // value (-1).
        int icon = bArchive ? file.GetInt(section, L"Icon", -1) : 0;
        node->m_nIcon = -1;
        if (pIcons) {
            if (icon < 2) {
                node->m_nIcon = pIcons->GetPathIconIndex(node->m_strPath);
            } else if (icon == 2) {
                node->m_nIcon = pIcons->GetFolderIconIndex();
            } else {
                CString name = GetFileNamePart(node->m_strPath);
                // The last dot counts: "a.tar.gz" asks for ".gz", and a name without a dot asks
                // with an empty extension.
                int dot = name.ReverseFind(L'.');
                node->m_nIcon = pIcons->GetExtensionIconIndex(dot < 0 ? CString() : name.Mid(dot));
            }
        }
        // Past the last id a bookmark gets none (0) and is not offered in the menu.
        node->m_nCommandId = s_nNextCommandId;
        // Once the counter is 0 it stays 0 until Clear restarts it.
        if (s_nNextCommandId != 0) {
            const int next = DynamicCommandId::Next(static_cast<int>(s_nNextCommandId));
            s_nNextCommandId = next == DynamicCommandId::kNone ? 0 : static_cast<unsigned>(next);
        }
        m_arrBookmarks.push_back(std::move(node));
    }
}

bool CBookmarks::BuildMenu(wxMenu& menu, const ItemFactory& makeItem)
{
    while (menu.GetMenuItemCount() > 0)
        menu.Destroy(menu.FindItemByPosition(0));
    SortByTitle(m_arrFolders);
    for (const auto& folder : m_arrFolders) {
        auto sub = std::make_unique<wxMenu>();
        if (folder->BuildMenu(*sub, makeItem))
            menu.AppendSubMenu(sub.release(), MenuLabel(folder->m_strTitle));
    }
    SortByTitle(m_arrBookmarks);
    for (const auto& bookmark : m_arrBookmarks) {
        if (bookmark->m_nCommandId == 0)
            continue;
        if (makeItem)
            menu.Append(makeItem(menu, *bookmark));
        else
            menu.Append(static_cast<int>(bookmark->m_nCommandId), MenuLabel(bookmark->m_strTitle));
    }
    if (m_arrFolders.empty() && m_arrBookmarks.empty())
        menu.Append(1, wxS("<empty>"));
    return true;
}

// Pass a nonzero id: folders have id 0, so searching for 0 from one returns that node itself at
// once.
CBookmarks* CBookmarks::FindByCommandId(unsigned nCommandId)
{
    if (m_nCommandId == nCommandId)
        return this;
    for (const auto& folder : m_arrFolders) {
        if (CBookmarks* found = folder->FindByCommandId(nCommandId))
            return found;
    }
    for (const auto& bookmark : m_arrBookmarks) {
        if (bookmark->m_nCommandId == nCommandId)
            return bookmark.get();
    }
    return nullptr;
}
