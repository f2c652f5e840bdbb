#pragma once

#include "platform/Collections.h"
#include "veskzip/options/CustomArchives.h"

#include <vector>
#include <wx/panel.h>

class CVeskZipOptions;
class wxButton;
class wxCheckListBox;
class wxListCtrl;
class wxTextCtrl;

// Additional Archives: the archive types besides ZIP that the browsers open.
class CAddArchivesOptions : public wxPanel
{
public:
    enum { IDC_ARCHIVE_TYPES = 1150 };

    explicit CAddArchivesOptions(wxWindow* parent);

    void LoadArchiveTypes(const CVeskZipOptions& options);
    // Every checked association row checks the unchecked row of its type.
    void CheckAssociatedTypes(const CStringArray& extensions, const std::vector<bool>& associationChecks);
    // Rewrites the enabled and disabled lists; true when the enabled set changed.
    bool SaveArchiveTypes(CVeskZipOptions& options) const;

private:
    wxCheckListBox* m_lstTypes = nullptr;
};

// Custom Archives: the user's own extensions opened as ZIP archives.
class CCustomArchivesOptions : public wxPanel
{
public:
    enum
    {
        IDC_CUSTOM_ARCHIVES = 1033,
        IDC_CUSTOM_DESCRIPTION = 1097,
        IDC_CUSTOM_EXTENSION = 1152,
        IDC_CUSTOM_ADD = 1153,
        IDC_CUSTOM_REMOVE = 1154,
    };

    CCustomArchivesOptions(wxWindow* parent, const CVeskZipOptions& options);

    // Rewrites the options' list; true when it changed.
    bool SaveCustomArchives(CVeskZipOptions& options) const;

private:
    void OnFieldChanged();
    void OnAdd();
    void OnRemove();
    static CString Trimmed(const wxTextCtrl* field);

    wxCheckListBox* m_lstArchives = nullptr;
    wxTextCtrl* m_edtExtension = nullptr;
    wxTextCtrl* m_edtDescription = nullptr;
    wxButton* m_btnAdd = nullptr;
    int m_nExtLength = 0;
    int m_nDescLength = 0;
    std::vector<CUSTOMARCHIVE> m_arrRows; // one per list row
    CStringArray m_arrUnlisted;           // entries the list cannot show, kept as they are
};

// Additional Associations: which archive extensions the desktop opens with
// the program.
class CAddAssOptions : public wxPanel
{
public:
    enum { IDC_ASSOCIATIONS = 1088 };

    CAddAssOptions(wxWindow* parent, const CVeskZipOptions& options);

    std::vector<bool> GetChecks() const;
    // Applies every row; true when the checked set differs from the one at opening.
    bool ApplyAssociations(const CVeskZipOptions& options, CString& errors) const;

    CStringArray m_arrCheckedAtStart; // extensions without the dot

private:
    wxListCtrl* m_lstExtensions = nullptr;
};
