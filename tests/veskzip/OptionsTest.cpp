/*
 * Drives CVeskZipOptions through loading, changing, saving and reloading, and compares both its
 * members and the options file with what is expected. Tests that touch the disk create a
 * CScratchHome first, because the options object takes its application data folder from the
 * environment. The archive type lists must then be filled before LoadOptions(), which sorts those
 * types into enabled and disabled ones. Two sets of defaults are kept apart: the values written on
 * a first run, and the fallbacks for keys that an existing file lacks. The last test works on plan
 * rules in memory and needs no file.
 */
#include "veskzip/GuiTestSupport.h"
#include "veskzip/options/ArchiveTypeRows.h"
#include "veskzip/options/VeskZipOptions.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The members do not hold the file's values yet; the caller still has to call LoadOptions().
CVeskZipOptions MakeOptions()
{
    CVeskZipOptions options;
    options.FillArchiveTypeLists();
    return options;
}

// The complete text expected after a first start, in the form ReadWithConfigParser() returns it:
// key=value lines without blank lines between sections. Section and key order count, since the
// result is compared as one string.
std::string FirstRunFile()
{
    std::string text = "[Plans]\nPlan#01=For documents\nPlan#02=Max compression\nPlan#03=Fast\n";
    // The number of rules per plan, 13, 5 and 16, is used again by the test that counts the loaded
    // rules, so a rule added here has to be added there.
    const std::pair<const char*, std::vector<const char*>> plans[] = {
        {"Plan#01", {"DEFAULT#1,6", "TXT#4,16", "RTF#4,16", "DOC#4,16", "XLS#4,16", "PPT#3,9", "DOCX#3,9",
                     "XLSX#3,9", "PPTX#3,9", "ODT#3,9", "ODS#3,9", "ODP#3,9", "PDF#3,9"}},
        {"Plan#02", {"DEFAULT#3,9", "TXT#4,16", "RTF#4,16", "DOC#4,16", "XLS#4,16"}},
        {"Plan#03", {"DEFAULT#1,6", "EXE#0,0", "DLL#0,0", "MSI#0,0", "DOCX#0,0", "XLSX#0,0", "PPT#0,0", "PPTX#0,0",
                     "PDF#0,0", "ODT#0,0", "ODS#0,0", "ODP#0,0", "JPG#0,0", "GIF#0,0", "PNG#0,0", "MP3#0,0"}},
    };
    // For the second plan this gives "[Plan#02]", "DEFAULT#3,9=1", "TXT#4,16=1" and so on; all
    // rules of a first run are switched on.
    for (const auto& [name, rules] : plans) {
        text += std::string("[") + name + "]\n";
        for (const char* rule : rules)
            text += std::string(rule) + "=1\n";
    }
    text +=
        "[Creation and adding]\nAskBeforeCreation=No\nCompressionLevel=-1\nCompressionMethod=-1\n"
        "ArchivingPlan=Empty\nUseMethod=No\nUsePlan=No\n"
        "[Encryption]\nEnableEncryption=Yes\nEncryptionMethod=0\nEnableRulesForPasswords=No\nRuleForPasswords=0\n"
        "[Pack]\nPackFilesWithoutPaths=Yes\nPackFoldersWithoutPaths=Yes\nAskBeforeUpdating=Yes\n"
        "[Unpack]\nUnpackFilesWithoutPaths=Yes\nUnpackFoldersWithoutPaths=Yes\nUnpackArchivesWithoutPaths=No\n"
        "AskBeforeOverwriting=Yes\n"
        "[System]\nEnableDraggingFromArchiveToOtherApplications=Yes\nEnableDraggingToArchiveFromOtherApplications=Yes\n"
        "EnableUnpackingArchivesWhileDraggingFromOtherApplications=Yes\nEnableDoubleClickToOpenAFileFromArchive=Yes\n"
        "[Interface]\nRefreshArchiveBrowserTreeWithAddingOfEachItem=No\nRefreshFileBrowserTreeWithAddingOfEachItem=No\n"
        "DraggingImageForModeClearType=2\nEnableShowTooltipForToolbars=Yes\nEnableShowTooltipForBackOrForwardMenu=No\n"
        "EnableShowTooltipForBookmarksMenu=Yes\nArchiveHistoryStepsShown=5\nFileHistoryStepsShown=5\n"
        "ShowArchivesInQuickAccessArchiveBrowser=Yes\nShowFoldersInQuickAccessArchiveBrowser=Yes\n"
        "ShowFilesInQuickAccessFileBrowser=Yes\nShowFoldersInQuickAccessFileBrowser=Yes\n"
        "[Additional archives]\n";
    // ZIP is absent because it has no switch in the file, and EXE follows separately as the one
    // type that starts switched off.
    for (const char* type : {"CAB", "RAR", "JAR", "XAP", "7Z", "001", "GZ", "GZIP", "BZ", "BZ2", "BZIP2", "XZ", "TAR",
                             "TGZ", "TBZ", "TBZ2", "TXZ", "ISO"})
        text += std::string(type) + "=1\n";
    text += "EXE=0\n[Shell extension]\n";
    for (const char* key : {"AddToArchive", "AddToArchiveFileName", "AddToArchiveAndEMail",
                            "AddToArchiveFileNameAndEMail", "Find", "ExtractTo", "ExtractHere", "ExtractToFolderName",
                            "ExtractHereUsingFileNamesForFolders", "CascadedMenu", "ShowIcons"})
        text += std::string(key) + "=Yes\n";
    text += "[CloudDrives]\n";
    // SugarSync gets no UserFolder key, as it works with a list of folders. For the others a
    // folder not chosen yet is written as the word Empty, not as a blank value.
    for (const char* name : {"OneDrive", "Dropbox", "GoogleDrive", "SugarSync", "Box", "iCloudDrive"}) {
        text += std::string("Enable") + name + "=No\n";
        if (std::string(name) != "SugarSync")
            text += std::string(name) + "UserFolder=Empty\n";
    }
    text += "[SpecialFolders]\n";
    for (const char* name : {"Desktop", "Downloads", "Documents", "Music", "Pictures", "Videos"})
        text += std::string("Enable") + name + "=No\n" + name + "UserFolder=Empty\n";
    return text;
}

TEST(Options, FirstRunWritesEverySectionInOrderAndReadsBack)
{
    CScratchHome home;
    CVeskZipOptions options = MakeOptions();
    // The home has no options file yet, so this call creates it with the first-run values and also
    // takes them into the members.
    ASSERT_TRUE(options.LoadOptions()) << options.GetOptionsError().ToUtf8();
    EXPECT_EQ(ReadWithConfigParser(home.OptionsFile()), FirstRunFile());

    // The 18 types written with 1, plus ZIP, which comes first although the file does not list it.
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetSize(), 19);
    EXPECT_EQ(options.m_arrEnabledArchiveTypes[0], CString(L"ZIP"));
    ASSERT_EQ(options.m_arrDisabledArchiveTypes.GetSize(), 1);
    EXPECT_EQ(options.m_arrDisabledArchiveTypes[0], CString(L"EXE"));
    EXPECT_TRUE(options.m_bEnableEncryption);
    EXPECT_EQ(options.m_nRuleForPasswords, 0);
    EXPECT_EQ(options.m_nCompressionMethod, -1);
    EXPECT_FALSE(options.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem);
    EXPECT_EQ(options.m_iniUnpack.bFoldersWithoutPaths, 1);
    EXPECT_EQ(options.m_arrPlans.GetSize(), 3);
    // A plan is held as its number and name in one string: "Plan#02=Max compression" becomes "#02
    // Max compression".
    EXPECT_EQ(options.m_arrPlans[1], CString(L"#02 Max compression"));
    // The rules of all plans share one array in plan order, told apart by their first three
    // characters. With 13 rules in the first plan, index 13 is the first rule of the second.
    EXPECT_EQ(options.m_arrPlanRules.GetSize(), 13 + 5 + 16);
    EXPECT_EQ(options.m_arrPlanRules[13], CString(L"#02DEFAULT#3,9=1"));
    EXPECT_TRUE(options.m_arrCustomArchives.IsEmpty());

    // Saving the members unchanged writes the same sections and keys again
    // (the plan sections are written anew, after the others), also after
    // the Archive Types page was saved as it opened.
    EXPECT_FALSE(SaveArchiveTypes(LoadArchiveTypes(options.m_arrEnabledArchiveTypes),
                                  options.m_arrEnabledArchiveTypes, options.m_arrDisabledArchiveTypes));
    const std::string before = ReadWithConfigParser(home.OptionsFile());
    ASSERT_TRUE(options.SaveOptions(false)) << options.GetOptionsError().ToUtf8();
    const std::string after = ReadWithConfigParser(home.OptionsFile());
    // Everything before this section belongs to the plans, so moving that part to the end gives
    // the text expected after a save.
    const std::size_t plansEnd = before.find("[Creation and adding]");
    EXPECT_EQ(after, before.substr(plansEnd) + before.substr(0, plansEnd));
}

// The file mixes gaps, other letter case, values out of range and keys the program does not know.
// Loading must make the best of them, and saving must neither lose the unknown parts nor renumber
// the plans.
TEST(Options, HandWrittenFileReadsWithFallbacksAndKeepsUnknownContent)
{
    CScratchHome home;
    // A key of 2009 characters: a reader with a small fixed buffer would cut it or split it into
    // two rules.
    const std::string longRule = "LONG" + std::string(2000, 'X') + "#4,16";
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini",
                             "; written by hand\n"
                             "[plans]\nplan#01=Docs\nPlan#04=Four\nPlan#07=Seven\nPlan#09=\n"
                             "[Plan#01]\nTXT#4,16=0\nTXT#3,9=1\n" + longRule + "=1\n"
                             "[Plan#04]\nDEFAULT#0,0\n"
                             "[Plan#07]\nPDF#1,6=1\n"
                             "[Plan#09]\norphan=1\n"
                             "[Creation and adding]\nCompressionLevel=abc\nUsePlan=yes\nArchivingPlan=#04\n"
                             "[Interface]\nArchiveHistoryStepsShown=21\nFileHistoryStepsShown=4\n"
                             "EnableShowTooltipForBackOrForwardMenu=maybe\nEnableShowTooltipForBookmarksMenu=maybe\n"
                             "UnknownKey=still here\n"
                             "[Additional archives]\nrar=0\nGZ=yes\nEXE=1\n"
                             "[custom archives]\nWeb archive#WAR=1\n"
                             "[My own section]\nmine=1\n");
    CVeskZipOptions options = MakeOptions();
    ASSERT_TRUE(options.LoadOptions()) << options.GetOptionsError().ToUtf8();

    // Missing sections and keys take their fallbacks.
    EXPECT_FALSE(options.m_bEnableEncryption);
    EXPECT_EQ(options.m_nRuleForPasswords, 1);
    EXPECT_EQ(options.m_nCompressionMethod, 0);
    EXPECT_EQ(options.m_nCompressionLevel, 0); // a value that is no number reads as 0
    EXPECT_TRUE(options.m_bUsePlan);
    EXPECT_TRUE(options.m_bRefreshArchiveBrowserTreeWithAddingOfEachItem);
    EXPECT_EQ(options.m_iniUnpack.bFilesWithoutPaths, 1);
    EXPECT_EQ(options.m_iniUnpack.bFoldersWithoutPaths, 0);
    // 21 and 4 both lie outside the accepted range and become 5; the 20 saved further down is
    // kept.
    EXPECT_EQ(options.m_nArchiveHistoryStepsShown, 5);
    EXPECT_EQ(options.m_nFileHistoryStepsShown, 5);
    // The same word "maybe" reads as on for one key and off for the next, so the two cannot share
    // one parsing rule.
    EXPECT_TRUE(options.m_bEnableShowTooltipForBackOrForwardMenu);
    EXPECT_FALSE(options.m_bEnableShowTooltipForBookmarksMenu);
    EXPECT_EQ(options.m_strOneDriveUserFolder, CString(L"Empty"));
    EXPECT_TRUE(options.m_bShowIcons);
    // Types: RAR and GZ off (only "1" is on), EXE on.
    EXPECT_EQ(options.m_arrDisabledArchiveTypes.items(), (std::vector<CString>{L"RAR", L"GZ"}));
    // ZIP and the 19 switchable types make 20; without RAR and GZ 18 remain, and EXE is the last
    // of them.
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetSize(), 18);
    EXPECT_EQ(options.m_arrEnabledArchiveTypes[17], CString(L"EXE"));
    // The lower-case custom section is not read.
    EXPECT_TRUE(options.m_arrCustomArchives.IsEmpty());
    // Plans keep their numbers; rules are read whole.
    EXPECT_EQ(options.m_arrPlans.items(), (std::vector<CString>{L"#01 Docs", L"#04 Four", L"#07 Seven"}));
    // Rules stay in file order and keep their flag, so one that is switched off remains in the
    // list with "=0". A key without any '=' is held with an empty flag, as "#04DEFAULT#0,0=".
    // Plan#09 has no name, so its section adds nothing.
    EXPECT_EQ(options.m_arrPlanRules.items(),
              (std::vector<CString>{L"#01TXT#4,16=0", L"#01TXT#3,9=1", CString(L"#01") + CString(longRule) + L"=1",
                                    L"#04DEFAULT#0,0=", L"#07PDF#1,6=1"}));

    options.m_nArchiveHistoryStepsShown = 20;
    options.m_arrCustomArchives.Add(L"Web archive#WAR=1");
    ASSERT_TRUE(options.SaveOptions(false)) << options.GetOptionsError().ToUtf8();
    // Reads the file directly, because unknown keys and sections have no member in CVeskZipOptions
    // to check.
    CIniFile saved(home.OptionsFile());
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.GetString(L"Interface", L"UnknownKey"), CString(L"still here"));
    EXPECT_EQ(saved.GetString(L"My own section", L"mine"), CString(L"1"));
    EXPECT_EQ(saved.GetString(L"Plans", L"Plan#04"), CString(L"Four"));
    EXPECT_EQ(saved.GetString(L"Plans", L"Plan#07"), CString(L"Seven"));
    EXPECT_EQ(saved.GetString(L"Plan#01", CString(longRule)), CString(L"1"));
    EXPECT_EQ(saved.GetKeyNames(L"Plan#07"), (std::vector<CString>{L"PDF#1,6"}));
    // A plan section without a name in [Plans] is left alone.
    EXPECT_EQ(saved.GetString(L"Plan#09", L"orphan"), CString(L"1"));
    EXPECT_EQ(saved.GetString(L"Custom archives", L"Web archive#WAR"), CString(L"1"));
    // The key was written by hand as "rar"; its value must still be found under the name RAR after
    // the save.
    EXPECT_EQ(saved.GetString(L"Additional archives", L"RAR"), CString(L"0"));

    CVeskZipOptions reread = MakeOptions();
    ASSERT_TRUE(reread.LoadOptions());
    // 20 comes back unchanged, while 21 was replaced on loading.
    EXPECT_EQ(reread.m_nArchiveHistoryStepsShown, 20);
    // Comparing with the object that was saved shows that the numbers 01, 04 and 07 survive with
    // their gaps.
    EXPECT_EQ(reread.m_arrPlans.items(), options.m_arrPlans.items());
    EXPECT_EQ(reread.m_arrPlanRules.items(), options.m_arrPlanRules.items());
    EXPECT_EQ(reread.m_arrCustomArchives.items(), (std::vector<CString>{L"Web archive#WAR=1"}));
}

// An ini value ends with its line, so a text with a line break cannot be stored as one value.
// Saving has to refuse it before the existing file is touched.
TEST(Options, SaveFailuresAreReportedAndLeaveTheFileAlone)
{
    CScratchHome home;
    CVeskZipOptions options = MakeOptions();
    ASSERT_TRUE(options.LoadOptions());
    // Taken after the first load has created the file, so the later comparisons are against a
    // complete one.
    const std::string good = CScratchFolder::ReadFile(home.OptionsFile());

    options.m_strDesktopUserFolder = L"/home/someone/Desk\ntop";
    EXPECT_FALSE(options.SaveOptions(false));
    EXPECT_FALSE(options.GetOptionsError().IsEmpty());
    EXPECT_EQ(CScratchFolder::ReadFile(home.OptionsFile()), good);

    // Puts the first value right again, so that the next failure can come only from the rule.
    options.m_strDesktopUserFolder = L"Empty";
    // Written as it stands, the part after the line break would start a section of its own.
    options.m_arrPlanRules.Add(L"#01TXT#4,16=1\r\n[Injected]");
    EXPECT_FALSE(options.SaveOptions(false));
    EXPECT_EQ(CScratchFolder::ReadFile(home.OptionsFile()), good);
}

TEST(Options, FolderThatCannotBeMadeIsReportedAndMissingValuesApply)
{
    CScratchHome home;
    // A file where the options folder belongs.
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver", "not a folder");
    CVeskZipOptions options = MakeOptions();
    EXPECT_FALSE(options.LoadOptions());
    EXPECT_FALSE(options.GetOptionsError().IsEmpty());
    // With no file to read or create, the members get the fallbacks for missing keys and not the
    // first-run values, so encryption is off and there are no plans.
    EXPECT_FALSE(options.m_bEnableEncryption);
    EXPECT_EQ(options.m_nRuleForPasswords, 1);
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetSize(), 20); // every type, EXE too, is on
    EXPECT_TRUE(options.m_arrPlans.IsEmpty());
}

TEST(Options, WithoutAnApplicationDataFolderNothingIsWritten)
{
    CScratchHome home;
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // Has to be created after the variables are gone, since the folder is already settled before
    // LoadOptions() is called.
    CVeskZipOptions options = MakeOptions();
    EXPECT_TRUE(options.m_strAppDataFolder.IsEmpty());
    // Loading counts as successful without a folder, and the fallbacks apply; saving afterwards is
    // what reports the failure.
    EXPECT_TRUE(options.LoadOptions());
    EXPECT_EQ(options.m_nRuleForPasswords, 1);
    EXPECT_FALSE(options.SaveOptions(false));
    // The scratch home still knows its config path although the variables are unset, so it can be
    // checked for stray files.
    EXPECT_FALSE(PathExists(home.Config() + L"/Vesk Systems/Vesk-ZIP Archiver"));
}

// BuildPlanMap() turns the flat rule list into a map from extension to method for one plan,
// leaving out rules that are not switched on.
TEST(Options, BuildPlanMapTakesTheAppliedRulesOfOnePlan)
{
    CVeskZipOptions options;
    // A rule reads "#NN", extension, '#', method, '=' and flag. The odd ones are here to pin down
    // how such strings are cut apart.
    for (const wchar_t* rule : {L"#01DEFAULT#1,6=1", L"#01TXT#4,16=0", L"#01TXT#3,9=1", L"#01TXT#2,9=1",
                                L"#01PDF#0,0=10", L"#01NOHASH=1", L"#01ODT#3,9 =1", L"#02DEFAULT#3,9=1",
                                L"#01A=B#1,2=1"})
        options.m_arrPlanRules.Add(rule);
    // For plan #01, TXT#4,16 is skipped for its flag 0, and of the two applied TXT rules the later
    // one wins, giving 2,9. PDF is left out because its flag is 10 and not exactly 1. A rule
    // without a second '#' lands under an empty extension, the blank behind "3,9 " is kept, and
    // "A=B#1,2=1" loses only what follows its last '='.
    struct { const wchar_t* plan; std::map<CString, CString> expected; } cases[] = {
        {L"#01", {{L"DEFAULT", L"1,6"}, {L"TXT", L"2,9"}, {L"", L"NOHASH"}, {L"ODT", L"3,9 "}, {L"A=B", L"1,2"}}},
        {L"#02", {{L"DEFAULT", L"3,9"}}},
        {L"#010", {}}, // plan numbers are the first three characters only
        {L"Empty", {}},
        {L"#05", {}},
    };
    for (const auto& c : cases) {
        // The leftover entry must be gone afterwards, also for plans without any rules, which
        // shows that the map is emptied before it is filled.
        options.m_mapPlanMethods.SetAt(L"STALE", L"9,9");
        options.BuildPlanMap(c.plan);
        // Copied into a std::map so that the comparison does not depend on the order in which the
        // options' map yields its entries.
        std::map<CString, CString> got(options.m_mapPlanMethods.begin(), options.m_mapPlanMethods.end());
        EXPECT_EQ(got, c.expected) << c.plan;
    }
}

} // namespace
