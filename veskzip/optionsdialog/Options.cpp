/*
 * Runs the Options dialog: a tree picks one of the pages held in a wxSimplebook, and OK carries
 * them into the options and the system. OnInitDialog builds the tree from kTreeItems, creates the
 * pages through their factories and fills them with LoadPages. Leaving the History item or a
 * folder item checks that page first, and OnOK repeats these checks before it changes anything.
 * OnOK then works in a fixed order, since later steps use what earlier ones stored. Tables tie
 * plain controls to option fields, so loading and saving walk the same rows.
 */
#include "veskzip/optionsdialog/Options.h"

#include "veskzip/app/LinkedFolders.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/common/ToolBarTooltips.h"
#include "veskzip/optionsdialog/ArchiveTypeOptions.h"
#include "veskzip/optionsdialog/ArchivingPlanOptions.h"
#include "veskzip/optionsdialog/CreationOptions.h"
#include "veskzip/optionsdialog/EncryptionOptions.h"
#include "veskzip/options/FileAssociations.h"
#include "veskzip/optionsdialog/FolderOptions.h"
#include "veskzip/options/FolderPageLinks.h"
#include "veskzip/options/ShellExtensionSwitches.h"
#include "veskzip/optionsdialog/ShellExtOptions.h"
#include "veskzip/options/LevelLists.h"
#include "veskzip/options/VeskZipOptions.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>

namespace {

const wxChar* const kCaption = wxS("Vesk-ZIP Archiver");

// One item of the page tree. Several items may name the same page: a group item shows the page of
// its first child.
struct TREEITEM
{
    const wchar_t* pszText;
    int nPage;
    bool bChild; // a child of the item above
};

// Order matters twice: items are added in this order, and a child goes under the nearest item
// above it that is not a child. Texts must stay unique ignoring case, because the selection
// handlers find the page by item text. "History" and "Archiving Plans" are also spelled out in the
// code below and must be changed there too.
const TREEITEM kTreeItems[] = {
    {L"Archiving Plans", pageArchivingPlans, false},
    {L"Creation and Adding", pageCreation, false},
    {L"Encryption", pageEncryption, false},
    {L"Pack", pagePack, false},
    {L"Unpack", pageUnpack, false},
    {L"System", pageSystem, false},
    {L"Interface", pageRefresh, false},
    {L"Refresh", pageRefresh, true},
    {L"Drag Image", pageDragImage, true},
    {L"Show Tooltips", pageShowTooltips, true},
    {L"History", pageHistory, true},
    {L"Quick Access", pageQuickAccess, true},
    {L"Shell Extension", pageShellExtension, false},
    {L"Additional Archives", pageAddArchives, false},
    {L"Additional Associations", pageAddAssociations, false},
    {L"Custom Archives", pageCustomArchives, false},
    {L"Cloud Drives", pageOneDrive, false},
    {L"OneDrive", pageOneDrive, true},
    {L"Dropbox", pageDropbox, true},
    {L"Google Drive", pageGoogleDrive, true},
    {L"SugarSync", pageSugarSync, true},
    {L"Box", pageBox, true},
    {L"iCloud Drive", pageiCloudDrive, true},
    {L"Special Folders", pageDesktop, false},
    {L"Desktop", pageDesktop, true},
    {L"Downloads", pageDownloads, true},
    {L"Documents", pageDocuments, true},
    {L"Music", pageMusic, true},
    {L"Pictures", pagePictures, true},
    {L"Videos", pageVideos, true},
};

// A switch shown by a check box, or by a radio pair whose first button means Yes.
struct SWITCHCONTROL
{
    int nPage;
    int nId;
    int nNoId; // the pair's second button; 0 for a check box
    // Returns a reference, so one accessor serves LoadPages for reading and SavePages for writing.
    // It is a function because a pointer to member cannot name a nested field such as
    // m_iniUnpack.bFilesWithoutPaths.
    BYTE& (*member)(CVeskZipOptions&);
};

// The lambda captures nothing, so it converts to the plain function pointer that SWITCHCONTROL
// holds.
#define VESK_SWITCH(page, id, noId, field) {page, id, noId, [](CVeskZipOptions& o) -> BYTE& { return o.field; }}
const SWITCHCONTROL kSwitches[] = {
    VESK_SWITCH(pagePack, IDC_PACK_FILES_WITHOUT_PATHS, 0, m_bPackFilesWithoutPaths),
    VESK_SWITCH(pagePack, IDC_PACK_FOLDERS_WITHOUT_PATHS, 0, m_bPackFoldersWithoutPaths),
    VESK_SWITCH(pagePack, IDC_ASK_BEFORE_UPDATING, IDC_REPLACE_WITHOUT_ASKING, m_bAskBeforeUpdating),
    VESK_SWITCH(pageUnpack, IDC_UNPACK_FILES_WITHOUT_PATHS, 0, m_iniUnpack.bFilesWithoutPaths),
    VESK_SWITCH(pageUnpack, IDC_UNPACK_FOLDERS_WITHOUT_PATHS, 0, m_iniUnpack.bFoldersWithoutPaths),
    VESK_SWITCH(pageUnpack, IDC_UNPACK_ARCHIVES_WITHOUT_PATHS, 0, m_iniUnpack.bArchivesWithoutPaths),
    VESK_SWITCH(pageUnpack, IDC_ASK_BEFORE_OVERWRITING, IDC_OVERWRITE_WITHOUT_ASKING, m_iniUnpack.bAskBeforeOverwriting),
    VESK_SWITCH(pageSystem, IDC_DRAG_FROM_ARCHIVE, 0, m_bEnableDraggingFromArchiveToOtherApplications),
    VESK_SWITCH(pageSystem, IDC_DRAG_TO_ARCHIVE, 0, m_bEnableDraggingToArchiveFromOtherApplications),
    VESK_SWITCH(pageSystem, IDC_DOUBLE_CLICK_OPENS_FILE, 0, m_bEnableDoubleClickToOpenAFileFromArchive),
    VESK_SWITCH(pageSystem, IDC_UNPACK_WHILE_DRAGGING, 0, m_bEnableUnpackingArchivesWhileDraggingFromOtherApplications),
    VESK_SWITCH(pageRefresh, IDC_REFRESH_ARCHIVE_TREE_EACH_ITEM, IDC_REFRESH_ARCHIVE_TREE_LAST_ITEM,
                m_bRefreshArchiveBrowserTreeWithAddingOfEachItem),
    VESK_SWITCH(pageRefresh, IDC_REFRESH_FILE_TREE_EACH_ITEM, IDC_REFRESH_FILE_TREE_LAST_ITEM,
                m_bRefreshFileBrowserTreeWithAddingOfEachItem),
    VESK_SWITCH(pageShowTooltips, IDC_TOOLTIPS_TOOLBARS, 0, m_bEnableShowTooltipForToolbars),
    VESK_SWITCH(pageShowTooltips, IDC_TOOLTIPS_HISTORY_MENU, 0, m_bEnableShowTooltipForBackOrForwardMenu),
    VESK_SWITCH(pageShowTooltips, IDC_TOOLTIPS_BOOKMARKS_MENU, 0, m_bEnableShowTooltipForBookmarksMenu),
    VESK_SWITCH(pageQuickAccess, IDC_QUICK_ACCESS_ARCHIVES, 0, m_bShowArchivesInQuickAccessArchiveBrowser),
    VESK_SWITCH(pageQuickAccess, IDC_QUICK_ACCESS_ARCHIVE_FOLDERS, 0, m_bShowFoldersInQuickAccessArchiveBrowser),
    VESK_SWITCH(pageQuickAccess, IDC_QUICK_ACCESS_FILES, 0, m_bShowFilesInQuickAccessFileBrowser),
    VESK_SWITCH(pageQuickAccess, IDC_QUICK_ACCESS_FILE_FOLDERS, 0, m_bShowFoldersInQuickAccessFileBrowser),
};
#undef VESK_SWITCH

// The position is the stored value: 0 is the Windows XP look, 1 the frame, 2 the text. Reordering
// the entries would change the meaning of saved options.
const int kDragImageButtons[] = {IDC_DRAG_IMAGE_XP, IDC_DRAG_IMAGE_FRAME, IDC_DRAG_IMAGE_TEXT};

// The folder pages in the order their links are applied on OK, with their change flags.
struct LINKPAGE
{
    int nPage;
    BYTE CVeskZipOptions::*pChanged;
};

// SugarSync has its place in this order although its page is of another class; ApplyFolderLinks
// tells the two classes apart.
const LINKPAGE kCloudDriveLinks[] = {
    {pageOneDrive, &CVeskZipOptions::m_bOneDriveChanged},
    {pageDropbox, &CVeskZipOptions::m_bDropboxChanged},
    {pageGoogleDrive, &CVeskZipOptions::m_bGoogleDriveChanged},
    {pageSugarSync, &CVeskZipOptions::m_bSugarSyncChanged},
    {pageBox, &CVeskZipOptions::m_bBoxChanged},
    {pageiCloudDrive, &CVeskZipOptions::m_biCloudDriveChanged},
};
const LINKPAGE kSpecialFolderLinks[] = {
    {pageDesktop, &CVeskZipOptions::m_bDesktopChanged},
    {pageDownloads, &CVeskZipOptions::m_bDownloadsChanged},
    {pageDocuments, &CVeskZipOptions::m_bDocumentsChanged},
    {pageMusic, &CVeskZipOptions::m_bMusicChanged},
    {pagePictures, &CVeskZipOptions::m_bPicturesChanged},
    {pageVideos, &CVeskZipOptions::m_bVideosChanged},
};

// The folder checks on OK, in their order.
const int kFolderChecks[] = {pageOneDrive,  pageDropbox, pageGoogleDrive, pageBox,    pageiCloudDrive, pageDownloads,
                             pageDocuments, pageMusic,   pagePictures,    pageVideos, pageDesktop};

} // namespace

// Without a linked object from the caller the dialog makes and owns one, so m_pLinkedFolders is
// never null afterwards. A passed object stays the caller's and must outlive the dialog, as must
// options, which is held by reference.
COptions::COptions(wxWindow* parent, CVeskZipOptions& options, CLinkedFolders* linked)
    : CEngineDialog(parent, wxS("Options")), m_options(options), m_pLinkedFolders(linked)
{
    if (!m_pLinkedFolders) {
        m_pOwnLinkedFolders = std::make_unique<CLinkedFolders>();
        m_pLinkedFolders = m_pOwnLinkedFolders.get();
    }
}

// Defined here, where CLinkedFolders is a complete type, as unique_ptr needs in order to delete
// it.
COptions::~COptions() = default;

// The controls do not exist before OnInitDialog has run, so the dialog has to be opened through
// here rather than by ShowModal alone.
int COptions::DoModal()
{
    OnInitDialog();
    return ShowModal();
}

wxWindow* COptions::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < pageCount ? m_arrPages[nPage] : nullptr;
}

// Returns -1 while the book has not been created.
int COptions::GetShownPage() const
{
    return m_wndPages ? m_wndPages->GetSelection() : -1;
}

// Looks through two levels, ignoring case: each top item first, then its children, before the next
// top item. An invalid id means no match.
wxTreeItemId COptions::FindTreeItem(const CString& text) const
{
    wxTreeItemId root = m_wndPageTree->GetRootItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = m_wndPageTree->GetFirstChild(root, cookie); item.IsOk();
         item = m_wndPageTree->GetNextChild(root, cookie)) {
        if (CString(m_wndPageTree->GetItemText(item).ToStdWstring()).CompareNoCase(text) == 0)
            return item;
        wxTreeItemIdValue childCookie;
        for (wxTreeItemId child = m_wndPageTree->GetFirstChild(item, childCookie); child.IsOk();
             child = m_wndPageTree->GetNextChild(item, childCookie)) {
            if (CString(m_wndPageTree->GetItemText(child).ToStdWstring()).CompareNoCase(text) == 0)
                return child;
        }
    }
    return wxTreeItemId();
}

void COptions::OnInitDialog()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    m_wndPageTree = new wxTreeCtrl(this, IDC_PAGE_TREE, wxDefaultPosition, wxDefaultSize,
                                   wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_SINGLE | wxTR_LINES_AT_ROOT);
    body->Add(m_wndPageTree, 0, wxEXPAND | wxRIGHT, 8);
    m_wndPages = new wxSimplebook(this, IDC_PAGE_AREA);
    body->Add(m_wndPages, 1, wxEXPAND);
    top->Add(body, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, wxS("OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Cancel")));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    // The handlers do not skip the event, so the standard button handling of wxDialog does not
    // close the window. That is what lets OnOK keep it open after a failed check.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);

    // The tree: every item, "Cloud Drives" included (its links exist on this system).
    wxTreeItemId root = m_wndPageTree->AddRoot(wxEmptyString);
    // Holds the latest top item; kTreeItems begins with one, so it is valid before the first child
    // is added.
    wxTreeItemId parent;
    for (const TREEITEM& item : kTreeItems) {
        if (item.bChild)
            m_wndPageTree->AppendItem(parent, item.pszText);
        else
            parent = m_wndPageTree->AppendItem(root, item.pszText);
    }
    SizePageTree();

    // Pages are added in OPTIONPAGE order, so a page's index in the book equals its number.
    // ShowPage and GetShownPage depend on this.
    for (int page = 0; page < pageCount; ++page) {
        m_arrPages[page] = GetOptionPageFactory(page)(m_wndPages, m_options);
        m_wndPages->AddPage(m_arrPages[page], wxEmptyString);
    }
    // The classes with their own load or save calls are kept as typed pointers. A cast that does
    // not match gives null, and the code using these pointers tests for that.
    m_pArchivingPlans = dynamic_cast<CArchivingPlanOptions*>(m_arrPages[pageArchivingPlans]);
    m_pCreation = dynamic_cast<CCreationOptions*>(m_arrPages[pageCreation]);
    m_pEncryption = dynamic_cast<CEncryptionOptions*>(m_arrPages[pageEncryption]);
    m_pShellExt = dynamic_cast<CShellExtOptions*>(m_arrPages[pageShellExtension]);
    m_pAddArchives = dynamic_cast<CAddArchivesOptions*>(m_arrPages[pageAddArchives]);
    m_pAddAssociations = dynamic_cast<CAddAssOptions*>(m_arrPages[pageAddAssociations]);
    m_pCustomArchives = dynamic_cast<CCustomArchivesOptions*>(m_arrPages[pageCustomArchives]);
    m_pSugarSync = dynamic_cast<CSugarSyncOptions*>(m_arrPages[pageSugarSync]);
    LoadPages();

    FinishLayout(top);
    // Bound only after the pages are loaded, since these handlers read the page controls.
    Bind(wxEVT_TREE_SEL_CHANGING, &COptions::OnSelChangingPageTree, this, IDC_PAGE_TREE);
    Bind(wxEVT_TREE_SEL_CHANGED, &COptions::OnSelChangedPageTree, this, IDC_PAGE_TREE);
    // The page is looked up each time the function is called, so help follows the current
    // selection.
    BindHelpKey(this, [this] { return HELPTOPIC{L"options.html", GetOptionPageHelpAnchor(GetShownPage())}; });
    wxTreeItemId first = FindTreeItem(L"Archiving Plans");
    m_wndPageTree->SelectItem(first);
    m_wndPageTree->EnsureVisible(first);
    // Sets the first page and its help number directly, whether or not SelectItem has sent a
    // selection event.
    ShowPage(pageArchivingPlans);
}

void COptions::SizePageTree()
{
    // Wide and tall enough for every item with any one group open, without
    // scrolling. Before the first paint the tree knows where its items start
    // but not how wide their texts are: those are measured here.
    const wxTreeItemId root = m_wndPageTree->GetRootItem();
    // Only ever grows: IncTo takes the larger value for width and height separately.
    wxSize size;
    auto measure = [this, &size](const wxTreeItemId& item) {
        wxRect rect;
        // GetBoundingRect fails for an item that is not displayed, so children can be measured
        // only while their parent is expanded. An item starting at 40 with a text 110 wide asks
        // for 40 + 110 + 8 = 158.
        if (m_wndPageTree->GetBoundingRect(item, rect, true)) {
            const int width = m_wndPageTree->GetTextExtent(m_wndPageTree->GetItemText(item)).GetWidth();
            size.IncTo(wxSize(rect.GetLeft() + width + 8, 0));
        }
    };
    auto fit = [this, &size] {
        // wxWidgets caches the best size; without this call the size from before the last expand
        // or collapse would be used.
        m_wndPageTree->InvalidateBestSize();
        size.IncTo(m_wndPageTree->GetBestSize());
    };
    fit();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = m_wndPageTree->GetFirstChild(root, cookie); item.IsOk();
         item = m_wndPageTree->GetNextChild(root, cookie)) {
        measure(item);
        if (!m_wndPageTree->ItemHasChildren(item))
            continue;
        // Groups are opened one at a time and closed again, so the height fits the largest group
        // and not the sum of them all. Collapsing also leaves the tree closed for its first
        // display.
        m_wndPageTree->Expand(item);
        fit();
        wxTreeItemIdValue childCookie;
        for (wxTreeItemId child = m_wndPageTree->GetFirstChild(item, childCookie); child.IsOk();
             child = m_wndPageTree->GetNextChild(item, childCookie))
            measure(child);
        m_wndPageTree->Collapse(item);
    }
    m_wndPageTree->InvalidateBestSize();
    m_wndPageTree->SetMinSize(size);
}

// Copies the options into the pages that did not load themselves when created. It needs every
// entry of m_arrPages to be set.
void COptions::LoadPages()
{
    if (m_pEncryption)
        m_pEncryption->LoadOptions(m_options);
    for (const SWITCHCONTROL& control : kSwitches) {
        const bool bOn = control.member(m_options) != 0;
        // A pair is set by checking one of its buttons, and the group clears the other. With
        // m_bAskBeforeUpdating at 0, for instance, IDC_REPLACE_WITHOUT_ASKING is checked.
        if (control.nNoId == 0)
            SetPageCheck(m_arrPages[control.nPage], control.nId, bOn);
        else
            SetPageCheck(m_arrPages[control.nPage], bOn ? control.nId : control.nNoId, true);
    }
    const int image = m_options.m_nDraggingImageForModeClearType;
    // For a number outside 0 to 2 the first button is cleared, which moves the check to the hidden
    // one. SavePages then finds no button checked and leaves the stored number as it was.
    if (image >= 0 && image <= 2)
        SetPageCheck(m_arrPages[pageDragImage], kDragImageButtons[image], true);
    else
        SetPageCheck(m_arrPages[pageDragImage], kDragImageButtons[0], false);
    CString steps;
    steps.Format(L"%d", m_options.m_nArchiveHistoryStepsShown);
    SetPageText(m_arrPages[pageHistory], IDC_ARCHIVE_HISTORY_STEPS, steps);
    steps.Format(L"%d", m_options.m_nFileHistoryStepsShown);
    SetPageText(m_arrPages[pageHistory], IDC_FILE_HISTORY_STEPS, steps);
    // Asked from the system and not from the options; ApplyZipAssociation compares the box with
    // this starting state.
    m_bZipWasAssociated = IsZipAssociated();
    SetPageCheck(m_arrPages[pageSystem], IDC_ASSOCIATE_ZIP, m_bZipWasAssociated);
    if (m_pAddArchives)
        m_pAddArchives->LoadArchiveTypes(m_options);
    // The cast picks out the folder pages, so a new one is loaded here without another line of
    // code.
    for (wxWindow* page : m_arrPages) {
        if (auto* folderPage = dynamic_cast<CFolderOptions*>(page))
            folderPage->LoadOptions(m_options);
    }
    if (m_pSugarSync)
        m_pSugarSync->LoadOptions(m_options, *m_pLinkedFolders);
}

// Runs after the checks of OnOK, so the history steps have already passed ValidateHistorySteps.
void COptions::SavePages()
{
    // Takes no argument because this page was given the options when it was created.
    if (m_pCreation)
        m_pCreation->SaveOptions();
    if (m_pEncryption)
        m_pEncryption->SaveOptions(m_options);
    ApplyZipAssociation();
    for (const SWITCHCONTROL& control : kSwitches) {
        // For a pair only the first button is read; the second is its opposite.
        const BYTE value = GetPageCheck(m_arrPages[control.nPage], control.nId) ? 1 : 0;
        BYTE& member = control.member(m_options);
        // Compared before the assignment below, which would otherwise hide the change. One
        // differing switch is enough, and the flag is not cleared here.
        if (control.nPage == pageQuickAccess && member != value)
            m_options.m_bQuickAccessChanged = 1;
        member = value;
    }
    for (int image = 0; image < 3; ++image) {
        if (GetPageCheck(m_arrPages[pageDragImage], kDragImageButtons[image]))
            m_options.m_nDraggingImageForModeClearType = image;
    }
    m_options.m_nArchiveHistoryStepsShown =
        ReadHistorySteps(GetPageText(m_arrPages[pageHistory], IDC_ARCHIVE_HISTORY_STEPS));
    m_options.m_nFileHistoryStepsShown = ReadHistorySteps(GetPageText(m_arrPages[pageHistory], IDC_FILE_HISTORY_STEPS));
    // Takes effect at once, in step with the switch just stored.
    ShowToolBarTooltips(m_options.m_bEnableShowTooltipForToolbars != 0);
}

// Touches the system only when the box differs from its state at loading, so OK on an unchanged
// page leaves the association alone.
void COptions::ApplyZipAssociation()
{
    const bool bAssociate = GetPageCheck(m_arrPages[pageSystem], IDC_ASSOCIATE_ZIP);
    if (bAssociate == m_bZipWasAssociated)
        return;
    m_options.m_bZipAssociationChanged = 1;
    CString error;
    if (!AssociateZipFiles(bAssociate, error))
        wxMessageBox(wxString(L"The association of Zip files could not be changed.\n") + wxString(error.GetString()),
                     kCaption, wxOK | wxICON_ERROR, this);
}

// The order counts: associations are applied first, then their checks are carried over to the
// archive types, and only then are the types saved. Saving the types earlier would miss an
// extension associated in this same session.
void COptions::ApplySystemPages()
{
    // Failed associations show unchecked at the next opening.
    CString errors;
    if (m_pAddAssociations && m_pAddAssociations->ApplyAssociations(m_options, errors))
        m_options.m_bAssociationsChanged = 1;
    // An associated extension is always opened as an archive.
    if (m_pAddArchives && m_pAddAssociations)
        m_pAddArchives->CheckAssociatedTypes(m_options.m_arrArchiveExtensions, m_pAddAssociations->GetChecks());
    if (m_pAddArchives && m_pAddArchives->SaveArchiveTypes(m_options))
        m_options.m_bArchiveTypesChanged = 1;
    if (m_pCustomArchives && m_pCustomArchives->SaveCustomArchives(m_options))
        m_options.m_bCustomArchivesChanged = 1;
    if (m_pShellExt)
        m_pShellExt->SaveOptions(m_options);
}

// Does nothing unless the page says registration is due. A failure is reported but does not stop
// the dialog from closing.
void COptions::ApplyShellExtension()
{
    if (!m_pShellExt || !m_pShellExt->IsRegistrationDue())
        return;
    CString error;
    if (!RegisterShellExtension(m_pShellExt->IsActivated(), error))
        wxMessageBox(wxString(L"Cannot modify the registry.\n") + wxString(error.GetString()), kCaption,
                     wxOK | wxICON_INFORMATION, m_pShellExt);
}

void COptions::ApplyFolderLinks()
{
    auto apply = [this](const LINKPAGE& link) {
        wxWindow* page = m_arrPages[link.nPage];
        // The page receives the flag by reference, so a change is recorded in the options under
        // that page's own member.
        BYTE& bChanged = m_options.*link.pChanged;
        CString error;
        bool bDone = true;
        if (auto* folderPage = dynamic_cast<CFolderOptions*>(page))
            bDone = folderPage->ApplyLink(m_options, bChanged, error);
        else if (auto* sugarSync = dynamic_cast<CSugarSyncOptions*>(page))
            bDone = sugarSync->ApplyLinks(m_options, bChanged, error);
        // Reported for each link on its own; the remaining links are still applied.
        if (!bDone)
            wxMessageBox(wxString(error.GetString()), wxS("Error Creating Link"), wxOK | wxICON_ERROR, this);
    };
    for (const LINKPAGE& link : kCloudDriveLinks)
        apply(link);
    for (const LINKPAGE& link : kSpecialFolderLinks)
        apply(link);
}

// Returns null both for an unknown text and for an item whose page is not a folder page. "Cloud
// Drives" gives the OneDrive page and "Special Folders" the Desktop page, so leaving a group item
// checks the page it was showing.
CFolderOptions* COptions::FindFolderPage(const CString& itemText) const
{
    for (const TREEITEM& entry : kTreeItems) {
        if (itemText.CompareNoCase(entry.pszText) == 0)
            return dynamic_cast<CFolderOptions*>(m_arrPages[entry.nPage]);
    }
    return nullptr;
}

// Returns 0 when both fields are valid and 1 otherwise. Both are always checked, so entering 4 and
// 21 brings up two messages, one after the other.
int COptions::ValidateHistorySteps()
{
    wxWindow* page = m_arrPages[pageHistory];
    const bool bArchiveOk = IsHistoryStepsValid(ReadHistorySteps(GetPageText(page, IDC_ARCHIVE_HISTORY_STEPS)));
    if (!bArchiveOk)
        wxMessageBox(wxS("The number of steps in Archive Browser history can be from 5 to 20."), kCaption,
                     wxOK | wxICON_EXCLAMATION, this);
    const bool bFileOk = IsHistoryStepsValid(ReadHistorySteps(GetPageText(page, IDC_FILE_HISTORY_STEPS)));
    if (!bFileOk)
        wxMessageBox(wxS("The number of steps in File Browser history can be from 5 to 20."), kCaption,
                     wxOK | wxICON_EXCLAMATION, this);
    return bArchiveOk && bFileOk ? 0 : 1;
}

// ChangeSelection sends no page events. The help number changes together with the page, so pages
// should be switched only through here.
void COptions::ShowPage(int nPage)
{
    m_wndPages->ChangeSelection(static_cast<std::size_t>(nPage));
    m_nHelpContext = GetOptionPageTemplate(nPage);
}

// Checks the page being left; a veto keeps the old item selected and its page on show.
void COptions::OnSelChangingPageTree(wxTreeEvent& event)
{
    wxTreeItemId old = event.GetOldItem();
    // The first selection has no old item and so nothing to check.
    if (!old.IsOk())
        return;
    const CString text(m_wndPageTree->GetItemText(old).ToStdWstring());
    if (text.CompareNoCase(L"History") == 0) {
        if (ValidateHistorySteps() != 0)
            event.Veto();
    } else if (CFolderOptions* folderPage = FindFolderPage(text); folderPage && !folderPage->CheckFolder()) {
        event.Veto();
    }
}

// An item that is no longer valid is ignored, which leaves the current page on show.
void COptions::OnSelChangedPageTree(wxTreeEvent& event)
{
    wxTreeItemId item = event.GetItem();
    if (!item.IsOk())
        return;
    const CString text(m_wndPageTree->GetItemText(item).ToStdWstring());
    for (const TREEITEM& entry : kTreeItems) {
        if (text.CompareNoCase(entry.pszText) == 0) {
            ShowPage(entry.nPage);
            return;
        }
    }
}

void COptions::OnOK()
{
    // 1. Checks: the first failing one keeps the dialog open, nothing copied.
    if (ValidateHistorySteps() != 0)
        return;
    // Covers pages that were never left through the tree, the current one above all, since the
    // check on leaving has not run for them.
    for (int nPage : kFolderChecks) {
        auto* folderPage = dynamic_cast<CFolderOptions*>(m_arrPages[nPage]);
        if (folderPage && !folderPage->CheckFolder())
            return;
    }
    // 2. Plans, so that the creation page builds its plan map from the edited ones.
    m_options.m_arrPlans = m_options.m_arrEditPlans;
    m_options.m_arrPlanRules = m_options.m_arrEditPlanRules;
    // 3. The pages into the options.
    SavePages();
    // 4.-7. Associations, archive types, custom archives, the shell extension.
    ApplySystemPages();
    // 8. The folder links.
    ApplyFolderLinks();
    // 9. The options file.
    if (!m_options.SaveOptions(false))
        wxMessageBox(wxString(L"The options could not be saved.\n") + wxString(m_options.GetOptionsError().GetString()),
                     kCaption, wxOK | wxICON_ERROR, this);
    // 10. The file-manager adapters, after the options file: their service
    // menus are generated from the saved switches.
    ApplyShellExtension();
    // Reached even when saving or a system step reported an error; only the checks at the top keep
    // the dialog open.
    Finish(wxID_OK);
}

// Runs none of the checks, saving or system steps of OnOK, so a page with invalid input can still
// be cancelled.
void COptions::OnCancel()
{
    Finish(wxID_CANCEL);
}
