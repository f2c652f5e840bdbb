/*
 * Holds the decisions behind the name and compression dialog, free of any window code. The options
 * either go straight into the working values through ApplyPackOptionRules, or become a preset for
 * the dialog, whose answer returns through ApplyNameAndLevelChoice. Both ways turn list indexes
 * into ZIP method numbers with PackMethodFromIndex. Password copies made for checking are wiped
 * before they go out of scope.
 */
#include "veskzip/dialogs/NameAndLevelRules.h"

#include "veskzip/options/LevelLists.h"
#include "veskzip/options/VeskZipOptions.h"

#include <cwctype>

void WipeString(CString& text)
{
    std::wstring& s = text.str();
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as dead
    // stores. It must happen before clear, after which the size is 0 and the loop would do
    // nothing.
    volatile wchar_t* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
    s.shrink_to_fit();
}

void CPackValues::WipePackPassword()
{
    m_bPackEncrypt = 0;
    WipeString(m_strPackPassword);
}

int PackMethodFromIndex(int nMethod)
{
    static const int kNumbers[] = {0, 8, 12, 14, 98};
    return nMethod >= 0 && nMethod <= 4 ? kNumbers[nMethod] : -1;
}

int DefaultPackLevel(int nZipMethod)
{
    switch (nZipMethod) {
    case 8:
        return 6;
    case 12:
        return 1;
    case 14:
        return 5;
    case 98:
        return 8;
    default:
        return -1;
    }
}

bool IsNameDialogNeeded(const CVeskZipOptions& options, bool bCreation)
{
    return (options.m_bUseMethod && options.m_nCompressionLevel == -2) || (!options.m_bUseMethod && !options.m_bUsePlan) ||
           (bCreation && options.m_bAskBeforeCreation);
}

// Index 2 with level -1 gives method 12 and its default level 1. Index 0 gives method 0, which has
// no default, so the level already in values stays.
void ApplyPackOptionRules(const CVeskZipOptions& options, CPackValues& values)
{
    if (options.m_bUsePlan) {
        values.m_bPackUsePlan = 1;
        values.m_bPackUseMethod = 0;
        return;
    }
    values.m_bPackUseMethod = 1;
    values.m_bPackUsePlan = 0;
    const int method = PackMethodFromIndex(options.m_nCompressionMethod);
    if (method < 0)
        return;
    values.m_nPackMethod = method;
    if (options.m_nCompressionLevel != -1)
        values.m_nPackLevel = options.m_nCompressionLevel;
    else if (DefaultPackLevel(method) >= 0)
        values.m_nPackLevel = DefaultPackLevel(method);
}

NAMEANDLEVELPRESET GetNameAndLevelPreset(const CVeskZipOptions& options, const CString& name, bool bNameEditable)
{
    NAMEANDLEVELPRESET preset;
    preset.strArchiveName = name;
    preset.nMethod = options.m_nCompressionMethod;
    const int level = options.m_nCompressionLevel;
    // A stored level is a compression level, but the preset needs its position in the method's
    // list. Level -1, or -2 with a method in use, selects the list's default; in other cases the
    // index stays 0.
    if (level >= 0 && level <= 16) {
        preset.nLevel = IndexFromLevel(options.m_nCompressionMethod, level);
    } else if (level == -1 || (level == -2 && options.m_bUseMethod)) {
        const LEVELLIST list = GetLevelList(options.m_nCompressionMethod);
        preset.nLevel = list.nDefaultIndex < 0 ? 0 : list.nDefaultIndex;
    }
    preset.bNameEditable = bNameEditable;
    preset.bUseMethod = preset.bLevelEnabled = options.m_bUseMethod != 0;
    // The method goes first here: the plan is preset only when no method is in use.
    preset.bUsePlan = !options.m_bUseMethod && options.m_bUsePlan;
    preset.bEncryptionAllowed = options.m_bEnableEncryption != 0;
    if (options.m_nEncryptionMethod >= 0 && options.m_nEncryptionMethod <= 3) {
        preset.nEncryption = options.m_nEncryptionMethod;
    } else {
        preset.nEncryption = 0;
        // Only -1 lets the user pick the encryption; other values out of range give index 0 with
        // the list disabled.
        preset.bAskEncryption = options.m_nEncryptionMethod == -1;
    }
    return preset;
}

bool IsPasswordSpecial(wchar_t ch)
{
    static const wchar_t kSpecials[] = L"!@#$%^&*()-_+=;:,./?\\|`~[]{}";
    if (std::iswdigit(static_cast<wint_t>(ch)) || std::iswalpha(static_cast<wint_t>(ch)))
        return false;
    for (const wchar_t* p = kSpecials; *p; ++p)
        if (*p == ch)
            return true;
    return false;
}

// With rule 2, " abc12345 " followed by a line break is cut and trimmed to "abc12345": 8
// characters with a digit and a letter, so it is met. What counts as a letter follows the C
// locale.
bool IsPasswordRuleMet(int nRule, const CString& password)
{
    CString text = password;
    const int lineEnd = text.FindOneOf(L"\r\n");
    if (lineEnd >= 0)
        text = text.Left(lineEnd);
    text.Trim();
    bool bDigit = false, bLetter = false, bUpper = false, bLower = false, bSpecial = false;
    for (wchar_t ch : text.str()) {
        const wint_t c = static_cast<wint_t>(ch);
        bDigit = bDigit || std::iswdigit(c);
        bLetter = bLetter || std::iswalpha(c);
        bUpper = bUpper || std::iswupper(c);
        bLower = bLower || std::iswlower(c);
        bSpecial = bSpecial || IsPasswordSpecial(ch);
    }
    const int length = text.GetLength();
    // The result is collected instead of returned from the switch, so every rule passes the wipe
    // below.
    bool bMet;
    switch (nRule) {
    case 1:
        bMet = length >= 6;
        break;
    case 2:
        bMet = length >= 8 && bDigit && bLetter;
        break;
    case 3:
        bMet = length >= 10 && bDigit && bLetter && bSpecial;
        break;
    case 4:
        bMet = length >= 12 && bDigit && bUpper && bLower && bSpecial;
        break;
    default:
        bMet = true;
        break;
    }
    WipeString(text);
    return bMet;
}

bool ApplyNameAndLevelChoice(const NAMEANDLEVELCHOICE& choice, CPackValues& values, CString& message)
{
    // One filled field is enough to ask for encryption, so a confirmation without a password is
    // refused and not silently ignored.
    const bool bEncrypt =
        choice.bEncryptionAllowed && !(choice.strPassword.IsEmpty() && choice.strConfirm.IsEmpty());
    if (bEncrypt) {
        if (choice.bRulesOn && !IsPasswordRuleMet(choice.nRule, choice.strPassword)) {
            message = L"The password you entered does not match the established rule for checking passwords.";
            return false;
        }
        if (choice.strPassword != choice.strConfirm) {
            message = L"Password does not match the confirm password.";
            return false;
        }
    }
    // Writing starts only after both checks have passed, which keeps values unchanged on failure.
    // An index outside 0 to 4 falls back to method 98.
    const int method = PackMethodFromIndex(choice.nMethod);
    values.m_nPackMethod = method < 0 ? 98 : method;
    values.m_nPackLevel = choice.nLevel < 0 ? -1 : LevelFromIndex(choice.nMethod, choice.nLevel);
    values.m_strNewArchiveName = choice.strName;
    values.m_bPackUseMethod = choice.bUseMethod ? 1 : 0;
    values.m_bPackUsePlan = choice.bUsePlan ? 1 : 0;
    // Only the code is kept: "#02 name" becomes "#02". Without a plan the previous code stays.
    if (choice.bUsePlan)
        values.m_strPackPlan = choice.strPlanText.Left(3);
    // The previous password is wiped even when the new choice has no encryption.
    WipeString(values.m_strPackPassword);
    values.m_bPackEncrypt = bEncrypt ? 1 : 0;
    if (bEncrypt)
        values.m_strPackPassword = choice.strPassword;
    values.m_nPackEncryption = choice.nEncryption;
    return true;
}

// "a.tar.gz" gives "a.tar"; a name without a dot is returned whole.
CString GetArchiveTitle(const CString& name)
{
    const int dot = name.ReverseFind(L'.');
    return dot > 0 ? name.Left(dot) : name;
}

CString GetNewArchivePath(const CString& folder, const CString& title)
{
    if (title.IsEmpty() || title.Find(L'/') >= 0)
        return CString();
    // A slash is added only when missing: "/a" and "b" give "/a/b.zip", "/" and "b" give "/b.zip".
    CString path = folder;
    if (path.Right(1) != L"/")
        path += L"/";
    return path + title + L".zip";
}
