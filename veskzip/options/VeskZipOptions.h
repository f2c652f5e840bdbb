#pragma once

#include "platform/Collections.h"
#include "platform/IniFile.h"
#include "platform/Types.h"
#include "veskzipcore/common/Records.h"

#include <vector>

// The program's options as the main frame holds them: one member per key of
// veskzip.ini, named after the key, and the lists built from the plan,
// archive-type and custom-archive sections. CMainFrame derives from it, so
// these are the frame's option members; the class itself needs no window.
class CVeskZipOptions
{
public:
    CVeskZipOptions();
    virtual ~CVeskZipOptions() = default;

    // Fills m_arrAdditionalArchiveTypes, m_arrFirstRunArchiveTypes and
    // m_arrArchiveExtensions afresh from the switches of the registered formats.
    void FillArchiveTypeLists();

    // The options file: <application-data folder>/Vesk Systems/Vesk-ZIP
    // Archiver/veskzip.ini; empty when the application-data folder is unknown.
    CString GetOptionsFilePath() const;

    // Fills every option member from the file, writing the first-run file
    // first when there is none. False when the file could not be read or the
    // first-run file could not be written (GetOptionsError tells); the
    // options are loaded all the same, from what could be read.
    bool LoadOptions();
    // Writes the first-run values (bFirstRun) or all option members, keeping
    // whatever else the file holds. False, with the file left as it was, when
    // a value cannot be stored or the file cannot be read or written.
    bool SaveOptions(bool bFirstRun);
    // Rebuilds m_mapPlanMethods from the rules of the plan "#NN".
    void BuildPlanMap(const CString& strPlan);

    const CString& GetOptionsError() const { return m_strOptionsError; }

    // Fills the options from an ini in memory (the reading half of LoadOptions).
    void ReadOptions(const CIniFile& ini);
    // Writes the options into an ini in memory (the writing half of SaveOptions).
    bool WriteOptions(CIniFile& ini, bool bFirstRun);

    // [Creation and adding]
    BYTE m_bAskBeforeCreation = 0;
    int m_nCompressionLevel = -1;
    int m_nCompressionMethod = 0;
    CString m_strArchivingPlan = L"Empty";
    BYTE m_bUseMethod = 0;
    BYTE m_bUsePlan = 0;
    // [Encryption]
    BYTE m_bEnableEncryption = 0;
    int m_nEncryptionMethod = 0;
    BYTE m_bEnableRulesForPasswords = 0;
    int m_nRuleForPasswords = 1;
    // [Pack]
    BYTE m_bPackFilesWithoutPaths = 1;
    BYTE m_bPackFoldersWithoutPaths = 0;
    BYTE m_bAskBeforeUpdating = 1;
    // [Unpack]: files, folders, archives without paths, ask before overwriting.
    INIUNPACK m_iniUnpack;
    // [System]
    BYTE m_bEnableDraggingFromArchiveToOtherApplications = 1;
    BYTE m_bEnableDraggingToArchiveFromOtherApplications = 1;
    BYTE m_bEnableUnpackingArchivesWhileDraggingFromOtherApplications = 1;
    BYTE m_bEnableDoubleClickToOpenAFileFromArchive = 1;
    // [Interface]
    BYTE m_bRefreshArchiveBrowserTreeWithAddingOfEachItem = 1;
    BYTE m_bRefreshFileBrowserTreeWithAddingOfEachItem = 1;
    int m_nDraggingImageForModeClearType = 2;
    BYTE m_bEnableShowTooltipForToolbars = 1;
    BYTE m_bEnableShowTooltipForBackOrForwardMenu = 0;
    BYTE m_bEnableShowTooltipForBookmarksMenu = 1;
    int m_nArchiveHistoryStepsShown = 5;
    int m_nFileHistoryStepsShown = 5;
    BYTE m_bShowArchivesInQuickAccessArchiveBrowser = 1;
    BYTE m_bShowFoldersInQuickAccessArchiveBrowser = 1;
    BYTE m_bShowFilesInQuickAccessFileBrowser = 1;
    BYTE m_bShowFoldersInQuickAccessFileBrowser = 1;
    // [Shell extension]
    BYTE m_bAddToArchive = 1;
    BYTE m_bAddToArchiveFileName = 1;
    BYTE m_bAddToArchiveAndEMail = 1;
    BYTE m_bAddToArchiveFileNameAndEMail = 1;
    BYTE m_bFind = 1;
    BYTE m_bExtractTo = 1;
    BYTE m_bExtractHere = 1;
    BYTE m_bExtractToFolderName = 1;
    BYTE m_bExtractHereUsingFileNamesForFolders = 1;
    BYTE m_bCascadedMenu = 1;
    BYTE m_bShowIcons = 1;
    // [CloudDrives]
    BYTE m_bEnableOneDrive = 0;
    CString m_strOneDriveUserFolder = L"Empty";
    BYTE m_bEnableDropbox = 0;
    CString m_strDropboxUserFolder = L"Empty";
    BYTE m_bEnableGoogleDrive = 0;
    CString m_strGoogleDriveUserFolder = L"Empty";
    BYTE m_bEnableSugarSync = 0;
    BYTE m_bEnableBox = 0;
    CString m_strBoxUserFolder = L"Empty";
    BYTE m_bEnableiCloudDrive = 0;
    CString m_striCloudDriveUserFolder = L"Empty";
    // [SpecialFolders]
    BYTE m_bEnableDesktop = 0;
    CString m_strDesktopUserFolder = L"Empty";
    BYTE m_bEnableDownloads = 0;
    CString m_strDownloadsUserFolder = L"Empty";
    BYTE m_bEnableDocuments = 0;
    CString m_strDocumentsUserFolder = L"Empty";
    BYTE m_bEnableMusic = 0;
    CString m_strMusicUserFolder = L"Empty";
    BYTE m_bEnablePictures = 0;
    CString m_strPicturesUserFolder = L"Empty";
    BYTE m_bEnableVideos = 0;
    CString m_strVideosUserFolder = L"Empty";

    // "#NN name" per plan; "#NNkey=value" per plan rule.
    CStringArray m_arrPlans;
    CStringArray m_arrPlanRules;
    // Archive type names the browsers open ("ZIP" first) and those switched off.
    CStringArray m_arrEnabledArchiveTypes;
    CStringArray m_arrDisabledArchiveTypes;
    // "description#EXT=value" per custom archive.
    CStringArray m_arrCustomArchives;
    // Upper-case extension (or "DEFAULT") to "method,level" of the chosen plan.
    CMapStringToString m_mapPlanMethods;

    // The Options dialog's working copies of the plan lists: filled when it
    // opens, copied back into m_arrPlans and m_arrPlanRules only on its OK.
    CStringArray m_arrEditPlans;
    CStringArray m_arrEditPlanRules;
    // Settings the running program reads only at start-up that the Options
    // dialog's OK changed: the frame asks for a restart when one is set.
    BYTE m_bArchiveTypesChanged = 0;
    BYTE m_bAssociationsChanged = 0;
    BYTE m_bZipAssociationChanged = 0;
    BYTE m_bCustomArchivesChanged = 0;
    BYTE m_bQuickAccessChanged = 0;
    BYTE m_bOneDriveChanged = 0;
    BYTE m_bDropboxChanged = 0;
    BYTE m_bGoogleDriveChanged = 0;
    BYTE m_bSugarSyncChanged = 0;
    BYTE m_bBoxChanged = 0;
    BYTE m_biCloudDriveChanged = 0;
    BYTE m_bDesktopChanged = 0;
    BYTE m_bDownloadsChanged = 0;
    BYTE m_bDocumentsChanged = 0;
    BYTE m_bMusicChanged = 0;
    BYTE m_bPicturesChanged = 0;
    BYTE m_bVideosChanged = 0;
    void ClearChangeFlags();
    bool IsAnyChangeFlagSet() const;

    // The optional archive type names (the 19 built-in ones, "CAB" to "EXE")
    // and the archive extensions with their dot (the 18 built-in ones, no ".EXE").
    CStringArray m_arrAdditionalArchiveTypes;
    CStringArray m_arrArchiveExtensions;
    // The type names whose first-run value is "1" (all but "EXE" built in).
    CStringArray m_arrFirstRunArchiveTypes;
    // The user's application-data folder; empty when it cannot be determined.
    CString m_strAppDataFolder;

protected:
    // Called after a save refreshed m_arrEnabledArchiveTypes, so the archive
    // browser can take its own copy of the list.
    virtual void OnEnabledArchiveTypesSaved() {}

private:
    enum class Form { Switch, SwitchUnlessNo, Number, Text };
    // [Creation and adding] to [Interface]; [Shell extension]; [CloudDrives]; [SpecialFolders].
    enum Group { groupMain, groupShell, groupCloud, groupSpecial };
    struct OPTIONKEY
    {
        const wchar_t* pszSection;
        const wchar_t* pszKey;
        Form form;
        const wchar_t* pszFirstRun;
        const wchar_t* pszMissing;
        void* pMember; // BYTE*, int* or CString* by form
    };
    // The keys of [Creation and adding] to [Interface], [Shell extension],
    // [CloudDrives] and [SpecialFolders], in file order.
    std::vector<OPTIONKEY> GetKeyTable();
    static bool IsKeyInGroup(const OPTIONKEY& key, int group);
    void ReadKeys(const CIniFile& ini, int group);
    bool WriteKeys(CIniFile& ini, int group, bool bFirstRun);
    void ReadPlans(const CIniFile& ini);
    bool WriteFirstRunPlans(CIniFile& ini);
    bool WritePlans(CIniFile& ini);
    bool WriteArchiveTypes(CIniFile& ini, bool bFirstRun);
    bool WriteCustomArchives(CIniFile& ini);

    CString m_strOptionsError;
};
