// The linked folders: the cloud clients' folders found in their own files,
// the Quick Access, cloud-drive, SugarSync and special-folder links read at
// start-up, and the path a real folder shows under in the browsers.
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "platform/UserFolders.h"
#include "veskzip/app/Base64Converter.h"
#include "veskzip/app/CloudClientFolders.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/options/FolderPageLinks.h"
#include "veskzip/options/VeskZipOptions.h"

#include <gtest/gtest.h>

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// Makes a symbolic link after making its parent folders. The target is stored as given and need
// not exist, which is how the tests get dangling links. A failed assertion leaves this helper
// only, not the test that called it.
void Link(const CString& target, const CString& link)
{
    ASSERT_EQ(RunCommand({"mkdir", "-p", Utf8(GetParentPath(link))}), 0);
    ASSERT_EQ(RunCommand({"ln", "-s", Utf8(target), Utf8(link)}), 0) << Utf8(link);
}

// Asks for the application data folder at each call, so the result belongs to the scratch home of
// the running test.
CString LinkFolder(const wchar_t* name)
{
    return CLinkedFolders::GetLinkFolder(GetAppDataFolder(), name);
}

// Runs python3 with a script and arguments; the test fails when it does.
void Python(const char* script, const std::vector<std::string>& args)
{
    // With -c python3 puts "-c" in sys.argv[0], so the first entry of args is sys.argv[1] in the
    // script.
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    ASSERT_EQ(RunCommand(argv, &output), 0) << output;
}

// Empties the application's lists, which every test here fills.
class LinkedFolders : public ::testing::Test
{
protected:
    // The application object outlives a test, so entries left in it would show up in the next one.
    // This runs before the fixture's members are destroyed, while the scratch home is still there.
    void TearDown() override
    {
        CVeskZipApp& app = TestApp();
        app.m_arrLinkPaths.RemoveAll();
        app.m_arrLinkedFolders.clear();
        app.m_arrSugarSyncItems.clear();
        app.m_mapArchiveQuickAccess.clear();
        app.m_mapFileQuickAccess.clear();
    }
    // GoogleTest makes a new fixture for each test, so each starts with its own empty home and a
    // newly opened profile.
    CScratchHome home;
};

} // namespace

TEST(Base64Converter, DecodesGroupsAndStopsAtTheFirstForeignCharacter)
{
    // Line breaks are skipped, and missing padding is accepted: "QUJDREU" is a group of four and a
    // rest of three characters, giving 3 + 2 = 5 bytes. At "!" decoding ends with the 3 bytes it
    // has, and a leading "=" gives none.
    const struct
    {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"QUJD", "ABC"},          {"QUI=", "AB"},           {"QQ==", "A"},
        {"QUJD\r\nREVG", "ABCDEF"}, {"QUJDREU", "ABCDE"},     {"QUJD!REVG", "ABC"},
        {"", ""},                 {"=QUJD", ""},
    };
    for (const auto& test : cases) {
        // The buffer starts filled to show that Decode replaces its content, even when it decodes
        // nothing.
        std::string out = "left over";
        EXPECT_EQ(Base64Converter::Decode(test.text, out), std::string(test.bytes).size()) << test.text;
        EXPECT_EQ(out, test.bytes) << test.text;
    }
}

// The clients are set up one after another in the same home, and each step builds on the files of
// the one before. Where a client has both a settings file and a default folder, the default is
// checked first, then the file is added and has to win.
TEST_F(LinkedFolders, CloudClientsFolderFilesAtTheirLinuxPlaces)
{
    const CScratchFolder& scratch = home.Scratch();
    // Nothing installed: nothing found.
    EXPECT_EQ(GetOneDriveFolder(), CString());
    EXPECT_EQ(GetDropboxFolder(), CString());
    EXPECT_EQ(GetGoogleDriveFolder(), CString());
    EXPECT_EQ(GetBoxFolder(), CString());
    EXPECT_EQ(GetSugarSyncIcon(), CString());

    // Dropbox: the second line of host.db in Base64, as the shell's base64 writes it.
    std::string encoded;
    // The base64 tool ends its output with a line feed, so the decoder gets the line as a real
    // file would hold it. The two escaped bytes are the UTF-8 form of the last letter, which must
    // come back as one wide character.
    ASSERT_EQ(RunCommand({"sh", "-c", "printf '/h/Dropbox \xc3\x9c' | base64"}, &encoded), 0);
    scratch.WriteFile(L"home/.dropbox/host.db", "0123456789abcdef\n" + encoded);
    EXPECT_EQ(GetDropboxFolder(), CString(L"/h/Dropbox \u00dc"));
    // The same encoded path is now the first line, which shows that the position counts and not
    // whether a line can be decoded.
    scratch.WriteFile(L"home/.dropbox/host.db", encoded);
    EXPECT_EQ(GetDropboxFolder(), CString()) << "a one-line host.db names no folder";

    // Google Drive: the client's database, unchanged; a Windows long-path prefix goes.
    const char* makeGoogle = "import sqlite3, sys\n"
                             "db = sqlite3.connect(sys.argv[1])\n"
                             "db.execute('create table data (entry_key text, data_value text)')\n"
                             "db.execute('insert into data values (?, ?)', ('other', 'x'))\n"
                             "db.execute('insert into data values (?, ?)', ('local_sync_root_path', sys.argv[2]))\n"
                             "db.commit()\n";
    ASSERT_EQ(RunCommand({"mkdir", "-p", Utf8(home.Data() + L"/Google/Drive/user_default")}), 0);
    // At first only the database in user_default exists. The row with another key comes before the
    // wanted one, so the lookup has to go by key.
    Python(makeGoogle, {Utf8(home.Data() + L"/Google/Drive/user_default/sync_config.db"), "/h/Google Dr\xc3\xafve"});
    EXPECT_EQ(GetGoogleDriveFolder(), CString(L"/h/Google Dr\u00efve"));
    Python(makeGoogle, {Utf8(home.Data() + L"/Google/Drive/sync_config.db"), "\\\\?\\/h/Prefixed"});
    EXPECT_EQ(GetGoogleDriveFolder(), CString(L"/h/Prefixed"));
    // The bytes are compared around one more lookup, as opening a database for writing could
    // change the client's own file.
    const std::string before = CScratchFolder::ReadFile(home.Data() + L"/Google/Drive/sync_config.db");
    GetGoogleDriveFolder();
    EXPECT_EQ(CScratchFolder::ReadFile(home.Data() + L"/Google/Drive/sync_config.db"), before) << "read-only";

    // Box: the first line without its CR LF, else ~/Box.
    ASSERT_TRUE(CreateDirectoryW(home.Home() + L"/Box") || IsFolderPath(home.Home() + L"/Box"));
    EXPECT_EQ(GetBoxFolder(), home.Home() + L"/Box");
    // The test makes no folder of this name: the path is taken from the file as it stands, even
    // though ~/Box exists.
    scratch.WriteFile(L"data/Box Sync/sync_root_folder.txt", "/h/Box Sync\r\nsecond\r\n");
    EXPECT_EQ(GetBoxFolder(), CString(L"/h/Box Sync"));

    // OneDrive: sync_dir of the client's config ("~" is the home folder), else ~/OneDrive.
    ASSERT_TRUE(CreateDirectoryW(home.Home() + L"/OneDrive"));
    EXPECT_EQ(GetOneDriveFolder(), home.Home() + L"/OneDrive");
    // The commented line comes first, so a search for the bare name sync_dir would return
    // "/not/this".
    scratch.WriteFile(L"config/onedrive/config", "# sync_dir = \"/not/this\"\nsync_dir = \"~/Cloud/One\"\n");
    EXPECT_EQ(GetOneDriveFolder(), home.Home() + L"/Cloud/One");

    // The XDG user folders: user-dirs.dirs, the desktop defaulting to ~/Desktop.
    EXPECT_EQ(GetXdgUserFolder(L"DESKTOP"), CString());
    ASSERT_TRUE(CreateDirectoryW(home.Home() + L"/Desktop"));
    EXPECT_EQ(GetXdgUserFolder(L"DESKTOP"), home.Home() + L"/Desktop");
    ASSERT_TRUE(CreateDirectoryW(home.Home() + L"/Musik"));
    scratch.WriteFile(L"config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(GetXdgUserFolder(L"MUSIC"), home.Home() + L"/Musik");
    EXPECT_EQ(GetXdgUserFolder(L"VIDEOS"), CString()) << "the home folder switches a folder off";
    EXPECT_EQ(GetXdgUserFolder(L"PICTURES"), CString());
}

TEST_F(LinkedFolders, SugarSyncFoldersFromTheClientsDatabases)
{
    // The client's record of a root folder holds its Windows path twice; the
    // second copy, from one character before it, is the synchronised folder.
    // The second record ends before its second copy does; the third is no root.
    const char* makeDatabases =
        "import sqlite3, sys\n"
        "vol = sqlite3.connect(sys.argv[1] + '/lvol.db/default_db.sqlite')\n"
        "vol.execute('create table ScDatastoreObject (id integer, typename text)')\n"
        "vol.execute('create table ScBase (id integer, p text, data blob)')\n"
        "for i, ds in ((1, 'ds-1'), (2, 'ds-2')):\n"
        "    vol.execute('insert into ScDatastoreObject values (?, ?)', (i, 'ScCollection.ScFolder.ScRootFolder.'))\n"
        "vol.execute('insert into ScDatastoreObject values (3, ?)', ('ScCollection.ScFolder.',))\n"
        "vol.execute('insert into ScBase values (1, ?, ?)', ('ds-1', b'C:\\\\Users\\\\u\\\\Work\\0\\0D:\\\\Users\\\\u\\\\Work\\0'))\n"
        "vol.execute('insert into ScBase values (2, ?, ?)', ('ds-2', b'C:\\\\Mine\\0D:\\\\Mi'))\n"
        "vol.execute('insert into ScBase values (3, ?, ?)', ('ds-3', b'C:\\\\Else\\0D:\\\\Else\\0'))\n"
        "vol.commit()\n"
        "fs = sqlite3.connect(sys.argv[1] + '/fslink.db/default_db.sqlite')\n"
        "fs.execute('create table ScFsInfo (id integer, dsid text)')\n"
        "fs.execute('create table ScBase (id integer, p text)')\n"
        "for i, ds, p in ((7, 'ds-1', 'C:\\\\Users\\\\u\\\\Work'), (8, 'ds-2', 'C:\\\\Mine'), (9, 'ds-3', 'C:\\\\Else')):\n"
        "    fs.execute('insert into ScFsInfo values (?, ?)', (i, ds))\n"
        "    fs.execute('insert into ScBase values (?, ?)', (i, p))\n"
        "fs.commit()\n";
    const CString root = home.Data() + L"/SugarSync";
    ASSERT_EQ(RunCommand({"mkdir", "-p", Utf8(root + L"/lvol.db"), Utf8(root + L"/fslink.db")}), 0);
    // In the first record the two copies differ in the drive letter, C: and D:, so the result
    // tells which copy was read. In the second record the data stops at "D:\Mi", shorter than
    // "C:\Mine", and the record must be left out instead of giving a cut path.
    Python(makeDatabases, {Utf8(root)});

    // One object serves all three calls, so the later ones also show what happens to results that
    // are already there.
    CLinkedFolders linked;
    ASSERT_TRUE(linked.GetSugarSyncFolders(GetAppDataFolder()));
    ASSERT_EQ(linked.m_arrSugarSyncFolders.GetSize(), 1);
    EXPECT_EQ(linked.m_arrSugarSyncFolders[0], CString(L"D:\\Users\\u\\Work"));
    EXPECT_EQ(linked.m_strSugarSyncLinkRoot, CString()) << "no SugarSync link folder yet";

    // The databases are unchanged here. Only the link folder is new, and the link root follows
    // from it.
    ASSERT_EQ(RunCommand({"mkdir", "-p", Utf8(LinkFolder(CLinkedFolders::kSugarSync))}), 0);
    ASSERT_TRUE(linked.GetSugarSyncFolders(GetAppDataFolder()));
    EXPECT_EQ(linked.m_strSugarSyncLinkRoot, LinkFolder(CLinkedFolders::kSugarSync));

    // With one of the two databases gone the call fails, and it must also empty the list filled by
    // the earlier calls.
    ASSERT_EQ(RunCommand({"rm", "-r", Utf8(root + L"/lvol.db")}), 0);
    EXPECT_FALSE(linked.GetSugarSyncFolders(GetAppDataFolder()));
    EXPECT_EQ(linked.m_arrSugarSyncFolders.GetSize(), 0);
}

// Sets up each kind of entry a Quick Access folder can hold: links to a folder and to a file, a
// link to nothing, a link to itself, a real file and a real folder. Loading may delete only the
// two links that lead nowhere.
TEST_F(LinkedFolders, QuickAccessRemovesOnlyDanglingLinksAndMakesMissingFolders)
{
    CVeskZipApp& app = TestApp();
    const CString quick = LinkFolder(CLinkedFolders::kArchiveQuickAccess);
    home.Scratch().WriteFile(L"targets/Data/a.zip", "zip");
    home.Scratch().WriteFile(L"targets/notes.txt", "notes");
    Link(home.Scratch() / L"targets/Data", quick + L"/Data");
    Link(home.Scratch() / L"targets/notes.txt", quick + L"/notes.txt");
    Link(home.Scratch() / L"targets/gone", quick + L"/gone");
    // The relative target is looked up in the link's own folder, so the link points to itself. It
    // exists as a link but can never be resolved, and counts as dangling.
    Link(L"loop", quick + L"/loop");
    // WriteFile takes a path relative to the scratch folder, so the Quick Access folder is spelled
    // out here. It has to be the same folder as quick.
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/ArchiveBrowserQuickAccess/Quick Access/real.txt",
                             "real");
    ASSERT_TRUE(CreateDirectoryW(quick + L"/Real folder"));

    CVeskZipOptions options;
    // With files and folders both off, the file browser has nothing to show, which the check for
    // its missing folder below relies on.
    options.m_bShowFilesInQuickAccessFileBrowser = 0;
    options.m_bShowFoldersInQuickAccessFileBrowser = 0;
    CLinkedFolders linked;
    linked.LoadQuickAccess(app, options);

    std::vector<FOLDERITEM> items;
    ListFolder(quick, items);
    std::vector<std::string> names;
    for (const FOLDERITEM& item : items)
        names.push_back(Utf8(item.strName));
    // Folders come before files, and a link is sorted as what it leads to, so "Data" stands with
    // the real folder. "gone" and "loop" are no longer there.
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "Real folder", "notes.txt", "real.txt"}));
    // The map holds the two links only. The counts below include real entries too: Data and Real
    // folder make 2 folders, notes.txt and real.txt make 2 files.
    EXPECT_EQ(app.m_mapArchiveQuickAccess.size(), 2u);
    EXPECT_EQ(CVeskZipApp::LookupQuickAccessLink(app.m_mapArchiveQuickAccess, quick + L"/Data"),
              home.Scratch() / L"targets/Data");
    EXPECT_EQ(app.m_nArchiveQuickAccessFolders, 2u);
    EXPECT_EQ(app.m_nArchiveQuickAccessFiles, 2u);
    // Loading leaves the target of a link alone.
    EXPECT_EQ(CScratchFolder::ReadFile(home.Scratch() / L"targets/notes.txt"), "notes");
    // The file browser shows nothing of its Quick Access: its folder is not made.
    EXPECT_FALSE(PathExists(LinkFolder(CLinkedFolders::kFileQuickAccess)));

    // One of the two switches is enough to have the folder made. It is new and empty, so its map
    // stays empty.
    options.m_bShowFoldersInQuickAccessFileBrowser = 1;
    linked.LoadQuickAccess(app, options);
    EXPECT_TRUE(IsFolderPath(LinkFolder(CLinkedFolders::kFileQuickAccess)));
    EXPECT_TRUE(app.m_mapFileQuickAccess.empty());
}

TEST_F(LinkedFolders, StartUpListsSwitchedOnLinksWithExistingFolders)
{
    CVeskZipApp& app = TestApp();
    const CString targets = home.Scratch() / L"targets";
    // "missing" and "gone" are left out on purpose: the first is used as a user folder in the
    // options, the second as the target of a link.
    for (const wchar_t* name : {L"Dropbox", L"Box", L"Desk", L"Music", L"Work", L"Play"})
        ASSERT_EQ(RunCommand({"mkdir", "-p", Utf8(targets + L"/" + name)}), 0);
    const CString cloud = LinkFolder(CLinkedFolders::kCloudDrives);
    const CString special = LinkFolder(CLinkedFolders::kSpecialFolders);
    Link(targets + L"/Dropbox", cloud + L"/Dropbox");
    Link(targets + L"/Box", cloud + L"/Box");
    Link(targets + L"/Desk", special + L"/Desktop");
    Link(targets + L"/Music", special + L"/Music");
    Link(targets + L"/Work", cloud + L"/SugarSync/Work");
    Link(targets + L"/Play", cloud + L"/SugarSync/Play");
    Link(targets + L"/gone", cloud + L"/SugarSync/Gone");

    CVeskZipOptions options;
    options.m_bEnableDropbox = 1;
    options.m_strDropboxUserFolder = targets + L"/Dropbox";
    options.m_bEnableBox = 1;
    options.m_strBoxUserFolder = targets + L"/missing"; // a switched-on drive without its folder
    options.m_bEnableSugarSync = 1;
    options.m_bEnableDesktop = 1;
    options.m_strDesktopUserFolder = targets + L"/Desk";
    options.m_bEnableMusic = 0; // its link stays, unshown
    options.m_strMusicUserFolder = targets + L"/Music";

    CLinkedFolders linked;
    linked.LoadAll(app, options);
    EXPECT_TRUE(app.m_bCloudDrivesEnabled);
    EXPECT_TRUE(app.m_bSpecialFoldersEnabled);
    std::vector<std::string> paths;
    // This list follows the links on disk, cloud drives first and special folders after them, each
    // by name. Box and Music are in it although one has no folder and the other is switched off.
    for (const CString& path : app.m_arrLinkPaths)
        paths.push_back(Utf8(GetFileNamePart(path)));
    EXPECT_EQ(paths, (std::vector<std::string>{"Box", "Dropbox", "SugarSync", "Desktop", "Music"}));
    std::vector<std::pair<std::string, std::string>> items;
    // A linked folder needs its switch on and an existing folder, so Box and Music drop out here.
    // SugarSync has no user folder in the options and stands for its own link folder.
    for (const auto& item : app.m_arrLinkedFolders)
        items.emplace_back(Utf8(GetFileNamePart(item->m_strLinkPath)), Utf8(item->m_strFolder));
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"Dropbox", Utf8(targets + L"/Dropbox")},
                         {"SugarSync", Utf8(cloud + L"/SugarSync")},
                         {"Desktop", Utf8(targets + L"/Desk")}}));
    // Each link below SugarSync whose target exists becomes an item, so "Gone" is missing. Play
    // comes before Work, though Work was made first.
    ASSERT_EQ(app.m_arrSugarSyncItems.size(), 2u);
    EXPECT_EQ(app.m_arrSugarSyncItems[0]->m_strLinkPath, cloud + L"/SugarSync/Play");
    EXPECT_EQ(app.m_arrSugarSyncItems[0]->m_strFolder, targets + L"/Play");
    EXPECT_EQ(app.m_arrSugarSyncItems[1]->m_strFolder, targets + L"/Work");
    EXPECT_EQ(linked.m_strSugarSyncLinkRoot, cloud + L"/SugarSync");
    EXPECT_TRUE(GetFileStatus(cloud + L"/SugarSync/Gone").bIsLink) << "start-up removes nothing of the cloud links";

    // Switched off, the cloud drives list nothing at all.
    options.m_bEnableDropbox = options.m_bEnableBox = options.m_bEnableSugarSync = 0;
    // The second load has to replace the lists of the first. Desktop is still switched on and is
    // the one entry left.
    linked.LoadAll(app, options);
    EXPECT_FALSE(app.m_bCloudDrivesEnabled);
    ASSERT_EQ(app.m_arrLinkedFolders.size(), 1u);
    EXPECT_EQ(GetFileNamePart(app.m_arrLinkedFolders[0]->m_strLinkPath), CString(L"Desktop"));
    EXPECT_TRUE(app.m_arrSugarSyncItems.empty());
}

// Fills the lists by hand with paths that need not exist, as the translation from a real path to
// the shown one is tested on text alone.
TEST_F(LinkedFolders, CloudDrivePathNeedsTheWholeFolder)
{
    CVeskZipApp& app = TestApp();
    auto item = [](const wchar_t* link, const wchar_t* folder) {
        auto made = std::make_unique<CCloudDriveItem>();
        made->m_strLinkPath = link;
        made->m_strFolder = folder;
        return made;
    };
    app.m_arrLinkedFolders.push_back(item(L"/l/Dropbox", L"/u/Dropbox"));
    // The folder ends in a slash here, unlike the others, and must match paths below it in the
    // same way.
    app.m_arrLinkedFolders.push_back(item(L"/l/Desktop", L"/u/Desktop/"));
    app.m_arrSugarSyncItems.push_back(item(L"/l/SugarSync/Work", L"/s/Work"));
    // For "/u/Dropbox/docs/a.zip" the folder "/u/Dropbox" gives way to the link's name, leaving
    // "Dropbox/docs/a.zip". The 3 equals the length of "/l/", the part of the link path that is
    // not shown. The last three cases must not match: a longer folder name with the same start, a
    // different case, and the parent folder.
    const struct
    {
        const wchar_t* path;
        const wchar_t* shown;
        int prefix;
    } cases[] = {
        {L"/u/Dropbox/docs/a.zip", L"Dropbox/docs/a.zip", 3},
        {L"/u/Dropbox", L"Dropbox", 3},
        {L"/u/Desktop/x", L"Desktop/x", 3},
        {L"/s/Work/a/b", L"SugarSync/Work/a/b", 3},
        {L"/u/Dropbox2/x", L"", -1},
        {L"/u/dropbox/x", L"", -1},
        {L"/u", L"", -1},
    };
    for (const auto& test : cases) {
        int prefix = -1;
        EXPECT_EQ(CLinkedFolders::GetCloudDrivePath(app, test.path, prefix), CString(test.shown))
            << Utf8(test.path);
        EXPECT_EQ(prefix, test.prefix) << Utf8(test.path);
    }
}

// Goes the whole way from the options to the trees: the settings and links are written first, then
// a new frame has to find them and show real folders under their link names.
TEST_F(LinkedFolders, LinksOfTheOptionsShowInTheBrowsersAfterARestart)
{
    const CString desk = home.Scratch() / L"targets/Desk";
    home.Scratch().WriteFile(L"targets/Desk/sub/on the desk.txt", "x");
    CVeskZipOptions options;
    options.FillArchiveTypeLists();
    ASSERT_TRUE(options.LoadOptions()) << Utf8(options.GetOptionsError());
    BYTE bChanged = 0;
    CString error;
    // The page is found by its link name. If none had that name nothing would be applied, and the
    // search for "Desktop" in the archive tree below would fail.
    for (const FOLDERPAGE& page : GetFolderPages()) {
        if (CString(page.pszLinkName) == L"Desktop") {
            ASSERT_TRUE(ApplyFolderPage(options, page, true, desk, bChanged, error)) << Utf8(error);
        }
    }
    // A SugarSync link named other than its folder still leads there.
    home.Scratch().WriteFile(L"targets/Synced Work/deep/x.txt", "x");
    Link(home.Scratch() / L"targets/Synced Work", LinkFolder(CLinkedFolders::kSugarSync) + L"/Work");
    options.m_bEnableSugarSync = 1;
    // The frame is never handed this options object, so the settings must be saved before it
    // starts.
    ASSERT_TRUE(options.SaveOptions(false));

    CMainFrame* frame = StartTestFrame([](CMainFrame* f) { return f->GetFileTree() != nullptr; });
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* archiveTree = frame->GetArchiveTree();
    EXPECT_TRUE(ChildNamed(archiveTree, archiveTree->GetRootItem(), "Desktop").IsOk());
    // The path given is the real one on the desk, not one through the link.
    EXPECT_TRUE(archiveTree->SelectPath(desk + L"/sub"));
    CVeskFileTree* tree = frame->GetFileTree();
    wxTreeItemId sugarSync = ChildNamed(tree, tree->GetRootItem(), "SugarSync");
    ASSERT_TRUE(sugarSync.IsOk());
    // ChildNamed finds only items already in the tree, so each level is expanded before its
    // children are looked up.
    tree->Expand(sugarSync);
    wxTreeItemId work = ChildNamed(tree, sugarSync, "Work");
    ASSERT_TRUE(work.IsOk());
    // The item is labelled "Work" but its path is the target, "Synced Work". The two names differ
    // so that a path built from labels would be noticed.
    EXPECT_EQ(tree->GetItemPath(work), home.Scratch() / L"targets/Synced Work");
    tree->Expand(work);
    const wxTreeItemId deep = ChildNamed(tree, work, "deep");
    EXPECT_EQ(tree->GetItemPath(deep), home.Scratch() / L"targets/Synced Work/deep");
    // The real path selects the item below the SugarSync link, not below the file system's root.
    int prefixLength = 0;
    EXPECT_EQ(CLinkedFolders::GetCloudDrivePath(TestApp(), home.Scratch() / L"targets/Synced Work/deep", prefixLength),
              CString(L"SugarSync/Work/deep"));
    // Comparing the item itself, not its text or path, proves that the selection landed on the one
    // below the link.
    ASSERT_TRUE(tree->SelectPath(home.Scratch() / L"targets/Synced Work/deep"));
    EXPECT_EQ(tree->GetSelection(), deep);
    // The frame goes before TearDown empties the application's lists and the scratch home is
    // removed.
    CloseTestFrame(frame);
}
