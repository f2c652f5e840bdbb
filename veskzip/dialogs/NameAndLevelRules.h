#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

class CVeskZipOptions;

// The working values of the next add or pack: what the name and compression
// dialog, or the option rules without it, leave for the INIPACK of the add.
// The main frame holds them.
class CPackValues
{
public:
    int m_nPackLevel = 0;
    int m_nPackMethod = 0; // ZIP method number: 0, 8, 12, 14, 98
    BYTE m_bPackUseMethod = 0;
    BYTE m_bPackUsePlan = 0;
    CString m_strPackPlan; // "#NN"
    CString m_strNewArchiveName;
    BYTE m_bPackEncrypt = 0;
    CString m_strPackPassword;
    int m_nPackEncryption = 0; // 0 Zip 2.0, 1 AES-128, 2 AES-192, 3 AES-256

    // Encryption off and the password overwritten, so it serves one drop or pack.
    void WipePackPassword();
};

// Overwrites the characters of a password before emptying it.
void WipeString(CString& text);

// The ZIP method number of a method index (0 Store ... 4 PPMd); -1 for any
// other index.
int PackMethodFromIndex(int nMethod);
// The level a method uses for the options' level -1: DEFLATE 6, BZIP2 1,
// LZMA 5, PPMd order 8; -1 for Store and unknown methods.
int DefaultPackLevel(int nZipMethod);

// Whether an add shows the name and compression dialog: the options ask for
// the level, or choose neither a method nor a plan; a new archive
// (bCreation) also while Ask before creation is on.
bool IsNameDialogNeeded(const CVeskZipOptions& options, bool bCreation);
// The working values without the dialog: the plan wins over the method; a
// method index outside 0 to 4 keeps the method, level -1 becomes the
// method's default (Store keeps the level), any other level is taken.
void ApplyPackOptionRules(const CVeskZipOptions& options, CPackValues& values);

// What the dialog is preset with.
struct NAMEANDLEVELPRESET
{
    CString strArchiveName;
    int nMethod = 0;
    int nLevel = 0; // index in the method's level list
    bool bNameEditable = false;
    bool bUseMethod = false;
    bool bLevelEnabled = false;
    bool bUsePlan = false;
    bool bEncryptionAllowed = false;
    bool bAskEncryption = false;
    int nEncryption = 0;
};
NAMEANDLEVELPRESET GetNameAndLevelPreset(const CVeskZipOptions& options, const CString& name, bool bNameEditable);

// The password rules: 1 Lite (6 characters), 2 Mixed (8, a digit and a
// letter), 3 Strong (10, and a special character), 4 Paranoid (12, a digit,
// an upper-case and a lower-case letter and a special character); any other
// rule is always met. Blanks at both ends do not count; only the first line.
bool IsPasswordRuleMet(int nRule, const CString& password);
// One of the 28 special characters of the rules.
bool IsPasswordSpecial(wchar_t ch);

// What the dialog holds when OK is pressed.
struct NAMEANDLEVELCHOICE
{
    int nMethod = 0;     // method list selection
    int nLevel = -1;     // level list selection, -1 for none
    CString strName;     // name field
    bool bUseMethod = false;
    bool bUsePlan = false;
    CString strPlanText; // the plan list's text ("#NN name")
    bool bEncryptionAllowed = false;
    CString strPassword;
    CString strConfirm;
    int nEncryption = 0;
    bool bRulesOn = false;
    int nRule = 0;
};
// OK's results into values; false, with the message to show, when the
// password breaks the rule or differs from its confirmation (values unchanged).
bool ApplyNameAndLevelChoice(const NAMEANDLEVELCHOICE& choice, CPackValues& values, CString& message);

// The title of a new archive from the item's name: cut before its last "."
// unless that "." begins the name (".config" stays ".config").
CString GetArchiveTitle(const CString& name);
// The path of the new archive in folder for a title; empty when the title is
// empty or holds "/" (no such archive can be made).
CString GetNewArchivePath(const CString& folder, const CString& title);
