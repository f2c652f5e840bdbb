#pragma once

#include "platform/CString.h"

#include <wx/dialog.h>

class wxButton;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;
class CMainFrame;
class CVeskMaskEdit;

// "Split File": the file to split, the folder for its parts, and either the
// number of parts or the size of each part. Split ends the dialog only with
// values a split can take, and copies them into the frame first.
class CSplitFile : public wxDialog
{
public:
    enum : int {
        IDC_SPLIT_UNIT = 1083,
        IDC_SPLIT_SPLIT = 1121,
        IDC_SPLIT_CANCEL = 1122,
        IDC_SPLIT_BROWSE_SOURCE = 1123,
        IDC_SPLIT_BROWSE_FOLDER = 1124,
        IDC_SPLIT_SOURCE = 1125,
        IDC_SPLIT_FOLDER = 1126,
        IDC_SPLIT_BY_PARTS = 1127,
        IDC_SPLIT_BY_SIZE = 1128,
        IDC_SPLIT_PARTS = 1129,
        IDC_SPLIT_PART_SIZE = 1130,
    };

    // The frame receives the values on Split (none in a test without one).
    CSplitFile(wxWindow* parent, CMainFrame* frame);

    int ShowModal() override;

    wxChoice* m_comboUnit = nullptr;
    int m_nUnit = 0;
    int m_nMode = 1;
    wxTextCtrl* m_editFolder = nullptr;
    CString m_strFolder;
    // The folder chooser's owner.
    wxWindow* m_hOwner = nullptr;
    wxTextCtrl* m_editSource = nullptr;
    CString m_strSource;
    int m_nSourceLength = 0;
    int m_nFolderLength = 0;
    wxButton* m_btnSplit = nullptr;
    CVeskMaskEdit* m_editParts = nullptr;
    CVeskMaskEdit* m_editPartSize = nullptr;
    int m_nPartsLength = 0;
    int m_nPartSizeLength = 0;

    void OnSplit();
    void OnNumberOfParts();
    void OnSizeOfEachPart();
    void OnBrowseSource();
    void OnBrowseFolder();
    void UpdateSplitButton();

private:
    void OnInitDialog();
    // The trimmed length of a field's first line.
    static int TrimmedLength(const wxTextCtrl* edit);

    CMainFrame* m_pFrame;
    wxRadioButton* m_radioParts = nullptr;
    wxRadioButton* m_radioSize = nullptr;
};
