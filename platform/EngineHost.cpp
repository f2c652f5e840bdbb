/*
 * Keeps the process-wide host that answers an engine's questions, and implements the scripted host
 * that answers from queues. A scripted question is first appended to asked, then the next answer
 * is taken from the queue for its kind, with a default when that queue is empty. The queues
 * therefore have to be filled before the engine asks, and asked shows the questions in order.
 */
#include "platform/EngineHost.h"

namespace {

IEngineHost* g_host = nullptr;

// Leaves out untouched on an empty queue, so a caller that presets it keeps its default.
template <typename T>
bool Pop(std::deque<T>& queue, T& out)
{
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

} // namespace

IEngineHost& GetEngineHost()
{
    static CScriptedEngineHost fallback;
    return g_host ? *g_host : fallback;
}

// The host has to stay alive until another one is set. Passing the returned pointer back later
// restores the earlier state, also when it is null.
IEngineHost* SetEngineHost(IEngineHost* host)
{
    IEngineHost* previous = g_host;
    g_host = host;
    return previous;
}

int CScriptedEngineHost::ConfirmReplace(const REPLACEQUESTION& question)
{
    Asked a{Asked::Replace, question.strFileName, CString(), question, {}, {}};
    asked.push_back(a);
    int answer = REPLACE_NO;
    Pop(replaceAnswers, answer);
    return answer;
}

int CScriptedEngineHost::ConfirmUpdate(const UPDATEQUESTION& question)
{
    Asked a{Asked::Update, question.strFileName, CString(), {}, question, {}};
    asked.push_back(a);
    int answer = REPLACE_NO;
    Pop(updateAnswers, answer);
    return answer;
}

int CScriptedEngineHost::AskPassword(const CString& fileName, CString& password)
{
    asked.push_back(Asked{Asked::Password, fileName, CString(), {}, {}, {}});
    std::pair<int, CString> answer{PASSWORD_CANCEL, CString()};
    Pop(passwordAnswers, answer);
    // Text queued with a result other than PASSWORD_OK is dropped. The result itself is returned
    // unchanged, so PASSWORD_ESC reaches the caller, while AskArchivePassword turns it into
    // PASSWORD_CANCEL.
    password = answer.first == PASSWORD_OK ? answer.second : CString();
    return answer.first;
}

int CScriptedEngineHost::ConfirmPasswordFiles(const PASSWORDFILESQUESTION& question)
{
    asked.push_back(Asked{Asked::PasswordFiles, question.strFileName, CString(), {}, {}, question});
    int answer = PASSWORDFILES_CANCEL;
    Pop(passwordFilesAnswers, answer);
    return answer;
}

int CScriptedEngineHost::AskArchivePassword(CString& password, const CString& archivePath)
{
    asked.push_back(Asked{Asked::ArchivePassword, archivePath, CString(), {}, {}, {}});
    std::pair<int, CString> answer{PASSWORD_CANCEL, CString()};
    Pop(archivePasswordAnswers, answer);
    if (answer.first != PASSWORD_OK) {
        password.Empty();
        return PASSWORD_CANCEL;
    }
    password = answer.second;
    return PASSWORD_OK;
}

int CScriptedEngineHost::MessageBox(const CString& text, const CString& caption, UINT style)
{
    asked.push_back(Asked{Asked::Box, text, caption, {}, {}, {}});
    int answer = 0;
    if (Pop(boxAnswers, answer))
        return answer;
    // The low four bits select the buttons: MB_YESNO with MB_ICONWARNING is 0x34, which masks to 4
    // and gives IDNO.
    switch (style & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_OKCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

std::unique_ptr<CWnd> CScriptedEngineHost::CreateCopyProgress()
{
    asked.push_back(Asked{Asked::CopyProgress, CString(), CString(), {}, {}, {}});
    auto progress = std::make_unique<CCopyProgressRecorder>();
    hWndLastCopyProgress = progress->GetSafeHwnd();
    return progress;
}

LRESULT CScriptedEngineHost::CCopyProgressRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 107) { // WM_COPY_PROGRESS
        percents.push_back(static_cast<int>(wParam));
        // A null text is stored as an empty string so that percents and texts stay paired by
        // index.
        texts.push_back(lParam ? CString(reinterpret_cast<const wchar_t*>(lParam)) : CString());
    }
    return 0;
}
