#pragma once

#include "platform/Collections.h"
#include "platform/Types.h"

#include <wx/panel.h>

struct FOLDERPAGE;
class CLinkedFolders;
class CVeskZipOptions;
class wxButton;
class wxCheckBox;
class wxListBox;
class wxTextCtrl;

// A cloud-drive or special-folder page: the enable box, the folder field
// and its browse button ("..."). The options and the link change on OK only.
class CFolderOptions : public wxPanel
{
public:
    struct IDS
    {
        int nEnable;
        int nFolder;
        int nBrowse;
    };

    CFolderOptions(wxWindow* parent, const FOLDERPAGE& page, const IDS& ids);

    const FOLDERPAGE& GetFolderPage() const { return m_page; }
    void LoadOptions(const CVeskZipOptions& options);
    // The folder check: true when the page is off or its folder is an
    // existing absolute folder, else false after the page's message.
    bool CheckFolder();
    // Makes or removes the link; false with the message text when a link
    // could not be made or removed (the page is then stored off).
    bool ApplyLink(CVeskZipOptions& options, BYTE& bChanged, CString& error) const;

private:
    void OnEnable();
    void OnBrowse();
    void ShowEnabled();

    const FOLDERPAGE& m_page;
    wxCheckBox* m_chkEnable = nullptr;
    bool m_bEnable = false;
    wxTextCtrl* m_edtFolder = nullptr;
    wxButton* m_btnBrowse = nullptr;
};

// The SugarSync page: the enable box and the client's synchronised folders.
class CSugarSyncOptions : public wxPanel
{
public:
    enum
    {
        IDC_ENABLE_SUGARSYNC = 1141,
        IDC_SUGARSYNC_FOLDERS = 1142,
    };

    explicit CSugarSyncOptions(wxWindow* parent);

    // The folders come from, and are asked for through, linked.
    void LoadOptions(const CVeskZipOptions& options, CLinkedFolders& linked);
    bool ApplyLinks(CVeskZipOptions& options, BYTE& bChanged, CString& error) const;

private:
    void OnEnable();
    void ListFolders();

    wxCheckBox* m_chkEnable = nullptr;
    bool m_bEnable = false;
    wxListBox* m_lstFolders = nullptr;
    CLinkedFolders* m_pLinked = nullptr;
    CString m_strAppDataFolder;
};

// Page factories of the Options dialog (nPage: an OPTIONPAGE).
wxWindow* CreateFolderPage(wxWindow* parent, int nPage);
wxWindow* CreateSugarSyncPage(wxWindow* parent);
