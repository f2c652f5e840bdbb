#pragma once

#include "platform/EngineHost.h"
#include "veskzipdialogs/DialogsExport.h"

// The engine host of the program: the engine dialogs and wxMessageDialog,
// each owned by the window in front (CEngineDialog::GetFrontWindow), so a
// question never hides beneath a progress window.
// Without a running GUI application it answers as the scripted host does
// with no answers queued (No, Cancel), so nothing can block.
class VESKZIPDIALOGS_API CWxEngineHost : public IEngineHost
{
public:
    int ConfirmReplace(const REPLACEQUESTION& question) override;
    int ConfirmUpdate(const UPDATEQUESTION& question) override;
    int AskPassword(const CString& fileName, CString& password) override;
    int ConfirmPasswordFiles(const PASSWORDFILESQUESTION& question) override;
    int MessageBox(const CString& text, const CString& caption, UINT style) override;
    std::unique_ptr<CWnd> CreateCopyProgress() override;
    int AskArchivePassword(CString& password, const CString& archivePath = CString()) override;

private:
    CScriptedEngineHost m_headless;
};

// Installs the wx engine host and the GUI message hooks (the engines' pump
// yields to wx; a posted message wakes the wx loop to deliver it). The
// program calls it once at start-up, after the wx application exists.
VESKZIPDIALOGS_API void InstallWxEngineHost();
// Removes both again (before the wx application goes away).
VESKZIPDIALOGS_API void UninstallWxEngineHost();
