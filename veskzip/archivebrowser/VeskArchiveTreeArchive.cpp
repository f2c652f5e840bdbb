// The items of an archive's level, and the tree's side of extracting and
// opening entries; the work itself is CArchiveOperations'.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/ArchiveProperties.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/frame/MainFrame.h"
#include "platform/EngineHost.h"
#include "veskzipdialogs/EngineDialog.h"

#include <wx/statusbr.h>
#include <wx/utils.h>

// Turns one level of an archive into tree items and passes extraction and opening on to the
// operations object. ListArchiveItem asks for the level, appends folders and then files through
// InsertArchiveEntryItem, and gives a placeholder child to those with content so that they can be
// expanded in turn. A drop reads its source from this tree and its destination from the report
// tree before both go to ExtractItem. Properties are the exception: they open a reader of their
// own to tell a file from a folder.
wxTreeItemId CVeskArchiveTree::InsertArchiveEntryItem(const wxTreeItemId& parent, const CString& name, bool bIsFolder)
{
    if (bIsFolder)
        return AppendItem(parent, wxString(name.GetString()), m_nFolderImage, m_nFolderOpenImage);
    int image = CFileIconList::Get().GetFileIcon(name);
    // A name without an icon of its own takes the first image in the list.
    if (image < 0)
        image = 0;
    return AppendItem(parent, wxString(name.GetString()), image, image);
}

// Children are only appended, so whatever the item already holds stays in front of the new rows.
void CVeskArchiveTree::ListArchiveItem(const wxTreeItemId& item, const CString& path)
{
    ARCHIVELEVEL level;
    if (!m_pOperations->ListLevel(path, level)) {
        // An archive that takes passwords keeps its expand button when it did
        // not open (a password wrong or cancelled): expanding it again asks again.
        if (m_pOperations->GetAbilities(path) & ARCHIVE_CAN_PASSWORD) {
            if (IsExpanded(item))
                Collapse(item);
            if (!ItemHasChildren(item))
                AppendPlaceholder(item);
        }
        return;
    }
    {
        wxBusyCursor wait;
        // Freeze and Thaw must stay paired around the loops: the tree is repainted once instead of
        // after each row.
        Freeze();
        for (int i = 0; i < level.folders.GetSize(); ++i) {
            wxTreeItemId child = InsertArchiveEntryItem(item, level.folders[i], true);
            // The content flags run parallel to the names, so index i must mean the same entry in
            // both.
            if (level.folderHasContent[static_cast<std::size_t>(i)])
                AppendPlaceholder(child);
        }
        for (int i = 0; i < level.files.GetSize(); ++i) {
            wxTreeItemId child = InsertArchiveEntryItem(item, level.files[i], false);
            if (level.fileHasContent[static_cast<std::size_t>(i)])
                AppendPlaceholder(child);
        }
        Thaw();
    }
    // The archive opened: a failed open that the selected item of the same
    // archive left in the status bar (a password cancelled) no longer holds.
    CMainFrame* frame = GetFrame();
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    const wxTreeItemId selected = GetSelection();
    CString archive, selectedArchive;
    // The text is cleared only when the selection lies in the archive just listed, as the message
    // may belong to a different one.
    if (bar && selected.IsOk() && bar->GetStatusText(0) == wxS("Invalid archive") &&
        GetFormats().FindFormat(path, &archive) && GetFormats().FindFormat(GetItemPath(selected), &selectedArchive) &&
        archive == selectedArchive)
        bar->SetStatusText(wxString(), 0);
    m_pOperations->ShowDamage(path, level);
}

void CVeskArchiveTree::ExtractItem(const CString& path, const CString& destination)
{
    m_pOperations->ExtractItem(path, destination, m_pReportTree);
}

void CVeskArchiveTree::DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem)
{
    // The two items belong to different trees, dragItem to this one and dropItem to the report
    // tree, so each path must come from its own tree.
    if (!m_pReportTree || !dragItem.IsOk() || !dropItem.IsOk())
        return;
    CString source = GetItemPath(dragItem);
    // The file tree gives the real folder of an item below its Quick Access root.
    CString destination = m_pReportTree->GetItemPath(dropItem);
    if (source.IsEmpty() || destination.IsEmpty())
        return;
    ExtractItem(source, destination);
}

void CVeskArchiveTree::OpenItem()
{
    m_pOperations->OpenItem(GetItemPath(GetSelection()));
}

void CVeskArchiveTree::ShowItemProperties()
{
    const wxTreeItemId item = GetSelection();
    // Nothing is shown while an operation or edit runs, which keeps this reader off an archive
    // that is being changed.
    if (!item.IsOk() || IsPlaceholder(item) || GetOperations().IsBusy() || IsEditRunning())
        return;
    const CString path = GetItemPath(item);
    CString archive;
    const ARCHIVEFORMAT* format = GetFormats().FindFormat(path, &archive);
    // Only entries pass. For "/a/b.zip" (8 characters) a path of 8 or 9 characters is the archive
    // itself, while "/a/b.zip/c" has 10 and gives the entry "c".
    if (!format || path.GetLength() <= archive.GetLength() + 1)
        return;
    const CString entry = path.Mid(archive.GetLength() + 1);
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(format);
    if (!reader || !reader->Open(archive)) {
        CString text = L"Cannot open the archive.";
        if (reader && !reader->GetDetailedError().IsEmpty())
            text += L"\n\n" + reader->GetDetailedError();
        GetEngineHost().MessageBox(text, L"Error Opening Archive", MB_OK | MB_ICONERROR);
        return;
    }
    const bool bFolder = reader->IsFolder(entry);
    reader->Close();
    // Each information text opens the archive itself.
    const CString text = GetItemInfoText(path);
    // The last slash splits name from location: "/a/b.zip/docs/x.txt" gives "x.txt" in
    // "/a/b.zip/docs".
    const int slash = path.ReverseFind(L'/');
    // An open dialog in front becomes the owner, so the modal properties stack above it and not
    // behind it.
    wxWindow* owner = CEngineDialog::GetFrontWindow();
    if (!owner)
        owner = wxGetTopLevelParent(this);
    auto fill = [&](CArchiveEntryProperties& dialog, int iconMode) {
        dialog.m_strIconPath = path;
        dialog.m_nIconMode = iconMode;
        dialog.m_strName = path.Mid(slash + 1);
        dialog.m_strLocation = path.Left(slash);
    };
    if (bFolder) {
        CArchiveFolderProperties dialog(owner);
        fill(dialog, -1);
        dialog.SetInfoText(text);
        dialog.ShowModal();
    } else {
        CArchiveFileProperties dialog(owner);
        fill(dialog, 0);
        dialog.SetInfoText(text);
        dialog.ShowModal();
    }
}
