// The archive tree's drags: where a drop may land, the start of a drag of
// an archive or an entry, its image, and the extraction of a dragged entry
// for another program.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/browsers/VeskDataSource.h"
#include "veskzip/frame/MainFrame.h"

#include <unistd.h>

namespace {

// The host of an extraction during a drag: it asks nothing. A password
// prompt is cancelled, questions get No, and the messages are kept to be
// shown once the drag has ended.
class CDragRenderHost : public IEngineHost
{
public:
    CDragRenderHost(IEngineHost& host, std::vector<std::pair<CString, CString>>& messages)
        : m_host(host), m_messages(messages)
    {
    }
    int ConfirmReplace(const REPLACEQUESTION&) override { return REPLACE_YES; }
    int ConfirmUpdate(const UPDATEQUESTION&) override { return REPLACE_YES; }
    int AskPassword(const CString&, CString&) override { return PASSWORD_CANCEL; }
    int ConfirmPasswordFiles(const PASSWORDFILESQUESTION&) override { return PASSWORDFILES_CANCEL; }
    int AskArchivePassword(CString&, const CString&) override { return PASSWORD_CANCEL; }
    int MessageBox(const CString& text, const CString& caption, UINT style) override
    {
        const UINT buttons = style & 0xF;
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL)
            return IDNO;
        m_messages.emplace_back(text, caption);
        return buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
    std::unique_ptr<CWnd> CreateCopyProgress() override { return m_host.CreateCopyProgress(); }

private:
    IEngineHost& m_host;
    std::vector<std::pair<CString, CString>>& m_messages;
};

} // namespace

wxTreeItemId CVeskArchiveTree::GetDropTargetItem(const wxTreeItemId& hit)
{
    if (m_nOwnDrag == -1 || !hit.IsOk() || hit == m_hQuickAccessItem || IsPlaceholder(hit))
        return wxTreeItemId();
    const CString path = GetItemPath(hit);
    if (path.IsEmpty())
        return wxTreeItemId();
    CString archivePath;
    if (!GetFormats().FindFormat(path, &archivePath)) {
        const CMainFrame* frame = GetFrame();
        const bool bLinkFolder = frame && !frame->GetSugarSyncLinkFolder().IsEmpty() &&
                                 TrimTrailingSlashes(path) == TrimTrailingSlashes(frame->GetSugarSyncLinkFolder());
        return IsFolderPath(path) && !bLinkFolder ? hit : wxTreeItemId();
    }
    // Only a format that can add files takes a drop.
    if (!(m_pOperations->GetAbilities(path) & ARCHIVE_CAN_ADD))
        return wxTreeItemId();
    if (path.CompareNoCase(archivePath) == 0)
        return hit;
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(GetFormats().FindFormat(path));
    if (!reader || !reader->Open(archivePath))
        return wxTreeItemId();
    // The entry's full path: a file c/b is no folder because a/b/ is one.
    const bool bFolder = reader->IsFolder(path.Mid(archivePath.GetLength() + 1));
    reader->Close();
    return bFolder ? hit : wxTreeItemId();
}

wxBitmap CVeskArchiveTree::CreateItemDragImage(const wxTreeItemId& item) const
{
    const CString path = GetItemPath(item);
    CString upper = CString(GetItemText(item).ToStdWstring());
    const CString text = upper;
    upper.MakeUpper();
    CString archivePath;
    GetFormats().FindFormat(path, &archivePath);
    wxBitmap large;
    if (ItemHasChildren(item) && upper.Find(L".TAR") < 0)
        large = CFileIconList::GetLargeIcon(path.CompareNoCase(archivePath) == 0 ? path : CString(L"/"));
    else if (GetItemImage(item) != m_nFolderOpenImage &&
             GetItemImage(item, wxTreeItemIcon_Selected) != m_nFolderOpenImage)
        large = CFileIconList::GetLargeIcon(text);
    else
        large = CFileIconList::GetLargeIcon(L"/");
    return MakeItemDragImage(item, large, GetItemImage(item));
}

std::unique_ptr<CVeskDataSource> CVeskArchiveTree::BeginItemDrag(const wxTreeItemId& item)
{
    CMainFrame* frame = GetFrame();
    if (!frame || !item.IsOk() || IsPlaceholder(item) || IsOperationRunning())
        return nullptr;
    m_hDragItem = item;
    SelectItem(item);
    // Archives and their entries are dragged; drives, folders and roots are not.
    const CString path = GetItemPath(item);
    CString archivePath;
    if (path.IsEmpty() || !GetFormats().FindFormat(path, &archivePath))
        return nullptr;

    m_nOwnDrag = -1;
    DRAGPAYLOAD payload;
    payload.nProcessId = static_cast<long>(::getpid());
    payload.nTreeKind = GetTreeKind();
    payload.strPath = path;
    auto source = std::make_unique<CVeskDataSource>(payload);
    g_hDragSourceTree = GetSafeHwnd();
    m_dragImage = CreateItemDragImage(item);
    m_arrDragMessages.clear();

    frame->m_bDragOffersFile = 1;
    frame->m_bDroppedOutside = 0;
    frame->m_bDragOutside = FALSE;
    frame->m_bDragImageHidden = FALSE;
    frame->m_nDragRenderCount = 0;
    frame->m_bDragRenderResult = FALSE;
    m_strDragPath.Empty();
    if (frame->GetOptions().m_bEnableDraggingFromArchiveToOtherApplications) {
        m_strDragPath = path;
        if (path.CompareNoCase(archivePath) == 0) {
            // The archive file itself is offered to no other program.
            frame->m_bDragOffersFile = 0;
        } else {
            const CString file = JoinPath(frame->GetTempFolder(), GetFileNamePart(path));
            source->OfferRenderedFile(frame, file, [this] { return ExtractDraggedItem(); });
        }
    }
    return source;
}

void CVeskArchiveTree::EndItemDrag()
{
    m_nOwnDrag = 0;
    g_hDragSourceTree = nullptr;
    // Messages come now that the drag no longer holds the pointer.
    std::vector<std::pair<CString, CString>> messages;
    messages.swap(m_arrDragMessages);
    for (const auto& [text, caption] : messages)
        GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

bool CVeskArchiveTree::ExtractDraggedItem()
{
    CMainFrame* frame = GetFrame();
    if (!frame || !frame->m_bDragOutside || !frame->GetOptions().m_bEnableDraggingFromArchiveToOtherApplications ||
        !frame->m_bDragOffersFile || m_strDragPath.IsEmpty())
        return false;
    CDragRenderHost host(GetEngineHost(), m_arrDragMessages);
    IEngineHost* previous = SetEngineHost(&host);
    CString text, caption;
    const bool bDone = m_pOperations->ExtractForDrag(m_strDragPath, text, caption);
    SetEngineHost(previous);
    if (!bDone && !text.IsEmpty())
        m_arrDragMessages.emplace_back(text, caption);
    return bDone;
}

void CVeskArchiveTree::OnBeginDrag(wxTreeEvent& event)
{
    std::unique_ptr<CVeskDataSource> source = BeginItemDrag(event.GetItem());
    if (!source)
        return;
    DragOut(*source, event.GetPoint());
    EndItemDrag();
}
