// Main of the GUI tests: a real wx application on the X display (Xvfb under
// make test), wx assertions fail the running test, and a modal dialog that
// no wxTEST_DIALOG expects fails the test instead of showing; a GTK or GLib
// warning fails the test too.
#include "support/GLibWarnings.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include <cstdio>
#include <string>

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::string where = file.utf8_string();
    ADD_FAILURE_AT(where.c_str(), line) << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string()
                                        << " " << msg.utf8_string();
}

class CFailOnUnexpectedDialog : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
};

} // namespace

// GTK, GLib and D-Bus keep process-lifetime allocations that LeakSanitizer
// reports at exit; our own leaks still show.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The tests drive the widgets themselves: GTK's accessibility bridge
    // (installed with the file managers' test packages) only warns here
    // when its bus lies outside the scratch home.
    ::setenv("NO_AT_BRIDGE", "1", 0);
    FailOnGLibWarnings();
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "GUI tests need an X display (make test runs them under xvfb-run)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    int result;
    {
        CFailOnUnexpectedDialog hook;
        hook.Register();
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    if (GLibWarningsSeen()) {
        std::fprintf(stderr, "GTK or GLib printed a warning (see above).\n");
        result = 1;
    }
    return result;
}
