/*
 * A combo box that fills itself with drive roots and linked folders and draws each entry with its
 * icon. The control's texts, m_arrIcons and m_arrRoots share one index, so they grow together in
 * AppendEntry and are emptied together in ClearDriveList. A refill first clears the list, which
 * saves the selected path in m_strRestore, and then looks for that path among the new entries.
 */
#include "veskzip/browsers/DrivesButton.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/FileIconList.h"

#include <algorithm>
#include <wx/dc.h>

CDrivesButton::CDrivesButton(wxWindow* parent, wxWindowID id, int nWidth)
    : wxOwnerDrawnComboBox(parent, id, wxString(), wxDefaultPosition, wxSize(nWidth, -1), 0, nullptr, wxCB_READONLY)
{
}

void CDrivesButton::AppendEntry(const CString& text, const wxBitmap& icon, const CString& root)
{
    Append(wxString(text.GetString()));
    m_arrIcons.push_back(icon);
    m_arrRoots.push_back(root);
}

wxCoord CDrivesButton::OnMeasureItem(size_t) const
{
    // The row fits the taller of the text and a 16 pixel icon, plus 4 pixels of air: a character
    // height of 14 gives 20, one of 22 gives 26.
    return std::max(GetCharHeight(), 16) + 4;
}

void CDrivesButton::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const
{
    // The index can be wxNOT_FOUND when nothing is selected, and AppendEntry adds the text before
    // the icon, so both ends are checked.
    if (item < 0 || static_cast<std::size_t>(item) >= m_arrIcons.size())
        return;
    const wxBitmap& icon = m_arrIcons[static_cast<std::size_t>(item)];
    int x = rect.x + 2;
    if (icon.IsOk()) {
        dc.DrawBitmap(icon, x, rect.y + (rect.height - icon.GetHeight()) / 2, true);
        x += icon.GetWidth() + 4;
    }
    // Keeps a long text inside the row; the clipping ends when this object goes out of scope.
    wxDCClipper clip(dc, rect);
    dc.DrawText(GetString(static_cast<unsigned>(item)), x, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

void CDrivesButton::ClearDriveList()
{
    // The path has to be read before Clear() drops the selection. With nothing selected the older
    // m_strRestore stays, so clearing twice in a row does not lose it.
    CString selected = GetSelectedRoot();
    if (!selected.IsEmpty())
        m_strRestore = selected;
    Clear();
    m_arrRoots.clear();
    m_arrIcons.clear();
}

void CDrivesButton::FillDriveList()
{
    ClearDriveList();
    std::vector<DRIVEROOT> drives;
    GetDriveRoots(drives);
    CFileIconList& icons = CFileIconList::Get();
    int nDefault = -1;
    for (const DRIVEROOT& drive : drives) {
        // The size before AppendEntry is the index this drive is about to get.
        if (nDefault < 0 && !drive.bRemovable)
            nDefault = static_cast<int>(m_arrRoots.size());
        AppendEntry(drive.strName, icons.GetImageList()->GetBitmap(icons.GetDriveIcon(drive.bRemovable)),
                    drive.strRoot);
    }
    CVeskZipApp* app = GetVeskZipApp();
    if (app && (app->m_bCloudDrivesEnabled || app->m_bSpecialFoldersEnabled)) {
        for (const auto& linked : app->m_arrLinkedFolders) {
            CString name = GetFileNamePart(linked->m_strLinkPath.IsEmpty() ? linked->m_strFolder
                                                                            : linked->m_strLinkPath);
            AppendEntry(name, icons.GetImageList()->GetBitmap(icons.GetFolderIcon(false)), linked->m_strFolder);
        }
    }
    // The default stands when the remembered path is no longer listed. If two entries have that
    // path, the later one is selected, since the loop runs to the end.
    int nSelect = nDefault;
    for (std::size_t i = 0; i < m_arrRoots.size(); ++i) {
        if (!m_strRestore.IsEmpty() && m_arrRoots[i] == m_strRestore)
            nSelect = static_cast<int>(i);
    }
    if (nSelect >= 0 && nSelect < static_cast<int>(GetCount()))
        SetSelection(nSelect);
}

CString CDrivesButton::GetSelectedDrive() const
{
    int n = GetSelection();
    return n == wxNOT_FOUND ? CString() : CString(GetString(static_cast<unsigned>(n)).ToStdWstring());
}

CString CDrivesButton::GetSelectedRoot() const
{
    int n = GetSelection();
    return n < 0 || n >= static_cast<int>(m_arrRoots.size()) ? CString() : m_arrRoots[static_cast<std::size_t>(n)];
}
