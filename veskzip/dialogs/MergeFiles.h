#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>
#include <wx/dialog.h>
#include <wx/listctrl.h>

class wxBitmapButton;
class wxButton;
class wxTextCtrl;
class CMainFrame;

// "Merge Files": the files to join, in an order the user arranges, and the
// file they are joined into. Merge copies both into the frame and is the
// only way the dialog ends with OK.
class CMergeFiles : public wxDialog
{
public:
    enum : int {
        IDC_MERGE_CANCEL = 1131,
        IDC_MERGE_MERGE = 1132,
        IDC_MERGE_TARGET = 1133,
        IDC_MERGE_BROWSE_TARGET = 1134,
        IDC_MERGE_ADD = 1135,
        IDC_MERGE_LIST = 1136,
        IDC_MERGE_UP = 1137,
        IDC_MERGE_DOWN = 1138,
        IDC_MERGE_REMOVE = 1139,
        IDC_MERGE_REMOVE_ALL = 1140,
    };

    CMergeFiles(wxWindow* parent, CMainFrame* frame);

    wxListCtrl* m_listParts = nullptr;
    wxBitmapButton* m_btnUp = nullptr;
    wxBitmapButton* m_btnDown = nullptr;
    wxBitmapButton* m_btnRemove = nullptr;
    CString m_strTarget;
    wxTextCtrl* m_editTarget = nullptr;
    wxBitmapButton* m_btnRemoveAll = nullptr;
    int m_nTargetLength = 0;
    wxButton* m_btnMerge = nullptr;

    void OnMerge();
    void OnBrowseTarget();
    void OnAddFiles();
    // Appends the files after every listed row, in the order given.
    void AddFiles(const std::vector<CString>& paths);
    void OnMoveUp();
    void OnMoveDown();
    void OnRemove();
    void OnRemoveAll();
    void OnChangeTarget();
    // The list's sort callback: the rows' order keys as signed 64-bit numbers.
    static int wxCALLBACK CompareOrderKeys(wxIntPtr key1, wxIntPtr key2, wxIntPtr sortParameter);
    // The rows' texts from the first to the last.
    std::vector<CString> GetRows() const;

private:
    void UpdateMergeButton();
    // Gives the rows new keys in the order (old indexes) and sorts.
    void Reorder(const std::vector<std::size_t>& order);
    std::vector<bool> GetSelection() const;

    CMainFrame* m_pFrame;
    std::int64_t m_nNextKey = 0;
};
