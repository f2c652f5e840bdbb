#pragma once

#include "platform/CString.h"
#include "veskzipdialogs/EngineDialog.h"
#include "veskzip/optionsdialog/OptionPages.h"

#include <array>
#include <memory>

class CAddArchivesOptions;
class CAddAssOptions;
class CArchivingPlanOptions;
class CCreationOptions;
class CCustomArchivesOptions;
class CEncryptionOptions;
class CFolderOptions;
class CLinkedFolders;
class CShellExtOptions;
class CSugarSyncOptions;
class CVeskZipOptions;
class wxSimplebook;
class wxTreeCtrl;
class wxTreeEvent;
class wxTreeItemId;

// "Options": the tree of page names and one page at a time. Nothing reaches
// the options before OK, which checks the pages, copies them into the
// options (setting the restart flags), applies the associations and folder
// links and saves the options file; Cancel discards everything.
class COptions : public CEngineDialog
{
public:
    // linked: the SugarSync folders and links the frame holds; the dialog
    // keeps its own when there is none.
    COptions(wxWindow* parent, CVeskZipOptions& options, CLinkedFolders* linked = nullptr);
    ~COptions() override;

    // Builds the tree and the pages and runs the dialog: wxID_OK or wxID_CANCEL.
    int DoModal();

    // 0 when both history fields hold 5 to 20; else nonzero, after a message per bad field.
    int ValidateHistorySteps();

    // The page created for an OPTIONPAGE, and the page shown.
    wxWindow* GetPage(int nPage) const;
    int GetShownPage() const;
    wxTreeCtrl* GetPageTree() const { return m_wndPageTree; }
    // The tree item with this text (compared without regard to case).
    wxTreeItemId FindTreeItem(const CString& text) const;

    enum
    {
        IDD = 329,
        IDC_PAGE_TREE = 1003,
        IDC_PAGE_AREA = 1005,
    };

    // The shown page's help topic.
    int m_nHelpContext = 0;
    // Whether .zip was associated with the program when the dialog opened.
    bool m_bZipWasAssociated = false;

protected:
    void OnEscape() override { OnCancel(); }

private:
    void OnInitDialog();
    void SizePageTree();
    void OnSelChangingPageTree(wxTreeEvent& event);
    void OnSelChangedPageTree(wxTreeEvent& event);
    void OnOK();
    void OnCancel();
    // The plain pages and the encryption page from and into the options.
    void LoadPages();
    void SavePages();
    void ShowPage(int nPage);
    // The folder page shown for a tree item's text, or nullptr.
    CFolderOptions* FindFolderPage(const CString& itemText) const;
    // The .zip box into the association.
    void ApplyZipAssociation();
    // Steps on OK after the plain pages: associations, archive types, custom
    // archives, the shell extension and the folder links.
    void ApplySystemPages();
    void ApplyShellExtension();
    void ApplyFolderLinks();

    CVeskZipOptions& m_options;
    std::unique_ptr<CLinkedFolders> m_pOwnLinkedFolders;
    CLinkedFolders* m_pLinkedFolders = nullptr;
    wxTreeCtrl* m_wndPageTree = nullptr;
    wxSimplebook* m_wndPages = nullptr;
    std::array<wxWindow*, pageCount> m_arrPages{};
    CArchivingPlanOptions* m_pArchivingPlans = nullptr;
    CCreationOptions* m_pCreation = nullptr;
    CEncryptionOptions* m_pEncryption = nullptr;
    CShellExtOptions* m_pShellExt = nullptr;
    CAddArchivesOptions* m_pAddArchives = nullptr;
    CAddAssOptions* m_pAddAssociations = nullptr;
    CCustomArchivesOptions* m_pCustomArchives = nullptr;
    CSugarSyncOptions* m_pSugarSync = nullptr;
};
