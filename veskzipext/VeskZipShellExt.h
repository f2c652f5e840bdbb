#pragma once

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzip/finder/FileInfo.h"
#include "veskzip/finder/FindSearch.h"
#include "veskzipcore/common/ArchiveReader.h"
#include "veskzipcore/common/Records.h"

#include <functional>
#include <memory>
#include <vector>

class CZipPacker;
struct INIPACK;

// Results of the helper's operations, with the values the file managers' own
// conventions give them.
using HRESULT = long;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001L);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005L);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057L);

// What a drop did: nothing, or a copy into the archive.
enum : DWORD { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1 };

// Verb codes of the menu: 0 to 3 add, 4 to 8 extract and find.
enum : int {
    VERB_ADD_NAME_AND_EMAIL = 0,
    VERB_ADD_AND_EMAIL = 1,
    VERB_ADD_NAME = 2,
    VERB_ADD = 3,
    VERB_EXTRACT_HERE_FOLDERS = 4,
    VERB_EXTRACT_TO_NAME = 5,
    VERB_EXTRACT_HERE = 6,
    VERB_EXTRACT_TO = 7,
    VERB_FIND = 8,
    VERB_COUNT = 9,
};

// One item of the menu the helper offers: its offset from the first command
// identifier, its verb code (-1 for the submenu item), text and help text.
struct SHELLMENUITEM
{
    UINT nOffset = 0;
    int nCode = -1;
    CString strText;
    CString strHelp;
};

// The menu as a file manager builds it: with bSubmenu the items stand in a
// submenu whose own item is `submenu`; otherwise they stand in the file
// manager's menu directly, in the order of `items`.
struct SHELLMENU
{
    bool bSubmenu = false;
    SHELLMENUITEM submenu;
    std::vector<SHELLMENUITEM> items;
    bool bIcons = false;
};

// The file-manager helper's object: one selection, its menu and at most one
// command. Everything runs on the thread that made it; the commands ask
// through the engine host and show their progress in their own window.
class CVeskZipShellExt
{
public:
    CVeskZipShellExt();
    ~CVeskZipShellExt();
    CVeskZipShellExt(const CVeskZipShellExt&) = delete;
    CVeskZipShellExt& operator=(const CVeskZipShellExt&) = delete;

    // Records the selection (absolute paths) and, for the menu of a drag
    // with the right button, its target folder (empty: the selection's own
    // menu). E_INVALIDARG when no path was given.
    HRESULT Initialize(std::vector<CString> paths, const CString& targetFolder);
    // Builds the menu from the first command identifier; the number of
    // identifiers used in nUsed (0 with bDefaultOnly).
    HRESULT QueryContextMenu(SHELLMENU& menu, UINT firstId, bool bDefaultOnly, UINT& nUsed);
    // The help text of an offset; E_INVALIDARG for an offset without one.
    HRESULT GetCommandString(UINT offset, CString& help) const;
    // Runs the verb at the offset of the last menu: S_OK when it succeeded,
    // S_FALSE when it failed, E_INVALIDARG for an offset without a verb,
    // E_NOTIMPL for a verb this build does not carry.
    HRESULT InvokeCommand(UINT offset, CWnd* window);

    void LoadSettings();
    // Sorts the selection into m_arrSelectedFiles and m_arrSelectedFolders,
    // one file status per path, once per selection. The menu does it only
    // when it must (a selection of archive names, or one path); every
    // command does it before it runs.
    void ClassifySelection();
    // Sorts paths into files and folders (one file status per path), each
    // list sorted.
    static void SortFilesAndFolders(const std::vector<CString>& paths, CSortStringArray& files,
                                    CSortStringArray& folders);
    // Whether the upper-case extension is one that a reader of the table
    // opens (m_arrArchiveExtensions, as AnalyzeSelection lists them).
    bool IsArchiveExtension(const CString& upperExtension) const;
    // Whether the path's name has an archive's extension: a reader's
    // (IsArchiveExtension) or one of the custom extensions.
    bool IsArchiveName(const CString& path) const;
    void AnalyzeSelection();
    int GetArchiveType(const CString& path) const;
    int ProbeSelfExtractingArchive(const CString& path) const;

    // The extraction steps every extraction of the helper takes.
    bool OpenUnpacker(const CString& archivePath, int type);
    bool UnpackArchiveTo(const CString& destination, int type, HWND progressWindow);
    bool CloseUnpacker(int type);

    bool OnExtractHere(CWnd* window);
    bool OnExtractHereUsingFileNamesForFolders(CWnd* window);
    bool OnExtractToFolderName(CWnd* window);
    bool OnExtractTo(CWnd* window);

    // The add commands: code 3 asks for name, folder, method and password;
    // code 2 makes the archive named after the selection beside it; code 1
    // asks like code 3 (in the temporary folder) and mails the archive; code
    // 0 makes it in the temporary folder and mails it. True when every item
    // was added (and, with mail, the mail program took the archive).
    bool OnAddToArchive(CWnd* window);
    bool OnAddToArchiveFileName(CWnd* window);
    bool OnAddToArchiveAndEMail(CWnd* window);
    bool OnAddToArchiveFileNameAndEMail(CWnd* window);
    // Replaces the extension-to-method map by a copy of map.
    void CopyPlanMap(const CMapStringToString& map);

    // The ZIP file a drop or an information tip is about; S_OK.
    HRESULT Load(const CString& fileName);
    // "Vesk-ZIP Archiver Info:" and the archive's summary, one item a line;
    // E_FAIL when the file does not open as a ZIP archive, tip then holding
    // the reader's detailed text.
    HRESULT GetInfoTip(CString& tip);
    // Takes the dropped paths (folders and files, each list sorted) when the
    // loaded file is named as a ZIP file: S_OK with DROPEFFECT_COPY;
    // otherwise E_INVALIDARG with DROPEFFECT_NONE.
    HRESULT DragEnter(const std::vector<CString>& paths, DWORD& effect);
    // Packs the paths DragEnter took into the loaded archive. Always S_OK;
    // effect DROPEFFECT_NONE when the dialog was cancelled. bDone: every item
    // was added.
    HRESULT Drop(DWORD& effect, bool& bDone);

    // "Find": the mask, the search of the selected archives with its
    // progress, the count, the hits and the extraction of the ticked ones.
    // False when the mask was not given or a chosen extraction failed.
    bool OnFind(CWnd* window);
    // Keeps a copy of a hit, numbered by the found count.
    void AddFoundFile(const CFileInfo& record);
    // Searches one archive when its name has an archive extension.
    void FindInArchive(CString path);
    // The archive that holds the entry at a location ("<archive>/<path in
    // it>"), by the format table; empty when no existing archive holds it.
    CString GetArchiveOfEntry(const CString& location) const;
    // Extracts each location into folder (with bSeparate into
    // folder/<archive file name>); failures are reported one by one. True
    // when every location was extracted.
    bool ExtractFoundFiles(const CStringArray& locations, const CString& folder, bool bSeparate);
    // One entry of the archive OpenUnpacker opened, a compressed single
    // file's member as it is; the reader's result.
    bool UnpackFileTo(const CString& entryPath, const CString& destination, int type, HWND progressWindow);
    // The helper's own profile ("profile.ini" of its settings folder).
    static CString GetProfilePath();

    // The path without the last extension of its name ("/a/b.tar.gz" gives "/a/b.tar").
    static CString PathWithoutExtension(const CString& path);
    // Where the options file is read from ("veskzip.ini" in it).
    static CString GetOptionsPath();

    // Selection.
    BYTE m_bRightDrag = 0;
    CString m_strTargetFolder;
    std::vector<CString> m_arrSelection; // as received
    bool m_bSelectionClassified = false;
    CSortStringArray m_arrSelectedFiles;
    CSortStringArray m_arrSelectedFolders;
    DWORD m_nPathsReceived = 0;
    CStringArray m_arrHelpTexts;  // by menu offset
    std::vector<int> m_arrVerbCodes; // by menu offset; -1: no verb (the submenu item)
    CStringArray m_arrArchiveExtensions;
    CString m_strFolderPart;      // with its trailing "/"
    CString m_strBaseName;
    CString m_strExtractDestination;
    BYTE m_bAddAllowed = 0;
    BYTE m_bExtractAllowed = 0;

    // Settings.
    CString m_strFolder; // the temporary folder's path in the selection's menu
    CString m_strSettingsError; // why the options file could not be read; empty when it was or is missing
    BYTE m_bPackFilesWithoutPaths = 1;
    BYTE m_bPackFoldersWithoutPaths = 1;
    BYTE m_bAskBeforeUpdating = 1;
    BYTE m_bUnpackFilesWithoutPaths = 1;
    BYTE m_bUnpackFoldersWithoutPaths = 1;
    BYTE m_bUnpackArchivesWithoutPaths = 0;
    BYTE m_bAskBeforeOverwriting = 1;
    int m_nCompressionLevel = -1;
    int m_nCompressionMethod = 8;
    BYTE m_bVerbShown[VERB_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    BYTE m_bCascadedMenu = 1;
    BYTE m_bShowIcons = 1;
    BYTE m_bUseMethod = 0;
    BYTE m_bUsePlan = 0;
    CString m_strPlanPrefix;
    CStringArray m_arrPlans;
    CStringArray m_arrPlanEntries;
    CStringArray m_arrCustomArchives;
    BYTE m_bEncryption = 0;
    int m_nEncryptionMethod = 0;
    BYTE m_bPasswordRules = 0;
    int m_nPasswordRule = 0;

    // Operation.
    BYTE m_bEncrypt = 0;
    CString m_strPassword;
    int m_nEncryptionStrength = 0;
    BYTE m_bCarryYesToAll = 0;
    INIYESTOALL m_iniYesToAll;
    CMapStringToString m_mapPlanMethods;
    int m_nMethod = 8; // the ZIP method code of the next pack
    int m_nLevel = 6;

    // Drop.
    CString m_strLoadedFile;
    CSortStringArray m_arrDroppedFiles;
    CSortStringArray m_arrDroppedFolders;

    // Find.
    CString m_strFindMask;
    CFindSearch m_find;
    int m_nFoundCount = 0;
    std::vector<std::unique_ptr<CFileInfo>> m_arrFoundFiles;

private:
    // Method and level for a pack without the dialog (codes 2, 0 and the drop).
    void ConvertMethodAndLevel();
    // "Name and Compression Settings" from the settings; the object takes its
    // choices whatever the result. False when it was not confirmed.
    bool AskNameAndLevel(CString& name, CString& folder, bool bNameAndFolderEditable);
    INIPACK MakePackIni(bool bFastAppend) const;
    // The pack of folders then files into the open archive at path (bNew:
    // made by CreateArchive, reopened after the first item), with its
    // progress window; messages name shownPath. A confirmed stop ends it.
    // False when any item failed or the user stopped.
    bool PackItems(CZipPacker& packer, const CString& path, const CString& shownPath, bool bNew, bool bWait,
                   const CSortStringArray& folders, const CSortStringArray& files);
    // A new archive at archivePath with the selection in it. An existing
    // file is replaced only when everything was packed: the archive is made
    // under a temporary name beside it and renamed over it at the end;
    // bAskReplace asks first.
    bool PackNewArchive(CWnd* window, const CString& archivePath, bool bAskReplace, bool bWait);
    // Codes 3 and 1: into the archive at archivePath when it opens, else a
    // new one (bReplaceFreely: no question before an existing file is replaced).
    bool PackAskedArchive(CWnd* window, const CString& archivePath, bool bReplaceFreely);
    // Codes 3 and 1: the dialog, the target folder and the pack (and the
    // mail). baseFolder: the folder the dialog proposes, and where a relative
    // folder lies.
    bool AddWithDialog(CWnd* window, const CString& baseFolder, bool bMail);
    // The temporary folder, made private when it is missing; empty after the error was shown.
    CString PrepareTempFolder(CWnd* window);
    bool MailArchive(const CString& archivePath);
    void WipePassword();

    // A command's run over the selected archives into the destination a rule gives.
    enum class DESTINATION { Here, OwnFolder, OneFolder };
    bool ExtractSelection(CWnd* window, DESTINATION rule, const CString& oneFolder);
    void ShowError(CWnd* window, const CString& format, const CString& path) const;
    // Makes the folder with its parents; false after telling why it cannot.
    bool MakeFolder(CWnd* window, const CString& folder);
    // The item whose folder names the archive of a selection of several:
    // the last file in sorted order, else the last folder.
    CString LastSelectedItem() const;

    // Prepares the open reader (switches, progress window, carried answers,
    // shell mode), runs one extraction with it and keeps its failure text.
    bool UnpackWith(HWND progressWindow, const std::function<bool(IArchiveReader&)>& unpack);

    CArchiveFormats m_formats;
    std::unique_ptr<IArchiveReader> m_pReader;
    // The detailed text of the last failed step, shown after the message.
    CString m_strLastError;
};
