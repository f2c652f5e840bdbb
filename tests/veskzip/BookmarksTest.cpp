/*
 * Loads small bookmark files from scratch folders and checks the tree, ids, icons and menu made
 * from them, and also how folder paths are created and names sorted without case. The bookmark
 * tests write .vkb files, run LoadFileBookmarks or LoadArchiveBookmarks on a CBookmarks, then read
 * its arrays directly or turn it into text with BuildMenu and DescribeMenu. Command ids come from
 * a static counter that starts at 2024 for a load.
 */
#include "veskzip/GuiTestSupport.h"
#include "veskzip/bookmarks/Bookmarks.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/common/SortStringArray.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/menu.h>

namespace {

// The section name is the one LoadFileBookmarks reads. The archive loader finds no keys in such a
// file and falls back to its defaults.
std::string FileBookmark(const std::string& path, int type = 0)
{
    return "[FileBookmark]\nType=" + std::to_string(type) + "\nPath=" + path + "\n";
}

// The menu as text: one line per item, sub-menus indented, "id label".
std::string DescribeMenu(const wxMenu& menu, const std::string& indent = "")
{
    std::string text;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        text += indent;
        // A sub-menu is printed without an id, so the expected text does not depend on the number
        // wx gives it.
        if (item->IsSubMenu()) {
            text += item->GetItemLabel().utf8_string() + "/\n";
            text += DescribeMenu(*item->GetSubMenu(), indent + "  ");
        } else {
            text += std::to_string(item->GetId()) + " " + item->GetItemLabel().utf8_string() + "\n";
        }
    }
    return text;
}

// Each kind of look-up returns its own number, so an icon index tells which rule was taken, and
// asked keeps the argument of the call.
class CFakeIcons : public IBookmarkIcons
{
public:
    int GetPathIconIndex(const CString& path) override { asked.push_back(L"path " + path); return 10; }
    int GetFolderIconIndex() override { asked.push_back(L"folder"); return 20; }
    int GetExtensionIconIndex(const CString& extension) override { asked.push_back(L"ext " + extension); return 30; }
    std::vector<CString> asked;
};

TEST(Bookmarks, MenusListFoldersThenBookmarksWithIdsInLoadOrder)
{
    CScratchFolder store;
    store.WriteFile(L"beta.vkb", FileBookmark("/data/beta"));
    // The extension is matched without case, so this file loads too.
    store.WriteFile(L"Alpha.VKB", FileBookmark("/data/Alpha", 1));
    store.WriteFile(L"alpha2.vkb", FileBookmark("/data/alpha2"));
    store.WriteFile(L"notes.txt", "not a bookmark");
    store.WriteFile(L"Old.Projects/one.vkb", FileBookmark("/old/one"));
    store.WriteFile(L"Old.Projects/Two.vkb", FileBookmark("/old/two"));
    // A folder stays a folder whatever its name, and keeps its ending in the menu; bookmark files
    // lose theirs.
    store.WriteFile(L"folder.vkb/inside.vkb", FileBookmark("/inside"));
    ASSERT_TRUE(CreateDirectoryW(store / L"empty"));
    CScratchFolder elsewhere;
    elsewhere.WriteFile(L"linked.vkb", FileBookmark("/linked"));
    // The link is not followed: linked.vkb takes no id and the expected menu has no entry for it.
    // The target folder must outlive the load, or a dangling link would prove nothing.
    ASSERT_EQ(::symlink(elsewhere.Path().ToUtf8().c_str(), (store / L"link-to-folder").ToUtf8().c_str()), 0);

    CBookmarks root;
    root.Clear();
    ASSERT_TRUE(root.LoadFileBookmarks(store.Path()));
    wxMenu menu;
    // BuildMenu must empty the menu it is given, so this item may not turn up in the text below.
    menu.Append(77, wxS("stale item"));
    ASSERT_TRUE(root.BuildMenu(menu));
    // Ids follow the folder listing (byte order, depth first); the menu sorts without case.
    EXPECT_EQ(DescribeMenu(menu),
              "empty/\n"
              "  1 <empty>\n"
              "folder.vkb/\n"
              "  2029 inside\n"
              "Old.Projects/\n"
              "  2026 one\n"
              "  2025 Two\n"
              "2024 Alpha\n"
              "2027 alpha2\n"
              "2028 beta\n");
    EXPECT_EQ(CBookmarks::s_nNextCommandId, 2030u);

    CBookmarks* found = root.FindByCommandId(2025);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_strPath, CString(L"/old/two"));
    EXPECT_EQ(found->m_strTitle, CString(L"Two"));
    EXPECT_EQ(root.FindByCommandId(2024)->m_nType, 1);
    EXPECT_EQ(root.FindByCommandId(2030), nullptr);
    // The folders are in menu order here: empty, folder.vkb, Old.Projects. Byte order would put
    // Old.Projects at index 0.
    const CBookmarks& folder = *root.m_arrFolders[2];
    EXPECT_EQ(folder.m_strPath, store / L"Old.Projects");
    EXPECT_EQ(folder.m_nType, -1);
    EXPECT_EQ(folder.m_nCommandId, 0u);

    // Loading another store starts again at 2024.
    CBookmarks other;
    other.Clear();
    CScratchFolder otherStore;
    otherStore.WriteFile(L"x.vkb", FileBookmark("/x"));
    other.LoadFileBookmarks(otherStore.Path());
    // The first tree still holds a bookmark with this id, so an id has a meaning only within its
    // own tree.
    EXPECT_EQ(other.m_arrBookmarks.at(0)->m_nCommandId, 2024u);
}

TEST(Bookmarks, EmptyStoreAndMissingFolderGiveAnEmptyMenu)
{
    CScratchFolder store;
    // A missing folder counts as an empty store: the load succeeds, and the menu gets the
    // placeholder with id 1.
    for (const CString& folder : {store.Path(), store / L"missing"}) {
        CBookmarks root;
        root.Clear();
        EXPECT_TRUE(root.LoadArchiveBookmarks(folder));
        wxMenu menu;
        ASSERT_TRUE(root.BuildMenu(menu));
        EXPECT_EQ(DescribeMenu(menu), "1 <empty>\n");
    }
}

TEST(Bookmarks, FilesAreReadWholeWithDefaultsAndTheIconRule)
{
    CScratchFolder store;
    // One slash and 299 letters make 300 characters, which a buffer of 260 would cut short.
    const std::string longPath = "/" + std::string(299, 'p');
    store.WriteFile(L"long.vkb", "[ArchiveBookmark]\nType=0\nIcon=1\nPath=" + longPath + "\n");
    store.WriteFile(L"no keys.vkb", "[ArchiveBookmark]\n");
    store.WriteFile(L"folder in archive.vkb", "[ArchiveBookmark]\nType=2\nIcon=2\nPath=/a.zip/docs\n");
    // Section and key names match without case. The extension starts at the last dot, so
    // report.final.pdf asks for .pdf.
    store.WriteFile(L"report.vkb", "[archivebookmark]\ntype=2\nicon=3\npath=/a.zip/x/report.final.pdf\n");
    // Without a dot the extension is empty, but it is still asked for.
    store.WriteFile(L"no extension.vkb", "[ArchiveBookmark]\nType=2\nIcon=3\nPath=/a.zip/README\n");
    store.WriteFile(L"file kind.vkb", FileBookmark("/only/a/file/bookmark"));

    CFakeIcons icons;
    CBookmarks root;
    root.Clear();
    root.LoadArchiveBookmarks(store.Path(), &icons);
    std::map<CString, const CBookmarks*> byTitle;
    for (const auto& bookmark : root.m_arrBookmarks)
        byTitle[bookmark->m_strTitle] = bookmark.get();
    ASSERT_EQ(byTitle.size(), 6u);

    EXPECT_EQ(byTitle[L"long"]->m_strPath, CString(longPath));
    EXPECT_EQ(byTitle[L"long"]->m_strPath.GetLength(), 300);
    EXPECT_EQ(byTitle[L"long"]->m_nIcon, 10);
    EXPECT_EQ(byTitle[L"no keys"]->m_strPath, CString(L"Empty"));
    EXPECT_EQ(byTitle[L"no keys"]->m_nType, 0);
    EXPECT_EQ(byTitle[L"no keys"]->m_nIcon, 10); // no Icon key: the icon of the path
    EXPECT_EQ(byTitle[L"folder in archive"]->m_nIcon, 20);
    EXPECT_EQ(byTitle[L"report"]->m_nIcon, 30);
    EXPECT_EQ(byTitle[L"report"]->m_nType, 2);
    EXPECT_EQ(byTitle[L"file kind"]->m_strPath, CString(L"Empty")); // other section
    EXPECT_NE(std::find(icons.asked.begin(), icons.asked.end(), CString(L"ext .pdf")), icons.asked.end());
    EXPECT_NE(std::find(icons.asked.begin(), icons.asked.end(), CString(L"ext ")), icons.asked.end());

    // File bookmarks always take the icon of their path; without a source there is none.
    CBookmarks files;
    files.LoadFileBookmarks(store.Path());
    for (const auto& bookmark : files.m_arrBookmarks)
        EXPECT_EQ(bookmark->m_nIcon, -1);
}

TEST(Bookmarks, CreateFolderPath)
{
    CScratchFolder scratch;
    CString file = scratch.WriteFile(L"file", "x");
    // The cases share one scratch folder. Missing parents are created on the way, but a plain file
    // in the path, an empty path and a relative path are refused.
    struct { CString path; bool expected; } cases[] = {
        {L"/", true},
        {scratch.Path(), true},
        {scratch / L"a/b/c", true},
        {scratch / L"trailing/slash/", true},
        {file, false},
        {file + L"/below", false},
        {L"", false},
        {L"not-there-relative", false},
        {L"not-there/relative", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVeskBookmarksTree::CreateFolderPath(c.path), c.expected) << c.path.ToUtf8();
    EXPECT_TRUE(IsFolderPath(scratch / L"a/b/c"));
    EXPECT_TRUE(IsFolderPath(scratch / L"trailing/slash"));
    // A refused path must leave nothing behind in the working directory.
    EXPECT_FALSE(PathExists(L"not-there-relative"));
}

TEST(Bookmarks, SortStringArrayIgnoresCaseAndKeepsEqualOrder)
{
    // Alpha, ALPHA and alpha compare as equal and must come out in the order they were added; a
    // sort that is not stable could swap them.
    CSortStringArray array;
    for (const wchar_t* s : {L"beta", L"Alpha", L"alpha2", L"ALPHA", L"alpha"})
        array.Add(s);
    array.Sort();
    EXPECT_EQ(array.items(), (std::vector<CString>{L"Alpha", L"ALPHA", L"alpha", L"alpha2", L"beta"}));
}

} // namespace
