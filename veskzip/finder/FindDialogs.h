#pragma once

#include "platform/CString.h"
#include "veskzip/finder/FindProgress.h"

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

// Control ids of the finders' dialogs.
enum : int {
    IDC_FIND_FIND = 1077,
    IDC_FIND_CANCEL = 1078,
    IDC_FIND_MASK = 1079,
    IDC_FIND_SUBFOLDERS = 1080,
    IDC_FIND_FILE_MASK = 1081,
    IDC_FIND_MODE = 1083,
};

// "Find Files": a mask (one pattern: ";" and "," are characters of it) and
// whether sub-folders are searched. Find is enabled while the trimmed mask is
// not empty.
class CFindFiles : public wxDialog
{
public:
    explicit CFindFiles(wxWindow* parent);
    // After Find: the trimmed mask and the sub-folder value.
    CString m_strMask;
    bool m_bSubfolders = true;

    wxTextCtrl* m_editMask = nullptr;
    wxCheckBox* m_checkSubfolders = nullptr;
    wxButton* m_buttonFind = nullptr;

private:
    void OnFind();
};

// "Find Archives": the mode, the archive mask, sub-folders and the file mask.
// bRootIsFile: the search starts on an archive or a folder inside one, so
// only "Search of files in archives" is offered.
class CFindArchives : public wxDialog
{
public:
    CFindArchives(wxWindow* parent, bool bRootIsFile);
    CString m_strArchiveMask;
    CString m_strFileMask;
    CString m_strMode;
    bool m_bSubfolders = true;

    wxChoice* m_comboMode = nullptr;
    wxTextCtrl* m_editArchiveMask = nullptr;
    wxTextCtrl* m_editFileMask = nullptr;
    wxCheckBox* m_checkSubfolders = nullptr;
    wxButton* m_buttonFind = nullptr;

    // The enabling of the controls by the mode and the masks.
    void UpdateControls();

private:
    void OnFind();
};
