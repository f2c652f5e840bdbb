#pragma once

#include "veskzip/common/ToolBarLayout.h"

#include <functional>
#include <map>
#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/timer.h>

class wxToolBar;
class wxToolBarToolBase;
class wxWindow;

// The customise command at the end of every tool bar.
constexpr int ID_VIEW_CUSTOMIZE = 126;

// A tool bar the user arranges: which of its commands show, in which order,
// and whether with text labels. It takes over the tools its owner added
// (one per TOOLDEF, in the table's order, no separators), lays them out with
// the separators between groups and the customise button last, and keeps
// the arrangement in the profile group of the tool bar.
class CCustomToolBar
{
public:
    CCustomToolBar(wxToolBar* toolBar, const wxString& caption, const wxString& profileGroup,
                   std::vector<TOOLDEF> tools);
    ~CCustomToolBar();
    CCustomToolBar(const CCustomToolBar&) = delete;
    CCustomToolBar& operator=(const CCustomToolBar&) = delete;

    // Lays the tool bar out as its profile group says (the defaults when
    // there is none; a damaged group gives the defaults and says why on
    // standard error).
    void Restore();
    // Lays the tool bar out at once and keeps the state in the profile.
    void Apply(const TOOLBARSTATE& state);

    // Called after every layout, for the owner to fit itself to the tool bar.
    void SetLaidOutHandler(std::function<void()> handler) { m_fnLaidOut = std::move(handler); }

    const TOOLBARSTATE& GetState() const { return m_state; }
    TOOLBARSTATE GetDefaultState() const { return DefaultToolBarState(m_tools); }
    // The name a command shows in the Customize window and as its text label.
    wxString GetToolLabel(int nId) const;
    wxToolBar* GetToolBar() const { return m_pToolBar; }
    const wxString& GetCaption() const { return m_caption; }
    const wxString& GetProfileGroup() const { return m_profileGroup; }

    // The customisable tool bars inside a window, in the order they were made.
    static std::vector<CCustomToolBar*> FindAll(wxWindow* topLevel);

private:
    void Layout();
    void Save() const;

    wxToolBar* m_pToolBar;
    wxString m_caption;
    wxString m_profileGroup;
    std::vector<TOOLDEF> m_tools;
    TOOLBARSTATE m_state;
    // Every tool, also those taken off the bar (hidden), which this object owns while off it.
    std::map<int, wxToolBarToolBase*> m_mapTools;
    long m_nBaseStyle;
    std::function<void()> m_fnLaidOut;
    // The tips stay down after a press until the pointer leaves this point.
    wxTimer m_tipTimer;
    wxPoint m_pressedAt;
};
