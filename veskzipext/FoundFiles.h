#pragma once

#include "platform/CString.h"
#include "platform/Collections.h"
#include "veskzip/finder/FileInfo.h"
#include "veskzipext/ExtractTo.h"

#include <memory>
#include <vector>
#include <wx/dialog.h>

class CVeskListFiles;
class wxFileConfig;

// "Found Files": the hits of the helper's "Find" with a check box each.
// "&Extract" (enabled while a row is ticked) gives the ticked locations and
// stores the column widths in the helper's profile; "&Close" stores nothing.
class CFoundFiles : public wxDialog
{
public:
    enum : int { IDC_LIST = 213, IDC_EXTRACT = 214, IDC_CLOSE = 215 };
    // found: the hits (borrowed for the dialog's life); profilePath: the
    // helper's profile file (empty: the widths live in memory only).
    CFoundFiles(const std::vector<std::unique_ptr<CFileInfo>>& found, const CString& profilePath);
    ~CFoundFiles() override;
    CFoundFiles(const CFoundFiles&) = delete;
    CFoundFiles& operator=(const CFoundFiles&) = delete;

    // wxID_OK after "&Extract", wxID_CANCEL after "&Close" or Esc.
    int DoModal();

    // After "&Extract": the location of the first ticked row and those of
    // all ticked rows, top to bottom ("<archive>/<path inside it>").
    CString m_strFirstLocation;
    CStringArray m_arrLocations;

    CVeskListFiles* GetList() const { return m_list; }

    // The profile section and key of the widths, their default.
    static constexpr const wchar_t* kProfileSection = L"ArchiveFinderShellExt_Columns";

private:
    void UpdateExtract();
    void OnExtract();
    // Ends a modal run with the result; otherwise keeps it as the return code.
    void Finish(int result);

    std::unique_ptr<wxFileConfig> m_profile;
    CString m_strProfilePath;
    CVeskListFiles* m_list = nullptr;
    wxButton* m_buttonExtract = nullptr;
};

// "Extract" for the ticked hits: the destination folder and whether each
// hit goes to a folder named after its archive.
class CExtractFromFound : public CExtractTo
{
public:
    enum : int { IDC_SEPARATE = 216 };
    CExtractFromFound();
    // wxID_OK when confirmed (m_strFolder and m_bSeparate hold the choice), 0 when cancelled.
    int DoModal();

    bool m_bSeparate = false;
    bool m_bSeparateEnabled = true;
};
