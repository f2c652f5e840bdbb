#include "veskzip/GuiTestSupport.h"

#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/common/CustomToolBar.h"
#include "veskzip/dialogs/Customize.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

namespace {

constexpr int kSeparator = -1;

CMainFrame* StartFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetArchiveView() && frame->GetArchiveView()->IsShownOnScreen() &&
               frame->GetFileView()->GetClientSize().GetHeight() > 300;
    });
}

CCustomToolBar* FindToolBar(CMainFrame* frame, const char* group)
{
    for (CCustomToolBar* toolBar : CCustomToolBar::FindAll(frame)) {
        if (toolBar->GetProfileGroup() == group)
            return toolBar;
    }
    ADD_FAILURE() << "no tool bar " << group;
    return nullptr;
}

// The tools the bar shows in order, a separator as kSeparator.
std::vector<int> ToolIds(wxToolBar* bar)
{
    std::vector<int> ids;
    for (std::size_t pos = 0; pos < bar->GetToolsCount(); ++pos) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(pos));
        if (!tool->IsControl() || tool->GetControl()->IsShown())
            ids.push_back(tool->IsSeparator() ? kSeparator : tool->GetId());
    }
    return ids;
}

void Click(wxWindow* control, wxEventType type, int nInt = 0)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(nInt);
    control->ProcessWindowEvent(event);
}

void SetShown(CCustomize* dialog, int index, bool bShown)
{
    dialog->m_wndCommands->Check(index, bShown);
    Click(dialog->m_wndCommands, wxEVT_CHECKLISTBOX, index);
}

// Presses the customise button at the end of a tool bar.
CCustomize* PressCustomize(CMainFrame* frame, wxToolBar* bar)
{
    EXPECT_EQ(ToolIds(bar).back(), ID_VIEW_CUSTOMIZE);
    wxCommandEvent press(wxEVT_TOOL, ID_VIEW_CUSTOMIZE);
    press.SetEventObject(bar);
    bar->ProcessWindowEvent(press);
    CCustomize* dialog = frame->GetCustomize();
    EXPECT_TRUE(dialog && dialog->IsShown());
    return dialog;
}

const std::vector<int> kDefaultArchiveTools = {
    ID_ARCHIVE_BACK, ID_ARCHIVE_FORWARD, kSeparator, ID_ARCHIVE_BOOKMARKS, ID_ARCHIVE_ADD_BOOKMARK, kSeparator,
    ID_ARCHIVE_DRIVES, kSeparator, ID_ARCHIVE_SYNC, kSeparator, ID_ARCHIVE_EXTRACT, ID_VIEW_CUSTOMIZE};

} // namespace

TEST(ToolBarLayout, ProfileTextsRestoreOrFallBackToTheDefaults)
{
    const std::vector<TOOLDEF> tools = {{1, L"A", 0}, {2, L"B", 0}, {3, L"C", 1}};
    using T = TOOLBARSTATE::TOOL;
    const std::vector<T> defaults = {{1, true}, {2, true}, {3, true}};
    struct
    {
        const wchar_t* order;
        const wchar_t* hidden;
        const wchar_t* labels;
        bool bValid;
        std::vector<T> tools;
        bool bTextLabels;
    } cases[] = {
        {L"C,A,B", L"", L"1", true, {{3, true}, {1, true}, {2, true}}, true},
        {L" B , A ,C", L"A", L"yes", true, {{2, true}, {1, false}, {3, true}}, false},
        // A command a later version dropped goes; one it added is appended, shown.
        {L"C,Gone,A", L"Gone,C", L"0", true, {{3, false}, {1, true}, {2, true}}, false},
        {L"", L"", L"1", false, defaults, false},
        {L"X,Y", L"", L"1", false, defaults, false},
        {L"A,B,A", L"", L"1", false, defaults, false},
        {L"A,B,C", L"C,B,A", L"1", false, defaults, false},
    };
    for (const auto& c : cases) {
        TOOLBARSTATE state;
        CString reason;
        EXPECT_EQ(ParseToolBarState(tools, TOOLBARTEXTS{c.order, c.hidden, c.labels}, state, reason), c.bValid)
            << CString(c.order).ToUtf8();
        EXPECT_EQ(state.arrTools, c.tools) << CString(c.order).ToUtf8();
        EXPECT_EQ(state.bTextLabels, c.bTextLabels) << CString(c.order).ToUtf8();
        EXPECT_EQ(reason.IsEmpty(), c.bValid) << CString(c.order).ToUtf8();
    }
    const TOOLBARTEXTS texts = FormatToolBarState(tools, TOOLBARSTATE{{{3, true}, {1, false}, {2, true}}, true});
    EXPECT_EQ(texts.strOrder, L"C,A,B");
    EXPECT_EQ(texts.strHidden, L"A");
    EXPECT_EQ(texts.strTextLabels, L"1");
}

TEST(Customize, ChangesShowAtOnceSurviveARestartAndResetRestoresTheDefaults)
{
    CScratchHome home;
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(CCustomToolBar::FindAll(frame).size(), 4u);
    for (CCustomToolBar* toolBar : CCustomToolBar::FindAll(frame))
        EXPECT_EQ(ToolIds(toolBar->GetToolBar()).back(), ID_VIEW_CUSTOMIZE) << toolBar->GetProfileGroup();
    wxToolBar* bar = FindToolBar(frame, "ArchiveBrowserToolBar")->GetToolBar();
    EXPECT_EQ(ToolIds(bar), kDefaultArchiveTools);

    // The file finder's button opens the window at the file finder's tool bar.
    CCustomize* dialog = PressCustomize(frame, FindToolBar(frame, "FileFinderToolBar")->GetToolBar());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_wndToolBars->GetStringSelection(), "File Finder");
    EXPECT_EQ(PressCustomize(frame, bar), dialog);
    EXPECT_EQ(dialog->m_wndToolBars->GetStringSelection(), "Archive Browser");
    ASSERT_EQ(dialog->m_wndCommands->GetCount(), 7u);
    EXPECT_EQ(dialog->m_wndCommands->GetString(6), "Extract");

    // Hide Bookmarks and Sync, move Extract up, labels on: the bar follows each step.
    SetShown(dialog, 2, false);
    SetShown(dialog, 5, false);
    dialog->m_wndCommands->SetSelection(6);
    Click(dialog->m_wndCommands, wxEVT_LISTBOX, 6);
    Click(dialog->m_buttonUp, wxEVT_BUTTON);
    const std::vector<int> arranged = {ID_ARCHIVE_BACK,    ID_ARCHIVE_FORWARD, kSeparator, ID_ARCHIVE_ADD_BOOKMARK,
                                       kSeparator,         ID_ARCHIVE_DRIVES,  kSeparator, ID_ARCHIVE_EXTRACT,
                                       ID_VIEW_CUSTOMIZE};
    EXPECT_EQ(ToolIds(bar), arranged);
    EXPECT_EQ(dialog->m_wndCommands->GetSelection(), 5);
    dialog->m_wndTextLabels->SetValue(true);
    Click(dialog->m_wndTextLabels, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(bar->HasFlag(wxTB_TEXT));
    PumpEvents(100);

    // The last shown command cannot go: the window says so and the bar keeps it.
    for (int index : {0, 1, 3, 4})
        SetShown(dialog, index, false);
    EXPECT_EQ(ToolIds(bar), (std::vector<int>{ID_ARCHIVE_EXTRACT, ID_VIEW_CUSTOMIZE}));
    EXPECT_TRUE(dialog->m_wndNote->GetLabel().empty());
    SetShown(dialog, 5, false);
    EXPECT_TRUE(dialog->m_wndCommands->IsChecked(5));
    EXPECT_EQ(dialog->m_wndNote->GetLabel(), "A tool bar keeps at least one command.");
    EXPECT_EQ(ToolIds(bar), (std::vector<int>{ID_ARCHIVE_EXTRACT, ID_VIEW_CUSTOMIZE}));
    for (int index : {0, 1, 3, 4})
        SetShown(dialog, index, true);
    EXPECT_EQ(ToolIds(bar), arranged);

    CloseTestFrame(frame);
    CVeskZipApp::CloseProfile();
    std::vector<std::string> keys;
    ASSERT_TRUE(ReadSectionWithConfigParser(CVeskZipApp::GetProfilePath(), "ArchiveBrowserToolBar", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"Order=Back,Forward,Bookmarks,AddBookmark,Drives,Extract,Sync",
                                              "Hidden=Bookmarks,Sync", "TextLabels=1"}));

    CVeskZipApp::OpenProfile();
    frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    bar = FindToolBar(frame, "ArchiveBrowserToolBar")->GetToolBar();
    EXPECT_EQ(ToolIds(bar), arranged);
    EXPECT_TRUE(bar->HasFlag(wxTB_TEXT));
    dialog = PressCustomize(frame, bar);
    ASSERT_NE(dialog, nullptr);
    Click(dialog->m_buttonReset, wxEVT_BUTTON);
    EXPECT_EQ(ToolIds(bar), kDefaultArchiveTools);
    EXPECT_FALSE(bar->HasFlag(wxTB_TEXT));
    EXPECT_FALSE(dialog->m_wndTextLabels->GetValue());
    for (unsigned i = 0; i < dialog->m_wndCommands->GetCount(); ++i)
        EXPECT_TRUE(dialog->m_wndCommands->IsChecked(i)) << i;
    CloseTestFrame(frame);
    CVeskZipApp::CloseProfile();
    ASSERT_TRUE(ReadSectionWithConfigParser(CVeskZipApp::GetProfilePath(), "ArchiveBrowserToolBar", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"Order=Back,Forward,Bookmarks,AddBookmark,Drives,Sync,Extract",
                                              "Hidden=", "TextLabels=0"}));
    CVeskZipApp::OpenProfile();
}

TEST(Customize, DamagedGroupsGiveTheDefaultTools)
{
    CScratchHome home;
    // Hand-edited groups: ids no version knows, a command twice, nothing.
    home.Scratch().WriteFile(L"config/Vesk Systems/veskzip/profile.ini",
                             "[ArchiveBrowserToolBar]\nOrder=12778,12779,Unknown\nHidden=\nTextLabels=1\n"
                             "[FileBrowserToolBar]\nOrder=Back,Sync,Back\n"
                             "[ArchiveFinderToolBar]\nOrder=\nHidden=Find\n");
    CVeskZipApp::OpenProfile();
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    for (const char* group : {"ArchiveBrowserToolBar", "FileBrowserToolBar", "ArchiveFinderToolBar"}) {
        CCustomToolBar* toolBar = FindToolBar(frame, group);
        ASSERT_NE(toolBar, nullptr);
        EXPECT_EQ(toolBar->GetState(), toolBar->GetDefaultState()) << group;
        EXPECT_FALSE(toolBar->GetToolBar()->HasFlag(wxTB_TEXT)) << group;
    }
    EXPECT_EQ(ToolIds(FindToolBar(frame, "ArchiveBrowserToolBar")->GetToolBar()), kDefaultArchiveTools);
    CloseTestFrame(frame);
}
