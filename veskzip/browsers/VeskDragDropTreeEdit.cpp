// What the item operations of both browsers share: their label edits,
// status texts and item removal, and the Quick Access links.
#include "veskzip/browsers/VeskDragDropTree.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <sys/stat.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

namespace {

constexpr const wchar_t* kAddCaption = L"Error Adding to Quick Access";

void ShowError(const CString& text, const CString& caption)
{
    GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

// What a link of the folder stands for, as the start-up count takes it: a
// file when it leads to a regular file, else a folder (a dangling link too).
bool IsFileLink(const CString& link)
{
    return GetFileStatus(link).bIsRegular;
}

// lstat looks at the entry itself, so a dangling link still exists here. bExists is set even when
// the result is false, which lets callers tell a real file or folder of that name from nothing at
// all.
bool IsSymbolicLinkAt(const CString& path, bool& bExists)
{
    struct stat st {};
    bExists = ::lstat(NativePath(path).c_str(), &st) == 0;
    return bExists && S_ISLNK(st.st_mode);
}

} // namespace

void CVeskDragDropTree::EditItemLabel(const wxTreeItemId& item, const CString& typed)
{
    if (!item.IsOk())
        return;
    EnsureVisible(item);
    // The flag is up only while EditLabel runs, which is when the begin-edit event is sent, so a
    // handler can tell a command's edit from one the user started by clicking. If the edit is
    // refused, there is no control to set up.
    m_bCommandEdit = true;
    wxTextCtrl* edit = EditLabel(item);
    m_bCommandEdit = false;
    if (!edit)
        return;
    edit->SetMaxLength(260);
    if (!typed.IsEmpty()) {
        // This has to follow EditLabel, which fills the control with the item's current text.
        edit->SetValue(wxString(typed.GetString()));
        edit->SetInsertionPointEnd();
    }
}

// The edit is deferred because the refused one is still ending when this is called. The item is
// kept in m_hReopenItem and not captured, so that the delete handler can clear it if the item
// disappears in between; the typed text is captured by value.
void CVeskDragDropTree::ReopenLabelEdit(const wxTreeItemId& item, const CString& typed)
{
    m_hReopenItem = item;
    CallAfter([this, typed] {
        const wxTreeItemId reopen = m_hReopenItem;
        m_hReopenItem = wxTreeItemId();
        if (reopen.IsOk())
            EditItemLabel(reopen, typed);
    });
}

void CVeskDragDropTree::SetStatusPane(const CString& text) const
{
    CMainFrame* frame = GetFrame();
    if (wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr)
        bar->SetStatusText(wxString(text.GetString()), 0);
}

void CVeskDragDropTree::DeleteItemAndMendParent(const wxTreeItemId& item)
{
    Freeze();
    // The parent has to be fetched before the deletion, after which the item's handle is no longer
    // valid.
    const wxTreeItemId parent = GetItemParent(item);
    Delete(item);
    if (parent.IsOk() && parent != GetRootItem() && GetChildrenCount(parent, false) == 0)
        SetItemHasChildren(parent, false);
    Thaw();
}

void CVeskDragDropTree::AddQuickAccessLinkOf(const QUICKACCESSLINKS& links, const CString& path)
{
    const FILESTATUS status = GetFileStatus(path);
    // A missing target, a missing map or an empty link folder ends the command silently, before
    // anything is asked or changed.
    if (!status.bExists || !links.pMap || links.strFolder.IsEmpty())
        return;
    const bool bFolder = status.bIsFolder;
    const wchar_t* kind = bFolder ? L"folder" : links.pszFileKind;
    const CString name = GetFileNamePart(path);
    const CString link = JoinPath(links.strFolder, name);

    bool bExists = false;
    const bool bOldLink = IsSymbolicLinkAt(link, bExists);
    // The old link's kind must be read now: once the link is replaced, the name leads to the new
    // target.
    const bool bOldFile = bOldLink && IsFileLink(link);
    if (bExists) {
        CString question;
        question.Format(L"A %s with this name already exists in Quick Access.\nReplace the existing %s with the new one?",
                        kind, kind);
        if (GetEngineHost().MessageBox(question, L"Adding to Quick Access", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    // The limit counts the links there will be: a replaced link of the same kind makes room.
    unsigned& count = bFolder ? *links.pnFolders : *links.pnFiles;
    const unsigned limit = bFolder ? kMaxQuickAccessFolders : links.nMaxFiles;
    // With 10 folder links, replacing a folder link gives 10 - 1 = 9, which is below the limit of
    // 10. Replacing a file link with a folder link frees nothing, and 10 is refused. std::min
    // keeps the unsigned subtraction from wrapping when the count is 0.
    const unsigned freed = bOldLink && bOldFile == !bFolder ? 1 : 0;
    if (count - std::min(count, freed) >= limit) {
        CString text;
        text.Format(L"There cannot be more than %u %ss in Quick Access.", limit, kind);
        ShowError(text, kAddCaption);
        return;
    }
    CString error;
    // The counts, the map and the tree change only after the link exists, so a failure leaves all
    // three as they were.
    if (!CreateSymbolicLink(link, path, error)) {
        CString text;
        text.Format(L"Cannot add a %s to quick access.", kind);
        ShowError(text + L"\n\n(" + error + L")", kAddCaption);
        return;
    }
    const wxTreeItemId root = m_hQuickAccessItem;
    if (bOldLink) {
        // The old link may be of the other kind, so its own counter goes down, not necessarily the
        // one raised below. For a replacement of the same kind the two steps cancel out.
        unsigned& oldCount = bOldFile ? *links.pnFiles : *links.pnFolders;
        if (oldCount > 0)
            --oldCount;
        if (root.IsOk()) {
            Freeze();
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = GetFirstChild(root, cookie); child.IsOk(); child = GetNextChild(root, cookie)) {
                if (GetItemText(child) == wxString(name.GetString())) {
                    Delete(child);
                    // The loop must stop after the deletion, because it would otherwise go on from
                    // a deleted child.
                    break;
                }
            }
            Thaw();
        }
    }
    ++count;
    // The map is keyed by the link's path, so the entry with the old target is removed before the
    // new one is added.
    links.pMap->erase(link.str());
    CVeskZipApp::AddQuickAccessLink(*links.pMap, link, path);
    if (!root.IsOk())
        return;
    // An expanded root takes the item at its end; another is opened, and its
    // listing (which deletes whatever items it had) shows the new link.
    if (IsExpanded(root)) {
        AppendQuickAccessItem(path, bFolder);
    } else {
        // Expand has no effect on an item without children, so an empty root gets a placeholder
        // first.
        if (!ItemHasChildren(root))
            AppendPlaceholder(root);
        Expand(root);
    }
}

void CVeskDragDropTree::RemoveQuickAccessLinkOf(const QUICKACCESSLINKS& links, const wxTreeItemId& item)
{
    // Only direct children of the Quick Access root are links. A deeper item is an entry inside a
    // linked folder, and its name joined to the link folder would point to the wrong place.
    if (!item.IsOk() || !links.pMap || GetItemParent(item) != m_hQuickAccessItem || links.strFolder.IsEmpty())
        return;
    const CString name(GetItemText(item).ToStdWstring());
    const CString link = JoinPath(links.strFolder, name);
    bool bExists = false;
    if (IsSymbolicLinkAt(link, bExists)) {
        // The kind decides which counter goes down and has to be found before the removal, while
        // the link can still be followed.
        const bool bFile = IsFileLink(link);
        CString error;
        if (!RemoveSymbolicLink(link, error)) {
            CString text;
            text.Format(L"Cannot remove %s from quick access.", name.GetString());
            ShowError(text + L"\n\n(" + error + L")", L"Error Removing from Quick Access");
            return;
        }
        unsigned& count = bFile ? *links.pnFiles : *links.pnFolders;
        if (count > 0)
            --count;
    } else if (bExists) {
        // Only links go: a file or folder of that name stays, and so does its item.
        CString text;
        text.Format(L"Cannot remove %s from quick access.", name.GetString());
        ShowError(text + L"\n\n(It is a file or folder, not a link.)", L"Error Removing from Quick Access");
        return;
    }
    // Also reached when nothing of that name is on disk any more: the stale map entry and item go,
    // and the counts stay as they are.
    links.pMap->erase(link.str());
    DeleteItemAndMendParent(item);
}
