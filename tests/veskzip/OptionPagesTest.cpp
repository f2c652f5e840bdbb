// What the archive-type, custom-archive, shell-extension and folder pages of
// the Options dialog do on OK, without their windows.
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "platform/UserFolders.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/options/ArchiveTypeRows.h"
#include "veskzip/options/CustomArchives.h"
#include "veskzip/options/FileAssociations.h"
#include "veskzip/options/FolderPageLinks.h"
#include "veskzip/options/ShellExtensionSwitches.h"
#include "veskzip/options/VeskZipOptions.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Narrow UTF-8 copy for the places that take bytes: command arguments, chmod and gtest messages.
std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// Finds a page by its link name, such as "GoogleDrive", not by the name shown to the user. An
// unknown name throws, so a misspelt one fails the test at once instead of handing back some other
// page.
const FOLDERPAGE& Page(const wchar_t* linkName)
{
    // Wrapping the pointer in a CString compares the text; comparing the two raw pointers would
    // compare addresses.
    for (const FOLDERPAGE& page : GetFolderPages())
        if (CString(page.pszLinkName) == linkName)
            return page;
    throw std::runtime_error("no such page");
}

// Builds the path anew on every call from the current application data folder. A test therefore
// has to create its CScratchHome first, so that this resolves to a path below that home's config
// folder.
CString SpecialLink(const wchar_t* name)
{
    return CLinkedFolders::GetLinkFolder(GetAppDataFolder(), CLinkedFolders::kSpecialFolders) + L"/" + name;
}

// Keeps a folder from being written to, also for root (which ignores mode
// bits): chattr +i where the file system has it. False when neither works.
class CUnwritableFolder
{
public:
    // Mode 0555 still lets the folder be listed and entered, so existing links stay visible, but
    // entries can be neither added nor removed. Either way may fail, for example where chattr is
    // not supported, so the result is kept for IsLocked() instead of being thrown.
    explicit CUnwritableFolder(const CString& folder) : m_folder(folder)
    {
        // The effective user decides the way, because permission checks go by that id and not by
        // the real one.
        if (::geteuid() != 0)
            m_bLocked = ::chmod(Utf8(folder).c_str(), 0555) == 0;
        else
            m_bLocked = m_bImmutable = RunCommand({"chattr", "+i", Utf8(folder)}) == 0;
    }
    // Undoes whichever way was used. The immutable flag has to go first if it was set, since chmod
    // is refused on an immutable folder. The object must be declared after the CScratchHome it
    // works in: locals are destroyed in reverse order, so the folder is writable again before the
    // home goes.
    ~CUnwritableFolder()
    {
        if (m_bImmutable)
            RunCommand({"chattr", "-i", Utf8(m_folder)});
        else
            ::chmod(Utf8(m_folder).c_str(), 0755);
    }
    // Must be asked before a test relies on the lock; when it is false, the writes expected to
    // fail would succeed.
    bool IsLocked() const { return m_bLocked; }

private:
    CString m_folder;
    // True when either chmod or chattr reported success.
    bool m_bLocked = false;
    // Set only after a successful chattr +i, so it implies m_bLocked and tells the destructor
    // which of the two ways to undo.
    bool m_bImmutable = false;
};

} // namespace

TEST(FolderPages, TableTextsAndTheFolderCheck)
{
    ASSERT_EQ(GetFolderPages().size(), 11u);
    const FOLDERPAGE& google = Page(L"GoogleDrive");
    EXPECT_EQ(CString(google.pszEnableText), CString(L"Enable Coogle Drive"));
    // These texts carry the spaced name "Google Drive", while the page was looked up by its link
    // name "GoogleDrive".
    EXPECT_EQ(GetFolderPageText(google, FolderPageText::NotFound),
              CString(L"Google Drive user folder is not found. Specify its location manually."));
    EXPECT_EQ(GetFolderPageText(google, FolderPageText::ChooserTitle), CString(L"Choose Google Drive user folder"));
    EXPECT_EQ(GetFolderPageText(google, FolderPageText::ChooserCaption), CString(L"Google Drive Folder"));
    EXPECT_EQ(GetFolderPageText(google, FolderPageText::LinkError), CString(L"Cannot create link to the Google Drive."));

    CScratchFolder scratch;
    // One call gives the cases below both an existing folder, docs, and an existing path that is
    // not a folder, docs/file.txt.
    scratch.WriteFile(L"docs/file.txt", "x");
    const FOLDERPAGE& music = Page(L"Music");
    // A page that is switched off passes whatever its field holds, even nothing. For one switched
    // on, outer blanks and everything from the line break on are ignored, so "  <scratch>/docs
    // \nsecond line" counts as "<scratch>/docs". A plain file, a missing folder, a relative path
    // and an empty field are refused.
    const struct
    {
        bool bEnable;
        CString field;
        bool bPasses;
    } cases[] = {
        {false, L"", true},
        {true, scratch / L"docs", true},
        {true, L"  " + scratch / L"docs" + L"  \nsecond line", true},
        {true, scratch / L"docs/file.txt", false},
        {true, scratch / L"missing", false},
        {true, L"docs", false},
        {true, L"", false},
    };
    for (const auto& test : cases) {
        // Fresh in each round, so that a passing case proves the check left the message empty.
        CString message;
        EXPECT_EQ(CheckFolderPage(music, test.bEnable, test.field, message), test.bPasses) << Utf8(test.field);
        EXPECT_EQ(message, test.bPasses ? CString() : CString(L"The folder specified for Music does not exist."));
    }
}

// Takes one page through its whole life: link made, pressed again, moved, removed, removed again,
// and finally blocked by a real folder. The steps build on each other, because each call starts
// from the options and the link left by the one before.
TEST(FolderPages, DesktopLinkIsMadeMovedAndRemovedButNeverItsTarget)
{
    CScratchHome home;
    // The marker file shows later that removing the link did not reach through it into the folder
    // it points to.
    home.Scratch().WriteFile(L"home/Schreibtisch/keep.txt", "keep");
    // The desktop folder has a localised name here, so the suggestion has to come from this file,
    // with $HOME expanded, and not from a fixed "Desktop".
    home.Scratch().WriteFile(L"config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const FOLDERPAGE& desktop = Page(L"Desktop");
    const CString suggested = desktop.fnSuggestFolder();
    ASSERT_EQ(suggested, home.Home() + L"/Schreibtisch");

    CVeskZipOptions options;
    // Set back to 0 by hand between the steps, so that a 1 can only come from the call under test.
    BYTE bChanged = 0;
    CString error;
    ASSERT_TRUE(ApplyFolderPage(options, desktop, true, suggested, bChanged, error)) << Utf8(error);
    EXPECT_TRUE(bChanged);
    std::string target;
    // The readlink program gives a second opinion on the link besides ReadLinkTarget(). It ends
    // its output with a newline, which the expected text below has to include.
    ASSERT_EQ(RunCommand({"readlink", Utf8(SpecialLink(L"Desktop"))}, &target), 0);
    EXPECT_EQ(target, Utf8(suggested) + "\n");
    EXPECT_TRUE(options.m_bEnableDesktop);
    EXPECT_EQ(options.m_strDesktopUserFolder, suggested);

    // Pressed again unchanged: nothing happens; an edited folder moves the link.
    bChanged = 0;
    ASSERT_TRUE(ApplyFolderPage(options, desktop, true, suggested, bChanged, error));
    EXPECT_FALSE(bChanged);
    ASSERT_TRUE(CreateDirectoryW(home.Home() + L"/Elsewhere"));
    // No separate switching off is needed to move a link: applying another folder replaces the old
    // link in the same call.
    ASSERT_TRUE(ApplyFolderPage(options, desktop, true, home.Home() + L"/Elsewhere", bChanged, error));
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(ReadLinkTarget(SpecialLink(L"Desktop")), home.Home() + L"/Elsewhere");

    // Off: only the link goes; off again changes nothing.
    bChanged = 0;
    ASSERT_TRUE(ApplyFolderPage(options, desktop, false, home.Home() + L"/Elsewhere", bChanged, error));
    EXPECT_TRUE(bChanged);
    EXPECT_FALSE(GetFileStatus(SpecialLink(L"Desktop")).bIsLink);
    EXPECT_FALSE(options.m_bEnableDesktop);
    EXPECT_EQ(options.m_strDesktopUserFolder, CString());
    // Both folders the link pointed to in turn must survive, the current one and the earlier one
    // with its file.
    EXPECT_TRUE(IsFolderPath(home.Home() + L"/Elsewhere"));
    EXPECT_EQ(CScratchFolder::ReadFile(suggested + L"/keep.txt"), "keep");
    bChanged = 0;
    ASSERT_TRUE(ApplyFolderPage(options, desktop, false, CString(), bChanged, error));
    EXPECT_FALSE(bChanged);

    // A real folder in the link's place is neither replaced nor removed.
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/SpecialFolders/Desktop/mine.txt", "mine");
    EXPECT_FALSE(ApplyFolderPage(options, desktop, true, suggested, bChanged, error));
    // rfind with position 0 is a "starts with" test. Only the fixed first line and the blank line
    // after it are compared, since the text that follows is not fixed here.
    EXPECT_EQ(Utf8(error).rfind("Cannot create link to the Desktop.\n\n", 0), 0u) << Utf8(error);
    EXPECT_FALSE(options.m_bEnableDesktop);
    // Switching off succeeds although the real folder stays, because there is no link of ours to
    // take away. The marker file is then read through the link's path.
    EXPECT_TRUE(ApplyFolderPage(options, desktop, false, suggested, bChanged, error));
    EXPECT_EQ(CScratchFolder::ReadFile(SpecialLink(L"Desktop/mine.txt")), "mine");
}

// Links are entries of their folder, so locking that folder makes both adding and removing fail.
// The test checks that a failure leaves the page off, and that it does not stop a page whose link
// lives elsewhere.
TEST(FolderPages, UnwritableLinkFolderStoresThePageOff)
{
    CScratchHome home;
    const CString folder = CLinkedFolders::GetLinkFolder(GetAppDataFolder(), CLinkedFolders::kSpecialFolders);
    // The folder must exist before it can be locked, and the Music link must be in it by then,
    // otherwise there would be nothing that cannot be removed.
    ASSERT_TRUE(CVeskBookmarksTree::CreateFolderPath(folder));
    ASSERT_TRUE(CreateDirectoryW(home.Home()));
    CVeskZipOptions options;
    BYTE bChanged = 0;
    CString error;
    ASSERT_TRUE(ApplyFolderPage(options, Page(L"Music"), true, home.Home(), bChanged, error)) << Utf8(error);
    // Stays in force to the end of the test, so the calls below all run against the locked folder.
    CUnwritableFolder locked(folder);
    if (!locked.IsLocked())
        GTEST_SKIP() << "the link folder cannot be made unwritable here";

    // A link that cannot go is reported; the page is stored off all the same.
    EXPECT_FALSE(ApplyFolderPage(options, Page(L"Music"), false, home.Home(), bChanged, error));
    EXPECT_EQ(Utf8(error).rfind("Cannot remove the link to the Music.\n\n", 0), 0u) << Utf8(error);
    EXPECT_FALSE(options.m_bEnableMusic);

    bChanged = 0;
    // Unlike the Music page above, nothing was stored for Desktop before, so a failed link leaves
    // the options as they were and bChanged at 0.
    EXPECT_FALSE(ApplyFolderPage(options, Page(L"Desktop"), true, home.Home(), bChanged, error));
    EXPECT_EQ(Utf8(error).rfind("Cannot create link to the Desktop.\n\n", 0), 0u) << Utf8(error);
    // Find returns -1 when the text is absent: the message must not speak of an administrator.
    EXPECT_EQ(error.Find(L"administrator"), -1);
    EXPECT_FALSE(options.m_bEnableDesktop);
    EXPECT_FALSE(bChanged);
    // Another page of the same OK is not held up.
    ASSERT_TRUE(ApplyFolderPage(options, Page(L"Dropbox"), true, home.Home(), bChanged, error)) << Utf8(error);
    EXPECT_TRUE(options.m_bEnableDropbox);
}

// SugarSync has a list of folders instead of a single one. Each is linked under its own last path
// part in one link root, and the page succeeds or fails as a whole.
TEST(FolderPages, SugarSyncLinksComeAndGoWithTheirFolder)
{
    CScratchHome home;
    for (const wchar_t* name : {L"sync/Work", L"sync/Play", L"other/Work"})
        ASSERT_EQ(RunCommand({"mkdir", "-p", Utf8(home.Scratch() / name)}), 0);
    CLinkedFolders linked;
    linked.m_arrSugarSyncFolders.Add(home.Scratch() / L"sync/Work");
    linked.m_arrSugarSyncFolders.Add(home.Scratch() / L"sync/Play");
    CVeskZipOptions options;
    BYTE bChanged = 0;
    CString error;
    ASSERT_TRUE(ApplySugarSyncPage(options, linked, true, bChanged, error)) << Utf8(error);
    const CString root = CLinkedFolders::GetLinkFolder(GetAppDataFolder(), CLinkedFolders::kSugarSync);
    EXPECT_TRUE(options.m_bEnableSugarSync && bChanged);
    // Applying the page also fills the link root and the link list of the CLinkedFolders object
    // passed in, not just the options.
    EXPECT_EQ(linked.m_strSugarSyncLinkRoot, root);
    EXPECT_EQ(ReadLinkTarget(root + L"/Play"), home.Scratch() / L"sync/Play");
    ASSERT_EQ(linked.m_arrSugarSyncLinks.GetSize(), 2);

    ASSERT_TRUE(ApplySugarSyncPage(options, linked, false, bChanged, error));
    EXPECT_FALSE(options.m_bEnableSugarSync);
    // Switching off takes the link root away together with its links, while the synchronised
    // folders themselves remain.
    EXPECT_FALSE(PathExists(root));
    EXPECT_TRUE(IsFolderPath(home.Scratch() / L"sync/Work"));

    // Two synchronised folders cannot share one link name.
    linked.m_arrSugarSyncFolders.Add(home.Scratch() / L"other/Work");
    EXPECT_FALSE(ApplySugarSyncPage(options, linked, true, bChanged, error));
    EXPECT_EQ(Utf8(error).rfind("Cannot create link to the SugarSync.\n\n", 0), 0u) << Utf8(error);
    EXPECT_FALSE(options.m_bEnableSugarSync);
}

TEST(ArchiveTypePages, RowsTypesAndAssociatedTypes)
{
    // The rows come from the formats' switches, in the page's order.
    const std::vector<CString> rows = GetAdditionalArchiveRows();
    // The order matters beyond looks: row, check mark and archive type are matched by index
    // throughout this test, so a row added in the middle shifts everything after it.
    EXPECT_EQ(rows, (std::vector<CString>{
                        L"MS-Cabinet (*.cab)", L"RAR archive (*.rar)", L"Java archive (*.jar)", L"Xap archive (*.xap)",
                        L"7-Zip archive (*.7z)", L"7-Zip multi-volume archive (*.001)", L"GZip archive (*.gz)",
                        L"GZip archive (*.gzip)", L"BZip2 archive (*.bz)", L"BZip2 archive (*.bz2)",
                        L"BZip2 archive (*.bzip2)", L"XZ archive (*.xz)", L"TAR archive (*.tar)",
                        L"GZip compressed Tar archive (*.tgz)", L"BZip2 compressed Tar archive (*.tbz)",
                        L"BZip2 compressed Tar archive (*.tbz2)", L"XZ compressed Tar archive (*.txz)",
                        L"Iso image (*.iso)", L"Check for self-extracting archive (*.exe)"}));
    ASSERT_EQ(rows.size(), 19u);
    CVeskZipOptions options;
    options.FillArchiveTypeLists();
    // The type is taken from the pattern in the row text, so "RAR archive (*.rar)" gives RAR, the
    // same as the options' list at that index.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(GetArchiveRowType(rows[i]), options.m_arrAdditionalArchiveTypes[static_cast<int>(i)]);
    std::vector<CString> extensions;
    // Stops one short of the end, because the last row, *.exe, is a check for self-extracting
    // archives and gets no file association: 19 rows give 18 extensions.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        extensions.push_back(L"." + GetArchiveRowType(rows[i]));
    EXPECT_EQ(options.m_arrArchiveExtensions.items(), extensions);
    // The MIME types of our own, for what the shared database lacks.
    EXPECT_EQ(GetExtensionMimeType(L".xap"), CString(L"application/x-silverlight-app"));
    EXPECT_EQ(GetExtensionMimeType(L".001"), CString(L"application/x-vesk-7z-volume"));
    EXPECT_EQ(GetExtensionMimeType(L".GZIP"), CString(L"application/x-vesk-gzip"));
    EXPECT_EQ(GetExtensionMimeType(L".bzip2"), CString(L"application/x-vesk-bzip2"));

    CStringArray enabled, disabled;
    for (const wchar_t* type : {L"ZIP", L"CAB", L"ISO"})
        enabled.Add(type);
    // ZIP has no row of its own, so three enabled types give two check marks: CAB at row 0 and ISO
    // at row 17.
    std::vector<bool> checks = LoadArchiveTypes(enabled);
    EXPECT_TRUE(checks[0] && checks[17] && !checks[1]);

    // Checking ".RAR" among the associations checks "RAR archive (*.rar)".
    std::vector<bool> associations(static_cast<std::size_t>(options.m_arrArchiveExtensions.GetSize()), false);
    associations[1] = true;
    CheckAssociatedArchiveTypes(options.m_arrArchiveExtensions, associations, checks);
    EXPECT_TRUE(checks[1]) << Utf8(rows[1]);
    // The lists are rebuilt in row order behind ZIP: ZIP, CAB, RAR, ISO. That puts RAR at index 2
    // and leaves 19 - 3 = 16 types disabled. The return value tells whether anything changed.
    EXPECT_TRUE(SaveArchiveTypes(checks, enabled, disabled));
    EXPECT_EQ(enabled.GetSize(), 4);
    EXPECT_EQ(enabled[2], CString(L"RAR"));
    EXPECT_EQ(disabled.GetSize(), 16);
    EXPECT_FALSE(SaveArchiveTypes(checks, enabled, disabled)) << "the same types again change nothing";
    // ZIP has no check mark to clear, so it stays enabled even with all rows off.
    EXPECT_TRUE(SaveArchiveTypes(std::vector<bool>(19, false), enabled, disabled));
    EXPECT_EQ(enabled.GetSize(), 1);
    EXPECT_EQ(enabled[0], CString(L"ZIP"));
}

TEST(ArchiveTypePages, CustomArchiveChecksAndEntries)
{
    std::vector<CUSTOMARCHIVE> listed;
    // The extension is also an output: " .abc " comes back as "abc", without blanks and dot, and
    // that form is what gets stored.
    CString extension = L" .abc ", description = L"  My archive ", message;
    ASSERT_TRUE(CheckNewCustomArchive(extension, description, listed, message)) << Utf8(message);
    EXPECT_EQ(extension, CString(L"abc"));
    listed.push_back({extension, description, false});
    EXPECT_EQ(FormatCustomArchiveRow(listed[0]), CString(L"My archive (*.abc)"));

    // An entry is saved as "description#extension=flag" on one line of the options file, so
    // characters that would break that line are refused: a line break, '=', a leading ';' or '[',
    // and '#' in the extension. Duplicates are found regardless of case, yet the message quotes
    // the extension as typed, without its dot. The long description has 41 characters. A null
    // message means that any text will do.
    const struct
    {
        const wchar_t* extension;
        const wchar_t* description;
        const wchar_t* message;
    } refused[] = {
        {L"ABC", L"Other", L"The extension of 'ABC' already exists!"},
        {L".aBc", L"Other", L"The extension of 'aBc' already exists!"},
        {L"a#b", L"Other", nullptr},
        {L"xyz", L"My=archive", nullptr},
        {L"xyz", L"Two\nlines", nullptr},
        {L"x\ry", L"Other", nullptr},
        {L"xyz", L";comment", nullptr},
        {L"xyz", L"[section", nullptr},
        {L"xyz", L"12345678901234567890123456789012345678901", nullptr},
        {L".", L"Other", nullptr},
        {L"xyz", L"   ", nullptr},
    };
    for (const auto& test : refused) {
        // Copies, because the check takes both texts by reference and may rewrite them.
        CString ext = test.extension, desc = test.description;
        message.Empty();
        EXPECT_FALSE(CheckNewCustomArchive(ext, desc, listed, message)) << Utf8(test.extension);
        EXPECT_FALSE(message.IsEmpty());
        if (test.message) {
            EXPECT_EQ(message, CString(test.message));
        }
    }

    CStringArray entries, unlisted;
    // Returns whether the entries differ from before, so the second call with the same rows gives
    // false. A row not in use is written with the flag 0.
    EXPECT_TRUE(SaveCustomArchives(listed, unlisted, entries));
    ASSERT_EQ(entries.GetSize(), 1);
    EXPECT_EQ(entries[0], CString(L"My archive#abc=0"));
    EXPECT_FALSE(SaveCustomArchives(listed, unlisted, entries));
    // An entry the list cannot show (the browser reads it) is written back.
    unlisted.Add(L"zzz=1");
    EXPECT_TRUE(SaveCustomArchives(listed, unlisted, entries));
    ASSERT_EQ(entries.GetSize(), 2);
    EXPECT_EQ(entries[1], CString(L"zzz=1"));
    CUSTOMARCHIVE back;
    // The last '#' separates the extension, so a description may contain one: "A#B (x)#abc=1"
    // splits into "A#B (x)" and "abc".
    ASSERT_TRUE(ParseCustomArchive(L"A#B (x)#abc=1", back));
    EXPECT_EQ(back.strDescription, CString(L"A#B (x)"));
    EXPECT_EQ(back.strExtension, CString(L"abc"));
    EXPECT_TRUE(back.bInUse);
    EXPECT_FALSE(ParseCustomArchive(L"no hash=1", back));
}

TEST(ArchiveTypePages, CheckedCustomArchiveOpensAfterARestart)
{
    CScratchHome home;
    home.Scratch().WriteFile(L"files/inner/readme.txt", "read me");
    // zip runs inside the files folder, so the stored paths start with inner/. The name already
    // has an extension, so zip does not append its own.
    ASSERT_EQ(RunCommandIn(home.Scratch() / L"files", {"zip", "-qr", "../mine.abc", "inner"}), 0);
    const CString archive = home.Scratch() / L"mine.abc";

    CVeskZipOptions options;
    options.FillArchiveTypeLists();
    // Loading comes before the change, so that the save below writes the other options with their
    // loaded values.
    ASSERT_TRUE(options.LoadOptions()) << Utf8(options.GetOptionsError());
    std::vector<CUSTOMARCHIVE> rows = {{L"abc", L"My archive", true}};
    SaveCustomArchives(rows, CStringArray(), options.m_arrCustomArchives);
    ASSERT_TRUE(options.SaveOptions(false));

    // The frame learns of the custom type from the saved options file, so it must start after
    // SaveOptions(). The lambda tells when it is ready for the test.
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) { return f->GetArchiveTree() != nullptr; });
    ASSERT_NE(frame, nullptr);
    CVeskArchiveTree* tree = frame->GetArchiveTree();
    const ARCHIVEFORMAT* format = tree->GetFormats().FindFormat(archive);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->nType, ARCHIVE_CUSTOM_ZIP);
    // A path inside the archive can be selected only if the .abc file was opened as a ZIP archive,
    // not merely recognised by its extension.
    EXPECT_TRUE(tree->SelectPath(archive + L"/inner"));
    CloseTestFrame(frame);
}

TEST(ShellExtensionPage, SwitchesLandInTheirSection)
{
    CScratchHome home;
    EXPECT_FALSE(IsShellExtensionRegistered());
    ASSERT_EQ(GetShellMenuRows().size(), 9u);
    EXPECT_EQ(CString(GetShellMenuRows()[8].pszText), CString(L"Extract here using file names for folders"));

    CVeskZipOptions options;
    options.FillArchiveTypeLists();
    ASSERT_TRUE(options.LoadOptions());
    std::vector<bool> rows = LoadShellMenuRows(options);
    // With no options file yet, all nine menu entries start switched on.
    EXPECT_EQ(rows, std::vector<bool>(9, true));
    // Index 1 is AddToArchiveFileName and index 4 is Find, the two keys expected as No below. The
    // two flags passed next become CascadedMenu=No and ShowIcons=Yes.
    rows[1] = rows[4] = false;
    StoreShellExtensionSwitches(options, rows, false, true);
    ASSERT_TRUE(options.SaveOptions(false));

    std::vector<std::string> keys;
    ASSERT_TRUE(ReadSectionWithConfigParser(home.OptionsFile(), "Shell extension", keys));
    std::string output;
    // Comparing addresses finds the last element even if another key has the same text; it gets
    // the newline, the others a blank.
    for (const std::string& key : keys)
        output += key + (&key == &keys.back() ? "\n" : " ");
    EXPECT_EQ(output, "AddToArchive=Yes AddToArchiveFileName=No AddToArchiveAndEMail=Yes "
                      "AddToArchiveFileNameAndEMail=Yes Find=No ExtractTo=Yes ExtractHere=Yes "
                      "ExtractToFolderName=Yes ExtractHereUsingFileNamesForFolders=Yes CascadedMenu=No "
                      "ShowIcons=Yes\n");
}
