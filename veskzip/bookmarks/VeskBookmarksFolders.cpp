/*
 * Lists a folder tree in an owner-drawn drop-down. LoadBookmarkFolders scans the disk into
 * m_arrFolderEntries, and FillBookmarkFolders then turns the entries into items, so they are
 * called in that order. Item and entry share one index, which drawing, measuring and selecting all
 * rely on; after a new load the control must be filled again before it is used.
 */
#include "veskzip/bookmarks/VeskBookmarksFolders.h"

#include "platform/FileSystem.h"
#include "veskzip/browsers/FileIconList.h"

#include <algorithm>
#include <wx/dc.h>

namespace {

constexpr int kIndent = 12;
constexpr int kIcon = 16;

} // namespace

CVeskBookmarksFolders::CVeskBookmarksFolders(wxWindow* parent, wxWindowID id)
    : wxOwnerDrawnComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY)
{
    m_nLeastWidth = ConvertDialogToPixels(wxSize(150, 0)).x;
    SetMinSize(wxSize(m_nLeastWidth, -1));
}

void CVeskBookmarksFolders::LoadBookmarkFolders()
{
    // Cleared before the root is checked, so a bad root leaves no old entries behind.
    m_arrFolderEntries.clear();
    if (m_strRootFolder.IsEmpty() || !IsFolderPath(m_strRootFolder))
        return;
    m_arrFolderEntries.push_back({m_strRootFolder, 0});
    ScanBookmarkFolders(m_strRootFolder, 1);
}

void CVeskBookmarksFolders::ScanBookmarkFolders(const CString& folder, int nDepth)
{
    std::vector<FOLDERITEM> items;
    if (!ListFolder(folder, items))
        return;
    for (const FOLDERITEM& item : items) {
        // A link to a folder is never entered.
        if (!item.bIsFolder)
            continue;
        const CString path = JoinPath(folder, item.strName);
        // A folder is added before its sub-folders are scanned. A root with A, A/B and C gives
        // depths 0, 1, 2, 1 in that order.
        m_arrFolderEntries.push_back({path, nDepth});
        ScanBookmarkFolders(path, nDepth + 1);
    }
}

// With no entries the control ends up empty, nothing is selected and the result is 0.
int CVeskBookmarksFolders::FillBookmarkFolders()
{
    Clear();
    wxArrayString texts;
    for (const FOLDERENTRY& entry : m_arrFolderEntries)
        texts.Add(wxString(GetFileNamePart(entry.strPath).GetString()));
    if (!texts.IsEmpty()) {
        Append(texts);
        SetSelection(0);
    }
    // The closed field shows any folder's name whole, the list its indent too.
    int widest = 0, widestIndented = 0;
    for (size_t item = 0; item < m_arrFolderEntries.size(); ++item) {
        // The width is measured from the item's text, so the items must have been appended before
        // this loop.
        const int width = OnMeasureItemWidth(item);
        widestIndented = std::max(widestIndented, width);
        // At depth 2 with a text of 50 pixels the full width is 2+24+16+4+50+4 = 100, and 76
        // without the indent.
        widest = std::max(widest, width - m_arrFolderEntries[item].nDepth * kIndent);
    }
    SetPopupMinWidth(widestIndented);
    InvalidateBestSize();
    SetMinSize(wxSize(std::max(m_nLeastWidth, GetSizeFromTextSize(widest).x), -1));
    return static_cast<int>(GetCount());
}

CString CVeskBookmarksFolders::GetSelectedFolder() const
{
    const int selected = GetSelection();
    // Also guards against a selection left from before the entries were reloaded.
    if (selected < 0 || static_cast<size_t>(selected) >= m_arrFolderEntries.size())
        return CString();
    return m_arrFolderEntries[static_cast<size_t>(selected)].strPath;
}

bool CVeskBookmarksFolders::SelectFolder(const CString& folder)
{
    for (size_t i = 0; i < m_arrFolderEntries.size(); ++i) {
        if (m_arrFolderEntries[i].strPath == folder) {
            SetSelection(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

void CVeskBookmarksFolders::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if (item < 0 || static_cast<size_t>(item) >= m_arrFolderEntries.size())
        return;
    // The closed field shows the entry without its indent.
    const int depth = (flags & wxODCB_PAINTING_CONTROL) ? 0 : m_arrFolderEntries[static_cast<size_t>(item)].nDepth;
    // Keep these offsets equal to those in OnMeasureItemWidth, or names are cut off. At depth 2
    // the icon starts 26 pixels in and the text 46.
    int x = rect.x + 2 + depth * kIndent;
    CFileIconList& icons = CFileIconList::Get();
    const int image = icons.GetFolderIcon((flags & wxODCB_PAINTING_SELECTED) != 0);
    if (image >= 0)
        icons.GetImageList()->Draw(image, dc, x, rect.y + (rect.height - kIcon) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
    x += kIcon + 4;
    const wxString text = GetString(static_cast<unsigned>(item));
    dc.DrawText(text, x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

wxCoord CVeskBookmarksFolders::OnMeasureItem(size_t) const
{
    // Leaves room for the icon or the text, whichever is taller, so a row is at least 18 pixels
    // high.
    return std::max(kIcon + 2, GetCharHeight() + 4);
}

wxCoord CVeskBookmarksFolders::OnMeasureItemWidth(size_t item) const
{
    if (item >= m_arrFolderEntries.size())
        return -1;
    return 2 + m_arrFolderEntries[item].nDepth * kIndent + kIcon + 4 + GetTextExtent(GetString(static_cast<unsigned>(item))).x + 4;
}
