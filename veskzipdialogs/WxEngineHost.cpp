/*
 * Answers the engines' questions by running a modal dialog on the stack and translating its result
 * into the codes of the host interface. Every method first checks for a GUI and without one passes
 * the call to m_headless. InstallWxEngineHost puts a single static host and two message hooks in
 * place, and UninstallWxEngineHost takes them out again.
 */
#include "veskzipdialogs/WxEngineHost.h"

#include "platform/Window.h"
#include "veskzipdialogs/ArchivePassword.h"
#include "veskzipdialogs/ConfirmReplace.h"
#include "veskzipdialogs/ConfirmUpdate.h"
#include "veskzipdialogs/CopyProgress.h"
#include "veskzipdialogs/MessageBox.h"
#include "veskzipdialogs/Password.h"
#include "veskzipdialogs/PasswordFiles.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace {

// A wxTheApp alone is not enough: a console application object sets it too, but its IsGUI is
// false.
bool GuiRuns()
{
    return wxTheApp && wxTheApp->IsGUI();
}

// Results outside a dialog's own set (a dialog torn down from outside)
// count as its Esc answer.
int Known(int result, std::initializer_list<int> known, int escape)
{
    // Known(7, {1, 0, 2}, 2) finds no match and gives 2, while a result of 0 is in the list and
    // comes back unchanged.
    for (int k : known) {
        if (result == k)
            return result;
    }
    return escape;
}

} // namespace

int CWxEngineHost::ConfirmReplace(const REPLACEQUESTION& question)
{
    if (!GuiRuns())
        return m_headless.ConfirmReplace(question);
    CConfirmReplace dialog(CEngineDialog::GetFrontWindow(), question);
    return Known(dialog.ShowModal(), {REPLACE_YES, REPLACE_YESTOALL, REPLACE_NO, REPLACE_CANCEL}, REPLACE_CANCEL);
}

int CWxEngineHost::ConfirmUpdate(const UPDATEQUESTION& question)
{
    if (!GuiRuns())
        return m_headless.ConfirmUpdate(question);
    CConfirmUpdate dialog(CEngineDialog::GetFrontWindow(), question);
    return Known(dialog.ShowModal(), {REPLACE_YES, REPLACE_YESTOALL, REPLACE_NO, REPLACE_CANCEL}, REPLACE_CANCEL);
}

int CWxEngineHost::AskPassword(const CString& fileName, CString& password)
{
    // Emptied ahead of both branches, so a password left over from an earlier call cannot survive
    // a cancelled question.
    password.Empty();
    if (!GuiRuns())
        return m_headless.AskPassword(fileName, password);
    CPassword dialog(CEngineDialog::GetFrontWindow(), fileName);
    int result = Known(dialog.ShowModal(), {PASSWORD_OK, PASSWORD_CANCEL, PASSWORD_ESC}, PASSWORD_ESC);
    if (result == PASSWORD_OK)
        password = dialog.m_strPassword;
    return result;
}

int CWxEngineHost::ConfirmPasswordFiles(const PASSWORDFILESQUESTION& question)
{
    if (!GuiRuns())
        return m_headless.ConfirmPasswordFiles(question);
    CPasswordFiles dialog(CEngineDialog::GetFrontWindow(), question);
    int result = dialog.ShowModal();
    // This test has to come before Known, whose list accepts Skip in either mode.
    if (question.nMode == 2 && result == PASSWORDFILES_SKIP)
        return PASSWORDFILES_CANCEL; // mode 2 has no Skip
    return Known(result, {PASSWORDFILES_YES, PASSWORDFILES_SKIP, PASSWORDFILES_CANCEL}, PASSWORDFILES_CANCEL);
}

int CWxEngineHost::AskArchivePassword(CString& password, const CString& archivePath)
{
    password.Empty();
    if (!GuiRuns())
        return m_headless.AskArchivePassword(password, archivePath);
    CArchivePassword dialog(CEngineDialog::GetFrontWindow(), archivePath);
    // Any result but RESULT_OK becomes PASSWORD_CANCEL, so this dialog, unlike the one in
    // AskPassword, does not report Esc separately.
    if (dialog.ShowModal() != CArchivePassword::RESULT_OK)
        return PASSWORD_CANCEL;
    password = dialog.m_strPassword;
    return PASSWORD_OK;
}

int CWxEngineHost::MessageBox(const CString& text, const CString& caption, UINT style)
{
    if (!GuiRuns())
        return m_headless.MessageBox(text, caption, style);
    long wxStyle = 0;
    // The low four bits choose the buttons and the next four the icon. With the Win32 values
    // MB_YESNO | MB_ICONQUESTION is 0x24: 4 selects wxYES_NO here and 0x20 selects the question
    // icon below.
    UINT buttons = style & 0xF;
    switch (buttons) {
    case MB_YESNO:
        wxStyle = wxYES_NO;
        break;
    case MB_YESNOCANCEL:
        wxStyle = wxYES_NO | wxCANCEL;
        break;
    case MB_OKCANCEL:
        wxStyle = wxOK | wxCANCEL;
        break;
    // MB_OK and any button set not listed above get a single OK button.
    default:
        wxStyle = wxOK;
        break;
    }
    switch (style & 0xF0) {
    case MB_ICONERROR:
        wxStyle |= wxICON_ERROR;
        break;
    case MB_ICONQUESTION:
        wxStyle |= wxICON_QUESTION;
        break;
    case MB_ICONWARNING:
        wxStyle |= wxICON_WARNING;
        break;
    case MB_ICONINFORMATION:
        wxStyle |= wxICON_INFORMATION;
        break;
    default:
        break;
    }
    CMessageBox dialog(CEngineDialog::GetFrontWindow(), wxString(text.GetString()), wxString(caption.GetString()),
                       wxStyle);
    switch (dialog.ShowModal()) {
    case wxID_YES:
        return IDYES;
    case wxID_NO:
        return IDNO;
    case wxID_OK:
        return IDOK;
    case wxID_CANCEL:
        return IDCANCEL;
    default:
        // Closed some other way: the answer that commits to nothing.
        if (buttons == MB_YESNO)
            return IDNO;
        // A box with only OK can merely be acknowledged, so it gives IDOK; the remaining sets give
        // IDCANCEL.
        return buttons == MB_OK ? IDOK : IDCANCEL;
    }
}

std::unique_ptr<CWnd> CWxEngineHost::CreateCopyProgress()
{
    if (!GuiRuns())
        return m_headless.CreateCopyProgress();
    // Unlike the questions this does not wait for an answer: the caller receives the window and
    // owns it.
    return std::make_unique<CCopyProgress>();
}

void InstallWxEngineHost()
{
    // Static, so the address given to SetEngineHost stays valid after this function returns; a
    // repeated call registers the same object.
    static CWxEngineHost host;
    SetEngineHost(&host);
    // The first hook lets wx handle pending events while an engine is busy. The second only queues
    // PumpPostedMessages: CallAfter runs it later from the event loop, so a message is not
    // delivered inside the call that posts it. Both test wxTheApp when they run, not when they are
    // installed.
    SetGuiMessageHooks(
        [] {
            if (wxTheApp)
                wxTheApp->Yield(true); // only when not yielding already
        },
        [] {
            if (wxTheApp)
                wxTheApp->CallAfter(&PumpPostedMessages);
        });
}

void UninstallWxEngineHost()
{
    // Empty functions replace both hooks, so posted messages no longer reach wx through them once
    // the application is about to go.
    SetGuiMessageHooks({}, {});
    SetEngineHost(nullptr);
}
