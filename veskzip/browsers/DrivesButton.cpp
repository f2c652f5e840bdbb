#include "veskzip/browsers/DrivesButton.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/FileIconList.h"

CDrivesButton::CDrivesButton(wxWindow* parent, wxWindowID id, int nWidth)
    : wxBitmapComboBox(parent, id, wxString(), wxDefaultPosition, wxSize(nWidth, -1), 0, nullptr, wxCB_READONLY)
{
}

void CDrivesButton::ClearDriveList()
{
    CString selected = GetSelectedRoot();
    if (!selected.IsEmpty())
        m_strRestore = selected;
    Clear();
    m_arrRoots.clear();
}

void CDrivesButton::FillDriveList()
{
    ClearDriveList();
    std::vector<DRIVEROOT> drives;
    GetDriveRoots(drives);
    CFileIconList& icons = CFileIconList::Get();
    int nDefault = -1;
    for (const DRIVEROOT& drive : drives) {
        if (nDefault < 0 && !drive.bRemovable)
            nDefault = static_cast<int>(m_arrRoots.size());
        Append(wxString(drive.strName.GetString()),
               icons.GetImageList()->GetBitmap(icons.GetDriveIcon(drive.bRemovable)));
        m_arrRoots.push_back(drive.strRoot);
    }
    CVeskZipApp* app = GetVeskZipApp();
    if (app && (app->m_bCloudDrivesEnabled || app->m_bSpecialFoldersEnabled)) {
        for (const auto& linked : app->m_arrLinkedFolders) {
            CString name = GetFileNamePart(linked->m_strLinkPath.IsEmpty() ? linked->m_strFolder
                                                                            : linked->m_strLinkPath);
            Append(wxString(name.GetString()), icons.GetImageList()->GetBitmap(icons.GetFolderIcon(false)));
            m_arrRoots.push_back(linked->m_strFolder);
        }
    }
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
