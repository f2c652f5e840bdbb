/*
 * Writes the options into veskzip.ini, either as first-run values or from the option members.
 * SaveOptions loads the present file into a CIniFile, lets WriteOptions change that copy in
 * memory, and calls Save only when every step succeeded, so a failed step leaves the file on disk
 * as it was. The plan functions rely on the fixed "#NN" text at the start of each plan and rule
 * entry, which ties a rule to its plan and names the ini section.
 */
#include "veskzip/options/VeskZipOptions.h"

#include "platform/FileSystem.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include <algorithm>

namespace {

// A built-in plan. It holds no number, because its place in kFirstRunPlans gives it one.
struct FIRSTRUNPLAN
{
    const wchar_t* pszName;
    const wchar_t* pszRules; // keys separated by ";", each with the value "1"
};

// The order sets the plan numbers: "For documents" becomes Plan#01, "Max compression" Plan#02 and
// "Fast" Plan#03.
const FIRSTRUNPLAN kFirstRunPlans[] = {
    {L"For documents",
     L"DEFAULT#1,6;TXT#4,16;RTF#4,16;DOC#4,16;XLS#4,16;PPT#3,9;DOCX#3,9;XLSX#3,9;PPTX#3,9;ODT#3,9;ODS#3,9;"
     L"ODP#3,9;PDF#3,9"},
    {L"Max compression", L"DEFAULT#3,9;TXT#4,16;RTF#4,16;DOC#4,16;XLS#4,16"},
    {L"Fast",
     L"DEFAULT#1,6;EXE#0,0;DLL#0,0;MSI#0,0;DOCX#0,0;XLSX#0,0;PPT#0,0;PPTX#0,0;PDF#0,0;ODT#0,0;ODS#0,0;"
     L"ODP#0,0;JPG#0,0;GIF#0,0;PNG#0,0;MP3#0,0"},
};

// Splits "key=value" at its last "=".
void SplitAtLastEquals(const CString& text, CString& key, CString& value)
{
    // The last "=" is used so that a key may itself hold one: "A=B#EXT=1" gives the key "A=B#EXT"
    // and the value "1".
    int eq = text.ReverseFind(L'=');
    if (eq < 0) {
        key = text;
        value.Empty();
    } else {
        key = text.Left(eq);
        value = text.Mid(eq + 1);
    }
}

} // namespace

bool CVeskZipOptions::WriteFirstRunPlans(CIniFile& ini)
{
    int plan = 0;
    for (const FIRSTRUNPLAN& first : kFirstRunPlans) {
        CString key;
        // Two digits keep the "#NN" part three characters long, the length that WritePlans cuts
        // off with Left(3).
        key.Format(L"Plan#%02d", ++plan);
        if (!ini.SetString(L"Plans", key, first.pszName))
            return false;
    }
    // The count starts again so that each rule section gets the number under which its plan was
    // named above.
    plan = 0;
    for (const FIRSTRUNPLAN& first : kFirstRunPlans) {
        CString section;
        section.Format(L"Plan#%02d", ++plan);
        CString rules = first.pszRules;
        int start = 0;
        for (CString rule = rules.Tokenize(L";", start); !rule.IsEmpty(); rule = rules.Tokenize(L";", start)) {
            if (!ini.SetString(section, rule, L"1"))
                return false;
        }
    }
    return true;
}

bool CVeskZipOptions::WritePlans(CIniFile& ini)
{
    // The old [Plans] names tell which rule sections exist, so this loop must run before [Plans]
    // itself is deleted. Otherwise the rules of a deleted plan would stay in the file.
    for (int plan = 1; plan <= 10; ++plan) {
        CString key;
        key.Format(L"Plan#%02d", plan);
        if (!ini.GetString(L"Plans", key).IsEmpty())
            ini.DeleteSection(key);
    }
    ini.DeleteSection(L"Plans");
    for (const CString& plan : m_arrPlans) {
        // "#01 Fast" gives the key "Plan#01" and, past the space at index 3, the value "Fast".
        if (!ini.SetString(L"Plans", L"Plan" + plan.Left(3), plan.Mid(4)))
            return false;
    }
    for (const CString& plan : m_arrPlans) {
        CString prefix = plan.Left(3);
        CString section = L"Plan" + prefix;
        for (const CString& rule : m_arrPlanRules) {
            // A rule whose number matches no plan in m_arrPlans is never written.
            if (rule.Left(3) != prefix)
                continue;
            CString key, value;
            // "#01TXT#4,16=1" loses its first three characters and splits into the key "TXT#4,16"
            // and the value "1".
            SplitAtLastEquals(rule.Mid(3), key, value);
            if (!ini.SetString(section, key, value))
                return false;
        }
    }
    return true;
}

bool CVeskZipOptions::WriteArchiveTypes(CIniFile& ini, bool bFirstRun)
{
    if (bFirstRun) {
        for (const CString& type : m_arrAdditionalArchiveTypes) {
            CString name = type;
            name.MakeUpper();
            // The search uses the type as listed, not the upper-case name, since both lists are
            // compared in their own spelling.
            const bool bOn = std::find(m_arrFirstRunArchiveTypes.begin(), m_arrFirstRunArchiveTypes.end(), type) !=
                             m_arrFirstRunArchiveTypes.end();
            if (!ini.SetString(L"Additional archives", name, bOn ? L"1" : L"0"))
                return false;
        }
        return true;
    }
    // Starts at 1 because entry 0 is "ZIP", which gets no switch in the file.
    for (int i = 1; i < m_arrEnabledArchiveTypes.GetSize(); ++i) {
        CString name = m_arrEnabledArchiveTypes[i];
        if (!ini.SetString(L"Additional archives", name.MakeUpper(), L"1"))
            return false;
    }
    for (const CString& type : m_arrDisabledArchiveTypes) {
        CString name = type;
        if (!ini.SetString(L"Additional archives", name.MakeUpper(), L"0"))
            return false;
    }
    return true;
}

bool CVeskZipOptions::WriteCustomArchives(CIniFile& ini)
{
    // Cleared first so that entries removed from m_arrCustomArchives also leave the file.
    ini.DeleteSection(L"Custom archives");
    for (const CString& custom : m_arrCustomArchives) {
        CString key, value;
        SplitAtLastEquals(custom, key, value);
        if (!ini.SetString(L"Custom archives", key, value))
            return false;
    }
    return true;
}

bool CVeskZipOptions::WriteOptions(CIniFile& ini, bool bFirstRun)
{
    // The chain stops at the first failure, so GetLastError below still tells of that step. The
    // ini may then be half changed and must not be saved.
    bool ok = bFirstRun ? WriteFirstRunPlans(ini) : WritePlans(ini);
    ok = ok && WriteKeys(ini, groupMain, bFirstRun);
    ok = ok && WriteArchiveTypes(ini, bFirstRun);
    // A first run leaves the custom archives section as it is.
    ok = ok && (bFirstRun || WriteCustomArchives(ini));
    ok = ok && WriteKeys(ini, groupShell, bFirstRun);
    ok = ok && WriteKeys(ini, groupCloud, bFirstRun);
    ok = ok && WriteKeys(ini, groupSpecial, bFirstRun);
    if (!ok)
        m_strOptionsError = ini.GetLastError();
    return ok;
}

bool CVeskZipOptions::SaveOptions(bool bFirstRun)
{
    m_strOptionsError.Empty();
    CString path = GetOptionsFilePath();
    if (path.IsEmpty()) {
        m_strOptionsError = L"The folder for the options file cannot be determined.";
        return false;
    }
    CString folder = GetParentPath(path);
    if (GetFileAttributesW(folder) != FILE_ATTRIBUTE_DIRECTORY)
        CVeskBookmarksTree::CreateFolderPath(folder);
    // Keep what the file holds besides the options; a file that cannot be
    // read is not replaced.
    CIniFile ini(path);
    if (!ini.Load()) {
        m_strOptionsError = ini.GetLastError();
        return false;
    }
    bool ok = WriteOptions(ini, bFirstRun);
    if (!bFirstRun) {
        // The archive browser's copy follows the list even when the file could not be written.
        OnEnabledArchiveTypesSaved();
    }
    if (!ok)
        return false;
    // Up to here only the copy in memory has changed.
    if (!ini.Save()) {
        m_strOptionsError = ini.GetLastError();
        return false;
    }
    return true;
}
