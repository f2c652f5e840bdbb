/*
 * Copies the question into members, then has the base build the window from them. The one path
 * serves both icons: the existing file's own, and for the new file that of its extension.
 */
#include "veskzipdialogs/ConfirmReplace.h"

#include "veskzipdialogs/ShellIcon.h"

CConfirmReplace::CConfirmReplace(wxWindow* parent, const REPLACEQUESTION& question)
    : CConfirmFileDialog(parent, L"Confirm File Replace"),
      m_strFileName(question.strFileName),
      m_strPath(question.strPath),
      m_strMessage(question.strMessage),
      m_strExistingDate(question.strExistingDate),
      m_strExistingSize(question.strExistingSize),
      m_strNewDate(question.strNewDate),
      m_strNewSize(question.strNewSize)
{
    // TEXTS is filled by position, with each size before its date, unlike the order of the members
    // here.
    TEXTS texts{m_strMessage, m_strFileName, m_strExistingSize, m_strExistingDate, m_strNewSize, m_strNewDate};
    Build(L"Replace the existing file", texts, GetShellFileIcon(m_strPath), GetShellExtensionIcon(m_strPath));
}
