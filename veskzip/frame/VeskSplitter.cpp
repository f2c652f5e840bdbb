#include "veskzip/frame/VeskSplitter.h"

#include <algorithm>
#include <cwchar>
#include <wx/config.h>

CVeskSplitter::CVeskSplitter(int nId) : m_nId(nId)
{
}

CVeskSplitter::~CVeskSplitter()
{
    SaveState();
}

bool CVeskSplitter::CreateSplit(wxWindow* parent, const PaneFactory& pane0, const PaneFactory& pane1, bool bColumns,
                                wxWindowID id)
{
    m_bColumns = bColumns;
    if (!Create(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SIMPLE))
        return false;
    SetSashGravity(0.0);
    Bind(wxEVT_SIZE, &CVeskSplitter::OnSize, this);
    m_pPane[0] = pane0 ? pane0(this) : nullptr;
    m_pPane[1] = m_pPane[0] && pane1 ? pane1(this) : nullptr;
    if (m_pPane[0] && m_pPane[1]) {
        if (m_bColumns)
            SplitVertically(m_pPane[0], m_pPane[1], 100);
        else
            SplitHorizontally(m_pPane[0], m_pPane[1], 100);
    } else if (m_pPane[0]) {
        Initialize(m_pPane[0]);
    }
    // The per-pane minimums are applied while dragging; this only keeps wx
    // from unsplitting a pane dragged to the edge.
    SetMinimumPaneSize(1);
    return true;
}

int CVeskSplitter::GetExtent() const
{
    wxSize size = GetClientSize();
    return m_bColumns ? size.GetWidth() : size.GetHeight();
}

void CVeskSplitter::RecordSizes()
{
    // Until the window is on screen its sash is not laid out yet.
    if (!IsSplit() || !IsShownOnScreen() || GetExtent() <= 0)
        return;
    m_nSize[0] = GetSashPosition();
    m_nSize[1] = std::max(0, GetExtent() - GetSashPosition() - GetSashSize());
}

void CVeskSplitter::ApplySizes()
{
    m_nWantedSash = -1;
    if (IsSplit())
        SetSashPosition(std::max(m_nSize[0], m_nMinSize[0]));
}

void CVeskSplitter::RecalcLayout()
{
    // A window shrunk for a moment (the window manager's first placement
    // hides and shows the frame) pushes the bar aside; it comes back once
    // there is room again.
    if (IsSplit() && m_nWantedSash >= 0 && GetExtent() >= m_nWantedSash + GetSashSize() + m_nMinSize[1]) {
        SetSashPosition(m_nWantedSash);
        m_nWantedSash = -1;
    }
    if (m_nSize[0] >= 0 && m_nSize[0] < m_nMinSize[0])
        m_nSize[0] = m_nMinSize[0];
    if (IsSplit() && GetSashPosition() < m_nMinSize[0] && GetExtent() > m_nMinSize[0])
        SetSashPosition(m_nMinSize[0]);
}

void CVeskSplitter::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The base handling is about to push the bar inside a window too small
    // for it: remember where it was.
    int extent = m_bColumns ? event.GetSize().GetWidth() : event.GetSize().GetHeight();
    if (IsSplit() && m_nWantedSash < 0 && GetSashPosition() >= extent - 5)
        m_nWantedSash = GetSashPosition();
    CallAfter([this] { RecalcLayout(); });
}

void CVeskSplitter::TogglePane(int nIndex)
{
    int& hidden = m_bColumns ? m_nHiddenCol : m_nHiddenRow;
    if (hidden == -1) {
        if (nIndex < 0 || nIndex > 1 || !IsSplit() || !m_pPane[nIndex])
            return;
        RecordSizes();
        hidden = nIndex;
        Unsplit(m_pPane[nIndex]);
        if (m_pPane[nIndex]->HasFocus() || m_pPane[nIndex]->IsDescendant(FindFocus()))
            m_pPane[1 - nIndex]->SetFocus();
        return;
    }
    if (nIndex != hidden || !m_pPane[0] || !m_pPane[1])
        return;
    hidden = -1;
    m_pPane[nIndex]->Show();
    int position = std::max(m_nSize[0], m_nMinSize[0]);
    m_nWantedSash = -1;
    if (m_bColumns)
        SplitVertically(m_pPane[0], m_pPane[1], position);
    else
        SplitHorizontally(m_pPane[0], m_pPane[1], position);
}

CString CVeskSplitter::GetValueName() const
{
    CString name;
    name.Format(L"View_%d", m_nId);
    return name;
}

void CVeskSplitter::LoadState()
{
    // Nothing saved: the sizes set before stay (no pane hidden).
    CString text;
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        wxString value;
        wxString key = wxString(L"/") + m_strSection.GetString() + L"/" + GetValueName().GetString();
        if (config->Read(key, &value))
            text = CString(value.ToStdWstring());
    }
    // Hidden column, size of pane 0, hidden row, size of pane 1.
    long numbers[4] = {-1, m_nSize[0], -1, m_nSize[1]};
    const wchar_t* p = text.GetString();
    for (int i = 0; i < 4; ++i) {
        wchar_t* end = nullptr;
        long n = std::wcstol(p, &end, 10);
        if (end == p) {
            // A size that cannot be read keeps its value; so does every number after it.
            break;
        }
        numbers[i] = n;
        p = end;
    }
    m_nSize[0] = static_cast<int>(std::clamp(numbers[1], -1L, 1L << 20));
    m_nSize[1] = static_cast<int>(std::clamp(numbers[3], -1L, 1L << 20));
    long hidden = m_bColumns ? numbers[0] : numbers[2];
    ApplySizes();
    if (hidden >= 0)
        TogglePane(static_cast<int>(std::min(hidden, 2L)));
    else if (hidden == -1)
        RecalcLayout();
    for (CVeskSplitter* child : m_pChild) {
        if (child)
            child->LoadState();
    }
}

void CVeskSplitter::SaveState()
{
    if ((m_bColumns ? m_nHiddenCol : m_nHiddenRow) == -1)
        RecordSizes();
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        CString value;
        value.Format(L"%d %d %d %d", m_nHiddenCol, m_nSize[0] == -1 ? 100 : m_nSize[0], m_nHiddenRow,
                     m_nSize[1] == -1 ? 100 : m_nSize[1]);
        wxString key = wxString(L"/") + m_strSection.GetString() + L"/" + GetValueName().GetString();
        config->Write(key, wxString(value.GetString()));
    }
    for (CVeskSplitter* child : m_pChild) {
        if (child)
            child->SaveState();
    }
}

int CVeskSplitter::ClampSashPosition(int nPosition) const
{
    int highest = GetExtent() - m_nMinSize[1] - GetSashSize();
    if (nPosition > highest)
        nPosition = highest;
    if (nPosition < m_nMinSize[0])
        nPosition = m_nMinSize[0];
    return nPosition;
}

int CVeskSplitter::OnSashPositionChanging(int newSashPosition)
{
    m_nWantedSash = -1;
    return ClampSashPosition(newSashPosition);
}

void CVeskSplitter::OnDoubleClickSash(int, int)
{
    // A double click never hides a pane.
}
