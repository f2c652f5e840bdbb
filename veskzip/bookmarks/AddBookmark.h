#pragma once

#include "platform/CString.h"

#include <wx/dialog.h>

class CVeskBookmarksFolders;
class wxButton;
class wxStaticBoxSizer;
class wxTextCtrl;

// The Add Bookmark dialog: a label and the bookmark folder that receives it,
// and a part that makes a new bookmark folder on the spot. On wxID_OK the
// chosen folder and label are in m_strChosenFolder and m_strChosenLabel.
class CAddBookmark : public wxDialog
{
public:
    CAddBookmark(wxWindow* parent = nullptr);

    enum {
        kIdFolders = 1057,
        kIdLabel = 1058,
        kIdCreateFolder = 1060,
        kIdFolderName = 1061,
        kIdCreateIn = 1062,
        kIdAdd = 1063,
        kIdCancelAdd = 1064,
        kIdCreate = 3,
        kIdCancelCreate = 4,
    };

    // Fills the controls from the members the caller set, collapsed to the add part.
    void OnInitDialog();
    int ShowModal() override;

    void OnCreateFolder();
    void OnCreate();
    void OnCancelCreate();
    void OnAdd();
    void OnCancel();
    // The create-folder part is shown.
    bool IsCreatePartShown() const;

    CString m_strRootFolder;
    CString m_strTitle;
    CString m_strLabel;
    int m_nKind = 2; // 1 archive store, 2 file store
    CString m_strChosenFolder;
    CString m_strChosenLabel;

    CVeskBookmarksFolders* m_comboFolders = nullptr;
    wxTextCtrl* m_editLabel = nullptr;
    CVeskBookmarksFolders* m_comboCreateIn = nullptr;
    wxTextCtrl* m_editFolderName = nullptr;

private:
    void EnableAddPart(bool bEnable);
    void EnableCreatePart(bool bEnable);
    void UpdateAddButton();
    void CollapseToAddPart();
    void Finish(int result);

    wxStaticBoxSizer* m_pCreateBox = nullptr;
    bool m_bStoreReady = false;
};
