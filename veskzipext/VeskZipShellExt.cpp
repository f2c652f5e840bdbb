/*
 * Works out which archiver commands a selection of paths offers and lays them out as a menu.
 * Initialize stores the paths; QueryContextMenu has AnalyzeSelection reload the settings and set
 * the add and extract flags and the names shown, then turns the allowed verbs into items. The
 * offsets it hands out index m_arrVerbCodes and m_arrHelpTexts in parallel, so GetCommandString
 * answers for the latest analysed menu. Looking at the disk is put off where possible:
 * ClassifySelection splits files from folders once per selection, and only when the analysis needs
 * it.
 */
#include "veskzipext/VeskZipShellExt.h"

#include "platform/FileSystem.h"
#include "veskzip/options/PlanRules.h"

#include <algorithm>

namespace {

// Some of these texts are formats: makeItem passes one argument for each %s, and the help of
// VERB_ADD_NAME takes two, the folder part and the base name. A changed placeholder must be
// matched there.
struct VERBTEXTS
{
    const wchar_t* text;
    const wchar_t* help;
};

// Menu and help texts by verb code.
constexpr VERBTEXTS kVerbTexts[VERB_COUNT] = {
    {L"Add to archive \"%s.zip\" and e-mail", L"Add selected items to temporary archive \"%s.zip\" and e-mail"},
    {L"Add to archive and e-mail...", L"Add selected items to archive and e-mail"},
    {L"Add to archive \"%s.zip\"", L"Add selected items to archive \"%s%s.zip\""},
    {L"Add to archive...", L"Add selected items to archive"},
    {L"Extract here using file names for folders",
     L"Extract each of the selected archives to separate folder using file names for folders"},
    {L"Extract to %s", L"Extract all files from the selected archives to the folder %s"},
    {L"Extract here", L"Extract all files from the selected archives into this folder"},
    {L"Extract to...", L"Extract all files from the selected archives"},
    {L"Find", L"Find files in selected archives"},
};

// The text after the last "." of the name; bHasPoint tells an empty extension from none.
CString NameExtension(const CString& path, bool* bHasPoint = nullptr)
{
    // Only the last component is searched, so /a.b/c has no extension, while "c." has an empty one
    // with bHasPoint set.
    const CString name = GetFileNamePart(path);
    const int dot = name.ReverseFind(L'.');
    if (bHasPoint)
        *bHasPoint = dot >= 0;
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// The path up to and including its last "/".
CString FolderPart(const CString& path)
{
    // /a/b.zip gives /a/; without any slash the position is -1 and the result is empty.
    return path.Left(path.ReverseFind(L'/') + 1);
}

} // namespace

CString CVeskZipShellExt::PathWithoutExtension(const CString& path)
{
    const int slash = path.ReverseFind(L'/');
    const int dot = path.ReverseFind(L'.');
    // A dot before the last slash belongs to a folder: /a.b/c stays whole, and /a/c.tar.gz gives
    // /a/c.tar. With neither character both positions are -1 and the path is returned as it is.
    return dot > slash ? path.Left(dot) : path;
}

CVeskZipShellExt::CVeskZipShellExt()
{
    // The helper never opens the program's own options: only the custom
    // extensions of its settings reach the table.
    m_formats.SetOptions(CStringArray(), CStringArray());
}

CVeskZipShellExt::~CVeskZipShellExt() = default;

HRESULT CVeskZipShellExt::Initialize(std::vector<CString> paths, const CString& targetFolder)
{
    // A target folder is what marks a right-button drag; QueryContextMenu then leaves out the add
    // commands.
    m_bRightDrag = !targetFolder.IsEmpty();
    m_strTargetFolder = targetFolder;
    m_arrSelectedFiles.RemoveAll();
    m_arrSelectedFolders.RemoveAll();
    m_arrSelection = std::move(paths);
    m_bSelectionClassified = false;
    // Counted in m_arrSelection, because paths has been moved from by now.
    m_nPathsReceived = static_cast<DWORD>(m_arrSelection.size());
    return m_nPathsReceived == 0 ? E_INVALIDARG : S_OK;
}

void CVeskZipShellExt::ClassifySelection()
{
    // A selection may be analysed more than once; its paths are not looked up again until
    // Initialize clears the flag.
    if (m_bSelectionClassified)
        return;
    SortFilesAndFolders(m_arrSelection, m_arrSelectedFiles, m_arrSelectedFolders);
    m_bSelectionClassified = true;
}

void CVeskZipShellExt::SortFilesAndFolders(const std::vector<CString>& paths, CSortStringArray& files,
                                           CSortStringArray& folders)
{
    files.RemoveAll();
    folders.RemoveAll();
    for (const CString& path : paths) {
        if (IsFolderPath(path))
            folders.Add(path);
        else
            files.Add(path);
    }
    // Callers take the last element as the last in sorted order, so sorting has to follow the
    // filling.
    folders.Sort();
    files.Sort();
}

bool CVeskZipShellExt::IsArchiveExtension(const CString& upperExtension) const
{
    // The comparison is exact, so the caller converts the extension to upper case first.
    for (const CString& known : m_arrArchiveExtensions)
        if (known == upperExtension)
            return true;
    return false;
}

bool CVeskZipShellExt::IsArchiveName(const CString& path) const
{
    bool bHasPoint = false;
    CString extension = NameExtension(path, &bHasPoint);
    extension.MakeUpper();
    // A name without a dot is never an archive here, whereas GetArchiveType looks such a name up
    // whole.
    return bHasPoint && (IsArchiveExtension(extension) || m_formats.IsUserArchiveExtension(extension));
}

CString CVeskZipShellExt::LastSelectedItem() const
{
    if (m_bSelectionClassified) {
        const int nFiles = m_arrSelectedFiles.GetSize();
        // Files go before folders: files a and c with a folder z give c. The last folder is used
        // only when there is no file.
        return nFiles > 0 ? m_arrSelectedFiles.GetAt(nFiles - 1)
                          : m_arrSelectedFolders.GetAt(m_arrSelectedFolders.GetSize() - 1);
    }
    // The last path in sorted order (the later one of equals, as a stable
    // sort leaves them) is usually a file: then one status answers.
    const CString* last = nullptr;
    for (const CString& path : m_arrSelection)
        if (!last || last->CompareNoCase(path) <= 0)
            last = &path;
    if (!last || !IsFolderPath(*last))
        return last ? *last : CString();
    // The last path is a folder, so the sorted list is walked backwards for a file; with none in
    // the selection, that last folder is the answer.
    CSortStringArray sorted;
    for (const CString& path : m_arrSelection)
        sorted.Add(path);
    sorted.Sort();
    for (int i = sorted.GetSize() - 1; i >= 0; --i)
        if (!IsFolderPath(sorted[i]))
            return sorted[i];
    return *last;
}

int CVeskZipShellExt::ProbeSelfExtractingArchive(const CString& path) const
{
    // The probes of these rows never ask: RAR and 7z try the empty password.
    for (int type : {ARCHIVE_ZIP, ARCHIVE_CAB, ARCHIVE_RAR, ARCHIVE_7Z}) {
        const ARCHIVEFORMAT* row = m_formats.GetFormat(type);
        // A row takes part only with both a probe and a program-file type. The first probe that
        // accepts the file decides, so the order of the list matters.
        if (row && row->fnProbe && row->nProgramFileType != ARCHIVE_NONE && row->fnProbe(path))
            return row->nProgramFileType;
    }
    return ARCHIVE_NONE;
}

int CVeskZipShellExt::GetArchiveType(const CString& path) const
{
    // By name alone: neither whether the file exists nor which types the
    // program's options switch on.
    bool bHasPoint = false;
    CString extension = NameExtension(path, &bHasPoint);
    // Without a dot the whole name is matched: a file called zip is looked up as ZIP.
    if (!bHasPoint)
        extension = GetFileNamePart(path);
    extension.MakeUpper();
    for (const ARCHIVEFORMAT& row : m_formats.GetFormats()) {
        const bool bNamed = std::find(row.straExtensions.begin(), row.straExtensions.end(), extension) !=
                            row.straExtensions.end();
        switch (row.nMatch) {
        case MATCH_EXTENSIONS:
            if (bNamed)
                return row.nType;
            break;
        case MATCH_CUSTOM_EXTENSIONS:
            if (m_formats.IsUserArchiveExtension(extension))
                return row.nType;
            break;
        case MATCH_PROGRAM_FILE:
            // The probe's answer is final, even ARCHIVE_NONE: later rows are not asked about a
            // program file.
            if (bNamed)
                return ProbeSelfExtractingArchive(path);
            break;
        default:
            break;
        }
    }
    return ARCHIVE_NONE;
}

void CVeskZipShellExt::AnalyzeSelection()
{
    // The settings come first, since the custom extensions have to be in the table before
    // IsArchiveName is asked below.
    LoadSettings();
    m_formats.SetOptions(CStringArray(), m_arrCustomArchives);
    if (m_bUsePlan)
        BuildPlanMethodMap(m_arrPlanEntries, m_strPlanPrefix, m_mapPlanMethods);

    // Offsets are counted from the size of m_arrVerbCodes, so the previous menu must be cleared
    // for them to start at 0 again.
    m_arrHelpTexts.RemoveAll();
    m_arrVerbCodes.clear();
    m_arrArchiveExtensions.RemoveAll();
    // The extensions of every row a reader opens (a row known by name only
    // is no archive here); custom extensions are asked of the table apart.
    for (const ARCHIVEFORMAT& row : m_formats.GetFormats()) {
        if (row.fnCreateReader && row.nMatch != MATCH_CUSTOM_EXTENSIONS)
            for (const CString& extension : row.straExtensions)
                m_arrArchiveExtensions.Add(extension);
    }
    // Only a selection of archive names can be extracted, and only then must
    // the menu know of every path whether it is a folder: one status per
    // path. Otherwise only the item that names the archive is looked at.
    const bool bArchiveNames = std::all_of(m_arrSelection.begin(), m_arrSelection.end(),
                                           [this](const CString& path) { return IsArchiveName(path); });
    // For several paths that are not all archive names the split is skipped. On lists still empty
    // from Initialize, both counts below are 0: extraction stays off, and the number of paths
    // alone allows adding.
    if (bArchiveNames || m_nPathsReceived == 1)
        ClassifySelection();

    const int nFiles = m_arrSelectedFiles.GetSize();
    const int nFolders = m_arrSelectedFolders.GetSize();
    // A program file can always be packed, archive or not.
    CString singleExtension = NameExtension(m_arrSelectedFiles.GetAt(0));
    singleExtension.MakeUpper();
    // Adding is withheld only for a single file whose extension a reader knows. Two such files, a
    // folder or one .exe file can be added; custom extensions are not considered here.
    m_bAddAllowed =
        m_nPathsReceived > 1 || nFolders > 0 || !IsArchiveExtension(singleExtension) || singleExtension == L"EXE";

    m_strFolderPart.Empty();
    m_strBaseName.Empty();
    if (m_bAddAllowed) {
        // /home/u/a.txt gives the folder part /home/u/ and the base name a. A single folder keeps
        // its whole name in the next branch, where a dot starts no extension.
        if (m_nPathsReceived == 1 && nFiles == 1) {
            const CString& file = m_arrSelectedFiles.GetAt(0);
            m_strFolderPart = FolderPart(file);
            m_strBaseName = GetFileNamePart(PathWithoutExtension(file));
        } else if (m_nPathsReceived == 1 && nFolders == 1) {
            const CString& folder = m_arrSelectedFolders.GetAt(0);
            m_strFolderPart = FolderPart(folder);
            m_strBaseName = GetFileNamePart(folder);
        } else {
            const CString item = LastSelectedItem();
            m_strFolderPart = FolderPart(item);
            // In the root folder there is no folder name to take.
            if (m_strFolderPart == L"/")
                m_strBaseName = GetFileNamePart(PathWithoutExtension(item));
            else
                m_strBaseName = GetFileNamePart(m_strFolderPart.Left(m_strFolderPart.GetLength() - 1));
        }
    }

    // One folder, or one file that is no archive, turns extraction off for the whole selection.
    m_bExtractAllowed = 0;
    if (nFolders == 0 && nFiles > 0) {
        m_bExtractAllowed = 1;
        for (const CString& file : m_arrSelectedFiles) {
            CString extension = NameExtension(file);
            extension.MakeUpper();
            // A program file counts without probing when several are selected.
            const bool bProgramFile = extension == L"EXE" && IsArchiveExtension(extension);
            // The name is tested first, so the probe is asked only about a lone program file.
            const bool bArchive =
                IsArchiveName(file) && (!bProgramFile || nFiles > 1 || ProbeSelfExtractingArchive(file) != ARCHIVE_NONE);
            if (!bArchive) {
                m_bExtractAllowed = 0;
                break;
            }
        }
    }

    m_strExtractDestination.Empty();
    if (m_bExtractAllowed) {
        // The last archive in sorted order gives the name: /d/a.zip and /d/b.zip give /d/b, or
        // /t/b when they are dragged to /t.
        const CString& last = m_arrSelectedFiles.GetAt(nFiles - 1);
        if (m_bRightDrag)
            m_strExtractDestination = JoinPath(m_strTargetFolder, GetFileNamePart(PathWithoutExtension(last)));
        else
            m_strExtractDestination = PathWithoutExtension(last);
    }
}

HRESULT CVeskZipShellExt::QueryContextMenu(SHELLMENU& menu, UINT firstId, bool bDefaultOnly, UINT& nUsed)
{
    menu = SHELLMENU();
    nUsed = 0;
    // A request for the default command alone gets an empty menu and success, without any
    // analysis.
    if (bDefaultOnly)
        return S_OK;
    AnalyzeSelection();
    menu.bIcons = m_bShowIcons != 0;

    // Kept in menu order, add commands before extract commands; the submenu's help text below
    // depends on it.
    std::vector<int> codes;
    if (m_bAddAllowed && !m_bRightDrag)
        codes.insert(codes.end(), {VERB_ADD, VERB_ADD_NAME, VERB_ADD_AND_EMAIL, VERB_ADD_NAME_AND_EMAIL});
    if (m_bExtractAllowed) {
        codes.insert(codes.end(), {VERB_FIND, VERB_EXTRACT_TO, VERB_EXTRACT_HERE, VERB_EXTRACT_TO_NAME});
        // A single archive has its own folder already: "Extract to" names it.
        if (m_arrSelectedFiles.GetSize() > 1)
            codes.push_back(VERB_EXTRACT_HERE_FOLDERS);
    }
    // Hidden verbs go before any offset is given out, so the offsets run without gaps.
    codes.erase(std::remove_if(codes.begin(), codes.end(), [this](int code) { return !m_bVerbShown[code]; }),
                codes.end());

    auto makeItem = [this](int code) {
        SHELLMENUITEM item;
        item.nCode = code;
        const VERBTEXTS& texts = kVerbTexts[code];
        switch (code) {
        case VERB_ADD_NAME:
            item.strText.Format(texts.text, m_strBaseName.GetString());
            item.strHelp.Format(texts.help, m_strFolderPart.GetString(), m_strBaseName.GetString());
            break;
        case VERB_ADD_NAME_AND_EMAIL:
            item.strText.Format(texts.text, m_strBaseName.GetString());
            item.strHelp.Format(texts.help, m_strBaseName.GetString());
            break;
        case VERB_EXTRACT_TO_NAME:
            item.strText.Format(texts.text, m_strExtractDestination.GetString());
            item.strHelp.Format(texts.help, m_strExtractDestination.GetString());
            break;
        default:
            item.strText = texts.text;
            item.strHelp = texts.help;
            break;
        }
        return item;
    };
    // Must run once for each entry of the menu: the offset is the current length of
    // m_arrVerbCodes, and both arrays grow by one, which keeps them parallel.
    auto addOffset = [this](SHELLMENUITEM& item) {
        item.nOffset = static_cast<UINT>(m_arrVerbCodes.size());
        m_arrVerbCodes.push_back(item.nCode);
        m_arrHelpTexts.Add(item.strHelp);
    };

    if (m_bCascadedMenu) {
        for (int code : codes) {
            menu.items.push_back(makeItem(code));
            addOffset(menu.items.back());
        }
        if (!menu.items.empty()) {
            menu.bSubmenu = true;
            menu.submenu.strText = L"Vesk-ZIP Archiver";
            // Looking at the two ends is enough because of the order above. The tests also rely on
            // the values of the codes: add verbs go up to VERB_ADD, extract verbs start at
            // VERB_EXTRACT_HERE_FOLDERS.
            const bool bAdd = codes.front() <= VERB_ADD;
            const bool bExtract = codes.back() >= VERB_EXTRACT_HERE_FOLDERS;
            menu.submenu.strHelp = bAdd && bExtract ? L"Contains commands for compressing and extracting files"
                                   : bAdd           ? L"Contains commands for compressing files"
                                                    : L"Contains commands for extracting files";
            // The submenu entry takes an offset too, after its items: four items get 0 to 3, the
            // submenu gets 4 and nUsed becomes 5.
            addOffset(menu.submenu);
        }
    } else {
        // Each item is inserted at the same position, last first, so the
        // offsets run backwards through the menu.
        for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
            // With the four add verbs, VERB_ADD_NAME_AND_EMAIL at the bottom gets offset 0 and
            // VERB_ADD at the top gets 3, so a command must be found by nOffset and not by its
            // position.
            menu.items.insert(menu.items.begin(), makeItem(*code));
            addOffset(menu.items.front());
        }
    }
    nUsed = static_cast<UINT>(m_arrVerbCodes.size());
    (void)firstId;
    return S_OK;
}

HRESULT CVeskZipShellExt::GetCommandString(UINT offset, CString& help) const
{
    // The range takes in the submenu's offset as well. Before the first analysis the array is
    // empty and every offset is refused, with help left as it was.
    if (offset >= static_cast<UINT>(m_arrHelpTexts.GetSize()))
        return E_INVALIDARG;
    help = m_arrHelpTexts.GetAt(static_cast<int>(offset));
    return S_OK;
}
