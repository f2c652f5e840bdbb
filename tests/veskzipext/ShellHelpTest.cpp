// F1 in the helper's dialogs, and help on a desktop where no program shows
// web pages. GIO reads the user's folders once per process, so this program
// points HOME and the XDG folders at a scratch folder before anything else
// runs: its only program for the pages' type is the plain-text editor that
// needs a terminal, and no terminal is on the PATH.
#include "support/TestSupport.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzipdialogs/DialogTestSupport.h"
#include "veskzipext/FindFiles.h"
#include "veskzipext/NameAndLevel.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <wx/msgdlg.h>

namespace {

struct CBareDesktop
{
    CScratchFolder scratch;

    CBareDesktop()
    {
        for (const auto& [name, folder] : {std::pair{"HOME", L"home"}, std::pair{"XDG_CONFIG_HOME", L"config"},
                                           std::pair{"XDG_DATA_HOME", L"data"}, std::pair{"XDG_CACHE_HOME", L"cache"},
                                           std::pair{"XDG_DATA_DIRS", L"system"}, std::pair{"PATH", L"bin"}}) {
            std::filesystem::create_directories((scratch / folder).ToUtf8());
            ::setenv(name, (scratch / folder).ToUtf8().c_str(), 1);
        }
        ::unsetenv("XDG_CURRENT_DESKTOP");
        std::filesystem::create_directory_symlink("/usr/share/mime", (scratch / L"system/mime").ToUtf8());
        scratch.WriteFile(L"system/applications/vesk-test-editor.desktop",
                          "[Desktop Entry]\nType=Application\nName=Test editor\nExec=/bin/true %f\nTerminal=true\n"
                          "MimeType=text/plain;\n");
    }
};

// Made before main starts the GUI, so GIO and GTK only ever see these folders.
CBareDesktop g_desktop;

// F1 pressed in the dialog; the text of the message it shows.
std::string MessageOfF1(wxDialog& dialog)
{
    std::string text;
    wxTEST_DIALOG(PressKey(dialog, WXK_F1), CAnswer<wxMessageDialog>(wxID_OK, [&text](wxMessageDialog* message) {
                      text = message->GetMessage().utf8_string();
                  }));
    return text;
}

std::string NoProgramText(const wchar_t* page, const wchar_t* anchor)
{
    CString uri, reason;
    EXPECT_TRUE(MakeHelpUri(HELPTOPIC{page, anchor}, uri, reason)) << reason.ToUtf8();
    return "No program is installed to show the help pages (a web browser). They are in \"" +
           GetHelpFolder().ToUtf8() + "\"; this help is at \"" + uri.ToUtf8() + "\".";
}

} // namespace

TEST(ShellHelp, F1OpensTheDialogsPagesAndWithoutABrowserSaysWhereTheyAre)
{
    // The pages beside the test program, as beside the installed helper.
    const std::string beside = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/help";
    ASSERT_EQ(GetHelpFolder().ToUtf8(), beside);
    EXPECT_FALSE(HasProgramForHelpPages());

    CNameAndLevel name;
    EXPECT_EQ(MessageOfF1(name), NoProgramText(L"helper.html", L"name-and-compression"));
    CFindFiles find;
    EXPECT_EQ(MessageOfF1(find), NoProgramText(L"helper.html", L"find"));
    std::string text;
    wxTEST_DIALOG(EXPECT_FALSE(ShowHelpTopic(nullptr, GetMainHelpTopic())),
                  CAnswer<wxMessageDialog>(wxID_OK, [&text](wxMessageDialog* message) {
                      text = message->GetMessage().utf8_string();
                  }));
    EXPECT_EQ(text, NoProgramText(L"index.html", L""));
}
