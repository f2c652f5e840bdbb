// The help pages and how the program opens them. GIO reads the user's
// folders once per process, so this program points HOME and the XDG folders
// at one scratch folder before anything else runs, with a stub default
// browser there (for file URIs and HTML) that logs the address it is given.
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/filebrowser/FileProperties.h"
#include "veskzip/finder/FindDialogs.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/options/VeskZipOptions.h"
#include "veskzip/optionsdialog/OptionPages.h"
#include "veskzip/optionsdialog/Options.h"
#include "veskzip/views/ArchiveView.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/treectrl.h>

namespace {

struct CHelpHome
{
    CScratchFolder scratch;
    CString log;

    CHelpHome()
    {
        for (const auto& [name, folder] : {std::pair{"HOME", L"home"}, std::pair{"XDG_CONFIG_HOME", L"config"},
                                           std::pair{"XDG_DATA_HOME", L"data"}, std::pair{"XDG_CACHE_HOME", L"cache"}}) {
            std::filesystem::create_directories((scratch / folder).ToUtf8());
            ::setenv(name, (scratch / folder).ToUtf8().c_str(), 1);
        }
        ::unsetenv("XDG_CURRENT_DESKTOP");
        log = scratch / L"browser.log";
        const CString stub = scratch.WriteFile(L"browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                                                  log.ToUtf8() + "'\n");
        ::chmod(stub.ToUtf8().c_str(), 0700);
        scratch.WriteFile(L"data/applications/vesk-test-browser.desktop",
                          "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\nExec=\"" +
                              stub.ToUtf8() + "\" %u\nMimeType=x-scheme-handler/file;text/html;\n");
        scratch.WriteFile(L"config/mimeapps.list", "[Default Applications]\n"
                                                   "x-scheme-handler/file=vesk-test-browser.desktop\n"
                                                   "text/html=vesk-test-browser.desktop\n");
    }

    std::vector<std::string> Opened() const { return SplitLines(CScratchFolder::ReadFile(log)); }
};

// Made before main starts the GUI, so GIO and GTK only ever see these folders.
CHelpHome g_home;

std::string PageUri(const wchar_t* page, const wchar_t* anchor)
{
    CString uri, reason;
    EXPECT_TRUE(MakeHelpUri(HELPTOPIC{page, anchor}, uri, reason)) << reason.ToUtf8();
    return uri.ToUtf8();
}

// The ids and the link targets of one page.
struct PAGE
{
    std::multiset<std::string> ids;
    std::vector<std::string> hrefs;
};

std::map<std::string, PAGE> ReadPages(const std::string& folder)
{
    std::map<std::string, PAGE> pages;
    const std::regex id(R"(\bid="([^"]*)\")"), href(R"(\bhref="([^"]*)\")");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".html")
            continue;
        const std::string text = CScratchFolder::ReadFile(CString::FromUtf8(entry.path().string()));
        PAGE& page = pages[entry.path().filename().string()];
        for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it)
            page.ids.insert((*it)[1]);
        for (std::sregex_iterator it(text.begin(), text.end(), href), end; it != end; ++it)
            page.hrefs.push_back((*it)[1]);
    }
    return pages;
}

} // namespace

TEST(HelpPages, EveryLinkAndEveryTopicOfTheProgramResolves)
{
    const std::string folder = VESK_HELP_SOURCE_DIR;
    const std::map<std::string, PAGE> pages = ReadPages(folder);
    ASSERT_TRUE(pages.count("index.html"));
    for (const auto& [name, page] : pages) {
        for (const std::string& id : page.ids)
            EXPECT_EQ(page.ids.count(id), 1u) << name << " holds the id " << id << " twice";
        for (const std::string& href : page.hrefs) {
            const std::string file = href.substr(0, href.find('#'));
            const std::string anchor = href.find('#') == std::string::npos ? "" : href.substr(href.find('#') + 1);
            const std::string target = file.empty() ? name : file;
            ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/" + target)) << name << ": " << href;
            if (!anchor.empty()) {
                EXPECT_TRUE(pages.count(target) && pages.at(target).ids.count(anchor)) << name << ": " << href;
            }
        }
    }

    // The places the program opens: each Options page and the dialogs with F1.
    std::vector<std::pair<std::string, std::string>> topics = {
        {"options.html", "edit-plan"},
        {"bookmarks.html", "add-bookmark"},
        {"bookmarks.html", "bookmarks-manager"},
        {"dialogs.html", "name-and-compression"},
        {"dialogs.html", "properties"},
        {"dialogs.html", "confirm-delete"},
        {"dialogs.html", "find"},
        {"dialogs.html", "split-file"},
        {"dialogs.html", "merge-files"},
        {"index.html", "customize"},
        {"helper.html", "name-and-compression"},
        {"helper.html", "find"},
    };
    for (int page = 0; page < pageCount; ++page)
        topics.emplace_back("options.html", CString(GetOptionPageHelpAnchor(page)).ToUtf8());
    for (const auto& [file, anchor] : topics) {
        ASSERT_FALSE(anchor.empty()) << file;
        EXPECT_TRUE(pages.count(file) && pages.at(file).ids.count(anchor)) << file << "#" << anchor;
    }

    // The copy beside the test program is the one the program opens.
    const CString copy = GetHelpFolder();
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_EQ(ReadPages(copy.ToUtf8()).size(), pages.size());
    CString uri, reason;
    EXPECT_FALSE(MakeHelpUri(HELPTOPIC{L"missing.html", L""}, uri, reason));
    EXPECT_NE(reason.ToUtf8().find("/missing.html\" is missing"), std::string::npos) << reason.ToUtf8();
}

TEST(Help, TopicsAndF1ReachTheDefaultBrowserAtTheirPlace)
{
    CVeskZipApp::OpenProfile();
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) { return f->GetArchiveView() && f->IsShownOnScreen(); });
    ASSERT_NE(frame, nullptr);
    ::unlink(g_home.log.ToUtf8().c_str());

    // Help Topics: the main page, enabled.
    frame->GetMenuBar()->UpdateMenus();
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(wxID_HELP));
    wxCommandEvent help(wxEVT_MENU, wxID_HELP);
    frame->ProcessWindowEvent(help);
    ASSERT_TRUE(PumpUntil([] { return g_home.Opened().size() == 1; })) << "the browser was not started";
    // GIO hands a local file URI without an anchor to the browser as its path.
    EXPECT_EQ(PageUri(L"index.html", L""), "file://" + (GetHelpFolder() + L"/index.html").ToUtf8());
    EXPECT_EQ(g_home.Opened()[0], (GetHelpFolder() + L"/index.html").ToUtf8());

    // F1 in Options opens the section of the page shown, whichever it is.
    {
        CVeskZipOptions options;
        options.FillArchiveTypeLists();
        COptions dialog(frame, options);
        wxTEST_DIALOG(dialog.DoModal(), CAnswerModal<COptions>(wxID_CANCEL, [](COptions* shown) {
                          for (const wchar_t* item : {L"Archiving Plans", L"History"}) {
                              shown->GetPageTree()->SelectItem(shown->FindTreeItem(item));
                              wxKeyEvent f1(wxEVT_CHAR_HOOK);
                              f1.m_keyCode = WXK_F1;
                              f1.SetEventObject(shown->GetPageTree());
                              shown->ProcessWindowEvent(f1);
                          }
                      }));
    }
    ASSERT_TRUE(PumpUntil([] { return g_home.Opened().size() == 3; })) << "F1 did not reach the browser";
    EXPECT_EQ(g_home.Opened()[1], PageUri(L"options.html", L"archiving-plans"));
    EXPECT_EQ(g_home.Opened()[2], PageUri(L"options.html", L"history"));

    // F1 in the other dialogs with a page opens their section. One Confirm
    // Delete shown three times opens its section once a press while it has
    // a help kind, and nothing without one; it holds one set of controls
    // showing the texts of the time.
    auto pressF1 = [](wxDialog* dialog) {
        wxKeyEvent f1(wxEVT_CHAR_HOOK);
        f1.m_keyCode = WXK_F1;
        f1.SetEventObject(dialog);
        dialog->ProcessWindowEvent(f1);
    };
    {
        CConfirmDelete remove;
        for (int kind : {1, 0, 1}) {
            remove.m_nHelpKind = kind;
            remove.m_strName.Format(L"kind %d", kind);
            wxTEST_DIALOG(remove.DoModal(), CAnswerModal<CConfirmDelete>(2, [&](CConfirmDelete* shown) {
                              EXPECT_EQ(shown->FindWindow(1006)->GetLabel(), wxString::Format("kind %d", kind));
                              pressF1(shown);
                          }));
        }
        EXPECT_EQ(remove.GetChildren().size(), 7u); // four texts, the icon, Yes and No
    }
    {
        CFileProperties file(frame);
        pressF1(&file);
        CFindFiles find(frame);
        pressF1(&find);
    }
    ASSERT_TRUE(PumpUntil([] { return g_home.Opened().size() == 7; })) << "F1 did not reach the browser";
    PumpEvents(200);
    const std::vector<std::string> all = g_home.Opened();
    std::vector<std::string> opened(all.begin() + 3, all.end());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{PageUri(L"dialogs.html", L"confirm-delete"),
                                                PageUri(L"dialogs.html", L"confirm-delete"),
                                                PageUri(L"dialogs.html", L"find"),
                                                PageUri(L"dialogs.html", L"properties")}));

    // A page that is not there is said, never passed over.
    wxTEST_DIALOG(EXPECT_FALSE(ShowHelpTopic(frame, HELPTOPIC{L"missing.html", L""})),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("the missing page"));
    PumpEvents(200);
    EXPECT_EQ(g_home.Opened().size(), 7u);
    CloseTestFrame(frame);
    CVeskZipApp::CloseProfile();
}
