#pragma once

#include "platform/CString.h"

class CVeskZipOptions;
class wxRadioButton;
class wxWindow;

// The pages of the Options dialog in the order they are created.
enum OPTIONPAGE
{
    pageArchivingPlans,
    pageCreation,
    pageEncryption,
    pagePack,
    pageUnpack,
    pageSystem,
    pageRefresh,
    pageDragImage,
    pageShowTooltips,
    pageHistory,
    pageQuickAccess,
    pageShellExtension,
    pageAddArchives,
    pageAddAssociations,
    pageCustomArchives,
    pageOneDrive,
    pageDropbox,
    pageGoogleDrive,
    pageSugarSync,
    pageBox,
    pageiCloudDrive,
    pageDesktop,
    pageDownloads,
    pageDocuments,
    pageMusic,
    pagePictures,
    pageVideos,
    pageCount
};

// The page template (help topic) of each page.
int GetOptionPageTemplate(int nPage);
// The anchor of the page's section in the options help page.
const wchar_t* GetOptionPageHelpAnchor(int nPage);

// Creates the page nPage as a hidden child of parent, loaded from options
// where the page loads itself. One function per page.
using OptionPageFactory = wxWindow* (*)(wxWindow* parent, CVeskZipOptions& options);
OptionPageFactory GetOptionPageFactory(int nPage);

// Control ids of the plain pages.
enum
{
    // Unpack
    IDC_UNPACK_FILES_WITHOUT_PATHS = 1004,
    IDC_UNPACK_FOLDERS_WITHOUT_PATHS = 1005,
    IDC_UNPACK_ARCHIVES_WITHOUT_PATHS = 1006,
    IDC_ASK_BEFORE_OVERWRITING = 1007,
    IDC_OVERWRITE_WITHOUT_ASKING = 1008,
    // Refresh
    IDC_REFRESH_FILE_TREE_EACH_ITEM = 1009,
    IDC_REFRESH_FILE_TREE_LAST_ITEM = 1010,
    IDC_REFRESH_ARCHIVE_TREE_EACH_ITEM = 1011,
    IDC_REFRESH_ARCHIVE_TREE_LAST_ITEM = 1012,
    // System
    IDC_DOUBLE_CLICK_OPENS_FILE = 1007,
    IDC_DRAG_FROM_ARCHIVE = 1008,
    IDC_DRAG_TO_ARCHIVE = 1035,
    IDC_UNPACK_WHILE_DRAGGING = 1036,
    IDC_ASSOCIATE_ZIP = 1034,
    // Pack
    IDC_PACK_FILES_WITHOUT_PATHS = 1038,
    IDC_PACK_FOLDERS_WITHOUT_PATHS = 1039,
    IDC_ASK_BEFORE_UPDATING = 1040,
    IDC_REPLACE_WITHOUT_ASKING = 1041,
    // Drag Image
    IDC_DRAG_IMAGE_XP = 1050,
    IDC_DRAG_IMAGE_FRAME = 1051,
    IDC_DRAG_IMAGE_TEXT = 1052,
    // History
    IDC_ARCHIVE_HISTORY_STEPS = 1054,
    IDC_FILE_HISTORY_STEPS = 1055,
    // Show Tooltips
    IDC_TOOLTIPS_TOOLBARS = 1056,
    IDC_TOOLTIPS_HISTORY_MENU = 1057,
    IDC_TOOLTIPS_BOOKMARKS_MENU = 1058,
    // Quick Access
    IDC_QUICK_ACCESS_ARCHIVES = 1152,
    IDC_QUICK_ACCESS_ARCHIVE_FOLDERS = 1153,
    IDC_QUICK_ACCESS_FILES = 1154,
    IDC_QUICK_ACCESS_FILE_FOLDERS = 1155,
};

// A page's control as the dialog reads and sets it: check boxes and radio
// buttons by their value, fields by their text; a control the page lacks
// reads as clear and empty. Clearing a radio button checks the hidden button
// of its group (CreateNoneRadio), so that none of the group shows checked.
bool GetPageCheck(wxWindow* page, int nId);
void SetPageCheck(wxWindow* page, int nId, bool bChecked);
CString GetPageText(wxWindow* page, int nId);
void SetPageText(wxWindow* page, int nId, const CString& text);
// A hidden radio button closing the group created last on parent: checking
// it clears the group's visible buttons (GTK keeps one button of a group checked).
wxRadioButton* CreateNoneRadio(wxWindow* parent);
