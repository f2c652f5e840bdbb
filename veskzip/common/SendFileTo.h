#pragma once

#include "platform/CString.h"
#include "platform/Window.h"

// Hands one file to the user's mail program as the attachment of a new
// message: the desktop's xdg-email opens the compose window, where the user
// addresses and sends it. Shows no message of its own in any case.
class CSendFileTo
{
public:
    CSendFileTo() = default;
    virtual ~CSendFileTo() = default;

    // Starts "xdg-email --attach <path>" (and "--subject <subject>" when one
    // is given) with an argument vector, never through a shell; the path is
    // made absolute and goes byte for byte. Waits for it, keeping the windows
    // painted. True when it exits with status 0 (also when the user closes
    // the compose window unsent); false when the path is empty, parent is no
    // live window, xdg-email cannot be started, or it fails.
    bool SendFilesByMail(HWND parent, CString path, CString subject);
    // The same for a caller that has no window of its own (the file-manager
    // helper): the mail program's window stands alone.
    bool SendFileByMail(CString path, CString subject);
};
