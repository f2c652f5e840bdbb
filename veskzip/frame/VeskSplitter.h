#pragma once

#include "platform/CString.h"

#include <functional>
#include <wx/splitter.h>

class wxConfigBase;

// A splitter of exactly two panes, side by side (columns) or one above the
// other (rows), with a minimum size per pane, one pane that can be hidden and
// shown again, and pane sizes saved in the profile as "View_<id>" in its
// section. Splitters may be nested: a pane may hold a child splitter, whose
// state is loaded and saved with its parent's.
class CVeskSplitter : public wxSplitterWindow
{
public:
    using PaneFactory = std::function<wxWindow*(wxWindow* parent)>;

    explicit CVeskSplitter(int nId);
    ~CVeskSplitter() override;

    // Creates the splitter window in parent and the two panes (a null factory
    // leaves its pane out; the second is created only when the first was).
    bool CreateSplit(wxWindow* parent, const PaneFactory& pane0, const PaneFactory& pane1, bool bColumns,
                     wxWindowID id = wxID_ANY);

    // Hides the pane when none is hidden, shows it again when it is the
    // hidden one; otherwise nothing.
    void TogglePane(int nIndex);
    // Applies the saved sizes and hidden pane (without a saved value, the
    // sizes set before), then loads both children.
    void LoadState();
    // Saves the sizes and hidden pane, then saves both children.
    void SaveState();
    // Keeps pane 0 at its minimum at least.
    void RecalcLayout();

    wxWindow* GetPane(int nIndex) const { return nIndex == 0 || nIndex == 1 ? m_pPane[nIndex] : nullptr; }
    bool IsPaneHidden(int nIndex) const { return (m_bColumns ? m_nHiddenCol : m_nHiddenRow) == nIndex; }
    // The saved value's name.
    CString GetValueName() const;

    // Where a dragged bar may stop: pane 0 keeps its minimum, pane 1 too.
    int ClampSashPosition(int nPosition) const;

    bool m_bColumns = false;
    int m_nId = 0;
    int m_nSize[2] = {200, 200};
    int m_nMinSize[2] = {100, 100};
    int m_nHiddenRow = -1;
    int m_nHiddenCol = -1;
    CString m_strSection = L"VeskSplitter";
    CVeskSplitter* m_pChild[2] = {nullptr, nullptr};

protected:
    int OnSashPositionChanging(int newSashPosition) override;
    void OnDoubleClickSash(int x, int y) override;

private:
    // Size of the splitter in the direction of its panes.
    int GetExtent() const;
    // Reads the current pane sizes into m_nSize while both panes are shown.
    void RecordSizes();
    void ApplySizes();
    void OnSize(wxSizeEvent& event);

    wxWindow* m_pPane[2] = {nullptr, nullptr};
    // Where the bar was before a window too small for it pushed it aside; -1 when it was not.
    int m_nWantedSash = -1;
};
