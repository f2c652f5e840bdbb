#pragma once

#include "platform/CString.h"

#include <functional>
#include <memory>
#include <vector>

class wxMenu;
class wxMenuItem;

// Where the bookmark model takes its menu icons from (the frame's image list).
class IBookmarkIcons
{
public:
    virtual ~IBookmarkIcons() = default;
    // The small icon of the path as it exists on disk; -1 when there is none.
    virtual int GetPathIconIndex(const CString& path) = 0;
    // The folder icon.
    virtual int GetFolderIconIndex() = 0;
    // The icon of any file with that extension (".pdf", or empty), without
    // touching the disk; -1 when there is none.
    virtual int GetExtensionIconIndex(const CString& extension) = 0;
};

// One node of a bookmark store: a folder (with sub-folders and bookmarks) or
// a bookmark read from a ".vkb" file. A root node has an empty path.
class CBookmarks
{
public:
    CBookmarks() = default;
    virtual ~CBookmarks();
    CBookmarks(const CBookmarks&) = delete;
    CBookmarks& operator=(const CBookmarks&) = delete;

    // Deletes all sub-folders and bookmarks, sets this node's command id to 0
    // and restarts the command ids of both stores at 2024 (ids jump over
    // wx's reserved block, as the frame's dynamic ids do).
    void Clear();
    // Fill this node from a folder of the file store or the archive store.
    // Always true; a folder that cannot be read adds nothing. Without an icon
    // source every bookmark has the icon -1.
    bool LoadFileBookmarks(const CString& folder, IBookmarkIcons* pIcons = nullptr);
    bool LoadArchiveBookmarks(const CString& folder, IBookmarkIcons* pIcons = nullptr);
    // Makes the menu item of a bookmark (with its icon and help text).
    using ItemFactory = std::function<wxMenuItem*(wxMenu& menu, const CBookmarks& bookmark)>;
    // Empties the menu and fills it: sub-folders by title as sub-menus, then
    // bookmarks by title with their command ids (items from makeItem, or
    // plain ones); "<empty>" (id 1) when the node holds nothing. Sorts this
    // node's arrays.
    bool BuildMenu(wxMenu& menu, const ItemFactory& makeItem = {});
    // This node or the first node below it (sub-folders first, then
    // bookmarks) with that command id; null when there is none.
    CBookmarks* FindByCommandId(unsigned nCommandId);

    CString m_strPath;
    CString m_strTitle;
    int m_nType = -1;
    int m_nIcon = -1;
    unsigned m_nCommandId = 0;
    std::vector<std::unique_ptr<CBookmarks>> m_arrBookmarks;
    std::vector<std::unique_ptr<CBookmarks>> m_arrFolders;

    static constexpr unsigned kFirstCommandId = 2024;
    // Shared by both stores.
    static unsigned s_nNextCommandId;

private:
    void Load(const CString& folder, bool bArchive, IBookmarkIcons* pIcons);
};
