// The listing of one level of a ZIP archive and the status texts of its items.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/common/SortStringArray.h"
#include "veskzipcore/zip/CZipUnpacker.h"

#include <string>
#include <unordered_map>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace {

// The part of path after the archive path and its "/"; empty for the archive itself.
CString GetEntryPart(const CString& path, const CString& archivePath)
{
    // The length test also covers the archive path with just a slash after it: for "/d/a.zip" (8
    // characters) anything up to 9 characters has no entry part.
    if (path.GetLength() <= archivePath.GetLength() + 1 || path.CompareNoCase(archivePath) == 0)
        return CString();
    return path.Mid(archivePath.GetLength() + 1);
}

} // namespace

wxTreeItemId CVeskArchiveTree::InsertArchiveEntryItem(const wxTreeItemId& parent, const CString& name, bool bIsFolder)
{
    if (bIsFolder)
        return AppendItem(parent, wxString(name.GetString()), m_nFolderImage, m_nFolderOpenImage);
    // The icon is chosen from the name alone, and a negative result falls back to image 0.
    int image = CFileIconList::Get().GetFileIcon(name);
    if (image < 0)
        image = 0;
    return AppendItem(parent, wxString(name.GetString()), image, image);
}

// Appends the direct children of one level below item and leaves any children already there, so
// the caller must pass an item without them. It reads through its own local reader, which keeps
// the slot of a running extraction untouched.
void CVeskArchiveTree::ListZipArchive(const wxTreeItemId& item, const CString& path)
{
    CString archivePath = GetArchivePath(path);
    if (archivePath.IsEmpty())
        return;
    // Stays empty for the top level and becomes "docs/" for the folder "docs". The closing slash
    // keeps "docs2/a.txt" out of that folder's listing.
    CString prefix;
    if (path.CompareNoCase(archivePath) != 0)
        prefix = GetEntryPart(path, archivePath) + L"/";

    CZipUnpacker reader;
    if (!reader.OpenArchive(archivePath)) {
        CVeskZipApp* app = GetVeskZipApp();
        // While an archive is being created the failure is passed over without a box, and the
        // level stays empty.
        if (!app || !app->m_bCreatingArchive) {
            CString text = L"Cannot open the archive.";
            if (reader.IsDetailedError())
                text += L"\n\n" + reader.GetDetailedErrorMessage();
            wxMessageBox(wxString(text.GetString()), wxS("Error Opening Archive"), wxOK | wxICON_ERROR, this);
        }
        return;
    }

    // One pass over the entries. A child folder has content when any entry
    // lies below it (its own folder entry does not count), which decides its
    // expand button without a further walk.
    CSortStringArray folders;
    // Holds one flag per folder in order of first appearance, with folderIndex mapping a name to
    // its position. The flags cannot share positions with folders, which is sorted later.
    std::vector<bool> folderHasContent;
    std::unordered_map<std::wstring, int> folderIndex;
    CSortStringArray files;
    const int prefixLength = prefix.GetLength();
    bool ok = reader.FindFile();
    ZIPFILESHORTINFO record;
    while (ok) {
        // The result tells whether another record follows the current one. The current record is
        // therefore still handled after a false result, and the loop ends after it.
        ok = reader.FindNextFileW();
        if (!reader.GetFileShortInfo(record))
            break;
        const std::wstring& entry = record.strPath.str();
        if (entry.size() <= static_cast<std::size_t>(prefixLength) ||
            entry.compare(0, static_cast<std::size_t>(prefixLength), prefix.str()) != 0)
            continue; // outside the level, or the level's own folder entry
        std::size_t slash = entry.find(L'/', static_cast<std::size_t>(prefixLength));
        // No further slash means a file of this level: with the prefix "docs/", "docs/a.txt" gives
        // "a.txt", while "docs/img/b.png" gives the folder "img".
        if (slash == std::wstring::npos) {
            files.Add(CString(entry.substr(static_cast<std::size_t>(prefixLength))));
            continue;
        }
        std::wstring name = entry.substr(static_cast<std::size_t>(prefixLength),
                                         slash - static_cast<std::size_t>(prefixLength));
        if (name.empty())
            continue; // an empty component ("a//b") names no folder
        // For "docs/" the slash is at 4 and the size is 5, so nothing lies below; "docs/a.txt" has
        // more after the slash and counts as content.
        const bool bBelow = slash + 1 < entry.size();
        // A name already known keeps its first index and bNew is false, so a folder is listed once
        // however many entries lie in it. A later entry can turn its flag to true but not back.
        auto [it, bNew] = folderIndex.emplace(name, static_cast<int>(folderHasContent.size()));
        if (bNew) {
            folders.Add(CString(name));
            folderHasContent.push_back(bBelow);
        } else if (bBelow) {
            folderHasContent[static_cast<std::size_t>(it->second)] = true;
        }
    }
    reader.CloseArchive();

    wxBusyCursor wait;
    // Holds back repainting while the items are appended; it must be paired with the Thaw at the
    // end.
    Freeze();
    folders.Sort();
    for (int i = 0; i < folders.GetSize(); ++i) {
        wxTreeItemId child = InsertArchiveEntryItem(item, folders[i], true);
        // Sorting has changed the positions, so the flag is looked up by name.
        auto it = folderIndex.find(folders[i].str());
        if (it != folderIndex.end() && folderHasContent[static_cast<std::size_t>(it->second)])
            AppendPlaceholder(child);
    }
    files.Sort();
    for (int i = 0; i < files.GetSize(); ++i)
        InsertArchiveEntryItem(item, files[i], false);
    Thaw();
}

// Opens the archive afresh on each call and closes it again, independent of the reader slot. A
// path without an archive gives an empty text, and an unreadable archive gives a fixed one.
CString CVeskArchiveTree::GetZipItemInfo(const CString& path) const
{
    CString archivePath = GetArchivePath(path);
    if (archivePath.IsEmpty())
        return CString();
    CZipUnpacker reader;
    if (!reader.OpenArchive(archivePath))
        return L"Invalid archive";
    CString text;
    if (path.CompareNoCase(archivePath) == 0) {
        text = reader.GetArchiveOutputInfo();
    } else {
        CString entry = GetEntryPart(path, archivePath);
        // Whatever the reader does not report as a folder is described as a file.
        text = reader.IsFolder(entry) ? reader.GetFolderOutputInfo(entry) : reader.GetFileOutputInfo(entry);
    }
    reader.CloseArchive();
    return text;
}
