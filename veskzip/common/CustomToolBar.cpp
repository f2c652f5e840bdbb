#include "veskzip/common/CustomToolBar.h"

#include "veskzip/browsers/ToolImages.h"
#include "veskzip/common/ToolBarTooltips.h"

#include <algorithm>
#include <cstdio>
#include <wx/config.h>
#include <wx/settings.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace {

std::vector<CCustomToolBar*>& Registry()
{
    static std::vector<CCustomToolBar*> toolBars;
    return toolBars;
}

const wchar_t kCustomizeText[] = L"Customize...";
constexpr int kTipPollMilliseconds = 200;

} // namespace

CCustomToolBar::CCustomToolBar(wxToolBar* toolBar, const wxString& caption, const wxString& profileGroup,
                               std::vector<TOOLDEF> tools)
    : m_pToolBar(toolBar), m_caption(caption), m_profileGroup(profileGroup), m_tools(std::move(tools)),
      m_state(DefaultToolBarState(m_tools)), m_nBaseStyle(toolBar->GetWindowStyleFlag() & ~wxTB_TEXT)
{
    const wxSize size = toolBar->GetToolBitmapSize();
    // The theme's tools icon; the settings art only where the theme lacks it.
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    TOOLIMAGES images = GetToolImages(wxArtID("preferences-system"), size, text);
    if (!images.normal.IsOk())
        images = GetToolImages(wxART_HELP_SETTINGS, size, text);
    toolBar->AddTool(ID_VIEW_CUSTOMIZE, kCustomizeText, images.normal, images.disabled, wxITEM_NORMAL,
                     kCustomizeText, kCustomizeText);
    for (const TOOLDEF& tool : m_tools)
        m_mapTools[tool.nId] = nullptr;
    m_mapTools[ID_VIEW_CUSTOMIZE] = nullptr;
    Registry().push_back(this);
    // GTK leaves the tip of a pressed tool up while its command runs and
    // after it: the command runs with the bar's tips down, and they come back
    // once the pointer has moved from where it pressed.
    toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        wxWindow* parent = m_pToolBar->GetParent();
        if (!parent)
            return event.Skip();
        HideToolBarTooltips(m_pToolBar);
        wxCommandEvent command(event);
        parent->HandleWindowEvent(command);
        m_pressedAt = wxGetMousePosition();
        m_tipTimer.Start(kTipPollMilliseconds);
    });
    m_tipTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (wxGetMousePosition() == m_pressedAt)
            return;
        m_tipTimer.Stop();
        ApplyToolBarTooltips(m_pToolBar);
    });
}

CCustomToolBar::~CCustomToolBar()
{
    auto& toolBars = Registry();
    toolBars.erase(std::remove(toolBars.begin(), toolBars.end(), this), toolBars.end());
    // The tools off the bar are ours; those on it belong to the bar.
    for (auto& [nId, tool] : m_mapTools) {
        if (tool && !m_pToolBar->FindById(nId))
            delete tool;
    }
}

std::vector<CCustomToolBar*> CCustomToolBar::FindAll(wxWindow* topLevel)
{
    std::vector<CCustomToolBar*> found;
    for (CCustomToolBar* toolBar : Registry()) {
        if (wxGetTopLevelParent(toolBar->m_pToolBar) == topLevel)
            found.push_back(toolBar);
    }
    return found;
}

wxString CCustomToolBar::GetToolLabel(int nId) const
{
    // The tool's own label: its tip may name a history entry ("Back to a.zip").
    auto it = m_mapTools.find(nId);
    wxString label = it != m_mapTools.end() && it->second ? it->second->GetLabel() : wxString();
    if (label.empty()) {
        auto tool = std::find_if(m_tools.begin(), m_tools.end(), [nId](const TOOLDEF& def) { return def.nId == nId; });
        if (tool != m_tools.end())
            label = tool->pszName;
    }
    return label;
}

void CCustomToolBar::Restore()
{
    TOOLBARSTATE state = GetDefaultState();
    wxConfigBase* config = wxConfigBase::Get(false);
    const wxString group = wxS("/") + m_profileGroup;
    if (config && config->HasGroup(group)) {
        TOOLBARTEXTS texts;
        texts.strOrder = CString(config->Read(group + wxS("/Order"), wxString()).ToStdWstring());
        texts.strHidden = CString(config->Read(group + wxS("/Hidden"), wxString()).ToStdWstring());
        texts.strTextLabels = CString(config->Read(group + wxS("/TextLabels"), wxString()).ToStdWstring());
        CString reason;
        if (!ParseToolBarState(m_tools, texts, state, reason)) {
            const wxString text = wxString::Format(
                wxS("The tool bar group [%s] of the profile is damaged (%s): the tool bar shows its default "
                    "commands.\n"),
                m_profileGroup, wxString(reason.GetString()));
            std::fputs(text.utf8_str(), stderr);
        }
    }
    m_state = state;
    Layout();
}

void CCustomToolBar::Apply(const TOOLBARSTATE& state)
{
    m_state = state;
    Layout();
    Save();
}

void CCustomToolBar::Layout()
{
    // Take every button off the bar, keeping it, and drop the separators.
    // Controls stay: GTK cannot put a control taken off a tool bar back, so
    // the buttons are placed around them, and a hidden control is hidden
    // after the customise button.
    for (auto& [nId, tool] : m_mapTools) {
        wxToolBarToolBase* onBar = m_pToolBar->FindById(nId);
        if (onBar && !onBar->IsControl())
            tool = m_pToolBar->RemoveTool(nId);
        else if (onBar)
            tool = onBar;
    }
    for (std::size_t pos = m_pToolBar->GetToolsCount(); pos-- > 0;) {
        if (m_pToolBar->GetToolByPos(static_cast<int>(pos))->IsSeparator())
            m_pToolBar->DeleteToolByPos(pos);
    }
    m_pToolBar->SetWindowStyleFlag(m_state.bTextLabels ? m_nBaseStyle | wxTB_TEXT : m_nBaseStyle);

    // The bar from left to right; nullptr is a separator.
    std::vector<wxToolBarToolBase*> items;
    std::vector<wxToolBarToolBase*> hiddenControls;
    int nLastGroup = -1;
    for (const auto& entry : m_state.arrTools) {
        auto def = std::find_if(m_tools.begin(), m_tools.end(), [&](const TOOLDEF& t) { return t.nId == entry.nId; });
        wxToolBarToolBase* tool = m_mapTools[entry.nId];
        if (def == m_tools.end() || !tool)
            continue;
        if (tool->IsControl())
            tool->GetControl()->Show(entry.bShown);
        if (!entry.bShown) {
            if (tool->IsControl())
                hiddenControls.push_back(tool);
            continue;
        }
        if (nLastGroup >= 0 && def->nGroup != nLastGroup)
            items.push_back(nullptr);
        nLastGroup = def->nGroup;
        items.push_back(tool);
    }
    items.push_back(m_mapTools[ID_VIEW_CUSTOMIZE]);
    items.insert(items.end(), hiddenControls.begin(), hiddenControls.end());

    // The controls on the bar are met in this order; everything else goes in before the next of them.
    std::size_t pos = 0;
    for (wxToolBarToolBase* item : items) {
        if (!item)
            m_pToolBar->InsertSeparator(pos);
        else if (!item->IsControl()) {
            // wxGTK reads the tool's bar while inserting it; taking it off cleared that.
            item->Attach(m_pToolBar);
            m_pToolBar->InsertTool(pos, item);
        }
        ++pos;
    }
    m_pToolBar->Realize();
    ApplyToolBarTooltips(m_pToolBar);
    m_pToolBar->InvalidateBestSize();
    if (m_fnLaidOut)
        m_fnLaidOut();
    if (wxWindow* parent = m_pToolBar->GetParent())
        parent->Layout();
}

void CCustomToolBar::Save() const
{
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config)
        return;
    const TOOLBARTEXTS texts = FormatToolBarState(m_tools, m_state);
    const wxString group = wxS("/") + m_profileGroup;
    config->Write(group + wxS("/Order"), wxString(texts.strOrder.GetString()));
    config->Write(group + wxS("/Hidden"), wxString(texts.strHidden.GetString()));
    config->Write(group + wxS("/TextLabels"), wxString(texts.strTextLabels.GetString()));
    config->Flush();
}
