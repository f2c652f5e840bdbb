/*
 * Lets the user gather files, arrange them and choose the file they are to be joined into; the
 * joining itself is not done here. The list control is the only store of the parts: the row texts
 * are the paths, and GetRows reads them back in their shown order. Each row also carries a number
 * as item data, given when it is added and renewed by Reorder, which sorts by it. When the rows or
 * the target change, UpdateMergeButton sets whether Merge can be pressed. OnMerge then hands the
 * target and the rows to the frame.
 */
#include "veskzip/dialogs/MergeFiles.h"

#include "veskzip/browsers/FileIconList.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/ToolDialog.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/tools/MergeOrder.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CMergeFiles::CMergeFiles(wxWindow* parent, CMainFrame* frame)
    : wxDialog(parent, wxID_ANY, wxS("Merge Files")), m_pFrame(frame)
{
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"merge-files"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Source files location:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    m_listParts = new wxListCtrl(this, IDC_MERGE_LIST, wxDefaultPosition, wxSize(380, 160),
                                 wxLC_REPORT | wxLC_NO_HEADER | wxBORDER_SUNKEN);
    listRow->Add(m_listParts, 1, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxButton(this, IDC_MERGE_ADD, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0,
                wxEXPAND | wxBOTTOM, 4);
    // Catches the locals by reference, which holds because it is called only within this
    // constructor.
    auto imageButton = [&](int id, const wxArtID& art, const wxString& tip) {
        auto* button = new wxBitmapButton(this, id, wxArtProvider::GetBitmap(art, wxART_BUTTON));
        button->SetToolTip(tip);
        column->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
        return button;
    };
    m_btnUp = imageButton(IDC_MERGE_UP, wxART_GO_UP, wxS("Move the selected items up."));
    m_btnDown = imageButton(IDC_MERGE_DOWN, wxART_GO_DOWN, wxS("Move the selected items down."));
    m_btnRemove = imageButton(IDC_MERGE_REMOVE, wxART_DELETE, wxS("Remove the selected items from the list."));
    m_btnRemoveAll = imageButton(IDC_MERGE_REMOVE_ALL, wxART_CROSS_MARK, wxS("Remove all items from the list."));
    listRow->Add(column, 0, wxLEFT, 6);
    top->Add(listRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    top->Add(new wxStaticText(this, wxID_ANY, wxS("Destination file location:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* targetRow = new wxBoxSizer(wxHORIZONTAL);
    m_editTarget = new wxTextCtrl(this, IDC_MERGE_TARGET, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    targetRow->Add(m_editTarget, 1, wxALIGN_CENTER_VERTICAL);
    targetRow->Add(new wxButton(this, IDC_MERGE_BROWSE_TARGET, wxS("..."), wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT),
                   0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    top->Add(targetRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    // The button is kept because UpdateMergeButton enables and disables it.
    m_btnMerge = FinishToolDialog(*this, top, IDC_MERGE_MERGE, wxS("&Merge"), IDC_MERGE_CANCEL);

    // One column as wide as the list, the small file icons of the browsers.
    m_listParts->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, m_listParts->GetClientSize().GetWidth());
    // SetImageList leaves the images with their owner; AssignImageList would make this list delete
    // them.
    m_listParts->SetImageList(CFileIconList::Get().GetImageList(), wxIMAGE_LIST_SMALL);

    // Command events travel up from the buttons to the dialog, so they are bound here by id.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMerge(); }, IDC_MERGE_MERGE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseTarget(); }, IDC_MERGE_BROWSE_TARGET);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFiles(); }, IDC_MERGE_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveUp(); }, IDC_MERGE_UP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveDown(); }, IDC_MERGE_DOWN);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_MERGE_REMOVE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveAll(); }, IDC_MERGE_REMOVE_ALL);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeTarget(); }, IDC_MERGE_TARGET);
}

int wxCALLBACK CMergeFiles::CompareOrderKeys(wxIntPtr key1, wxIntPtr key2, wxIntPtr)
{
    const auto a = static_cast<std::int64_t>(key1);
    const auto b = static_cast<std::int64_t>(key2);
    // Compares and doesn't subtract, since a 64-bit difference may not fit the int result:
    // 4294967296 - 0 would be cut to 0 and read as equal.
    return a < b ? -1 : a > b ? 1 : 0;
}

std::vector<CString> CMergeFiles::GetRows() const
{
    std::vector<CString> rows;
    for (long i = 0; i < m_listParts->GetItemCount(); ++i)
        rows.emplace_back(m_listParts->GetItemText(i).ToStdWstring());
    return rows;
}

std::vector<bool> CMergeFiles::GetSelection() const
{
    std::vector<bool> selected;
    // One entry per row, at the row's index, which is the form that MergeOrder and OnRemove work
    // on.
    for (long i = 0; i < m_listParts->GetItemCount(); ++i)
        selected.push_back(m_listParts->GetItemState(i, wxLIST_STATE_SELECTED) != 0);
    return selected;
}

void CMergeFiles::UpdateMergeButton()
{
    // Merge needs both a target and at least one row.
    m_btnMerge->Enable(m_nTargetLength > 0 && m_listParts->GetItemCount() > 0);
}

void CMergeFiles::OnChangeTarget()
{
    CString text(m_editTarget->GetLineText(0).ToStdWstring());
    // The length is taken after trimming, so a target of blanks counts as none.
    m_nTargetLength = text.Trim().GetLength();
    UpdateMergeButton();
}

void CMergeFiles::AddFiles(const std::vector<CString>& paths)
{
    for (const CString& path : paths) {
        // Inserting at the item count puts the row at the end.
        const long row = m_listParts->InsertItem(m_listParts->GetItemCount(), wxString(path.GetString()),
                                                 CFileIconList::Get().GetPathIcon(path));
        // The key is higher than those already in the list, so the new row also stays last if the
        // list is sorted.
        m_listParts->SetItemPtrData(row, static_cast<wxUIntPtr>(m_nNextKey++));
    }
    // Widens the column to the longest path.
    m_listParts->SetColumnWidth(0, wxLIST_AUTOSIZE);
    UpdateMergeButton();
}

void CMergeFiles::OnAddFiles()
{
    wxFileDialog chooser(wxGetActiveWindow() ? wxGetActiveWindow() : this, wxS("Open Files"), wxString(), wxString(),
                         wxS("All Files (*.*)|*"), wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    // Cancel leaves the list as it was.
    if (chooser.ShowModal() != wxID_OK)
        return;
    wxArrayString chosen;
    chooser.GetPaths(chosen);
    std::vector<CString> paths;
    for (const wxString& path : chosen)
        paths.emplace_back(path.ToStdWstring());
    AddFiles(paths);
}

void CMergeFiles::Reorder(const std::vector<std::size_t>& order)
{
    // Each row's new key is its new place; the keys stay distinct.
    std::vector<wxUIntPtr> keys(order.size());
    // The order holds old indexes by new place and must name each row once. For {1, 0, 2} the keys
    // become keys[1] = 0, keys[0] = 1 and keys[2] = 2, so the old row 1 comes first.
    for (std::size_t place = 0; place < order.size(); ++place)
        keys[order[place]] = static_cast<wxUIntPtr>(place);
    // All keys are set before the sort, because they are indexed by the old rows and sorting moves
    // those.
    for (std::size_t row = 0; row < keys.size(); ++row)
        m_listParts->SetItemPtrData(static_cast<long>(row), keys[row]);
    // Three rows now have the keys 0 to 2, and the next file added gets 3.
    m_nNextKey = static_cast<std::int64_t>(order.size());
    m_listParts->SortItems(CompareOrderKeys, 0);
}

void CMergeFiles::OnMoveUp()
{
    // Moving changes neither the number of rows nor the target, so the Merge button needs no
    // update.
    Reorder(MergeOrder::MoveSelectedUp(GetSelection()));
}

void CMergeFiles::OnMoveDown()
{
    Reorder(MergeOrder::MoveSelectedDown(GetSelection()));
}

void CMergeFiles::OnRemove()
{
    // Taken before the first deletion, so the flags belong to the rows as the user sees them.
    const std::vector<bool> selected = GetSelection();
    // From the bottom up, so the indexes above stay valid.
    for (std::size_t i = selected.size(); i-- > 0;)
        if (selected[i])
            m_listParts->DeleteItem(static_cast<long>(i));
    // Removing the last row must turn Merge off.
    UpdateMergeButton();
}

void CMergeFiles::OnRemoveAll()
{
    m_listParts->DeleteAllItems();
    UpdateMergeButton();
}

void CMergeFiles::OnBrowseTarget()
{
    // GTK asks before an existing file is chosen.
    wxFileDialog chooser(wxGetActiveWindow() ? wxGetActiveWindow() : this, wxS("Save As"), wxString(),
                         wxS("Untitled"), wxS("7-Zip Archives (*.7z)|*.7z|Zip Archives (*.zip)|*.zip|All Files (*.*)|*"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    chooser.SetFilterIndex(0);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // The path is kept as chosen; this member, not the text field, is what OnMerge passes on.
    m_strTarget = CString(chooser.GetPath().ToStdWstring());
    // SetValue sends a text event, which runs OnChangeTarget and so updates the length and the
    // Merge button. ChangeValue sends none and would leave both as they were.
    m_editTarget->SetValue(chooser.GetPath());
}

void CMergeFiles::OnMerge()
{
    // Without a frame nothing is copied, but the dialog still ends with OK.
    if (m_pFrame) {
        m_pFrame->m_strMergeTarget = m_strTarget;
        // Read from the list only now, so the frame gets the final order.
        m_pFrame->m_arrMergeParts = GetRows();
    }
    EndDialogWith(*this, wxID_OK);
}
