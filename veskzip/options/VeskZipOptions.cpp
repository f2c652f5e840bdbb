/*
 * Loads the options from an INI file into the members and writes the table-driven keys back.
 * GetKeyTable ties a section and key to a member, a value form and two defaults, and ReadKeys and
 * WriteKeys walk that table one group at a time. Plans, archive types and custom archives have
 * variable keys, so ReadPlans and ReadOptions handle them separately. LoadOptions runs the
 * sequence: path, folder, first save if the file is absent, load, then ReadOptions. ReadOptions
 * sorts the types listed in m_arrAdditionalArchiveTypes, so FillArchiveTypeLists has to run before
 * it.
 */
#include "veskzip/options/VeskZipOptions.h"
#include "veskzip/options/PlanRules.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include <cwchar>

namespace {

// These names serve both as section names in the file and as the group test in IsKeyInGroup.
// Changing one makes the values under the old name in existing files read as missing.
const wchar_t* const kSectionCreation = L"Creation and adding";
const wchar_t* const kSectionEncryption = L"Encryption";
const wchar_t* const kSectionPack = L"Pack";
const wchar_t* const kSectionUnpack = L"Unpack";
const wchar_t* const kSectionSystem = L"System";
const wchar_t* const kSectionInterface = L"Interface";
const wchar_t* const kSectionShell = L"Shell extension";
const wchar_t* const kSectionCloud = L"CloudDrives";
const wchar_t* const kSectionSpecial = L"SpecialFolders";

} // namespace

CVeskZipOptions::CVeskZipOptions()
{
    // Gives the unpack switches values before any file is read; ReadKeys overwrites them, since
    // they are in the key table too. The folder is fetched once here, and GetOptionsFilePath
    // builds on the stored copy.
    m_iniUnpack.bFilesWithoutPaths = 1;
    m_iniUnpack.bFoldersWithoutPaths = 0;
    m_iniUnpack.bArchivesWithoutPaths = 0;
    m_iniUnpack.bAskBeforeOverwriting = 1;
    m_strAppDataFolder = GetAppDataFolder();
}

void CVeskZipOptions::FillArchiveTypeLists()
{
    // Emptying the lists first lets the function run again without doubling entries. The two calls
    // of GetArchiveOptions feed different lists: the plain one gives the keys and the first-run
    // selection, the one with true gives the extensions, stored with a leading dot.
    m_arrAdditionalArchiveTypes.RemoveAll();
    m_arrArchiveExtensions.RemoveAll();
    m_arrFirstRunArchiveTypes.RemoveAll();
    for (const ARCHIVEOPTION& option : GetArchiveOptions()) {
        m_arrAdditionalArchiveTypes.Add(option.strKey);
        if (option.bDefaultOn)
            m_arrFirstRunArchiveTypes.Add(option.strKey);
    }
    for (const ARCHIVEOPTION& option : GetArchiveOptions(true))
        m_arrArchiveExtensions.Add(L"." + option.strKey);
}

namespace {

// Options is CVeskZipOptions, const or not.
template <class Options, class F>
void ForEachChangeFlag(Options& options, F f)
{
    // The one list of change flags, shared by clearing and testing, so a new flag added here is
    // covered by both. The pointers must have one common type for the braced list to compile:
    // BYTE* for a changeable object, const BYTE* for a const one.
    for (auto* flag : {&options.m_bArchiveTypesChanged, &options.m_bAssociationsChanged,
                       &options.m_bZipAssociationChanged, &options.m_bCustomArchivesChanged,
                       &options.m_bQuickAccessChanged, &options.m_bOneDriveChanged, &options.m_bDropboxChanged,
                       &options.m_bGoogleDriveChanged, &options.m_bSugarSyncChanged, &options.m_bBoxChanged,
                       &options.m_biCloudDriveChanged, &options.m_bDesktopChanged, &options.m_bDownloadsChanged,
                       &options.m_bDocumentsChanged, &options.m_bMusicChanged, &options.m_bPicturesChanged,
                       &options.m_bVideosChanged})
        f(*flag);
}

} // namespace

void CVeskZipOptions::ClearChangeFlags()
{
    ForEachChangeFlag(*this, [](BYTE& flag) { flag = 0; });
}

bool CVeskZipOptions::IsAnyChangeFlagSet() const
{
    bool any = false;
    // The visitor cannot stop the loop, so the result is gathered with "or": once a set flag is
    // met, any stays true.
    ForEachChangeFlag(*this, [&any](const BYTE& flag) { any = any || flag != 0; });
    return any;
}

CString CVeskZipOptions::GetOptionsFilePath() const
{
    // Without this test the result would be a path from the root of the file system. The empty
    // result tells LoadOptions to leave the disk alone.
    if (m_strAppDataFolder.IsEmpty())
        return CString();
    return m_strAppDataFolder + L"/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini";
}

std::vector<CVeskZipOptions::OPTIONKEY> CVeskZipOptions::GetKeyTable()
{
    // The form decides how pMember is cast later: Switch and SwitchUnlessNo to BYTE, Number to
    // int, Text to CString. The compiler does not check this pairing, so a row with the wrong form
    // would read or write memory of another type. The two default texts of a row may differ, as
    // for EnableEncryption: pszMissing stands in for a key absent from the file, pszFirstRun is
    // what a first-run write stores.
    const Form S = Form::Switch, N = Form::Number, T = Form::Text;
    // The rows hold addresses of this object's own members, so the table is built anew for the
    // object at hand. A static table would stay bound to the first object, and a returned one must
    // not be used after its object is gone.
    std::vector<OPTIONKEY> keys = {
        {kSectionCreation, L"AskBeforeCreation", S, L"No", L"No", &m_bAskBeforeCreation},
        {kSectionCreation, L"CompressionLevel", N, L"-1", L"-1", &m_nCompressionLevel},
        {kSectionCreation, L"CompressionMethod", N, L"-1", L"0", &m_nCompressionMethod},
        {kSectionCreation, L"ArchivingPlan", T, L"Empty", L"Empty", &m_strArchivingPlan},
        {kSectionCreation, L"UseMethod", S, L"No", L"No", &m_bUseMethod},
        {kSectionCreation, L"UsePlan", S, L"No", L"No", &m_bUsePlan},
        {kSectionEncryption, L"EnableEncryption", S, L"Yes", L"No", &m_bEnableEncryption},
        {kSectionEncryption, L"EncryptionMethod", N, L"0", L"0", &m_nEncryptionMethod},
        {kSectionEncryption, L"EnableRulesForPasswords", S, L"No", L"No", &m_bEnableRulesForPasswords},
        {kSectionEncryption, L"RuleForPasswords", N, L"0", L"1", &m_nRuleForPasswords},
        {kSectionPack, L"PackFilesWithoutPaths", S, L"Yes", L"Yes", &m_bPackFilesWithoutPaths},
        {kSectionPack, L"PackFoldersWithoutPaths", S, L"Yes", L"No", &m_bPackFoldersWithoutPaths},
        {kSectionPack, L"AskBeforeUpdating", S, L"Yes", L"Yes", &m_bAskBeforeUpdating},
        {kSectionUnpack, L"UnpackFilesWithoutPaths", S, L"Yes", L"Yes", &m_iniUnpack.bFilesWithoutPaths},
        {kSectionUnpack, L"UnpackFoldersWithoutPaths", S, L"Yes", L"No", &m_iniUnpack.bFoldersWithoutPaths},
        {kSectionUnpack, L"UnpackArchivesWithoutPaths", S, L"No", L"No", &m_iniUnpack.bArchivesWithoutPaths},
        {kSectionUnpack, L"AskBeforeOverwriting", S, L"Yes", L"Yes", &m_iniUnpack.bAskBeforeOverwriting},
        {kSectionSystem, L"EnableDraggingFromArchiveToOtherApplications", S, L"Yes", L"Yes",
         &m_bEnableDraggingFromArchiveToOtherApplications},
        {kSectionSystem, L"EnableDraggingToArchiveFromOtherApplications", S, L"Yes", L"Yes",
         &m_bEnableDraggingToArchiveFromOtherApplications},
        {kSectionSystem, L"EnableUnpackingArchivesWhileDraggingFromOtherApplications", S, L"Yes", L"Yes",
         &m_bEnableUnpackingArchivesWhileDraggingFromOtherApplications},
        {kSectionSystem, L"EnableDoubleClickToOpenAFileFromArchive", S, L"Yes", L"Yes",
         &m_bEnableDoubleClickToOpenAFileFromArchive},
        {kSectionInterface, L"RefreshArchiveBrowserTreeWithAddingOfEachItem", S, L"No", L"Yes",
         &m_bRefreshArchiveBrowserTreeWithAddingOfEachItem},
        {kSectionInterface, L"RefreshFileBrowserTreeWithAddingOfEachItem", S, L"No", L"Yes",
         &m_bRefreshFileBrowserTreeWithAddingOfEachItem},
        {kSectionInterface, L"DraggingImageForModeClearType", N, L"2", L"2", &m_nDraggingImageForModeClearType},
        {kSectionInterface, L"EnableShowTooltipForToolbars", S, L"Yes", L"Yes", &m_bEnableShowTooltipForToolbars},
        {kSectionInterface, L"EnableShowTooltipForBackOrForwardMenu", Form::SwitchUnlessNo, L"No", L"No",
         &m_bEnableShowTooltipForBackOrForwardMenu},
        {kSectionInterface, L"EnableShowTooltipForBookmarksMenu", S, L"Yes", L"Yes",
         &m_bEnableShowTooltipForBookmarksMenu},
        {kSectionInterface, L"ArchiveHistoryStepsShown", N, L"5", L"5", &m_nArchiveHistoryStepsShown},
        {kSectionInterface, L"FileHistoryStepsShown", N, L"5", L"5", &m_nFileHistoryStepsShown},
        {kSectionInterface, L"ShowArchivesInQuickAccessArchiveBrowser", S, L"Yes", L"Yes",
         &m_bShowArchivesInQuickAccessArchiveBrowser},
        {kSectionInterface, L"ShowFoldersInQuickAccessArchiveBrowser", S, L"Yes", L"Yes",
         &m_bShowFoldersInQuickAccessArchiveBrowser},
        {kSectionInterface, L"ShowFilesInQuickAccessFileBrowser", S, L"Yes", L"Yes",
         &m_bShowFilesInQuickAccessFileBrowser},
        {kSectionInterface, L"ShowFoldersInQuickAccessFileBrowser", S, L"Yes", L"Yes",
         &m_bShowFoldersInQuickAccessFileBrowser},
        {kSectionShell, L"AddToArchive", S, L"Yes", L"Yes", &m_bAddToArchive},
        {kSectionShell, L"AddToArchiveFileName", S, L"Yes", L"Yes", &m_bAddToArchiveFileName},
        {kSectionShell, L"AddToArchiveAndEMail", S, L"Yes", L"Yes", &m_bAddToArchiveAndEMail},
        {kSectionShell, L"AddToArchiveFileNameAndEMail", S, L"Yes", L"Yes", &m_bAddToArchiveFileNameAndEMail},
        {kSectionShell, L"Find", S, L"Yes", L"Yes", &m_bFind},
        {kSectionShell, L"ExtractTo", S, L"Yes", L"Yes", &m_bExtractTo},
        {kSectionShell, L"ExtractHere", S, L"Yes", L"Yes", &m_bExtractHere},
        {kSectionShell, L"ExtractToFolderName", S, L"Yes", L"Yes", &m_bExtractToFolderName},
        {kSectionShell, L"ExtractHereUsingFileNamesForFolders", S, L"Yes", L"Yes",
         &m_bExtractHereUsingFileNamesForFolders},
        {kSectionShell, L"CascadedMenu", S, L"Yes", L"Yes", &m_bCascadedMenu},
        {kSectionShell, L"ShowIcons", S, L"Yes", L"Yes", &m_bShowIcons},
        {kSectionCloud, L"EnableOneDrive", S, L"No", L"No", &m_bEnableOneDrive},
        {kSectionCloud, L"OneDriveUserFolder", T, L"Empty", L"Empty", &m_strOneDriveUserFolder},
        {kSectionCloud, L"EnableDropbox", S, L"No", L"No", &m_bEnableDropbox},
        {kSectionCloud, L"DropboxUserFolder", T, L"Empty", L"Empty", &m_strDropboxUserFolder},
        {kSectionCloud, L"EnableGoogleDrive", S, L"No", L"No", &m_bEnableGoogleDrive},
        {kSectionCloud, L"GoogleDriveUserFolder", T, L"Empty", L"Empty", &m_strGoogleDriveUserFolder},
        {kSectionCloud, L"EnableSugarSync", S, L"No", L"No", &m_bEnableSugarSync},
        {kSectionCloud, L"EnableBox", S, L"No", L"No", &m_bEnableBox},
        {kSectionCloud, L"BoxUserFolder", T, L"Empty", L"Empty", &m_strBoxUserFolder},
        {kSectionCloud, L"EnableiCloudDrive", S, L"No", L"No", &m_bEnableiCloudDrive},
        {kSectionCloud, L"iCloudDriveUserFolder", T, L"Empty", L"Empty", &m_striCloudDriveUserFolder},
    };
    struct SPECIAL { const wchar_t* pszEnable; BYTE* pEnable; const wchar_t* pszFolder; CString* pFolder; };
    // The special folders share one pattern, a switch and a folder text, so the loop below turns
    // an entry here into two rows with the same defaults: off, and the word "Empty".
    const SPECIAL specials[] = {
        {L"EnableDesktop", &m_bEnableDesktop, L"DesktopUserFolder", &m_strDesktopUserFolder},
        {L"EnableDownloads", &m_bEnableDownloads, L"DownloadsUserFolder", &m_strDownloadsUserFolder},
        {L"EnableDocuments", &m_bEnableDocuments, L"DocumentsUserFolder", &m_strDocumentsUserFolder},
        {L"EnableMusic", &m_bEnableMusic, L"MusicUserFolder", &m_strMusicUserFolder},
        {L"EnablePictures", &m_bEnablePictures, L"PicturesUserFolder", &m_strPicturesUserFolder},
        {L"EnableVideos", &m_bEnableVideos, L"VideosUserFolder", &m_strVideosUserFolder},
    };
    for (const SPECIAL& special : specials) {
        keys.push_back({kSectionSpecial, special.pszEnable, S, L"No", L"No", special.pEnable});
        keys.push_back({kSectionSpecial, special.pszFolder, T, L"Empty", L"Empty", special.pFolder});
    }
    return keys;
}

bool CVeskZipOptions::IsKeyInGroup(const OPTIONKEY& key, int group)
{
    // Holding the section as a CString makes the comparisons go by text; two bare pointers would
    // be compared by address.
    CString section = key.pszSection;
    switch (group) {
    case groupShell:
        return section == kSectionShell;
    case groupCloud:
        return section == kSectionCloud;
    case groupSpecial:
        return section == kSectionSpecial;
    default:
        // The main group is whatever the three named groups leave over, so a row with a new
        // section name falls into it without further change, and no row belongs to two groups.
        return section != kSectionShell && section != kSectionCloud && section != kSectionSpecial;
    }
}

void CVeskZipOptions::ReadKeys(const CIniFile& ini, int group)
{
    for (const OPTIONKEY& key : GetKeyTable()) {
        if (!IsKeyInGroup(key, group))
            continue;
        switch (key.form) {
        // "Yes" in any letter case switches the option on and other text switches it off, so a
        // value of "1" reads as off here.
        case Form::Switch:
            *static_cast<BYTE*>(key.pMember) =
                ini.GetString(key.pszSection, key.pszKey, key.pszMissing).CompareNoCase(L"Yes") == 0;
            break;
        // The reverse test: anything but "No" switches the option on, so "1" reads as on. The
        // missing-key text "No" still gives off.
        case Form::SwitchUnlessNo:
            *static_cast<BYTE*>(key.pMember) =
                ini.GetString(key.pszSection, key.pszKey, key.pszMissing).CompareNoCase(L"No") != 0;
            break;
        // The table keeps its defaults as text, so the fallback is converted first: "-1" becomes
        // the int -1.
        case Form::Number:
            *static_cast<int*>(key.pMember) =
                ini.GetInt(key.pszSection, key.pszKey, static_cast<int>(std::wcstol(key.pszMissing, nullptr, 10)));
            break;
        // A missing key leaves its default text in the member, which for the text rows is the word
        // "Empty" and not an empty string. Code that tests such a member has to expect that word.
        case Form::Text:
            *static_cast<CString*>(key.pMember) = ini.GetString(key.pszSection, key.pszKey, key.pszMissing);
            break;
        }
    }
    // The history counts belong to the Interface section and so are fresh only after the main
    // group was read. A count outside 5 to 20 goes back to 5 and not to the nearer limit: 21 gives
    // 5.
    if (group == groupMain) {
        if (m_nArchiveHistoryStepsShown < 5 || m_nArchiveHistoryStepsShown > 20)
            m_nArchiveHistoryStepsShown = 5;
        if (m_nFileHistoryStepsShown < 5 || m_nFileHistoryStepsShown > 20)
            m_nFileHistoryStepsShown = 5;
    }
}

bool CVeskZipOptions::WriteKeys(CIniFile& ini, int group, bool bFirstRun)
{
    for (const OPTIONKEY& key : GetKeyTable()) {
        if (!IsKeyInGroup(key, group))
            continue;
        CString value;
        // On a first run the members are ignored and the table's own texts are written. Otherwise
        // a number is printed in decimal, a text is passed through, and both switch forms are
        // written as "Yes" or "No", which ReadKeys reads back to the same state.
        if (bFirstRun) {
            value = key.pszFirstRun;
        } else if (key.form == Form::Number) {
            value.Format(L"%d", *static_cast<int*>(key.pMember));
        } else if (key.form == Form::Text) {
            value = *static_cast<CString*>(key.pMember);
        } else {
            value = *static_cast<BYTE*>(key.pMember) ? L"Yes" : L"No";
        }
        // Stops at the first key that cannot be set; the keys before it stay changed in ini.
        if (!ini.SetString(key.pszSection, key.pszKey, value))
            return false;
    }
    return true;
}

void CVeskZipOptions::ReadPlans(const CIniFile& ini)
{
    // Both lists are rebuilt from the file, so plans and rules held only in memory are lost here.
    m_arrPlanRules.RemoveAll();
    m_arrPlans.RemoveAll();
    // The limit equals kMaxPlans, so the numbers GetNewPlanNumber hands out are within the range
    // read back.
    for (int plan = 1; plan <= 10; ++plan) {
        CString key;
        // The same text has two uses: "Plan#03" is the key of the plan's name in [Plans] and the
        // name of the section that holds its rules.
        key.Format(L"Plan#%02d", plan);
        CString name = ini.GetString(L"Plans", key);
        // A number without a name is skipped together with its rules, so a plan's position in
        // m_arrPlans can differ from its number.
        if (name.IsEmpty())
            continue;
        CString entry;
        entry.Format(L"#%02d %s", plan, name);
        m_arrPlans.Add(entry);
        for (const CString& rule : ini.GetKeyNames(key)) {
            // With plan 3, the key "TXT#1,9" and the value "1" give "#03TXT#1,9=1", the form that
            // ParsePlanRule and BuildPlanMethodMap take apart.
            entry.Format(L"#%02d%s=%s", plan, rule, ini.GetString(key, rule, L"1"));
            m_arrPlanRules.Add(entry);
        }
    }
}

void CVeskZipOptions::ReadOptions(const CIniFile& ini)
{
    ReadPlans(ini);
    ReadKeys(ini, groupMain);

    m_arrEnabledArchiveTypes.RemoveAll();
    m_arrDisabledArchiveTypes.RemoveAll();
    // ZIP is enabled without asking the file and comes first in the list.
    m_arrEnabledArchiveTypes.Add(L"ZIP");
    for (const CString& type : m_arrAdditionalArchiveTypes) {
        CString name = type;
        name.MakeUpper();
        // A type with no key in the file falls back to "1" and is enabled; any value other than
        // "1" puts it in the disabled list. Each listed type therefore ends up in exactly one of
        // the two lists, under its upper-case name.
        if (ini.GetString(L"Additional archives", name, L"1").CompareNoCase(L"1") == 0)
            m_arrEnabledArchiveTypes.Add(name);
        else
            m_arrDisabledArchiveTypes.Add(name);
    }

    // Only a section written exactly "Custom archives" counts.
    m_arrCustomArchives.RemoveAll();
    for (const CString& section : ini.GetSectionNames()) {
        if (section != L"Custom archives")
            continue;
        for (const CString& key : ini.GetKeyNames(section))
            m_arrCustomArchives.Add(key + L"=" + ini.GetString(section, key, L"1"));
        // The first match ends the search, so the entries of that section are added once.
        break;
    }

    ReadKeys(ini, groupShell);
    ReadKeys(ini, groupCloud);
    ReadKeys(ini, groupSpecial);
}

bool CVeskZipOptions::LoadOptions()
{
    // Clears the message of an earlier call, so a text found afterwards belongs to this load.
    m_strOptionsError.Empty();
    CString path = GetOptionsFilePath();
    CIniFile ini(path);
    bool ok = true;
    // Without an application-data folder the options keep their missing-key values.
    if (!path.IsEmpty()) {
        // The folder is prepared before the file, because the first save below needs a place to
        // write to.
        CString folder = GetParentPath(path);
        if (GetFileAttributesW(folder) != FILE_ATTRIBUTE_DIRECTORY)
            CVeskBookmarksTree::CreateFolderPath(folder);
        // A missing file means a first run: the defaults are saved before ini.Load, so the load
        // that follows can read them like any other file. If the save fails, loading is still
        // tried, but a later success does not turn ok back to true.
        if (GetFileStatus(path).dwAttributes == INVALID_FILE_ATTRIBUTES)
            ok = SaveOptions(true);
        if (!ini.Load()) {
            m_strOptionsError = ini.GetLastError();
            ok = false;
        }
    }
    // Runs after a failure as well, so the members receive values either way: what ini does not
    // hold comes from the missing-key defaults. A false result thus reports a file problem, not
    // unset options.
    ReadOptions(ini);
    return ok;
}

void CVeskZipOptions::BuildPlanMap(const CString& strPlan)
{
    // strPlan has to be the bare prefix, such as "#03". A whole entry like "#03 Docs" equals no
    // rule's first three characters and would leave the map empty. The map is a snapshot, so it
    // has to be built again after the rules change.
    BuildPlanMethodMap(m_arrPlanRules, strPlan, m_mapPlanMethods);
}
