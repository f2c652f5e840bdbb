#pragma once

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/artprov.h>
#include <wx/panel.h>

class CCustomToolBar;
class CDrivesButton;
class CMainFrame;
class CVeskDragDropTree;
class wxMenu;
class wxToolBar;
class wxTreeEvent;
class wxUpdateUIEvent;

// The base of both browser panes: a caption, a tool bar (history drop-downs,
// bookmarks, drives combo, sync and the pane's own action) above the pane's
// tree, the history menus, the drives combo, the context menu on the tree,
// and the routing of the commands to the pane's rules.
class CBrowserDock : public wxPanel
{
public:
    // One command of the string table: status text, then "\n" and the tool tip.
    struct TOOLTEXT
    {
        int nId;
        const wchar_t* pszText;
    };
    // The ids, texts and tool images of one pane.
    struct LAYOUT
    {
        const wchar_t* pszCaption;
        const wchar_t* pszToolBarGroup; // the tool bar's group in the profile
        int nToolBarId;
        int nBack, nForward, nBookmarks, nAddBookmark, nDrives, nSync;
        int nAction;          // the last tool: the pane's own operation
        wxArtID actionArt;
        const wchar_t* pszActionName; // the action's name in the profile
        int nLastCommand;     // the highest command id of the pane
        int nAddToQuickAccess, nRemoveFromQuickAccess;
        const TOOLTEXT* pTexts;
        std::size_t nTexts;
    };

    // Whether the command is enabled for the tree's selected item.
    virtual bool IsCommandEnabled(int nId) const = 0;
    // Runs a command as its button or menu item does.
    virtual void RunCommand(int nId) = 0;
    // Builds the context menu for the selected item (as shown on a right click).
    virtual wxMenu* CreateContextMenu() const = 0;

    // Refills the drives combo.
    void FillDriveList();
    // Selects the top-level item of the drive with this mount path, listing
    // it anew when it was collapsed.
    void SelectDriveRoot(const CString& root);

    // The width the pane needs to show its whole tool bar (the drives combo
    // at its narrowest).
    int GetMinimumWidth() const;
    // The height the pane needs for its caption, tool bar and a usable tree.
    int GetMinimumHeight() const;

    // The drives combo's width: at least this, and it grows with the pane to at most kDrivesMaxWidth.
    // Narrow enough for both tool bars, customise button included, on a 1000-pixel screen.
    static constexpr int kDrivesMinWidth = 76;
    static constexpr int kDrivesMaxWidth = 240;
    static constexpr int kTreeMinHeight = 80;
    static constexpr int kToolBarMargin = 8;

    wxToolBar* m_wndToolBar = nullptr;
    CDrivesButton* m_pDrivesButton = nullptr;
    // The tool bar as the user arranged it.
    std::unique_ptr<CCustomToolBar> m_pCustomToolBar;

    ~CBrowserDock() override;

protected:
    CBrowserDock(wxWindow* parent, int paneId, const LAYOUT& layout);

    // Lays out the caption, the tool bar and the tree that createTree makes
    // (a child of this pane), and binds the pane's events.
    void BuildPane(const std::function<CVeskDragDropTree*()>& createTree);
    CMainFrame* GetFrame() const;
    // The status text (before the first line feed) and the tool tip (after the last).
    wxString StatusText(int nId) const;
    wxString ToolTip(int nId) const;
    // Appends a command with its status text to a menu.
    void AppendCommand(wxMenu* menu, int nId, const wchar_t* pszText) const;
    // Appends the Quick Access commands and keeps the one that fits the
    // selection (none while the pane's Quick Access is off).
    void AppendQuickAccessCommands(wxMenu* menu, bool bQuickAccessOn) const;
    // Back, Forward and Drives: true (with the rule in bAllowed) when nId is one of them.
    bool IsNavigationAllowed(int nId, bool& bAllowed) const;
    // Back, Forward and Bookmarks (its drop-down): true when nId is one of them.
    bool RunHistoryCommand(int nId);
    // Shows the frame's drop-down of the Back, Forward or Bookmarks button
    // and runs the chosen item; the status bar shows an item's path tip
    // while it is highlighted.
    void ShowFramePopup(int nButtonId);

    // The pane's history as the main frame keeps it.
    virtual std::int64_t GetHistoryPos(const CMainFrame& frame) const = 0;
    virtual std::int64_t GetHistoryCount(const CMainFrame& frame) const = 0;
    virtual const CString& GetHistoryName(const CMainFrame& frame, std::size_t index) const = 0;
    virtual void HistoryStep(CMainFrame& frame, bool bBack) = 0;

private:
    void CreateToolBar();
    void OnToolBarLaidOut();
    void OnSize(wxSizeEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnHistoryDropDown(wxCommandEvent& event);
    void OnContextMenu(wxTreeEvent& event);
    void OnDriveSelChange(wxCommandEvent& event);
    void UpdateHistoryTips();

    LAYOUT m_layout;
    int m_nToolBarMinWidth = 0;
    int m_nDrivesWidth = 0;
    CVeskDragDropTree* m_pTree = nullptr;
};
