/*
 * Fills the shell extension's members from the user's options file, so that menu, dialog and
 * packing work from the same settings. LoadSettings asks GetOptionsPath for the file, and if it is
 * missing or unreadable the members read from it keep the values they had. The numbers are stored
 * as found; the code that uses them has to check their range.
 */
#include "veskzipext/VeskZipShellExt.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"

namespace {

// Only "Yes" counts as true, in any case; "1" or "True" reads as false. The default is given as
// text and goes through the same comparison.
bool ReadBool(const CIniFile& ini, const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)
{
    return ini.GetString(section, key, defaultValue).CompareNoCase(L"Yes") == 0;
}

// Shell extension switches in the order of the verb codes.
constexpr const wchar_t* kVerbKeys[VERB_COUNT] = {
    L"AddToArchiveFileNameAndEMail", L"AddToArchiveAndEMail", L"AddToArchiveFileName", L"AddToArchive",
    L"ExtractHereUsingFileNamesForFolders", L"ExtractToFolderName", L"ExtractHere", L"ExtractTo", L"Find",
};

} // namespace

CString CVeskZipShellExt::GetOptionsPath()
{
    const CString appData = GetAppDataFolder();
    // An empty result tells LoadSettings that there is no file to look for; without the test the
    // path would start at the root folder.
    return appData.IsEmpty() ? CString() : appData + L"/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini";
}

void CVeskZipShellExt::LoadSettings()
{
    // The temporary folder is only named here: a menu never creates or
    // empties it, since the program or a mail program may still use its files.
    if (!m_bRightDrag) {
        // In a right drag m_strFolder keeps the value it already has.
        const CString temp = GetUserTempPath();
        m_strFolder = temp.IsEmpty() ? CString() : JoinPath(temp, L"Vesk-ZIP.Temp");
    }

    const CString path = GetOptionsPath();
    if (path.IsEmpty() || !GetFileStatus(path).bExists)
        return;
    CIniFile ini(path);
    // A file that cannot be read counts as none: the menu still comes, and the caller tells why.
    m_strSettingsError.Empty();
    if (!ini.Load()) {
        m_strSettingsError = L"The options file " + path + L" cannot be read: " + ini.GetLastError();
        return;
    }

    // The loop below appends, so a second load would list every plan twice if the arrays were not
    // emptied.
    m_arrPlanEntries.RemoveAll();
    m_arrPlans.RemoveAll();
    // The keys run from Plan#01 to Plan#10, and gaps are allowed: an empty number is skipped and
    // the later ones keep their own.
    for (int k = 1; k <= 10; ++k) {
        CString key;
        key.Format(L"Plan#%02d", k);
        const CString name = ini.GetString(L"Plans", key);
        if (name.IsEmpty())
            continue;
        CString entry;
        entry.Format(L"#%02d %s", k, name.GetString());
        m_arrPlans.Add(entry);
        // The plan's name is also the name of the section that holds its rules. If Plan#03 is
        // "Docs" and [Docs] has txt=1, the plan list gets "#03 Docs" and the entries get
        // "#03txt=1"; the shared "#03" ties them together.
        for (const CString& rule : ini.GetKeyNames(name)) {
            CString text;
            text.Format(L"#%02d%s=%s", k, rule.GetString(), ini.GetString(name, rule, L"1").GetString());
            m_arrPlanEntries.Add(text);
        }
    }

    // The default of -1 is no real level; ConvertMethodAndLevel and AskNameAndLevel both replace
    // it with the default of the method.
    m_nCompressionLevel = ini.GetInt(L"Creation and adding", L"CompressionLevel", -1);
    m_nCompressionMethod = ini.GetInt(L"Creation and adding", L"CompressionMethod", 0);
    m_strPlanPrefix = ini.GetString(L"Creation and adding", L"ArchivingPlan", L"Empty");
    m_bUseMethod = ReadBool(ini, L"Creation and adding", L"UseMethod", L"No");
    m_bUsePlan = ReadBool(ini, L"Creation and adding", L"UsePlan", L"No");

    m_bEncryption = ReadBool(ini, L"Encryption", L"EnableEncryption", L"No");
    m_nEncryptionMethod = ini.GetInt(L"Encryption", L"EncryptionMethod", 0);
    m_bPasswordRules = ReadBool(ini, L"Encryption", L"EnableRulesForPasswords", L"No");
    m_nPasswordRule = ini.GetInt(L"Encryption", L"RuleForPasswords", 1);

    m_bPackFilesWithoutPaths = ReadBool(ini, L"Pack", L"PackFilesWithoutPaths", L"Yes");
    m_bPackFoldersWithoutPaths = ReadBool(ini, L"Pack", L"PackFoldersWithoutPaths", L"No");
    m_bAskBeforeUpdating = ReadBool(ini, L"Pack", L"AskBeforeUpdating", L"Yes");

    m_bUnpackFilesWithoutPaths = ReadBool(ini, L"Unpack", L"UnpackFilesWithoutPaths", L"Yes");
    m_bUnpackFoldersWithoutPaths = ReadBool(ini, L"Unpack", L"UnpackFoldersWithoutPaths", L"No");
    m_bUnpackArchivesWithoutPaths = ReadBool(ini, L"Unpack", L"UnpackArchivesWithoutPaths", L"No");
    m_bAskBeforeOverwriting = ReadBool(ini, L"Unpack", L"AskBeforeOverwriting", L"Yes");

    // Emptied for the same reason as the plans, then filled with "key=value" texts.
    m_arrCustomArchives.RemoveAll();
    for (const CString& key : ini.GetKeyNames(L"Custom archives"))
        m_arrCustomArchives.Add(key + L"=" + ini.GetString(L"Custom archives", key, L"1"));

    // The verb code is the index into both arrays. A new code needs its key name at the same place
    // in kVerbKeys, as the array is sized by VERB_COUNT and would otherwise end in a null pointer.
    for (int code = 0; code < VERB_COUNT; ++code)
        m_bVerbShown[code] = ReadBool(ini, L"Shell extension", kVerbKeys[code], L"Yes");
    m_bCascadedMenu = ReadBool(ini, L"Shell extension", L"CascadedMenu", L"Yes");
    m_bShowIcons = ReadBool(ini, L"Shell extension", L"ShowIcons", L"Yes");
}
