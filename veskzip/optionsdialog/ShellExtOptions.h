#pragma once

#include "platform/Types.h"

#include <vector>
#include <wx/panel.h>

class CVeskZipOptions;
class wxCheckBox;
class wxCheckListBox;

// Shell Extension: the activation of the file-manager integration and the
// switches of its context menu, kept in the options file's [Shell extension].
class CShellExtOptions : public wxPanel
{
public:
    enum
    {
        IDC_ACTIVATE_SHELL_EXTENSION = 1039,
        IDC_SHELL_MENU_ITEMS = 1048,
        IDC_CASCADED_MENU = 1049,
        IDC_SHOW_ICONS = 1050,
    };

    CShellExtOptions(wxWindow* parent, const CVeskZipOptions& options);

    // Whether the activation box differs from the registration found at opening.
    bool IsActivationChanged() const { return m_bActivate != (m_bWasRegistered != 0); }
    bool IsActivated() const { return m_bActivate; }
    // The adapters are to be installed or removed: the activation changed, or
    // the switches of an active menu changed (its service menus follow them).
    bool IsRegistrationDue() const;
    // The nine rows and the two boxes into the options.
    void SaveOptions(CVeskZipOptions& options) const;

private:
    void OnActivate();
    std::vector<bool> GetSwitches() const;

    wxCheckListBox* m_lstItems = nullptr;
    wxCheckBox* m_chkActivate = nullptr;
    bool m_bActivate = false;
    wxCheckBox* m_chkCascaded = nullptr;
    bool m_bCascaded = false;
    wxCheckBox* m_chkShowIcons = nullptr;
    bool m_bShowIcons = false;
    BYTE m_bWasRegistered = 0;
    std::vector<bool> m_switchesAtStart; // the rows, cascaded and icons at opening
};
