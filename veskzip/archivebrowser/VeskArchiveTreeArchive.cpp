// The items of an archive's level, and the tree's side of extracting and
// opening entries; the work itself is CArchiveOperations'.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/browsers/FileIconList.h"

#include <wx/utils.h>

wxTreeItemId CVeskArchiveTree::InsertArchiveEntryItem(const wxTreeItemId& parent, const CString& name, bool bIsFolder)
{
    if (bIsFolder)
        return AppendItem(parent, wxString(name.GetString()), m_nFolderImage, m_nFolderOpenImage);
    int image = CFileIconList::Get().GetFileIcon(name);
    if (image < 0)
        image = 0;
    return AppendItem(parent, wxString(name.GetString()), image, image);
}

void CVeskArchiveTree::ListArchiveItem(const wxTreeItemId& item, const CString& path)
{
    ARCHIVELEVEL level;
    if (!m_pOperations->ListLevel(path, level))
        return;
    {
        wxBusyCursor wait;
        Freeze();
        for (int i = 0; i < level.folders.GetSize(); ++i) {
            wxTreeItemId child = InsertArchiveEntryItem(item, level.folders[i], true);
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
    m_pOperations->ShowDamage(path, level);
}

void CVeskArchiveTree::ExtractItem(const CString& path, const CString& destination)
{
    m_pOperations->ExtractItem(path, destination, m_pReportTree);
}

void CVeskArchiveTree::DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem)
{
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
