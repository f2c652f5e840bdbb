/*
 * Copies the question into members and has the base build the update window from them. Both icons
 * come from m_strNewPath, since the existing entry is inside the archive.
 */
#include "veskzipdialogs/ConfirmUpdate.h"

#include "veskzipdialogs/ShellIcon.h"

CConfirmUpdate::CConfirmUpdate(wxWindow* parent, const UPDATEQUESTION& question)
    : CConfirmFileDialog(parent, L"Confirm File Update"),
      m_strMessage(question.strMessage),
      m_strFileName(question.strFileName),
      m_strExistingSize(question.strExistingSize),
      m_strExistingDate(question.strExistingDate),
      m_strNewSize(question.strNewSize),
      m_strNewDate(question.strNewDate),
      m_strNewPath(question.strNewPath)
{
    // Filled by position: a changed field order in TEXTS would swap texts without a compile error.
    TEXTS texts{m_strMessage, m_strFileName, m_strExistingSize, m_strExistingDate, m_strNewSize, m_strNewDate};
    Build(L"Update the existing file", texts, GetShellExtensionIcon(m_strNewPath), GetShellFileIcon(m_strNewPath));
}
