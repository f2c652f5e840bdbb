#pragma once

#include "platform/CString.h"
#include "platform/Window.h"
#include "veskzipdialogs/EngineDialog.h"

#include <cstdint>
#include <functional>
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// Control ids of the finders' dialogs.
enum : int {
    IDC_FIND_FIND = 1077,
    IDC_FIND_CANCEL = 1078,
    IDC_FIND_MASK = 1079,
    IDC_FIND_SUBFOLDERS = 1080,
    IDC_FIND_FILE_MASK = 1081,
    IDC_FIND_MODE = 1083,
    IDC_FIND_PROGRESS_PATH = 1081,
    IDC_FIND_PROGRESS_ELAPSED = 1023,
    IDC_FIND_PROGRESS_STOP = 1002,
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

// "Find": the path being examined, the elapsed time and Stop. It takes
// WM_FIND_PROGRESS (lParam: the path, or 0); Stop, Esc and the close box
// post WM_FIND_STOP to its own handle and leave it open.
class CFindProgress : public CEngineDialog, public CWnd
{
public:
    using CLOCK = std::function<std::uint32_t()>;
    explicit CFindProgress(wxWindow* parent, CLOCK clock = CLOCK());

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCancel();

    wxTextCtrl* m_editPath = nullptr;
    wxStaticText* m_textElapsed = nullptr;
    std::uint32_t m_dwStartTime = 0;
    int m_nLastSecond = -1;

protected:
    void OnEscape() override;

private:
    CLOCK m_clock;
};
