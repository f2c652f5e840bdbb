/*
 * Packs the selected or dropped files and folders into a Zip archive, for the add commands of the
 * menu and for a drop onto an archive. A command first settles method, level and password, through
 * ConvertMethodAndLevel or the dialog of AskNameAndLevel, and leaves them in members that
 * MakePackIni turns into the packer's settings. PackNewArchive builds a new archive under a
 * temporary name, PackAskedArchive adds to an existing one if it opens, and PackItems does the
 * adding and closing for both. The password sits in a member meanwhile, so WipePassword must
 * follow once packing was tried or given up.
 */
#include "veskzipext/VeskZipShellExt.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "platform/UserFolders.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/common/SendFileTo.h"
#include "veskzip/dialogs/NameAndLevelRules.h"
#include "veskzip/options/LevelLists.h"
#include "veskzip/options/PlanRules.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipext/NameAndLevel.h"
#include "veskzipext/ShellProgressFrame.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr const wchar_t* kCaption = L"Vesk-ZIP Archiver";

void ShowBox(const CString& text)
{
    GetEngineHost().MessageBox(text, kCaption, MB_OK | MB_ICONERROR);
}

// The format must hold exactly one %s, which takes the path; the detail is appended afterwards, so
// a percent sign in it is not read as a format.
CString WithDetail(const wchar_t* format, const CString& path, const CString& detail)
{
    CString text;
    text.Format(format, path.GetString());
    if (!detail.IsEmpty())
        text += L"\n\n" + detail;
    return text;
}

// The file's folder without its last "/" ("/" stays).
CString FolderOf(const CString& path)
{
    // "/home/a.zip" gives "/home" and "/a.zip" gives "/". A bare name without a slash gives "/"
    // too, so a caller that may hold one has to look for the slash first, as Drop does.
    const int slash = path.ReverseFind(L'/');
    return slash <= 0 ? CString(L"/") : path.Left(slash);
}

bool EndsWithZip(const CString& name)
{
    // The dot counts and case does not: "a.ZIP" matches, "azip" does not. The length test comes
    // first so that Right(4) is taken from a long enough name.
    return name.GetLength() >= 4 && name.Right(4).CompareNoCase(L".zip") == 0;
}

} // namespace

void CVeskZipShellExt::CopyPlanMap(const CMapStringToString& map)
{
    m_mapPlanMethods.RemoveAll();
    m_mapPlanMethods = map;
}

void CVeskZipShellExt::WipePassword()
{
    // With the flag cleared, a later MakePackIni hands over no password until the dialog sets a
    // new one.
    m_bEncrypt = 0;
    WipeString(m_strPassword);
}

// Settles m_nMethod and m_nLevel from the stored options without asking. It overwrites both, so it
// must not run after AskNameAndLevel, whose answers are already final.
void CVeskZipShellExt::ConvertMethodAndLevel()
{
    // With neither a method nor a plan chosen, the stored index and level are ignored and method 8
    // at level 6 is used.
    if (!m_bUseMethod && !m_bUsePlan) {
        m_bUseMethod = 1;
        m_nMethod = 8;
        m_nLevel = 6;
        return;
    }
    // The option holds a list index, not the method number the packer takes. An index that maps to
    // a negative number falls back to 8; a stored level of -1 then becomes DefaultPackLevel(8),
    // while a stored 9 stays 9.
    const int method = PackMethodFromIndex(m_nCompressionMethod);
    m_nMethod = method < 0 ? 8 : method;
    m_nLevel = m_nCompressionLevel;
    // -1 (the default) and -2 (ask) read as above 16.
    if (m_nLevel < 0 || m_nLevel > 16)
        m_nLevel = m_nMethod == 0 ? 0 : DefaultPackLevel(m_nMethod);
}

// Name and folder go in as suggestions and come back as the user left them. On cancel they and the
// members keep their values, so the caller can simply stop.
bool CVeskZipShellExt::AskNameAndLevel(CString& name, CString& folder, bool bNameAndFolderEditable)
{
    CNameAndLevel dialog;
    dialog.m_strName = name;
    dialog.m_strFolder = folder;
    dialog.m_bNameEditable = dialog.m_bFolderEditable = dialog.m_bBrowseEnabled = bNameAndFolderEditable;
    // An index outside 0 to 4 shows entry 1 of the method list.
    const int method = m_nCompressionMethod >= 0 && m_nCompressionMethod <= 4 ? m_nCompressionMethod : 1;
    dialog.m_nMethod = method;
    const LEVELLIST levels = GetLevelList(method);
    const int defaultPosition = levels.nDefaultIndex < 0 ? 0 : levels.nDefaultIndex;
    // The dialog is given a position in the method's level list, not the level itself. A stored
    // level of -1 or -2 is outside 0 to 16 and selects the list's default, or position 0 if the
    // list names none.
    dialog.m_nLevel = m_nCompressionLevel >= 0 && m_nCompressionLevel <= 16
                          ? IndexFromLevel(method, m_nCompressionLevel)
                          : defaultPosition;
    dialog.m_bUseMethod = dialog.m_bLevelEnabled = m_bUseMethod != 0;
    // A method wins when the options switch on both a method and a plan.
    dialog.m_bUsePlan = !m_bUseMethod && m_bUsePlan;
    dialog.m_bSetPasswordAllowed = m_bEncryption != 0;
    // Only a stored -1 leaves the choice of encryption open; the values 0 to 3 preselect an entry
    // and lock the list.
    dialog.m_bEncryptionListEnabled = m_nEncryptionMethod == -1;
    dialog.m_nEncryption = m_nEncryptionMethod >= 0 && m_nEncryptionMethod <= 3 ? m_nEncryptionMethod : 0;
    dialog.m_bPasswordRules = m_bPasswordRules != 0;
    dialog.m_nPasswordRule = m_nPasswordRule;
    dialog.m_arrPlanEntries = m_arrPlanEntries;
    dialog.m_arrPlans = m_arrPlans;
    dialog.m_strPlanPrefix = m_strPlanPrefix;
    if (dialog.DoModal() != wxID_OK) {
        WipeString(dialog.m_strPasswordResult);
        return false;
    }
    name = dialog.m_strName;
    folder = dialog.m_strFolder;
    m_nMethod = dialog.m_nMethod;
    m_nLevel = dialog.m_nLevel;
    m_bEncrypt = dialog.m_bEncrypt ? 1 : 0;
    // The old password is wiped before the assignment replaces it, and the dialog's own string is
    // wiped once it has been taken over.
    WipeString(m_strPassword);
    m_strPassword = dialog.m_strPasswordResult;
    WipeString(dialog.m_strPasswordResult);
    m_nEncryptionStrength = dialog.m_nEncryption;
    m_bUseMethod = dialog.m_bUseMethod ? 1 : 0;
    m_bUsePlan = dialog.m_bUsePlan ? 1 : 0;
    m_strPlanPrefix = dialog.m_strPlanPrefix;
    // Without a plan the old map may stay: PackItems passes it to the packer only under the same
    // flag.
    if (m_bUsePlan)
        CopyPlanMap(dialog.m_mapPlan);
    return true;
}

// The result holds the password in the clear while encryption is on, so whoever asks for it must
// wipe strPassword after use, as PackItems does.
INIPACK CVeskZipShellExt::MakePackIni(bool bFastAppend) const
{
    INIPACK ini;
    ini.bRefreshEachItem = 0;
    ini.bFastAppend = bFastAppend ? 1 : 0;
    ini.bFilesWithoutPaths = m_bPackFilesWithoutPaths;
    ini.bFoldersWithoutPaths = m_bPackFoldersWithoutPaths;
    ini.bAskBeforeUpdating = m_bAskBeforeUpdating;
    ini.nLevel = m_nLevel;
    ini.nMethod = m_nMethod;
    ini.bUseExtensionMap = m_bUsePlan;
    ini.bEncrypt = m_bEncrypt;
    if (m_bEncrypt)
        ini.strPassword = m_strPassword;
    ini.nEncryption = m_nEncryptionStrength;
    return ini;
}

// Expects a packer with its archive open, and closes it itself. The path is the file really
// written, while shownPath is the name for messages; they differ when a new archive is built under
// a temporary name. True means that each item was added or its update declined, and that the final
// close succeeded.
bool CVeskZipShellExt::PackItems(CZipPacker& packer, const CString& path, const CString& shownPath, bool bNew,
                                 bool bWait, const CSortStringArray& folders, const CSortStringArray& files)
{
    bool bAllAdded = true;
    bool bFirst = bNew;
    {
        CShellProgressFrame frame(CShellProgressFrame::KIND::Pack);
        INIPACK ini = MakePackIni(bNew);
        packer.SetHandleDialogProgress(frame.GetWindow());
        packer.SetWndArchiveTree(nullptr);
        packer.SetIni(ini);
        if (m_bUsePlan)
            packer.SetMapExtensionToMethod(&m_mapPlanMethods);
        // The selection is one change of each archive opened for it, and
        // the progress bar runs once over the whole selection.
        packer.SetHoldChangeUntilClose(true);
        // One operand is widened first so that the sum is made in 64 bits. Two folders and three
        // files give a total of 5, and the items take the spans 0 to 4 of it.
        const std::uint64_t total = static_cast<std::uint64_t>(folders.GetSize()) + files.GetSize();
        std::uint64_t done = 0;

        auto addOne = [&](const CString& item, bool bFolder) {
            // The windows draw what is pending before the next file.
            if (!bFolder && bWait)
                PumpMessages();
            packer.SetProgressSpan(done++, total);
            const bool bAdded = bFolder ? packer.AddFolderToArchive(item, item) : packer.AddFileToArchive(item);
            const bool bStopped = packer.IsAborted();
            const CString detail = packer.GetDetailedErrorMessage();
            // An update the user declined leaves the entry as it was and is no failure.
            if (!bAdded && (bStopped || detail != CZipPacker::kErrorNotReplaced)) {
                // A stop by the user counts as a failure but shows no box. Any other failure is
                // reported and the loop goes on with the next item, so one unreadable file does
                // not cost the rest.
                bAllAdded = false;
                if (!bStopped) {
                    CString text;
                    text.Format(L"Cannot add %s to the archive %s.", item.GetString(), shownPath.GetString());
                    if (!detail.IsEmpty())
                        text += L"\n\n" + detail;
                    ShowBox(text);
                }
            }
            // The first item went in the fast way; the rest goes into the reopened archive.
            if (bFirst) {
                bFirst = false;
                // This runs even when the first item failed, since the next one needs the reopened
                // archive just the same. The fast flag is cleared before the reopening, and a
                // failed reopening ends the whole run because nothing more could be added.
                const bool bClosed = packer.CloseArchive();
                ini.bFastAppend = 0;
                packer.SetIni(ini);
                if (!bClosed || !packer.OpenArchive(path, false)) {
                    ShowBox(WithDetail(L"Cannot open the archive %s.", shownPath, packer.GetDetailedErrorMessage()));
                    return false;
                }
            }
            return !bStopped;
        };
        // Folders go in before files, and one false from addOne ends both loops.
        bool bGoOn = true;
        for (int i = 0; bGoOn && i < folders.GetSize(); ++i)
            bGoOn = addOne(folders[i], true);
        for (int i = 0; bGoOn && i < files.GetSize(); ++i)
            bGoOn = addOne(files[i], false);
        // A stop can come while the current item still went in, which leaves bAllAdded true; the
        // items never tried make the result a failure all the same.
        if (!bGoOn)
            bAllAdded = false;
        packer.SetProgressSpan(0, 0);
        // This string is apart from m_strPassword, so WipePassword would not reach it.
        WipeString(ini.strPassword);
    }
    // The changes were held back until now, so adding every item without an error does not yet
    // mean that the archive was written.
    if (!packer.CloseArchive()) {
        ShowBox(WithDetail(L"Cannot write the archive %s.", shownPath, packer.GetDetailedErrorMessage()));
        bAllAdded = false;
    }
    return bAllAdded;
}

// Returns true only if every item went in and the archive got its name. False does not mean that
// no archive exists: a new name may still receive a partial one.
bool CVeskZipShellExt::PackNewArchive(CWnd*, const CString& archivePath, bool bAskReplace, bool bWait)
{
    const FILESTATUS old = GetFileStatus(archivePath);
    // A link counts as something to replace even when bExists is false; the question below then
    // leaves out size and date.
    const bool bReplace = old.bExists || old.bIsLink;
    // Checked before any packing, since the final rename could not put a file in the place of a
    // folder.
    if (bReplace && old.bIsFolder) {
        ShowBox(WithDetail(L"Cannot create the archive %s.", archivePath, L"(A folder of that name is in the way.)"));
        return false;
    }
    if (bReplace && bAskReplace) {
        CString text = L"Replace the existent file:\n\n" + archivePath + L"\n";
        if (old.bExists)
            text += FormatOfNumber64(old.qwSize) + L" bytes, " + CTime(old.nModified).Format(L"%x %X");
        text += L"\n\nwith the created archive?";
        if (GetEngineHost().MessageBox(text, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    }
    // The whole selection goes into an archive under a temporary name beside
    // the target, which takes the target's name in one rename once every
    // item was tried and the archive is closed: the close and reopen after
    // the first item never show a half-made archive under the name, and a
    // killed command leaves an old file as it was.
    const std::shared_ptr<CSafeFolder> folder = SafeOpenFolder(FolderOf(archivePath), CString());
    CFileHandle reserved;
    CString tempName;
    if (!folder || !folder->CreateTemporaryFile(".vesk-zip-", reserved, tempName)) {
        ShowBox(WithDetail(L"Cannot create the archive %s.", archivePath,
                           L"(No temporary file can be made beside it: " + CString::FromUtf8(std::strerror(errno)) +
                               L".)"));
        return false;
    }
    // The empty file keeps the name taken; only the handle is given up, as the packer opens the
    // file by its path.
    reserved.Close();
    const CString path = JoinPath(FolderOf(archivePath), tempName);
    bool bDone = false;
    {
        // The inner block destroys the packer before the temporary file is measured, deleted or
        // renamed.
        CZipPacker packer;
        if (!packer.CreateArchive(path)) {
            ShowBox(WithDetail(L"Cannot create the archive %s.", archivePath, packer.GetDetailedErrorMessage()));
            folder->Delete(tempName);
            return false;
        }
        bDone = PackItems(packer, path, archivePath, true, bWait, m_arrSelectedFolders, m_arrSelectedFiles);
    }
    // A failed selection keeps an old file; a new name takes what was added
    // (at least the empty archive), unless not even that was written.
    if (!bDone && (bReplace || GetFileStatus(path).qwSize == 0)) {
        folder->Delete(tempName);
        return false;
    }
    // With bDone false this is reached only for a new name whose temporary file is not empty. If
    // one of ten files failed, the other nine appear under the new name and the method still
    // returns false.
    if (!folder->Rename(tempName, GetFileNamePart(archivePath))) {
        // The reason is copied first because the Delete that follows may change errno.
        const CString reason = CString::FromUtf8(std::strerror(errno));
        folder->Delete(tempName);
        ShowBox(WithDetail(L"Cannot create the archive %s.", archivePath, L"(" + reason + L".)"));
        return false;
    }
    FlushFolder(FolderOf(archivePath));
    return bDone;
}

// With bReplaceFreely a new archive is made without a question. Otherwise the items join the
// existing archive if it opens; a missing file or one that is no archive leads to PackNewArchive,
// which asks before it replaces anything.
bool CVeskZipShellExt::PackAskedArchive(CWnd* window, const CString& archivePath, bool bReplaceFreely)
{
    if (!bReplaceFreely) {
        // This packer lives only in the inner block, so a failed attempt to open is over before
        // PackNewArchive starts on the same path.
        CZipPacker packer;
        if (packer.OpenArchive(archivePath, false))
            return PackItems(packer, archivePath, archivePath, false, true, m_arrSelectedFolders, m_arrSelectedFiles);
    }
    return PackNewArchive(window, archivePath, !bReplaceFreely, true);
}

// An empty result means failure, with the message already shown; callers just return.
CString CVeskZipShellExt::PrepareTempFolder(CWnd* window)
{
    const CString base = GetUserTempPath();
    // Without a base the bare folder name serves only the error message, because the test below
    // fails before anything is created.
    const CString folder = base.IsEmpty() ? CString(L"Vesk-ZIP.Temp") : JoinPath(base, L"Vesk-ZIP.Temp");
    if (base.IsEmpty() || !CVeskBookmarksTree::CreateFolderPath(base) || !PreparePrivateFolder(folder, false)) {
        m_strLastError.Empty();
        ShowError(window, L"Cannot create the folder:\n\n%s", folder);
        return CString();
    }
    return folder;
}

bool CVeskZipShellExt::MailArchive(const CString& archivePath)
{
    CSendFileTo mail;
    return mail.SendFileByMail(archivePath, CString());
}

bool CVeskZipShellExt::AddWithDialog(CWnd* window, const CString& baseFolder, bool bMail)
{
    CString name = m_strBaseName;
    CString folder = baseFolder;
    const bool bChosen = AskNameAndLevel(name, folder, true);
    if (!bChosen)
        return false;
    // An absolute folder stands as typed; any other lies below the base.
    CString target = folder;
    // With the base "/home/a", an empty entry gives "/home/a", "out/" gives "/home/a/out/" and
    // "/srv" stays "/srv".
    if (folder.IsEmpty())
        target = baseFolder;
    else if (folder[0] != L'/')
        target = JoinPath(baseFolder, folder);
    // Trailing slashes would defeat the comparison with baseFolder further down. The length test
    // keeps "/" itself.
    while (target.GetLength() > 1 && target[target.GetLength() - 1] == L'/')
        target = target.Left(target.GetLength() - 1);
    if (!IsFolderPath(target) && !CVeskBookmarksTree::CreateFolderPath(target)) {
        m_strLastError.Empty();
        ShowError(window, L"Cannot create the folder:\n\n%s", target);
        return false;
    }
    // A slash in the name would put the archive into another folder than the one just chosen.
    if (name.IsEmpty() || name.Find(L'/') >= 0) {
        ShowBox(WithDetail(L"Cannot create the archive %s.", JoinPath(target, name),
                           L"(The name is empty or holds \"/\".)"));
        return false;
    }
    // "photos" becomes "photos.zip", while "photos.ZIP" is kept as typed.
    const CString archivePath = JoinPath(target, EndsWithZip(name) ? name : name + L".zip");
    // In the temporary folder a new archive is always made.
    const bool bInTemp = bMail && (target == baseFolder || target.Left(baseFolder.GetLength() + 1) == baseFolder + L"/");
    // The prefix test includes a "/", so "/tmp/x2" is not taken to lie in "/tmp/x". For a folder
    // typed outside the temporary one, an existing archive is added to, even when it is to be
    // mailed.
    if (!PackAskedArchive(window, archivePath, bInTemp))
        return false;
    // An archive that lacks some of the items is not mailed, since packing has then returned
    // false.
    return !bMail || MailArchive(archivePath);
}

bool CVeskZipShellExt::OnAddToArchive(CWnd* window)
{
    // The folder part without its trailing "/" ("/" stays).
    const CString selectionFolder = m_strFolderPart.GetLength() > 1
                                        ? m_strFolderPart.Left(m_strFolderPart.GetLength() - 1)
                                        : m_strFolderPart;
    const bool bDone = AddWithDialog(window, selectionFolder, false);
    // Wiped after success, failure and cancel alike.
    WipePassword();
    return bDone;
}

bool CVeskZipShellExt::OnAddToArchiveAndEMail(CWnd* window)
{
    // Prepared before the dialog opens, because it is the folder the dialog suggests.
    const CString temp = PrepareTempFolder(window);
    if (temp.IsEmpty())
        return false;
    const bool bDone = AddWithDialog(window, temp, true);
    WipePassword();
    return bDone;
}

bool CVeskZipShellExt::OnAddToArchiveFileName(CWnd* window)
{
    ConvertMethodAndLevel();
    // The folder part already ends in "/", so plain joining works: "/home/a/" and "b" give
    // "/home/a/b.zip".
    const bool bDone = PackNewArchive(window, m_strFolderPart + m_strBaseName + L".zip", true, true);
    WipePassword();
    return bDone;
}

bool CVeskZipShellExt::OnAddToArchiveFileNameAndEMail(CWnd* window)
{
    const CString temp = PrepareTempFolder(window);
    if (temp.IsEmpty())
        return false;
    ConvertMethodAndLevel();
    const CString archivePath = JoinPath(temp, m_strBaseName + L".zip");
    // No question is asked about an older file, as it lies in the temporary folder. Mailing starts
    // only after complete packing.
    const bool bDone = PackNewArchive(window, archivePath, false, false) && MailArchive(archivePath);
    WipePassword();
    return bDone;
}

// Only remembers the name, so success says nothing about the file. GetInfoTip, DragEnter and Drop
// work on it and need this call first.
HRESULT CVeskZipShellExt::Load(const CString& fileName)
{
    m_strLoadedFile = fileName;
    return S_OK;
}

HRESULT CVeskZipShellExt::GetInfoTip(CString& tip)
{
    tip.Empty();
    CZipUnpacker reader;
    if (!reader.OpenArchive(m_strLoadedFile)) {
        tip = reader.GetDetailedErrorMessage(); // why, for the caller's message
        return E_FAIL;
    }
    CString summary = reader.GetArchiveOutputInfo();
    reader.CloseArchive();
    // Puts each part of the summary on its own line: "a,b" becomes "a,", a line break and " b".
    summary.Replace(L",", L",\n ");
    tip = L"Vesk-ZIP Archiver Info:\n\n  " + summary;
    return S_OK;
}

// Must run before Drop, which packs the arrays filled here. The effect stays at none unless the
// loaded file ends in .zip and at least one path came.
HRESULT CVeskZipShellExt::DragEnter(const std::vector<CString>& paths, DWORD& effect)
{
    effect = DROPEFFECT_NONE;
    const CString name = GetFileNamePart(m_strLoadedFile);
    const int dot = name.ReverseFind(L'.');
    if (dot < 0 || name.Mid(dot + 1).CompareNoCase(L"zip") != 0)
        return E_INVALIDARG;
    SortFilesAndFolders(paths, m_arrDroppedFiles, m_arrDroppedFolders);
    if (paths.empty())
        return E_INVALIDARG;
    effect = DROPEFFECT_COPY;
    return S_OK;
}

// Returns S_OK even after a cancel or a failed packing; bDone tells whether all items went in, and
// only a cancel sets the effect to none.
HRESULT CVeskZipShellExt::Drop(DWORD& effect, bool& bDone)
{
    bDone = false;
    effect = DROPEFFECT_COPY;
    LoadSettings();
    // The map is built from the entries LoadSettings has just read, so the order of the two
    // matters.
    if (m_bUsePlan)
        BuildPlanMethodMap(m_arrPlanEntries, m_strPlanPrefix, m_mapPlanMethods);
    // The dialog comes up if the options settle nothing, or if a method is set with level -2. A
    // plan without a method never asks.
    if ((m_bUseMethod && m_nCompressionLevel != -2) || (!m_bUseMethod && m_bUsePlan)) {
        ConvertMethodAndLevel();
    } else {
        CString name = GetFileNamePart(m_strLoadedFile);
        CString folder = m_strLoadedFile.Find(L'/') >= 0 ? FolderOf(m_strLoadedFile) : m_strLoadedFile;
        // Name and folder are shown but locked, because the target is the archive dropped on; what
        // comes back in them is not used.
        if (!AskNameAndLevel(name, folder, false)) {
            effect = DROPEFFECT_NONE;
            WipePassword();
            return S_OK;
        }
    }
    {
        CZipPacker packer;
        if (!packer.OpenArchive(m_strLoadedFile, false))
            ShowBox(WithDetail(L"Cannot open the archive %s.", m_strLoadedFile, packer.GetDetailedErrorMessage()));
        else
            bDone = PackItems(packer, m_strLoadedFile, m_strLoadedFile, false, true, m_arrDroppedFolders,
                              m_arrDroppedFiles);
    }
    WipePassword();
    return S_OK;
}
