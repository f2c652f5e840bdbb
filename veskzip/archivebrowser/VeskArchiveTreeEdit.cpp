// Editing archives from the archive tree: Create Folder, Rename through the
// label edit, Delete. The ZIP writer makes each change; the tree is patched by
// hand afterwards.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/browsers/ItemNameRules.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/zip/CZipPacker.h"

#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

// Puts a blank line between the general failure text and the detail from the packer or reader;
// without a detail the text stands alone.
CString WithDetail(const CString& text, const CString& detail)
{
    return detail.IsEmpty() ? text : text + L"\n\n" + detail;
}

void ShowError(const CString& text, const CString& caption)
{
    GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

// Whether the record path ("/" form, folder entries end with "/") is path
// itself or lies below it, case ignored, on whole components.
bool IsAtOrBelow(const CString& record, const CString& path)
{
    const int length = path.GetLength();
    // An empty path matches nothing. Without this check its zero-length prefix would compare equal
    // to the start of every record.
    if (length == 0 || record.GetLength() < length || record.Left(length).CompareNoCase(path) != 0)
        return false;
    // The slash test keeps whole components apart: for "docs", both "DOCS" and "docs/a.txt" match,
    // but "docs2/a.txt" has "2" at index 4 and does not.
    return record.GetLength() == length || record[length] == L'/';
}

// Whether an entry of the open archive bears path as a file or a folder
// name (case ignored), other than the entry except and what lies below it.
bool IsNameTaken(CZipPacker& packer, const CString& path, const CString& except)
{
    ZIPFILESHORTINFO record;
    // The loop flag is renewed before the entry is read and tested only on the next round, so an
    // entry for which FindNextFileW returns false is still examined.
    for (bool ok = packer.FindFile(); ok;) {
        ok = packer.FindNextFileW();
        if (!packer.GetFileShortInfo(record))
            break;
        // A folder counts as present even if it shows only in the paths of its contents: "B/c.txt"
        // takes the name "b". Renaming "docs" to "Docs" passes, because its records also lie at or
        // below the excepted entry.
        if (IsAtOrBelow(record.strPath, path) && !IsAtOrBelow(record.strPath, except))
            return true;
    }
    return false;
}

// The first of "New Folder", "New Folder 1", "New Folder 2", ... that no
// entry directly in the folder prefix ("" or ending with "/") bears, in any
// case, as a file or a folder: one walk over the entries.
CString FindNewFolderName(CZipPacker& packer, const CString& prefix)
{
    // Holds the lower-case name of each direct child, so every candidate is checked by lookup
    // without another walk.
    std::unordered_set<std::wstring> taken;
    ZIPFILESHORTINFO record;
    for (bool ok = packer.FindFile(); ok;) {
        ok = packer.FindNextFileW();
        if (!packer.GetFileShortInfo(record))
            break;
        // The length test also drops the folder's own record: "docs/" is no longer than the prefix
        // "docs/" and would leave an empty name.
        if (record.strPath.GetLength() <= prefix.GetLength() ||
            record.strPath.Left(prefix.GetLength()).CompareNoCase(prefix) != 0)
            continue;
        CString name = record.strPath.Mid(prefix.GetLength());
        // Deeper paths are cut to their first component: under "docs/", the record
        // "docs/Old/a.txt" yields "Old", which covers folders without a record of their own.
        const int slash = name.Find(L'/');
        if (slash >= 0)
            name = name.Left(slash);
        taken.insert(name.MakeLower().str());
    }
    CString candidate = L"New Folder";
    // With "new folder" and "new folder 1" taken, the first two tests fail and "New Folder 2" is
    // returned. A copy is lowered for the lookup so that the candidate keeps its capitals.
    for (int n = 1; taken.count(CString(candidate).MakeLower().str()) != 0; ++n)
        candidate.Format(L"New Folder %d", n);
    return candidate;
}

// The text after the last "/".
CString LastComponent(const CString& path)
{
    // Without a slash ReverseFind gives -1, so Mid(0) returns the whole path.
    return path.Mid(path.ReverseFind(L'/') + 1);
}

// The entry path with its last component replaced by name.
CString SiblingEntry(const CString& entry, const CString& name)
{
    const int slash = entry.ReverseFind(L'/');
    // The slash is kept with the left part: "docs/a.txt" and "b.txt" give "docs/b.txt", and a
    // top-level "a.txt" becomes just "b.txt".
    return slash < 0 ? name : entry.Left(slash + 1) + name;
}

CString SizeLine(QWORD size)
{
    return L"size: " + FormatOfNumber64(size) + L" bytes";
}

CString DateLine(DWORD dosDateTime)
{
    return L"modified: " + FormatTimeInUserLocale(DosDateTimeToTm(dosDateTime), L"%x, %X");
}

// The DOS system bit, and read-only: the DOS bit, or an entry made on Unix
// whose owner has no write bit.
bool IsSystemEntry(const ZIPFILEFULLINFO& record)
{
    return (record.dwExternalAttributes & 0x4) != 0;
}

bool IsReadOnlyEntry(const ZIPFILEFULLINFO& record)
{
    // An entry made on Unix (host number 3 in the high byte) keeps its file mode in the upper 16
    // bits of the attributes. Mode 0444 has no 0200 bit and is read-only, 0644 has it and is not.
    // A zero mode means that none was recorded, so the DOS bit alone decides.
    const DWORD mode = record.dwExternalAttributes >> 16;
    const bool bUnix = (record.dwVersionMadeBy >> 8) == 3 && mode != 0;
    return (record.dwExternalAttributes & 0x1) != 0 || (bUnix && (mode & 0200) == 0);
}

} // namespace

// One edit's hold on the browser: the operations' reader slot (no
// extraction or other edit starts meanwhile) and the tree's edit flag.
class CVeskArchiveTree::CEditWork
{
public:
    explicit CEditWork(CVeskArchiveTree& tree) : m_tree(tree)
    {
        // The tree's own flag is tested first, so BeginEdit is not called, and no slot taken,
        // while another edit holds the tree.
        m_bTaken = !tree.m_bEditRunning && tree.GetOperations().BeginEdit();
        if (m_bTaken)
            tree.m_bEditRunning = true;
    }
    ~CEditWork()
    {
        // A hold that was refused must release nothing: the flag and the slot then belong to
        // someone else.
        if (!m_bTaken)
            return;
        m_tree.m_bEditRunning = false;
        m_tree.GetOperations().EndEdit();
    }
    // A copy would release the same hold a second time when destroyed.
    CEditWork(const CEditWork&) = delete;
    CEditWork& operator=(const CEditWork&) = delete;

    bool IsTaken() const { return m_bTaken; }

private:
    CVeskArchiveTree& m_tree;
    bool m_bTaken = false;
};

namespace {
constexpr const wchar_t* kBusyText = L"(Another operation is running.)";
}

// Returns the archive that path lies in, or an empty string if its format has no reader or cannot
// be edited; callers take the empty result as a refusal. The optional entry receives the rest of
// the path, "docs" for "/a/b.zip/docs" and empty for the archive itself, and is left untouched on
// refusal.
CString CVeskArchiveTree::GetEditableArchive(const CString& path, CString* entry) const
{
    CString archive;
    const ARCHIVEFORMAT* format = GetFormats().FindFormat(path, &archive);
    if (!format || !format->fnCreateReader || !(format->dwAbilities & ARCHIVE_CAN_EDIT))
        return CString();
    if (entry)
        *entry = path.GetLength() > archive.GetLength() + 1 ? path.Mid(archive.GetLength() + 1) : CString();
    return archive;
}

// First half of every edit: checks the caller's hold, then opens the archive for RunChange to
// alter and close. Both refusals are shown here, so callers return without a message of their own.
// The work object stays with the caller because the hold has to last until the change is finished.
bool CVeskArchiveTree::OpenForChange(CEditWork& work, CZipPacker& packer, const CString& archive,
                                     const wchar_t* failure, const wchar_t* caption)
{
    if (!work.IsTaken()) {
        ShowError(WithDetail(failure, kBusyText), caption);
        return false;
    }
    if (!packer.OpenArchive(archive)) {
        ShowError(WithDetail(failure, packer.GetDetailedErrorMessage()), caption);
        return false;
    }
    return true;
}

// Second half of every edit: runs the change on the packer opened by OpenForChange, closes the
// archive and reports a failure. Callers may touch the tree only after it returned true.
bool CVeskArchiveTree::RunChange(CZipPacker& packer, const wchar_t* status, const std::function<bool()>& change,
                                 const wchar_t* failure, const wchar_t* caption)
{
    // A new folder shows no status text; renames and deletes do.
    if (*status)
        SetStatusPane(status);
    bool bDone = false;
    {
        wxBusyCursor wait;
        // The close is part of the change: an edit whose close fails counts as failed. When the
        // change itself fails, the close is not attempted here.
        bDone = change() && packer.CloseArchive();
    }
    if (*status)
        SetStatusPane(CString());
    // Drops the answer cached by CanCreateFolder, whether or not the change succeeded. No real
    // file size equals -1, so the next query reads the archive again.
    m_createFolderRule.nSize = -1;
    if (!bDone)
        ShowError(WithDetail(failure, packer.GetDetailedErrorMessage()), caption);
    return bDone;
}

// ---- Create Folder -----------------------------------------------------

bool CVeskArchiveTree::CanCreateFolder() const
{
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk() || IsPlaceholder(selected))
        return false;
    const CString path = GetItemPath(selected);
    CString entry;
    const CString archive = GetEditableArchive(path, &entry);
    struct stat st {};
    // The archive must still be a regular file on disk; this stat also supplies the values that
    // the cached answer is compared with.
    if (archive.IsEmpty() || ::stat(NativePath(archive).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::int64_t modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A cache of one answer, changed although the method is const. Opening an archive on each
    // query would be slow, so the last result stands while the path and the file's size,
    // modification time and inode are the same. The inode catches an archive replaced by another
    // file of equal size and time.
    CREATEFOLDERRULE& rule = m_createFolderRule;
    if (rule.strPath == path && rule.nSize == st.st_size && rule.nModifiedNs == modified &&
        rule.nInode == st.st_ino)
        return rule.bResult;
    rule.strPath = path;
    rule.nSize = st.st_size;
    rule.nModifiedNs = modified;
    rule.nInode = st.st_ino;
    // Stored before the open, so an archive that cannot be read is remembered as a refusal and not
    // opened again until it changes.
    rule.bResult = false;
    CString archivePath;
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(GetFormats().FindFormat(path, &archivePath));
    if (reader && reader->Open(archive)) {
        // The archive's root takes a new folder without a lookup; below it the selected entry has
        // to be a folder, not a file.
        rule.bResult = entry.IsEmpty() || reader->IsFolder(entry);
        reader->Close();
    }
    return rule.bResult;
}

void CVeskArchiveTree::CreateFolderInArchive()
{
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk() || IsPlaceholder(item))
        return;
    CString entry;
    const CString archive = GetEditableArchive(GetItemPath(item), &entry);
    if (archive.IsEmpty())
        return;
    // Declared before the packer, so the packer is destroyed first and the hold covers its whole
    // life. The other edits keep the same order.
    CEditWork work(*this);
    CZipPacker packer;
    if (!OpenForChange(work, packer, archive, L"Cannot create the folder.", L"Error Creating Folder"))
        return;
    // A folder "docs" gives the prefix "docs/", the root an empty one; FindNewFolderName relies on
    // that closing slash.
    const CString prefix = entry.IsEmpty() ? CString() : entry + L"/";
    const CString name = FindNewFolderName(packer, prefix);
    const CString newEntry = prefix + name;
    if (!RunChange(packer, L"", [&] { return packer.CreateEmptyFolder(newEntry); }, L"Cannot create the folder.",
                   L"Error Creating Folder"))
        return;
    // An expanded item takes the new folder at its end; another is listed
    // (with the new folder) by its expansion.
    wxTreeItemId folder;
    if (IsExpanded(item)) {
        folder = AppendItem(item, wxString(name.GetString()), m_nFolderImage, m_nFolderOpenImage);
    } else {
        // An item without children cannot be expanded, so a formerly empty folder needs a
        // placeholder before Expand can list it.
        if (!ItemHasChildren(item))
            AppendPlaceholder(item);
        Expand(item);
        folder = FindChildByName(item, name);
    }
    // The folder is already in the archive by now, and the label edit that follows is a rename of
    // it. Cancelling that edit therefore leaves the folder under its default name. Entry and mode
    // are set before the edit starts because OnEndLabelEdit reads them.
    m_strLabelEditEntry = newEntry;
    m_nLabelEditMode = 1;
    if (folder.IsOk())
        EditItemLabel(folder);
}

// ---- Rename ------------------------------------------------------------

bool CVeskArchiveTree::FindEditableEntry(const wxTreeItemId& item, CString& entry, bool& bFolder, bool bShow) const
{
    // Placeholders, the archive itself and items outside an editable archive are turned down
    // without a message; bShow affects only the failure to open.
    if (!item.IsOk() || IsPlaceholder(item))
        return false;
    const CString path = GetItemPath(item);
    const CString archive = GetEditableArchive(path, &entry);
    if (archive.IsEmpty() || entry.IsEmpty())
        return false;
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(GetFormats().FindFormat(path));
    if (!reader || !reader->Open(archive)) {
        if (bShow)
            ShowError(WithDetail(L"Cannot open the archive.", reader ? reader->GetDetailedError() : CString()),
                      L"Error Opening Archive");
        return false;
    }
    // The archive is asked, since the tree item alone does not tell whether the entry is a folder.
    bFolder = reader->IsFolder(entry);
    reader->Close();
    return true;
}

void CVeskArchiveTree::StartRename()
{
    // Cleared first, so that a refusal below does not leave the mode of an earlier edit behind.
    m_nLabelEditMode = 0;
    const wxTreeItemId item = GetSelection();
    CString entry;
    bool bFolder = false;
    if (!FindEditableEntry(item, entry, bFolder, true))
        return;
    m_strLabelEditEntry = entry;
    // Mode 1 sends the finished edit to RenameFolderInArchive, mode 2 to RenameFileInArchive.
    m_nLabelEditMode = bFolder ? 1 : 2;
    EditItemLabel(item);
}

void CVeskArchiveTree::OnBeginLabelEdit(wxTreeEvent& event)
{
    if (m_bCommandEdit)
        return;
    // An edit the user starts on a selected entry renames it as Rename does;
    // the archive and the folders on disk are not renamed here.
    CString entry;
    bool bFolder = false;
    // The cheap tests come first, so the archive is not opened while an edit or operation is
    // running. The false keeps a plain click on a label from raising an error box.
    if (m_bEditRunning || GetOperations().IsBusy() || !FindEditableEntry(event.GetItem(), entry, bFolder, false)) {
        event.Veto();
        return;
    }
    m_strLabelEditEntry = entry;
    m_nLabelEditMode = bFolder ? 1 : 2;
    // The text control does not exist until this handler has returned, so its limit is set
    // afterwards. GetEditControl gives null if the edit has already ended by then.
    CallAfter([this] {
        if (wxTextCtrl* edit = GetEditControl())
            edit->SetMaxLength(260);
    });
}

void CVeskArchiveTree::OnEndLabelEdit(wxTreeEvent& event)
{
    // Nothing was typed that could be applied, so neither the archive nor the stored entry
    // changes.
    if (event.IsEditCancelled())
        return;
    const wxTreeItemId item = event.GetItem();
    const CString name(event.GetLabel().ToStdWstring());
    bool bDeclined = false;
    bool bRenamed = false;
    if (m_nLabelEditMode == 1)
        bRenamed = RenameFolderInArchive(item, m_strLabelEditEntry, name);
    else if (m_nLabelEditMode == 2)
        bRenamed = RenameFileInArchive(item, m_strLabelEditEntry, name, &bDeclined);
    if (bRenamed) {
        // The label takes the new text; a later edit of it starts from there.
        m_strLabelEditEntry = SiblingEntry(m_strLabelEditEntry, name);
        return;
    }
    // The veto puts the old label back, as the archive still has the old name. A user who answered
    // no to the confirmation is left alone; after any other failure the edit reopens with the
    // typed name for correction.
    event.Veto();
    if (bDeclined)
        return;
    ReopenLabelEdit(item, name);
}

// Does the checks shared by both renames and leaves the archive open in packer with newEntry
// filled in. A false result has two meanings: with bUnchanged set there was nothing to do and the
// rename counts as successful, otherwise it was refused. Callers can therefore return bUnchanged
// directly.
bool CVeskArchiveTree::BeginRename(const wxTreeItemId& item, const CString& entry, const CString& newName,
                                   bool bFolder, CEditWork& work, CZipPacker& packer, CString& newEntry,
                                   bool& bUnchanged)
{
    const wchar_t* caption = bFolder ? L"Error Renaming Folder" : L"Error Renaming File";
    bUnchanged = false;
    // The name is checked before the archive is opened, so a bad one costs no file access.
    const CString refusal = ItemNameRules::CheckName(newName, bFolder);
    if (!refusal.IsEmpty()) {
        ShowError(refusal, caption);
        return false;
    }
    const CString archive = GetEditableArchive(GetItemPath(item));
    if (archive.IsEmpty() || entry.IsEmpty())
        return false;
    newEntry = SiblingEntry(entry, newName);
    // The comparison minds case, so "a.txt" to "A.txt" goes on as a real rename, while an
    // unaltered label ends here without rewriting the archive.
    if (newEntry == entry) {
        bUnchanged = true;
        return false;
    }
    if (!OpenForChange(work, packer, archive, bFolder ? L"Cannot rename the folder." : L"Cannot rename the file.",
                       caption))
        return false;
    // A change of case alone renames the entry; any other entry of the
    // name, file or folder, refuses it.
    if (IsNameTaken(packer, newEntry, entry)) {
        ShowError(bFolder ? L"A folder with this name already exists. Specify a different name."
                          : L"A file with this name already exists. Specify a different name.",
                  caption);
        return false;
    }
    return true;
}

bool CVeskArchiveTree::RenameFolderInArchive(const wxTreeItemId& item, const CString& entry, const CString& newName)
{
    CEditWork work(*this);
    CZipPacker packer;
    CString newEntry;
    bool bUnchanged = false;
    if (!BeginRename(item, entry, newName, true, work, packer, newEntry, bUnchanged))
        return bUnchanged;
    return RunChange(packer, L"Renaming....", [&] { return packer.RenameFolder(entry, newEntry); },
                     L"Cannot rename the folder.", L"Error Renaming Folder");
}

bool CVeskArchiveTree::RenameFileInArchive(const wxTreeItemId& item, const CString& entry, const CString& newName,
                                           bool* pDeclined)
{
    const wchar_t* caption = L"Error Renaming File";
    CEditWork work(*this);
    CZipPacker packer;
    CString newEntry;
    bool bUnchanged = false;
    if (!BeginRename(item, entry, newName, false, work, packer, newEntry, bUnchanged))
        return bUnchanged;
    const CString path = GetItemPath(item);
    ZIPFILEFULLINFO record;
    // GetFileFullInfo is given no name and depends on the FileExists call before it to find the
    // entry, so the two must stay in this order. The walk in IsNameTaken has moved through the
    // entries by this point.
    if (!packer.FileExists(entry) || !packer.GetFileFullInfo(record)) {
        ShowError(WithDetail(L"Cannot rename the file.", CZipPacker::kErrorNotFound), caption);
        return false;
    }
    // An ordinary file is renamed without a question. For the others the archive stays open and
    // the hold stays taken while the dialog waits.
    if (IsSystemEntry(record) || IsReadOnlyEntry(record)) {
        CConfirmRename confirm;
        confirm.m_strCaption = L"Confirm Rename of File in Archive";
        confirm.m_strQuestion = IsSystemEntry(record) ? L"Are you sure you want to rename the system file"
                                                      : L"Are you sure you want to rename the read-only file";
        confirm.m_strOldName = L" '" + LastComponent(entry) + L"'";
        confirm.m_strNewName = L"to '" + newName + L"'?";
        confirm.m_strDetail1 = SizeLine(record.qwSize);
        confirm.m_strDetail2 = DateLine(record.dwDosDateTime);
        confirm.m_strIconPath = path;
        confirm.m_nIconMode = 0;
        if (confirm.DoModal() != 1) {
            // Tells OnEndLabelEdit that this was the user's own choice, so the label edit is not
            // reopened.
            if (pDeclined)
                *pDeclined = true;
            return false;
        }
    }
    return RunChange(packer, L"Renaming....", [&] { return packer.RenameFile(entry, newEntry); },
                     L"Cannot rename the file.", caption);
}

// ---- Delete ------------------------------------------------------------

void CVeskArchiveTree::DeleteSelectedEntry()
{
    const wxTreeItemId item = GetSelection();
    CString entry;
    bool bFolder = false;
    if (!FindEditableEntry(item, entry, bFolder, true))
        return;
    // The two kinds go separate ways because a folder takes everything below it along and is
    // described by a summary, a file by its own record.
    if (bFolder)
        DeleteFolderFromArchive(item, entry);
    else
        DeleteFileFromArchive(item, entry);
}

bool CVeskArchiveTree::DeleteFileFromArchive(const wxTreeItemId& item, const CString& entry)
{
    const wchar_t* caption = L"Error Deleting File";
    const CString path = GetItemPath(item);
    const CString archive = GetEditableArchive(path);
    if (archive.IsEmpty() || entry.IsEmpty())
        return false;
    // The hold and the open come before the question, since the dialog shows size and date from
    // the entry's record and no other edit may alter it meanwhile.
    CEditWork work(*this);
    CZipPacker packer;
    if (!OpenForChange(work, packer, archive, L"Cannot delete the file.", caption))
        return false;
    ZIPFILEFULLINFO record;
    if (!packer.FileExists(entry) || !packer.GetFileFullInfo(record)) {
        ShowError(WithDetail(L"Cannot delete the file.", CZipPacker::kErrorNotFound), caption);
        return false;
    }
    CConfirmDelete confirm;
    confirm.m_strCaption = L"Confirm Delete of File from Archive";
    // An entry that is both system and read-only is called a system file, as that test comes
    // first.
    confirm.m_strQuestion = IsSystemEntry(record)     ? L"Are you sure you want to delete the system file"
                            : IsReadOnlyEntry(record) ? L"Are you sure you want to delete the read-only file"
                                                      : L"Are you sure you want to delete the file";
    confirm.m_strName = L" '" + LastComponent(entry) + L"'?";
    confirm.m_strDetail1 = SizeLine(record.qwSize);
    confirm.m_strDetail2 = DateLine(record.dwDosDateTime);
    confirm.m_strIconPath = path;
    confirm.m_nIconMode = 0;
    confirm.m_nHelpKind = 1;
    if (confirm.DoModal() != 1)
        return false;
    if (!RunChange(packer, L"Deleting...", [&] { return packer.RemoveFile(entry); }, L"Cannot delete the file.",
                   caption))
        return false;
    // Reached only after the archive was closed with the entry gone, so a failed or declined
    // delete keeps its tree item.
    DeleteItemAndMendParent(item);
    return true;
}

bool CVeskArchiveTree::DeleteFolderFromArchive(const wxTreeItemId& item, const CString& entry)
{
    const wchar_t* caption = L"Error Deleting Folder";
    const CString path = GetItemPath(item);
    const CString archive = GetEditableArchive(path);
    if (archive.IsEmpty() || entry.IsEmpty())
        return false;
    // The reader's summary of the folder, split for the two detail lines.
    CString summary;
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(GetFormats().FindFormat(path));
    // This reader is closed before the packer opens the same file. If it cannot open, the summary
    // stays empty and the question is still asked, with blank detail lines.
    if (reader && reader->Open(archive)) {
        summary = reader->GetFolderOutputInfo(entry);
        reader->Close();
    }
    CEditWork work(*this);
    CZipPacker packer;
    if (!OpenForChange(work, packer, archive, L"Cannot delete the folder.", caption))
        return false;
    CConfirmDelete confirm;
    confirm.m_strCaption = L"Confirm Delete of Folder from Archive";
    confirm.m_strQuestion = L"Are you sure you want to delete the folder";
    confirm.m_strName = L" '" + LastComponent(entry) + L"' from the archive and all its contents?";
    // The +2 skips the comma and space: a summary "X, Size Y" splits at 1 into "X" and "Size Y".
    // Without that mark the whole text goes to the first line and the second is empty.
    const int split = summary.Find(L", Size");
    confirm.m_strDetail1 = split < 0 ? summary : summary.Left(split);
    confirm.m_strDetail2 = split < 0 ? CString() : summary.Mid(split + 2);
    confirm.m_strIconPath = path;
    confirm.m_nIconMode = -1;
    confirm.m_nHelpKind = 1;
    if (confirm.DoModal() != 1)
        return false;
    if (!RunChange(packer, L"Deleting...", [&] { return packer.RemoveFolder(entry); }, L"Cannot delete the folder.",
                   caption))
        return false;
    // Passing the folder's own item is enough, since its children go with it.
    DeleteItemAndMendParent(item);
    return true;
}

// ---- Quick Access --------------------------------------------------------

CVeskArchiveTree::QUICKACCESSLINKS CVeskArchiveTree::GetQuickAccessLinks() const
{
    // Without an application object the list of links is empty, not an error.
    CVeskZipApp* app = GetVeskZipApp();
    return app ? MakeQuickAccessLinks(app->m_strArchiveQuickAccessFolder, app->m_mapArchiveQuickAccess,
                           app->m_nArchiveQuickAccessFiles, app->m_nArchiveQuickAccessFolders, L"archive")
               : QUICKACCESSLINKS();
}

// A folder gets an expand button only if it has subfolders; bFolder false stands for an archive.
void CVeskArchiveTree::AppendQuickAccessItem(const CString& target, bool bFolder)
{
    const wxTreeItemId item = InsertFolderItem(m_hQuickAccessItem, target, wxTreeItemId());
    // An item that could not be inserted must not be given a placeholder child.
    if (!item.IsOk())
        return;
    // An archive always shows its expand button.
    if (!bFolder || HasSubfolders(target))
        AppendPlaceholder(item);
}
