/*
 * Shows search hits as a four-column report, keeps the column widths in a configuration profile
 * and sorts the rows in place. The columns must be inserted before widths are loaded or rows
 * added, since both address them by index. Each added row carries a pointer to its record, and
 * sorting compares the records through those pointers instead of the displayed text. A header
 * click and a direct sort call share the same remembered column and direction.
 */
#include "veskzip/finder/VeskListFiles.h"

#include "platform/FileSystem.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <cstdio>
#include <wx/config.h>

CVeskListFiles::CVeskListFiles(wxWindow* parent, wxWindowID id, const CString& profileSection)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_THEME),
      m_strProfileSection(profileSection)
{
    Bind(wxEVT_LIST_COL_CLICK, &CVeskListFiles::OnColumnClick, this);
}

CVeskListFiles::~CVeskListFiles()
{
    // The shared icon list outlives the list.
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void CVeskListFiles::InsertColumns()
{
    InsertColumn(0, wxS("Name"), wxLIST_FORMAT_LEFT, kDefaultWidths[0]);
    InsertColumn(1, wxS("In Folder"), wxLIST_FORMAT_LEFT, kDefaultWidths[1]);
    InsertColumn(2, wxS("Size"), wxLIST_FORMAT_RIGHT, kDefaultWidths[2]);
    InsertColumn(3, wxS("Modified"), wxLIST_FORMAT_LEFT, kDefaultWidths[3]);
}

void CVeskListFiles::LoadColumnWidths()
{
    // Used as it stands when there is no profile or the key is missing.
    wxString value = wxS("160 220 100 140");
    if (wxConfigBase* config = GetProfile())
        value = config->Read(wxString(L"/" + m_strProfileSection.str() + L"/Width"), value);
    int widths[4] = {160, 220, 100, 140};
    // A short or damaged value may have filled some widths already: "200 50" sets two and returns
    // 2, so all four go back to the defaults.
    if (std::sscanf(value.utf8_str().data(), "%d %d %d %d", &widths[0], &widths[1], &widths[2], &widths[3]) != 4) {
        widths[0] = 160, widths[1] = 220, widths[2] = 100, widths[3] = 140;
    }
    for (int i = 0; i < 4; ++i) {
        // Negative widths become 0 because wxListCtrl takes -1 and -2 as requests to size the
        // column automatically.
        m_nWidths[i] = widths[i] < 0 ? 0 : widths[i];
        SetColumnWidth(i, m_nWidths[i]);
    }
}

void CVeskListFiles::SaveColumnWidths()
{
    wxConfigBase* config = GetProfile();
    if (!config || GetColumnCount() < 4)
        return;
    config->Write(wxString(L"/" + m_strProfileSection.str() + L"/Width"),
                  wxString::Format(wxS("%d %d %d %d"), GetColumnWidth(0), GetColumnWidth(1), GetColumnWidth(2),
                                   GetColumnWidth(3)));
    config->Flush();
}

wxConfigBase* CVeskListFiles::GetProfile() const
{
    return m_pProfile ? m_pProfile : wxConfigBase::Get();
}

void CVeskListFiles::InitImageLists()
{
    // SetImageList leaves ownership with the caller, unlike AssignImageList, so the control does
    // not delete the shared icons.
    SetImageList(CFileIconList::Get().GetImageList(), wxIMAGE_LIST_SMALL);
}

void CVeskListFiles::ResetSortMarks()
{
    RemoveSortIndicator();
}

void CVeskListFiles::Sort(int nColumn, bool bAscending)
{
    if (!m_bSortable)
        return;
    // Remembered before the range check, so sorting by -1 also forgets the old column and the next
    // header click starts ascending.
    m_bAscending = bAscending;
    m_nSortColumn = nColumn;
    if (nColumn < 0 || nColumn > 3) {
        // No column to sort by: nothing moves.
        ResetSortMarks();
        return;
    }
    ShowSortIndicator(nColumn, bAscending);
    // The key can live on the stack because SortItems finishes all its comparisons before it
    // returns.
    struct SORTKEY
    {
        int nColumn;
        bool bAscending;
    } key{nColumn, bAscending};
    SortItems(
        [](wxIntPtr item1, wxIntPtr item2, wxIntPtr data) -> int {
            const auto* a = reinterpret_cast<const CFileInfo*>(item1);
            const auto* b = reinterpret_cast<const CFileInfo*>(item2);
            const auto* k = reinterpret_cast<const SORTKEY*>(data);
            int result = 0;
            switch (k->nColumn) {
            case 0:
                result = a->strName.CompareNoCase(b->strName);
                break;
            case 1:
                result = FolderOf(a->strPath).CompareNoCase(FolderOf(b->strPath));
                break;
            case 2:
                // Compared rather than subtracted: a difference of unsigned 64-bit sizes would
                // wrap and not fit the int result.
                result = a->qwSize < b->qwSize ? -1 : a->qwSize > b->qwSize ? 1 : 0;
                break;
            default:
                result = a->timeModified < b->timeModified ? -1 : a->timeModified > b->timeModified ? 1 : 0;
                break;
            }
            result = result < 0 ? -1 : result > 0 ? 1 : 0;
            return k->bAscending ? result : -result;
        },
        reinterpret_cast<wxIntPtr>(&key));
    // Sorting may have moved the selected rows out of view; with several selected, the last one is
    // scrolled to last.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        EnsureVisible(row);
}

CString CVeskListFiles::FormatSize(QWORD size)
{
    return FormatOfNumber64(size) + L" bytes";
}

CString CVeskListFiles::FolderOf(const CString& path)
{
    return GetParentPath(path);
}

void CVeskListFiles::AddItem(CFileInfo* record)
{
    CFileIconList& icons = CFileIconList::Get();
    int image = 0;
    if (record->nInArchive) {
        const int dot = record->strPath.ReverseFind(L'.');
        image = icons.GetFileIcon(dot < 0 ? CString() : record->strPath.Mid(dot));
    } else {
        image = icons.GetPathIcon(record->strPath);
    }
    const long count = GetItemCount();
    // A negative id appends. With 3 rows, id 1 inserts at row 1 and pushes the later ones down,
    // while id 7 lands at row 3.
    const long at = record->nId < 0 ? count : (record->nId < count ? record->nId : count);
    const long row = InsertItem(at, wxString(record->strName.str()), image < 0 ? 0 : image);
    SetItem(row, 1, wxString(FolderOf(record->strPath).str()));
    SetItem(row, 2, wxString(FormatSize(record->qwSize).str()));
    SetItem(row, 3, wxString(record->timeModified.Format(L"%x %X").str()));
    // Only the pointer is stored, so the record must stay alive as long as its row can be sorted
    // or read.
    SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(record));
}

void CVeskListFiles::OnColumnClick(wxListEvent& event)
{
    const int column = event.GetColumn();
    // Clicking Size twice sorts ascending, then descending; clicking Name next starts ascending
    // again.
    Sort(column, column == m_nSortColumn ? !m_bAscending : true);
}
