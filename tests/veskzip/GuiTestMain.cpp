#include "veskzip/GuiTestSupport.h"

#include "support/GLibWarnings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <cstdio>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>

namespace {

// The program's application object without its start-up: each test makes
// the windows it needs.
class CTestApp : public CVeskZipApp
{
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

// Any dialog a test did not announce with wxTEST_DIALOG fails the test and
// is never shown.
class CFailOnDialog : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

} // namespace

// Allocations the GUI libraries keep for the life of the process are not
// leaks of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3\n"
           "leak:libgdk-3\n"
           "leak:libglib-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libgio-2.0\n"
           "leak:libfontconfig\n"
           "leak:libpango\n"
           "leak:libcairo\n"
           "leak:libharfbuzz\n"
           "leak:libX11\n"
           "leak:libatk\n"
           "leak:libdbus\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    // The tests drive the widgets themselves: GTK's accessibility bridge
    // (installed with the file managers' test packages) only warns here
    // when its bus lies outside the scratch home.
    ::setenv("NO_AT_BRIDGE", "1", 0);
    FailOnGLibWarnings();
    wxApp::SetInstance(new CTestApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "The GUI tests need a display (run them under xvfb-run).\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    wxTheApp->CallOnInit();
    CFailOnDialog hook;
    hook.Register();
    int result = RUN_ALL_TESTS();
    hook.Unregister();
    CVeskZipApp::CloseProfile();
    wxEntryCleanup();
    if (GLibWarningsSeen()) {
        std::fprintf(stderr, "GTK or GLib printed a warning (see above).\n");
        result = 1;
    }
    return result;
}
