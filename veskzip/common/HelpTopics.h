#pragma once

#include "platform/CString.h"

#include <functional>

class wxWindow;

// A help page of the program and a place in it (an empty anchor is the top).
struct HELPTOPIC
{
    CString strPage;
    CString strAnchor;
};

// The folder of the help pages: "help" beside the program, else the
// installed "share/veskzip/help" beside its "bin"; empty when neither holds
// the main page.
CString GetHelpFolder();

// The main page of the help.
HELPTOPIC GetMainHelpTopic();

// The file URI of a topic (with "#anchor"); false with the reason when the
// help folder or the page is missing.
bool MakeHelpUri(const HELPTOPIC& topic, CString& uri, CString& reason);

// Whether a program that shows web pages is installed.
bool HasProgramForHelpPages();

// Opens the topic in the desktop's default browser. On failure a message box
// owned by parent says why (where no program shows web pages, that none is
// installed and where the pages are), and the result is false.
bool ShowHelpTopic(wxWindow* parent, const HELPTOPIC& topic);

// F1 in dialog opens the topic topic() gives at that moment; the key does
// nothing else. With hasTopic, F1 goes on to the dialog's other handlers
// while hasTopic() is false.
void BindHelpKey(wxWindow* dialog, std::function<HELPTOPIC()> topic, std::function<bool()> hasTopic = {});
