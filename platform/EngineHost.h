#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <deque>
#include <memory>
#include <vector>

// Message box styles and results (Windows values).
enum : UINT {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The facts of a replace confirmation ("Confirm File Replace"): the texts the
// dialog shows, filled by the engine.
struct REPLACEQUESTION
{
    CString strMessage;      // "This folder already contains a file named"
    CString strFileName;     // "'name'."
    CString strPath;         // full path of the existing file
    CString strExistingSize; // "size: 1 234 bytes"
    CString strExistingDate; // "modified: ..."
    CString strNewSize;
    CString strNewDate;
};

// The facts of an update confirmation ("Confirm File Update").
struct UPDATEQUESTION
{
    CString strMessage;
    CString strFileName;
    CString strExistingSize;
    CString strExistingDate;
    CString strNewSize;
    CString strNewDate;
    CString strNewPath; // the file that replaces the entry
};

// The facts of "Confirm Password" after a wrong password.
struct PASSWORDFILESQUESTION
{
    CString strFileName; // quoted entry name
    CString strSize;
    CString strDate;
    CString strPath;     // the entry's path, for the icon
    int nMode = 1;       // 1 in a batch (Yes, Skip, Cancel), 2 single entry (Yes, Cancel)
};

// Results of the confirmations: 1 Yes, 2 Yes To All, 3 No, 4 Cancel or Esc.
enum : int { REPLACE_YES = 1, REPLACE_YESTOALL = 2, REPLACE_NO = 3, REPLACE_CANCEL = 4 };
// Results of the password prompt: 1 OK, 0 Cancel button, 2 Esc.
enum : int { PASSWORD_CANCEL = 0, PASSWORD_OK = 1, PASSWORD_ESC = 2 };
// Results of "Confirm Password": 1 Yes (new password), 3 Skip, 2 Cancel or Esc.
enum : int { PASSWORDFILES_YES = 1, PASSWORDFILES_CANCEL = 2, PASSWORDFILES_SKIP = 3 };

// Everything an engine asks the user goes through the installed host: the
// program installs its dialogs, tests and headless callers a scripted host.
class VESK_PLATFORM_API IEngineHost
{
public:
    virtual ~IEngineHost() = default;
    virtual int ConfirmReplace(const REPLACEQUESTION& question) = 0;
    virtual int ConfirmUpdate(const UPDATEQUESTION& question) = 0;
    // "Enter Password" for the entry; on PASSWORD_OK the password is filled.
    virtual int AskPassword(const CString& fileName, CString& password) = 0;
    virtual int ConfirmPasswordFiles(const PASSWORDFILESQUESTION& question) = 0;
    // "Enter Password" with only a "Password" field, for an archive whose
    // headers or entries need one, naming archivePath when it is given:
    // PASSWORD_OK fills the password; Cancel and Esc both give PASSWORD_CANCEL.
    virtual int AskArchivePassword(CString& password, const CString& archivePath = CString()) = 0;
    // A message box (MB_* style); returns IDYES, IDNO, IDOK or IDCANCEL.
    virtual int MessageBox(const CString& text, const CString& caption, UINT style) = 0;
    // The modeless "Copy Progress" dialog: a live target that handles
    // WM_COPY_PROGRESS; its Stop posts WM_COPY_STOP to itself. The caller owns it.
    virtual std::unique_ptr<CWnd> CreateCopyProgress() = 0;
};

// The installed host; a CScriptedEngineHost with no answers when none was
// installed, so nothing can ever block on a dialog.
VESK_PLATFORM_API IEngineHost& GetEngineHost();
// Installs a host (borrowed; null restores the default). Returns the previous one.
VESK_PLATFORM_API IEngineHost* SetEngineHost(IEngineHost* host);

// Answers from queues, and records every question. With an empty queue it
// gives the safe default: No to replace and update, Cancel to passwords, No
// to yes/no questions, OK/Cancel boxes Cancel, other boxes OK.
class VESK_PLATFORM_API CScriptedEngineHost : public IEngineHost
{
public:
    struct Asked
    {
        enum Kind { Replace, Update, Password, PasswordFiles, Box, CopyProgress, ArchivePassword } kind;
        CString strText;    // message text, file name, archive path or question line
        CString strCaption; // box caption
        REPLACEQUESTION replace;
        UPDATEQUESTION update;
        PASSWORDFILESQUESTION passwordFiles;
    };

    // Copy progress target that keeps what it was told.
    class VESK_PLATFORM_API CCopyProgressRecorder : public CWnd
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
        std::vector<int> percents;
        std::vector<CString> texts;
    };

    int ConfirmReplace(const REPLACEQUESTION& question) override;
    int ConfirmUpdate(const UPDATEQUESTION& question) override;
    int AskPassword(const CString& fileName, CString& password) override;
    int ConfirmPasswordFiles(const PASSWORDFILESQUESTION& question) override;
    int AskArchivePassword(CString& password, const CString& archivePath = CString()) override;
    int MessageBox(const CString& text, const CString& caption, UINT style) override;
    std::unique_ptr<CWnd> CreateCopyProgress() override;

    std::deque<int> replaceAnswers;
    std::deque<std::pair<int, CString>> archivePasswordAnswers;
    std::deque<int> updateAnswers;
    std::deque<std::pair<int, CString>> passwordAnswers;
    std::deque<int> passwordFilesAnswers;
    std::deque<int> boxAnswers;
    std::vector<Asked> asked;
    // The last copy progress handed out (owned by the caller; null once gone).
    HWND hWndLastCopyProgress = nullptr;
};
