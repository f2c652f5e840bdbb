// The helper's menu, through the real program where a file manager would
// call it, and its settings and command line in process.

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipext/ShellTestSupport.h"
#include "veskzipext/ShellCommandLine.h"
#include "veskzipext/VeskZipShellExt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

// What one run of the menu program gave. codes and offsets run in parallel: the same index means
// the same item.
struct MENURUN
{
    // Stays -1 until a run has stored its exit status.
    int status = -1;
    std::string json;
    std::vector<int> codes; // in menu order
    std::vector<int> offsets;
};

// Takes the arguments by value because the program's path is put in front of them, then picks the
// items out of the raw JSON instead of parsing it.
MENURUN RunMenuProgram(std::vector<std::string> args)
{
    MENURUN run;
    args.insert(args.begin(), VESK_SHELL_PROGRAM);
    run.status = RunCommand(args, &run.json);
    // Matches only where "code" directly follows "offset". The object of the submenu has "text"
    // after its offset, so it is not taken for an item. One digit is enough, as the codes run from
    // 0 to 8.
    static const std::regex item(R"re(\{"offset":(\d+),"code":(\d))re");
    for (std::sregex_iterator it(run.json.begin(), run.json.end(), item), end; it != end; ++it) {
        run.offsets.push_back(std::stoi((*it)[1]));
        run.codes.push_back(std::stoi((*it)[2]));
    }
    return run;
}

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// Writes a ZIP with the single entry in.txt. The name reaches Python as an argument of its own, so
// it needs no quoting in the script, and it is relative to the folder the command runs in.
void MakeZip(const CString& folder, const std::string& name)
{
    ASSERT_EQ(RunCommandIn(folder, {"python3", "-c",
                                    "import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('in.txt', 'x')\n",
                                    name}),
              0);
}

} // namespace

// Each selection goes to the real program as a command line. The codes must match exactly and in
// order, while the texts are just searched for in the output.
TEST(ShellMenuTest, SelectionsGiveTheirItems)
{
    CShellUserFolders env;
    const CScratchFolder& s = env.Scratch();
    const CString dir = s / L"work";
    auto in = [&dir](const CString& name) { return JoinPath(dir, name); };
    s.WriteFile(L"work/report.txt", "r");
    s.WriteFile(L"work/folder/inside.txt", "f");
    // The contents do not matter: ACE files are told by their extension here, and without an entry
    // in the user's list they are no archive.
    s.WriteFile(L"work/old.ace", "not really ace");
    s.WriteFile(L"work/sub.zip/inside.txt", "a folder named like an archive");
    s.WriteFile(L"zz/inside.txt", "a folder that sorts after the work folder's files");
    MakeZip(dir, "a.zip");
    MakeZip(dir, "b.zip");
    const std::string a = Utf8(in(L"a.zip"));
    const std::string b = Utf8(in(L"b.zip"));
    const std::string ace = Utf8(in(L"old.ace"));
    // The three code lists that the cases share. Code 4 is present when more than one archive is
    // selected and missing for a single one.
    const std::vector<int> add = {3, 2, 1, 0};
    const std::vector<int> extractOne = {8, 7, 6, 5};
    const std::vector<int> extractAll = {8, 7, 6, 5, 4};

    struct CASE
    {
        const char* what;
        std::vector<std::string> args;
        std::vector<int> codes;
        // Pieces of the raw JSON, so a quote within a text has to be written as \" here. With b
        // before a in the drag case, the folder is named after b, the first path given; on the
        // root the result is "/a", with a single slash.
        std::vector<std::string> texts;
    } cases[] = {
        {"text file: add only, named after it", {"--menu", "--", Utf8(in(L"report.txt"))}, add,
         {R"("text":"Add to archive \"report.zip\"")", "Contains commands for compressing files\"",
          R"(archive \")" + Utf8(dir) + R"(/report.zip\")"}},
        {"one ZIP: extract, its folder named", {"--menu", "--", a}, extractOne,
         {"\"text\":\"Extract to " + Utf8(in(L"a")) + "\"", "Contains commands for extracting files\""}},
        {"two ZIPs and a folder: add, named after their folder", {"--menu", "--", a, b, Utf8(in(L"folder"))}, add,
         {R"(Add to archive \"work.zip\")"}},
        {"ZIP and ACE: add only", {"--menu", "--", a, ace}, add, {}},
        {"a ZIP and a folder named like one: add only", {"--menu", "--", a, Utf8(in(L"sub.zip"))}, add,
         {R"(Add to archive \"work.zip\")"}},
        {"a file and a folder sorted after it: named after the file's folder",
         {"--menu", "--", Utf8(s / L"zz"), Utf8(in(L"folder/inside.txt"))}, add, {R"(Add to archive \"folder.zip\")"}},
        {"folders only: named after the last one's folder", {"--menu", "--", Utf8(s / L"zz"), Utf8(in(L"folder"))},
         add, {"Add to archive \\\"" + Utf8(GetFileNamePart(s.Path())) + ".zip\\\""}},
        {"two archives dragged onto a folder: extract only, named below the target",
         {"--menu", "--target", Utf8(s / L"target"), "--", b, a}, extractAll,
         {"\"text\":\"Extract to " + Utf8(s / L"target/b") + "\""}},
        {"dragged onto the root", {"--menu", "--target", "/", "--", a}, extractOne, {"\"text\":\"Extract to /a\""}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MENURUN run = RunMenuProgram(c.args);
        EXPECT_EQ(run.status, 0) << run.json;
        EXPECT_EQ(run.codes, c.codes) << run.json;
        for (const std::string& text : c.texts)
            EXPECT_NE(run.json.find(text), std::string::npos) << text << "\n" << run.json;
        // No options have been written so far, so icons are on by default.
        EXPECT_NE(run.json.find("\"icons\":true"), std::string::npos);
    }

    // An extension of the user's custom list counts as an archive; ACE has no reader.
    env.WriteOptions("[Custom archives]\nACE archive#ACE=1\n");
    // The same selection gave only the add items above. The new options take effect because each
    // run is a new process that reads them again; the extract items now follow the add items
    // instead of replacing them.
    EXPECT_EQ(RunMenuProgram({"--menu", "--", a, ace}).codes, (std::vector<int>{3, 2, 1, 0, 8, 7, 6, 5, 4}));
}

// Two files with the extension .exe get different menus, so their contents must decide.
TEST(ShellMenuTest, ProgramFilesAreProbed)
{
    CShellUserFolders env;
    const CScratchFolder& s = env.Scratch();
    // A ZIP behind a stub, as self-extracting programs are made.
    s.WriteFile(L"stub.bin", std::string(4096, '\x7f'));
    MakeZip(s.Path(), "payload.zip");
    // Plain joining: 4096 bytes of stub, then the ZIP unchanged, whose directory still counts its
    // offsets from the ZIP's own start.
    const std::string sfx = CScratchFolder::ReadFile(s / L"stub.bin") + CScratchFolder::ReadFile(s / L"payload.zip");
    const CString sfxPath = s.WriteFile(L"setup.exe", sfx);
    // -A rewrites the offsets in the joined file, which the stub has moved by 4096 bytes.
    ASSERT_EQ(RunCommand({"zip", "-qA", sfxPath.ToUtf8()}), 0);
    // A real program without an archive behind it, for the opposite result.
    const CString elf = s.WriteFile(L"tool.exe", CScratchFolder::ReadFile(L"/bin/true"));

    // Both groups appear: the file can be packed as it is or extracted. Code 4 is missing, as this
    // is one archive.
    EXPECT_EQ(RunMenuProgram({"--menu", "--", sfxPath.ToUtf8()}).codes, (std::vector<int>{3, 2, 1, 0, 8, 7, 6, 5}));
    EXPECT_EQ(RunMenuProgram({"--menu", "--", elf.ToUtf8()}).codes, (std::vector<int>{3, 2, 1, 0}));
}

// One selection is run under two sets of options, to show which items disappear and how the
// offsets are numbered with and without a submenu.
TEST(ShellMenuTest, MenuSwitchesAndFlatOrder)
{
    CShellUserFolders env;
    const CScratchFolder& s = env.Scratch();
    MakeZip(s.Path(), "a.zip");
    // A single byte is no RAR archive; for this extension the name alone counts, unlike for .exe.
    s.WriteFile(L"b.rar", "r");
    const std::vector<std::string> args = {"--menu", "--", Utf8(s / L"a.zip"), Utf8(s / L"b.rar")};

    // Find=No takes away code 8, which leaves eight items.
    env.WriteOptions("[Shell extension]\nCascadedMenu=yes\nShowIcons=no\nFind=No\n");
    MENURUN cascaded = RunMenuProgram(args);
    EXPECT_EQ(cascaded.codes, (std::vector<int>{3, 2, 1, 0, 7, 6, 5, 4}));
    EXPECT_EQ(cascaded.offsets, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The items use offsets 0 to 7, so the submenu itself gets the next one, 8.
    EXPECT_NE(cascaded.json.find(R"("submenu":{"offset":8,"text":"Vesk-ZIP Archiver","help":"Contains commands for compressing and extracting files"})"),
              std::string::npos)
        << cascaded.json;
    EXPECT_NE(cascaded.json.find("\"icons\":false"), std::string::npos);

    // Only "Yes" in any case is yes: "1" is no.
    env.WriteOptions("[Shell extension]\nCascadedMenu=1\n");
    MENURUN flat = RunMenuProgram(args);
    // Writing the options anew also drops Find=No, so code 8 is back and there are nine items.
    EXPECT_EQ(flat.codes, (std::vector<int>{3, 2, 1, 0, 8, 7, 6, 5, 4}));
    // Without a submenu the codes keep their order, but the offsets count down: the first item,
    // code 3, has offset 8 and the last, code 4, has 0.
    EXPECT_EQ(flat.offsets, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_NE(flat.json.find("\"submenu\":null"), std::string::npos);
}

TEST(ShellMenuTest, MenuLeavesTheTemporaryFolderAndNamesSurviveTheJson)
{
    CShellUserFolders env;
    const CScratchFolder& s = env.Scratch();
    // Lies in the program's folder for temporary files, where a running mail or extraction could
    // still need it; building a menu must not clear it.
    const CString kept = s.WriteFile(L"cache/Vesk-ZIP.Temp/mail.zip", "in use");
    // "-rf" after "--" is a path; tabs, line breaks and bytes that are not UTF-8 stay in the names.
    s.WriteFile(L"-rf", "x");
    // The name is kept as a byte string because \xff is not valid UTF-8.
    const std::string odd = Utf8(s.Path()) + "/t\tab\nline\xff.txt";
    ASSERT_EQ(RunCommand({"cp", Utf8(s / L"-rf"), odd}), 0);

    MENURUN run = RunMenuProgram({"--menu", "--", odd});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.json.find(R"(Add to archive \"t\tab\nline\udcff.zip\")"), std::string::npos) << run.json;
    EXPECT_EQ(CScratchFolder::ReadFile(kept), "in use");

    CScratchFolder cwd;
    cwd.WriteFile(L"-rf", "x");
    std::string out;
    // Run from the file's folder, so the path is the bare "-rf" and looks like an option. Having
    // no extension, it gets .zip added to the whole name.
    EXPECT_EQ(RunCommandIn(cwd.Path(), {VESK_SHELL_PROGRAM, "--menu", "--", "-rf"}, &out), 0);
    EXPECT_NE(out.find(R"(Add to archive \"-rf.zip\")"), std::string::npos) << out;
    EXPECT_TRUE(IsFolderPath(cwd.Path()));
}

// First looks at what the program loads, then runs a copy that has no other program beside it.
TEST(ShellMenuTest, MenuProgramLoadsNoWindowLibraries)
{
    // It holds the code its menu uses: no library of ours, no window
    // library and no libcrypto are loaded when it starts.
    std::string libraries;
    ASSERT_EQ(RunCommand({"ldd", VESK_SHELL_PROGRAM}, &libraries), 0) << libraries;
    // Proves that the listing is a real one. The checks below look for absent names and would pass
    // on empty output.
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* library : {"libwx_", "libgtk", "libgdk", "libveskzip", "libveskplatform", "libcrypto"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << "\n" << libraries;

    // Alone in a folder it still answers the menu, and tells why it cannot run a command.
    CShellUserFolders env;
    const CScratchFolder& s = env.Scratch();
    MakeZip(s.Path(), "a.zip");
    // Just the menu program is copied, so veskzip-shell-gui is missing from this folder.
    const CString alone = s / L"alone/veskzip-shell";
    ASSERT_EQ(RunCommand({"mkdir", (s / L"alone").ToUtf8()}), 0);
    ASSERT_EQ(RunCommand({"cp", VESK_SHELL_PROGRAM, alone.ToUtf8()}), 0);
    EXPECT_EQ(RunCommand({alone.ToUtf8(), "--menu", "--", (s / L"a.zip").ToUtf8()}), 0);
    std::string out;
    // 6 is a valid code, so the arguments are accepted and the failure comes from starting the
    // other program: status 1.
    EXPECT_EQ(RunCommand({alone.ToUtf8(), "--invoke", "6", "--", (s / L"a.zip").ToUtf8()}, &out), 1);
    EXPECT_NE(out.find("veskzip-shell: The program " + (s / L"alone/veskzip-shell-gui").ToUtf8() +
                       " that runs the commands cannot be started: No such file or directory"),
              std::string::npos)
        << out;
    // 9 is outside 0 to 8 and is refused as a bad argument, with status 2 instead of 1.
    EXPECT_EQ(RunCommand({alone.ToUtf8(), "--invoke", "9", "--", (s / L"a.zip").ToUtf8()}, &out), 2);
    EXPECT_NE(out.find("digit from 0 to 8"), std::string::npos) << out;
}

// Collects both programs and the libraries of ours that the second one loads, then looks at the
// search path recorded in each.
TEST(ShellMenuTest, ProgramsSearchNoCurrentFolderForLibraries)
{
    // A file manager starts the helper in the folder it shows: an empty
    // entry in a search path would load a library planted there.
    const std::string gui = std::filesystem::path(VESK_SHELL_PROGRAM).replace_filename("veskzip-shell-gui");
    std::string libraries;
    ASSERT_EQ(RunCommand({"ldd", gui}, &libraries), 0) << libraries;
    std::vector<std::string> binaries{VESK_SHELL_PROGRAM, gui};
    // The stream has its own copy of the text, so the string can serve as the line buffer. From
    // "libvesk.so => /b (0x1)" the part after "=> " up to " (" is taken, here "/b"; at + 3 skips
    // the arrow and its space.
    for (std::istringstream lines(libraries); std::getline(lines, libraries);)
        if (const auto at = libraries.find("=> /"); at != std::string::npos && libraries.find("libvesk") != std::string::npos)
            binaries.push_back(libraries.substr(at + 3, libraries.find(" (", at) - at - 3));
    // The two programs and at least two libraries. Without this, a change in the output of ldd
    // would quietly leave the libraries out of the check.
    ASSERT_GE(binaries.size(), 4u);
    for (const std::string& binary : binaries) {
        std::string dynamic;
        ASSERT_EQ(RunCommand({"readelf", "-d", binary}, &dynamic), 0) << dynamic;
        for (std::istringstream lines(dynamic); std::getline(lines, dynamic);) {
            // Finds both "rpath: [" and "runpath: [" in the output of readelf; the 7 below is the
            // length of "path: [".
            const auto open = dynamic.find("path: [");
            if (open == std::string::npos)
                continue;
            // The added colons turn an empty entry at any place into "::". "/a:" becomes ":/a::",
            // and an empty path becomes "::", while "/a:/b" becomes ":/a:/b:" and passes.
            const std::string path = ":" + dynamic.substr(open + 7, dynamic.rfind(']') - open - 7) + ":";
            EXPECT_EQ(path.find("::"), std::string::npos) << binary << ": " << dynamic;
        }
    }
}

// Calls the parser directly, with a stream in place of standard input and a fixed current folder.
TEST(ShellMenuTest, CommandLineForms)
{
    const CString cwd = L"/home/u";
    struct CASE
    {
        std::vector<std::string_view> args;
        // Read for --paths0, where a NUL ends each path and a line break belongs to the name. The
        // length 10 is given because the text holds NULs; it takes in the literal's own closing
        // NUL, so the input ends with two, and the empty path between them must not be returned.
        std::string input;
        bool ok;
        // Relative paths are joined to the current folder and a closing slash is dropped: "/x/b/"
        // gives "/x/b". After "--" even "--menu" is a path.
        std::vector<CString> paths;
    } cases[] = {
        {{"--menu", "--", "a.zip", "/x/b/"}, "", true, {L"/home/u/a.zip", L"/x/b"}},
        {{"--invoke", "6", "--target", "t", "--", "--menu"}, "", true, {L"/home/u/--menu"}},
        {{"--menu", "--paths0"}, std::string("a b\0/c\nd\0", 10), true, {L"/home/u/a b", L"/c\nd"}},
        {{"--menu", "--paths0", "--", "x"}, "", false, {}},
        {{"--menu", "--"}, "", false, {}},
        {{"--invoke", "9", "--", "a"}, "", false, {}},
        {{"--menu", "a.zip"}, "", false, {}},
        {{"--", "a.zip"}, "", false, {}},
    };
    for (const CASE& c : cases) {
        std::istringstream input(c.input);
        SHELLARGS parsed;
        CString error;
        EXPECT_EQ(ParseShellArguments(c.args, input, cwd, parsed, error), c.ok) << c.args.front();
        // Refused arguments must come with a message; the paths are then not looked at.
        if (c.ok)
            EXPECT_EQ(parsed.paths, c.paths);
        else
            EXPECT_FALSE(error.IsEmpty());
    }
}

// Loads the settings first without an options file and then with one that lacks some keys. A
// missing key does not give the same value in the two cases.
TEST(ShellMenuTest, SettingsTakeTheTableDefaultsOnlyFromAFile)
{
    CShellUserFolders env;
    {
        CVeskZipShellExt ext;
        ext.LoadSettings();
        // No file has been written yet, so these are the values that hold without one.
        EXPECT_EQ(ext.m_nCompressionMethod, 8);
        EXPECT_EQ(ext.m_bPackFoldersWithoutPaths, 1);
        EXPECT_EQ(ext.m_bUnpackFoldersWithoutPaths, 1);
    }
    std::string options = "[Plans]\n";
    // Writes eleven plans, one more than are read, with numbers padded to two digits: Plan#01=P1
    // to Plan#11=P11.
    for (int k = 1; k <= 11; ++k)
        options += "Plan#" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "=P" + std::to_string(k) + "\n";
    options += "[P2]\nTXT#1,9=1\nJPG#0,0=0\n[P11]\nX#1,1=1\n"
               "[Creation and adding]\nArchivingPlan=#02\nUsePlan=YES\n"
               "[Unpack]\nAskBeforeOverwriting=no\n[Custom archives]\nMine#MYZ=1\n";
    env.WriteOptions(options);
    CVeskZipShellExt ext;
    ext.LoadSettings();
    // The file says nothing about the method, the level or the two folder switches, yet the method
    // is now 0 instead of 8 and the switches are 0 instead of 1.
    EXPECT_EQ(ext.m_nCompressionMethod, 0);
    EXPECT_EQ(ext.m_nCompressionLevel, -1);
    EXPECT_EQ(ext.m_bPackFoldersWithoutPaths, 0);
    EXPECT_EQ(ext.m_bUnpackFoldersWithoutPaths, 0);
    EXPECT_EQ(ext.m_bAskBeforeOverwriting, 0);
    EXPECT_EQ(ext.m_bUsePlan, 1);
    // The eleventh plan is left out, so index 9 holds the last one.
    EXPECT_EQ(ext.m_arrPlans.GetSize(), 10);
    EXPECT_EQ(ext.m_arrPlans.GetAt(9), L"#10 P10");
    // Both come from the section [P2]; the entry of [P11] goes with its plan. Each is stored
    // behind its plan's number: "#02" and "TXT#1,9=1".
    ASSERT_EQ(ext.m_arrPlanEntries.GetSize(), 2);
    EXPECT_EQ(ext.m_arrPlanEntries.GetAt(0), L"#02TXT#1,9=1");
    EXPECT_EQ(ext.m_arrCustomArchives.GetAt(0), L"Mine#MYZ=1");
    EXPECT_EQ(ext.m_strFolder, env.Scratch() / L"cache/Vesk-ZIP.Temp");
    // Loading the settings works out the folder's path but must not create it.
    EXPECT_FALSE(GetFileStatus(ext.m_strFolder).bExists);

    // The selection has to be set before it is analysed. x.myz is never written, so its type comes
    // from the extension alone, which matches MYZ in the custom list despite the different case.
    ext.Initialize({env.Scratch() / L"x.myz"}, CString());
    ext.AnalyzeSelection();
    EXPECT_EQ(ext.GetArchiveType(env.Scratch() / L"x.myz"), ARCHIVE_CUSTOM_ZIP);
    // Of the two entries read for plan #02, one reaches the map.
    EXPECT_EQ(ext.m_mapPlanMethods.GetCount(), 1);
}
