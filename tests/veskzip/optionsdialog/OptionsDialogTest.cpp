/*
 * Drives the Options dialog and its pages by sending control events in code and checks what they
 * leave behind. A test makes a scratch home, loads options from its file with LoadedOptions and
 * hands them to RunOptions, which opens the dialog under a wxWidgets modal hook and runs the
 * test's step in place of the modal loop. The step reaches controls by window id through Click,
 * Choose and Type. Further dialogs are answered by expectations used up in the order given, with
 * message boxes recorded in a vector owned by the test. After the dialog ends, the test compares
 * the options in memory, the options file as read by ReadKeys, and links or registered files on
 * disk.
 */
#include "veskzip/GuiTestSupport.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/frame/MainFrameIds.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/common/ToolBarTooltips.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/optionsdialog/ArchiveTypeOptions.h"
#include "veskzip/optionsdialog/ArchivingPlanOptions.h"
#include "veskzip/optionsdialog/CreationOptions.h"
#include "veskzip/optionsdialog/EditPlan.h"
#include "veskzip/optionsdialog/EncryptionOptions.h"
#include "veskzip/options/FileAssociations.h"
#include "veskzip/options/ShellExtensionSwitches.h"
#include "veskzip/optionsdialog/FolderOptions.h"
#include "veskzip/optionsdialog/Options.h"
#include "veskzip/optionsdialog/ShellExtOptions.h"
#include "veskzip/options/VeskZipOptions.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/views/ArchiveView.h"

#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "veskzipcore/zip/CZipPacker.h"

#include <fstream>
#include <gio/gio.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dirdlg.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace {

// Runs a step on a modal dialog of type T (never shown) and gives the result it ended with, 0 while it stays open.
template <class T>
class CRunDialog : public wxExpectModalBase<T>
{
public:
    // The step is kept in a std::function because the hook calls it later, when the dialog opens,
    // and not when the expectation is made.
    explicit CRunDialog(std::function<void(T*)> step) : m_step(std::move(step)) {}

protected:
    // The hook calls this instead of running the modal loop, and what it returns becomes the
    // result of the modal call. Pressing OK or Cancel in the step sets the return code first, so a
    // step that ends without closing the dialog yields 0.
    int OnInvoked(T* dialog) const override
    {
        m_step(dialog);
        return dialog->GetReturnCode();
    }

private:
    std::function<void(T*)> m_step;
};

// One message box as the tests compare it. The defaulted comparison covers all three fields, so
// whole vectors can be checked with EXPECT_EQ, which also pins the order in which the boxes came.
struct MESSAGE
{
    std::string text;
    std::string caption;
    // Only the icon bits of the style, so the buttons of a box play no part in a comparison.
    long icon;
    bool operator==(const MESSAGE&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails. Without
// it the struct would be printed as raw bytes.
void PrintTo(const MESSAGE& message, std::ostream* out)
{
    *out << "{\"" << message.text << "\", \"" << message.caption << "\", icon " << message.icon << "}";
}

const char* const kCaption = "Vesk-ZIP Archiver";

// Records a message box and answers it.
class CAnswerMessage : public wxExpectModalBase<wxMessageDialog>
{
public:
    // The vector belongs to the test and must outlive the dialog. Several expectations may share
    // one vector, which then lists the boxes in the order they appeared.
    explicit CAnswerMessage(std::vector<MESSAGE>* seen, int answer = wxID_OK) : m_seen(seen), m_answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        // The mask drops the button flags: a box opened with wxOK | wxICON_ERROR is recorded with
        // wxICON_ERROR alone.
        m_seen->push_back({dialog->GetMessage().utf8_string(), dialog->GetCaption().utf8_string(),
                           dialog->GetMessageDialogStyle() & wxICON_MASK});
        // The answer goes back to the code that opened the box as if the user had pressed that
        // button, so a question needs wxID_YES to be passed in.
        return m_answer;
    }

private:
    std::vector<MESSAGE>* m_seen;
    int m_answer;
};

// What a click does to a control: a check box flips, a radio button is
// checked, a button is pressed; a disabled control takes no click.
void Click(wxWindow* root, int id)
{
    // The search covers the children of root, so passing a page and not the dialog confines the id
    // to that page. A failed ASSERT leaves only Click: the calling step goes on with its next
    // line.
    wxWindow* control = root->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    ASSERT_TRUE(control->IsEnabled()) << id;
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
        // SetValue changes the state without sending an event, so the event is sent by hand. The
        // state is set first, as after a real click, because a handler may read the control as
        // well as the event.
        check->SetValue(!check->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(check->GetValue());
        event.SetEventObject(check);
        check->GetEventHandler()->ProcessEvent(event);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
        // Setting one radio button clears the others of its group. As with a real click, just the
        // button that becomes checked sends an event.
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetInt(1);
        event.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(event);
    } else {
        // ProcessEvent runs the handlers before it returns. When a button opens another modal
        // dialog, that dialog's whole step is over by the time Click comes back.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }
}

// Picks an entry by its position from 0, not by its text: 2 in the creation page's method list is
// BZIP2. The control must be enabled, so a test first clicks the button that unlocks the list.
// SetSelection sends no event, hence the one sent by hand.
void Choose(wxWindow* root, int id, int index)
{
    auto* choice = dynamic_cast<wxChoice*>(root->FindWindow(id));
    ASSERT_NE(choice, nullptr) << id;
    ASSERT_TRUE(choice->IsEnabled()) << id;
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetInt(index);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Replaces the whole text of a field, so an earlier value need not be cleared. Unlike Click and
// Choose it does not ask whether the control is enabled.
void Type(wxWindow* root, int id, const wxString& text)
{
    auto* field = dynamic_cast<wxTextCtrl*>(root->FindWindow(id));
    ASSERT_NE(field, nullptr) << id;
    field->SetValue(text); // sends the text change as typing does
}

// Reads a check box or a radio button alike. A missing id or a control of another kind gives
// false, so false alone does not prove that the control is there.
bool IsChecked(wxWindow* root, int id)
{
    wxWindow* control = root->FindWindow(id);
    if (auto* check = dynamic_cast<wxCheckBox*>(control))
        return check->GetValue();
    auto* radio = dynamic_cast<wxRadioButton*>(control);
    return radio && radio->GetValue();
}

// wxWidgets counts a window as disabled when one of its parents is, so this tells whether the user
// could reach the control. A missing id gives false too.
bool IsEnabled(wxWindow* root, int id)
{
    wxWindow* control = root->FindWindow(id);
    return control && control->IsEnabled();
}

// Goes through the tree as a user would, so the dialog can refuse to leave the page it is on. The
// function asserts only that the item exists; callers that care compare GetShownPage afterwards.
void SelectPage(COptions* dialog, const wchar_t* text)
{
    wxTreeItemId item = dialog->FindTreeItem(text);
    ASSERT_TRUE(item.IsOk()) << CString(text).ToUtf8();
    dialog->GetPageTree()->SelectItem(item);
}

// The rows of a rules list: "EXT|Method|Level|checked".
std::vector<std::string> Rows(wxListCtrl* list)
{
    // Rows come in list order with the check state last, so the default rule of a first-run plan
    // reads "DEFAULT|DEFLATE|6|1".
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
        rows.push_back((list->GetItemText(row, 0) + "|" + list->GetItemText(row, 1) + "|" +
                        list->GetItemText(row, 2) + "|" + (list->IsItemChecked(row) ? "1" : "0"))
                           .utf8_string());
    return rows;
}

// Selects through the control itself, so a test can go on to press the buttons that work on the
// selected row.
void SelectRow(wxListCtrl* list, long row)
{
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// The entries of the plan list, each a number and a name such as "#01 For documents". The cast is
// unchecked, so the page given must be the archiving plans page.
std::vector<std::string> PlanTexts(wxWindow* page)
{
    auto* plans = static_cast<CArchivingPlanOptions*>(page)->m_wndPlans;
    std::vector<std::string> texts;
    for (unsigned i = 0; i < plans->GetCount(); ++i)
        texts.push_back(plans->GetString(i).utf8_string());
    return texts;
}

// Options loaded from the scratch home's file, written there with the first-run values unless given.
CVeskZipOptions LoadedOptions(const CScratchHome& home, const std::string& file = std::string())
{
    // An empty string means that no file is written here, so this helper cannot be used to load an
    // empty file. The write has to come before LoadOptions, which would otherwise not see the
    // text.
    if (!file.empty())
        home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini", file);
    // The archive type lists are filled before the file is read; keep that order. EXPECT is used
    // since an ASSERT cannot leave a function that returns a value.
    CVeskZipOptions options;
    options.FillArchiveTypeLists();
    EXPECT_TRUE(options.LoadOptions()) << options.GetOptionsError().ToUtf8();
    return options;
}

// Runs the Options dialog on the options with one step, then any further expected dialogs.
template <class... More>
int RunOptions(CVeskZipOptions& options, std::function<void(COptions*)> step, const More&... more)
{
    // The dialog lives on this stack frame until RunOptions returns. A step may therefore still
    // read its pages after clicking OK.
    COptions dialog(nullptr, options);
    wxTestingModalHook hook(__FILE__, __LINE__, "RunOptions");
    CRunDialog<COptions> first(std::move(step));
    // The hook keeps the address of each expectation, so they must stay alive until DoModal
    // returns. The Options dialog comes first because it opens first, and the others follow in
    // argument order, which must be the order in which they will open.
    hook.AddExpectation(first);
    (hook.AddExpectation(more), ...);
    // The step runs inside this call, together with the nested dialogs it brings up. A dialog that
    // comes without an expectation, or out of order, is reported as a failure.
    const int result = dialog.DoModal();
    // Reports expected dialogs that did not open. Without this a message box that failed to appear
    // could go unnoticed.
    hook.CheckUnmetExpectations();
    return result;
}

// Walks the page tree, then tries the check that guards leaving the history page, and ends with
// Cancel to show that edits made on the way are dropped.
TEST(OptionsDialog, TreeOrderPagesAndTheHistoryCheck)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    // The file's text as it stood after loading, kept for the comparison after Cancel.
    const std::string before = CScratchFolder::ReadFile(home.OptionsFile());
    std::vector<MESSAGE> messages;
    int result = RunOptions(
        options,
        [&](COptions* dialog) {
            wxTreeCtrl* tree = dialog->GetPageTree();
            std::vector<std::string> items;
            // The tree is read two levels deep, and ". " marks a child. A parent is looked up
            // again by its text, which works because top-level names do not repeat.
            for (const std::string& top : ChildTexts(tree, tree->GetRootItem())) {
                items.push_back(top);
                for (const std::string& child : ChildTexts(tree, ChildNamed(tree, tree->GetRootItem(), top)))
                    items.push_back(". " + child);
            }
            EXPECT_EQ(items, (std::vector<std::string>{
                                 "Archiving Plans", "Creation and Adding", "Encryption", "Pack", "Unpack", "System",
                                 "Interface", ". Refresh", ". Drag Image", ". Show Tooltips", ". History",
                                 ". Quick Access", "Shell Extension", "Additional Archives", "Additional Associations",
                                 "Custom Archives", "Cloud Drives", ". OneDrive", ". Dropbox", ". Google Drive",
                                 ". SugarSync", ". Box", ". iCloud Drive", "Special Folders", ". Desktop",
                                 ". Downloads", ". Documents", ". Music", ". Pictures", ". Videos"}));
            // The dialog opens on the first item, with the tree selection and the shown page in
            // agreement.
            EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "Archiving Plans");
            EXPECT_EQ(dialog->GetShownPage(), pageArchivingPlans);

            // An item with children has no page of its own and shows its first child's: Interface
            // gives Refresh, Cloud Drives gives OneDrive, Special Folders gives Desktop. Selecting
            // Refresh straight after Interface thus leaves the same page in place.
            const std::pair<const wchar_t*, int> shows[] = {{L"Interface", pageRefresh},
                                                             {L"Refresh", pageRefresh},
                                                             {L"Cloud Drives", pageOneDrive},
                                                             {L"Special Folders", pageDesktop},
                                                             {L"Videos", pageVideos},
                                                             {L"Encryption", pageEncryption}};
            for (const auto& [text, page] : shows) {
                SelectPage(dialog, text);
                EXPECT_EQ(dialog->GetShownPage(), page) << CString(text).ToUtf8();
                EXPECT_EQ(dialog->m_nHelpContext, GetOptionPageTemplate(page));
            }
            // The loop compares the help context with this same function, so one fixed number is
            // needed to pin the function itself.
            EXPECT_EQ(GetOptionPageTemplate(pageRefresh), 331);

            // Leaving History with 4 keeps it; both fields wrong give both messages.
            wxWindow* history = dialog->GetPage(pageHistory);
            SelectPage(dialog, L"History");
            // 4 is one below the lowest number allowed. Trying to go to Pack brings up the first
            // of the three messages and moves the tree selection back to History.
            Type(history, IDC_ARCHIVE_HISTORY_STEPS, "4");
            SelectPage(dialog, L"Pack");
            EXPECT_EQ(tree->GetItemText(tree->GetSelection()), "History");
            EXPECT_EQ(dialog->GetShownPage(), pageHistory);
            // 21 is one above the highest number allowed and an empty text is no number. OK
            // reports both fields in one go, which accounts for the second and third messages.
            Type(history, IDC_ARCHIVE_HISTORY_STEPS, "21");
            Type(history, IDC_FILE_HISTORY_STEPS, "");
            Click(dialog, wxID_OK);
            EXPECT_EQ(dialog->GetReturnCode(), 0); // still open
            // 20 and 5 are the two ends of the range and both are accepted, so this time the page
            // lets go.
            Type(history, IDC_ARCHIVE_HISTORY_STEPS, "20");
            Type(history, IDC_FILE_HISTORY_STEPS, "5");
            SelectPage(dialog, L"Pack");
            EXPECT_EQ(dialog->GetShownPage(), pagePack);
            // An edit on another page, made so that Cancel has something to throw away. The
            // options must still hold the loaded value of this switch afterwards.
            Click(dialog->GetPage(pagePack), IDC_PACK_FILES_WITHOUT_PATHS);
            Click(dialog, wxID_CANCEL);
        },
        CAnswerMessage(&messages), CAnswerMessage(&messages), CAnswerMessage(&messages));
    EXPECT_EQ(result, wxID_CANCEL);
    const MESSAGE archiveSteps{"The number of steps in Archive Browser history can be from 5 to 20.", kCaption,
                               wxICON_EXCLAMATION};
    const MESSAGE fileSteps{"The number of steps in File Browser history can be from 5 to 20.", kCaption,
                            wxICON_EXCLAMATION};
    // The order is one message for leaving the page with 4, then two for OK, the archive field
    // before the file field.
    EXPECT_EQ(messages, (std::vector<MESSAGE>{archiveSteps, archiveSteps, fileSteps}));
    // Cancel after edits: nothing changed, in memory or on disk.
    EXPECT_EQ(CScratchFolder::ReadFile(home.OptionsFile()), before);
    EXPECT_TRUE(options.m_bPackFilesWithoutPaths);
    EXPECT_FALSE(options.IsAnyChangeFlagSet());
}


// The options file's keys as "[section]key" to value.
std::map<std::string, std::string> ReadKeys(const CString& path)
{
    // The section keeps its brackets, so "Plan#04=Docs test" under "[Plans]" becomes the key
    // "[Plans]Plan#04". A line is split at its first "=", and a key that occurs twice keeps its
    // last value. Lines with no "=" that open no section are skipped.
    std::map<std::string, std::string> keys;
    std::string section;
    for (const std::string& line : SplitLines(ReadWithConfigParser(path))) {
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (std::size_t eq = line.find('='); eq != std::string::npos)
            keys[section + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Changes something on many pages in one session and checks the file after a single OK. The
// expected list also holds keys that no click touched, so a page that wrote back a wrong value for
// an unchanged control would show up.
TEST(OptionsDialog, OkWritesEveryPageIntoTheOptionsFile)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    int result = RunOptions(options, [](COptions* dialog) {
        // Pages are fetched directly and not selected in the tree, so this also shows that OK
        // collects values from pages the user did not open.
        auto page = [dialog](int nPage) { return dialog->GetPage(nPage); };
        Click(page(pagePack), IDC_PACK_FILES_WITHOUT_PATHS);
        // The box and the stored key have opposite senses: checking "replace without asking" is
        // written as AskBeforeUpdating = No. The overwrite box on the unpack page maps to
        // AskBeforeOverwriting in the same way.
        Click(page(pagePack), IDC_REPLACE_WITHOUT_ASKING);
        Click(page(pageUnpack), IDC_UNPACK_ARCHIVES_WITHOUT_PATHS);
        Click(page(pageUnpack), IDC_OVERWRITE_WITHOUT_ASKING);
        Click(page(pageSystem), IDC_DRAG_FROM_ARCHIVE);
        Click(page(pageSystem), IDC_UNPACK_WHILE_DRAGGING);
        Click(page(pageRefresh), IDC_REFRESH_ARCHIVE_TREE_EACH_ITEM);
        Click(page(pageRefresh), IDC_REFRESH_FILE_TREE_EACH_ITEM);
        Click(page(pageDragImage), IDC_DRAG_IMAGE_XP);
        Click(page(pageShowTooltips), IDC_TOOLTIPS_HISTORY_MENU);
        Click(page(pageShowTooltips), IDC_TOOLTIPS_TOOLBARS);
        // Both numbers lie within 5 to 20; 20 is the upper end. A value outside would hold the
        // dialog open and bring up a message that this test does not expect.
        Type(page(pageHistory), IDC_ARCHIVE_HISTORY_STEPS, "12");
        Type(page(pageHistory), IDC_FILE_HISTORY_STEPS, "20");
        Click(page(pageQuickAccess), IDC_QUICK_ACCESS_FILES);
        wxWindow* creation = page(pageCreation);
        Click(creation, CCreationOptions::IDC_ASK_BEFORE_CREATION);
        // The method is set before the level because a change of method refills the level list and
        // moves its selection. Each button is clicked before its list since Choose fails on a
        // disabled list.
        Click(creation, CCreationOptions::IDC_ALWAYS_USE_METHOD);
        Choose(creation, CCreationOptions::IDC_METHOD_LIST, 3);
        Click(creation, CCreationOptions::IDC_ALWAYS_USE_LEVEL);
        // Entry 9 is stored as level 9, so the list for this method starts at level 0. For BZIP2
        // the list starts at 1, and position and level would differ by one.
        Choose(creation, CCreationOptions::IDC_LEVEL_LIST, 9);
        wxWindow* encryption = page(pageEncryption);
        Choose(encryption, CEncryptionOptions::IDC_METHOD_LIST, 3);
        // The rule buttons are disabled until rules are in use, and Click fails on a disabled
        // control, so this box must come before the rule.
        Click(encryption, CEncryptionOptions::IDC_USE_RULES);
        Click(encryption, CEncryptionOptions::IDC_RULE_STRONG);
        Click(dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(options.m_bQuickAccessChanged);
    EXPECT_FALSE(AreToolBarTooltipsShown());
    // The tool bar tooltip switch belongs to the whole process and OK has just turned it off. It
    // is put back so that later tests start with it on.
    ShowToolBarTooltips(true);

    std::map<std::string, std::string> keys = ReadKeys(home.OptionsFile());
    // Looking up a key that is absent from the file gives an empty string, so a missing key fails
    // the comparison below and prints its name.
    const std::pair<const char*, const char*> expected[] = {
        {"[Creation and adding]AskBeforeCreation", "Yes"},
        {"[Creation and adding]CompressionLevel", "9"},
        {"[Creation and adding]CompressionMethod", "3"},
        {"[Creation and adding]ArchivingPlan", "Empty"},
        {"[Creation and adding]UseMethod", "Yes"},
        {"[Creation and adding]UsePlan", "No"},
        {"[Encryption]EnableEncryption", "Yes"},
        {"[Encryption]EncryptionMethod", "3"},
        {"[Encryption]EnableRulesForPasswords", "Yes"},
        {"[Encryption]RuleForPasswords", "3"},
        {"[Pack]PackFilesWithoutPaths", "No"},
        {"[Pack]PackFoldersWithoutPaths", "Yes"},
        {"[Pack]AskBeforeUpdating", "No"},
        {"[Unpack]UnpackFilesWithoutPaths", "Yes"},
        {"[Unpack]UnpackArchivesWithoutPaths", "Yes"},
        {"[Unpack]AskBeforeOverwriting", "No"},
        {"[System]EnableDraggingFromArchiveToOtherApplications", "No"},
        {"[System]EnableDraggingToArchiveFromOtherApplications", "Yes"},
        {"[System]EnableUnpackingArchivesWhileDraggingFromOtherApplications", "No"},
        {"[System]EnableDoubleClickToOpenAFileFromArchive", "Yes"},
        {"[Interface]RefreshArchiveBrowserTreeWithAddingOfEachItem", "Yes"},
        {"[Interface]RefreshFileBrowserTreeWithAddingOfEachItem", "Yes"},
        {"[Interface]DraggingImageForModeClearType", "0"},
        {"[Interface]EnableShowTooltipForToolbars", "No"},
        {"[Interface]EnableShowTooltipForBackOrForwardMenu", "Yes"},
        {"[Interface]EnableShowTooltipForBookmarksMenu", "Yes"},
        {"[Interface]ArchiveHistoryStepsShown", "12"},
        {"[Interface]FileHistoryStepsShown", "20"},
        {"[Interface]ShowArchivesInQuickAccessArchiveBrowser", "Yes"},
        {"[Interface]ShowFilesInQuickAccessFileBrowser", "No"},
        {"[Plans]Plan#02", "Max compression"},
        {"[Plan#03]MP3#0,0", "1"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(keys[key], value) << key;
}

// Saving fails while the dialog still closes normally: the caller gets wxID_OK, and the user
// learns of the failure from one error box.
TEST(OptionsDialog, OkThatCannotWriteTheFileSaysSo)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    // A file where the options folder belongs.
    const CString folder = home.Config() + L"/Vesk Systems/Vesk-ZIP Archiver";
    // The folder is removed and a plain file takes its name, so the options file can no longer be
    // created below it. The options were loaded before this and stay usable in memory.
    ASSERT_EQ(RunCommand({"rm", "-r", folder.ToUtf8()}), 0);
    home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver", "not a folder");
    std::vector<MESSAGE> messages;
    int result = RunOptions(options, [](COptions* dialog) { Click(dialog, wxID_OK); }, CAnswerMessage(&messages));
    EXPECT_EQ(result, wxID_OK);
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 tests for a prefix. The text after it depends on the system's error,
    // so the next line asks only that some reason follows.
    EXPECT_EQ(messages[0].text.rfind("The options could not be saved.\n", 0), 0u) << messages[0].text;
    EXPECT_GT(messages[0].text.size(), std::string("The options could not be saved.\n").size());
    EXPECT_EQ(messages[0].icon, wxICON_ERROR);
}

// One opening of the creation page: options set before, what the step does, and what OK stores.
TEST(OptionsDialog, CreationPageLevelsFollowTheMethod)
{
    CScratchHome home;
    struct CASE
    {
        // The fields are the label, then the options before opening, the step, the button to
        // press, and the options expected afterwards. With ok false the dialog is cancelled, and
        // the stored values should equal the starting ones.
        const char* name;
        // Methods run in list order: 0 Store, 1 DEFLATE, 2 BZIP2, 3 LZMA, 4 PPMd, with -1 for
        // asking. For the level, -1 stands for the default and -2 for asking; other values are the
        // level itself, or the order for PPMd.
        int method, level;
        bool useMethod;
        std::function<void(wxWindow*)> step;
        bool ok;
        int storedMethod, storedLevel;
        bool storedUseMethod, storedUsePlan;
    };
    using C = CCreationOptions;
    // Asks the page for its level list, where the tests need both the entries and the selection.
    auto level = [](wxWindow* page) { return static_cast<CCreationOptions*>(page)->m_wndLevel; };
    const CASE cases[] = {
        {"PPMd order 8 opens as an order and saves 8", 4, 8, true,
         [&](wxWindow* page) {
             // PPMd has a model order where the other methods have a level, so the group and its
             // buttons change their texts as soon as the page opens with method 4.
             EXPECT_EQ(static_cast<wxStaticBox*>(page->FindWindow(C::IDC_LEVEL_GROUP))->GetLabel(), "Model order");
             EXPECT_EQ(page->FindWindow(C::IDC_ALWAYS_USE_LEVEL)->GetLabel(), "Always use order");
             EXPECT_EQ(page->FindWindow(C::IDC_DEFAULT_LEVEL)->GetLabel(), "Default order");
             EXPECT_TRUE(IsChecked(page, C::IDC_ALWAYS_USE_LEVEL));
             EXPECT_EQ(level(page)->GetStringSelection(), "8 - default");
             EXPECT_TRUE(IsEnabled(page, C::IDC_LEVEL_LIST));
         },
         true, 4, 8, true, false},
        {"DEFLATE to BZIP2 refills 1 to 9 and saves 1", 1, 6, true,
         [&](wxWindow* page) {
             // The level does not carry over from DEFLATE. The list is refilled with 9 entries
             // from "1" to "9" and entry 0 is selected, so the 6 set before becomes 1 on OK
             // although the user picked no level.
             EXPECT_EQ(level(page)->GetStringSelection(), "6 - default");
             Choose(page, C::IDC_METHOD_LIST, 2);
             EXPECT_EQ(level(page)->GetCount(), 9u);
             EXPECT_EQ(level(page)->GetString(0), "1");
             EXPECT_EQ(level(page)->GetSelection(), 0);
             EXPECT_EQ(page->FindWindow(C::IDC_LEVEL_GROUP)->GetLabel(), "Compression level");
         },
         true, 2, 1, true, false},
        {"PPMd back to LZMA sets the level texts back", 4, -1, true,
         [&](wxWindow* page) {
             // With level -1 the default button is checked and the list is disabled. The list
             // still follows the method and comes to show "5 - default", yet OK stores -1 and not
             // 5, because the button decides.
             EXPECT_FALSE(IsEnabled(page, C::IDC_LEVEL_LIST));
             Choose(page, C::IDC_METHOD_LIST, 3);
             EXPECT_EQ(page->FindWindow(C::IDC_DEFAULT_LEVEL)->GetLabel(), "Default compression");
             EXPECT_EQ(level(page)->GetStringSelection(), "5 - default");
         },
         true, 3, -1, true, false},
        {"Store disables the level group and keeps the checked level button", 1, -1, true,
         [&](wxWindow* page) {
             // Store has no level, so all four controls are disabled, but the checked button is
             // not lost. Going to DEFLATE and back shows that the group recovers, and OK stores
             // method 0 with the level still -1.
             Choose(page, C::IDC_METHOD_LIST, 0);
             for (int id : {C::IDC_ALWAYS_USE_LEVEL, C::IDC_DEFAULT_LEVEL, C::IDC_ASK_LEVEL, C::IDC_LEVEL_LIST})
                 EXPECT_FALSE(IsEnabled(page, id)) << id;
             Choose(page, C::IDC_METHOD_LIST, 1);
             EXPECT_TRUE(IsEnabled(page, C::IDC_DEFAULT_LEVEL));
             Choose(page, C::IDC_METHOD_LIST, 0);
         },
         true, 0, -1, true, false},
        {"Asking for the method asks for the level too", 3, 9, true,
         [&](wxWindow* page) {
             // With the method left open there is no level list to choose from, so asking for the
             // level is checked along with it. OK stores -1 and -2 and clears the switch for a
             // fixed method.
             Click(page, C::IDC_ASK_METHOD);
             EXPECT_TRUE(IsChecked(page, C::IDC_ASK_LEVEL));
             for (int id : {C::IDC_METHOD_LIST, C::IDC_PLAN_LIST, C::IDC_ALWAYS_USE_LEVEL, C::IDC_LEVEL_LIST})
                 EXPECT_FALSE(IsEnabled(page, id)) << id;
         },
         true, -1, -2, false, false},
        {"A plan chosen and cancelled leaves the switches", 1, 6, true,
         [&](wxWindow* page) {
             // A plan brings its own method and level for each rule, so both lists are disabled.
             // Cancel then has to leave method 1 and level 6 in place, with the plan switch still
             // off.
             Click(page, C::IDC_ALWAYS_USE_PLAN);
             EXPECT_FALSE(IsEnabled(page, C::IDC_METHOD_LIST));
             EXPECT_FALSE(IsEnabled(page, C::IDC_LEVEL_LIST));
         },
         false, 1, 6, true, false},
    };
    // All cases share one scratch home, so each loads the file that the last OK wrote. The three
    // fields set below are the starting point of a case. The plan switch comes from the file and
    // stays off since the only case that turns it on is cancelled.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CVeskZipOptions options = LoadedOptions(home);
        options.m_nCompressionMethod = c.method;
        options.m_nCompressionLevel = c.level;
        options.m_bUseMethod = c.useMethod;
        RunOptions(options, [&](COptions* dialog) {
            c.step(dialog->GetPage(pageCreation));
            Click(dialog, c.ok ? wxID_OK : wxID_CANCEL);
        });
        EXPECT_EQ(options.m_nCompressionMethod, c.storedMethod);
        EXPECT_EQ(options.m_nCompressionLevel, c.storedLevel);
        // The flags are compared with zero so that a non-zero value matches true.
        EXPECT_EQ(options.m_bUseMethod != 0, c.storedUseMethod);
        EXPECT_EQ(options.m_bUsePlan != 0, c.storedUsePlan);
    }
}

// A disabled control still holds a value, and OK has to store that value and not reset it. The
// test first leaves encryption off, then switches it on from a state where the method is to be
// asked for.
TEST(OptionsDialog, EncryptionPageKeepsWhatItCannotShow)
{
    CScratchHome home;
    using E = CEncryptionOptions;
    // Encryption off with rules on: everything disabled, and OK keeps the rules.
    CVeskZipOptions options = LoadedOptions(home);
    // Method 2 and rule 3 are set while encryption is off, so the page has values to show in
    // controls that the user cannot reach.
    options.m_bEnableEncryption = 0;
    options.m_nEncryptionMethod = 2;
    options.m_bEnableRulesForPasswords = 1;
    options.m_nRuleForPasswords = 3;
    RunOptions(options, [](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageEncryption);
        for (int id : {E::IDC_METHOD_LIST, E::IDC_ALWAYS_USE_METHOD, E::IDC_ASK_METHOD, E::IDC_USE_RULES,
                       E::IDC_RULE_STRONG})
            EXPECT_FALSE(IsEnabled(page, id)) << id;
        // The checked rule stays visible although its button is disabled, which is how OK can
        // store 3 again.
        EXPECT_TRUE(IsChecked(page, E::IDC_RULE_STRONG));
        Click(dialog, wxID_OK);
    });
    EXPECT_FALSE(options.m_bEnableEncryption);
    EXPECT_EQ(options.m_nEncryptionMethod, 2);
    EXPECT_TRUE(options.m_bEnableRulesForPasswords);
    EXPECT_EQ(options.m_nRuleForPasswords, 3);

    // Asking for the method keeps the list disabled while encryption is switched back on.
    options.m_bEnableEncryption = 0;
    // The same options object is used again: -1 asks for the method, and rule 3 is still there
    // from the first part.
    options.m_nEncryptionMethod = -1;
    options.m_bEnableRulesForPasswords = 0;
    RunOptions(options, [](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageEncryption);
        // Turning encryption on does not enable everything. The method list stays off because
        // "ask" is checked, and the rule buttons stay off because rules are not in use.
        Click(page, E::IDC_ENABLE_ENCRYPTION);
        EXPECT_TRUE(IsChecked(page, E::IDC_ASK_METHOD));
        EXPECT_FALSE(IsEnabled(page, E::IDC_METHOD_LIST));
        EXPECT_FALSE(IsEnabled(page, E::IDC_RULE_LITE));
        Click(page, E::IDC_ALWAYS_USE_METHOD);
        EXPECT_TRUE(IsEnabled(page, E::IDC_METHOD_LIST));
        Click(dialog, wxID_OK);
    });
    EXPECT_TRUE(options.m_bEnableEncryption);
    // The stored method was -1, so the list had no earlier choice to return to and its first
    // entry, 0, is stored. With rules switched off, the earlier rule 3 becomes 0.
    EXPECT_EQ(options.m_nEncryptionMethod, 0);
    EXPECT_EQ(options.m_nRuleForPasswords, 0);
}

// Adding puts a plan into the page's working list before the editor opens, and Cancel in the
// editor has to remove both the plan and its rule. The OK of the outer dialog then saves the plans
// as they were.
TEST(ArchivingPlans, ANewPlanStartsWithItsDefaultRuleAndCancelTakesItOut)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    // A copy of the plan list, taken before the dialog works on the options.
    const std::vector<CString> plans = options.m_arrPlans.items();
    int result = RunOptions(
        options,
        [&](COptions* dialog) {
            wxWindow* page = dialog->GetPage(pageArchivingPlans);
            auto* rules = static_cast<CArchivingPlanOptions*>(page)->m_wndRules;
            EXPECT_EQ(Rows(rules).front(), "DEFAULT|DEFLATE|6|1");
            // The page never switches a rule.
            rules->CheckItem(1, false);
            EXPECT_TRUE(rules->IsItemChecked(1));
            // The editor opens inside this click and its step, given further down, has finished
            // before the next line reads the plan list. Three plans are left, without the
            // cancelled "#04".
            Click(page, CArchivingPlanOptions::IDC_ADD);
            EXPECT_EQ(PlanTexts(page), (std::vector<std::string>{"#01 For documents", "#02 Max compression", "#03 Fast"}));
            Click(dialog, wxID_OK);
        },
        CRunDialog<CEditPlan>([](CEditPlan* editor) {
            EXPECT_EQ(editor->GetTitle(), "Add Plan");
            // Plans 01 to 03 exist, so the new one gets 04. Its default rule starts as DEFLATE at
            // level 0, not at the 6 the first plan has.
            EXPECT_EQ(editor->m_wndNumber->GetValue(), "#04");
            EXPECT_EQ(editor->m_wndName->GetValue(), "New_plan_name");
            EXPECT_EQ(Rows(editor->m_wndRules), (std::vector<std::string>{"DEFAULT|DEFLATE|0|1"}));
            // The default rule cannot be cleared, so with no other rule there is nothing for this
            // button to do.
            EXPECT_FALSE(editor->m_btnClearAll->IsEnabled());
            Click(editor, CEditPlan::IDC_CANCEL);
        }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(options.m_arrPlans.items(), plans);
    EXPECT_EQ(ReadKeys(home.OptionsFile()).count("[Plans]Plan#04"), 0u);
}

// Fills the plan list to its limit of ten, tries one more, then frees a number in the middle and
// shows that the next plan takes it.
TEST(ArchivingPlans, NumbersStayWithinTenPlans)
{
    CScratchHome home;
    // Nine plans named P1 to P9 are written by hand. The "#0" in front of the number is right only
    // for one digit, so this loop cannot be stretched to a tenth plan.
    std::string file = "[Plans]\n";
    for (int plan = 1; plan <= 9; ++plan)
        file += "Plan#0" + std::to_string(plan) + "=P" + std::to_string(plan) + "\n";
    // Each plan gets its default rule, which a rule line spells as extension, "#", method, level
    // and check state: "DEFAULT#1,6=1" is DEFLATE at level 6, switched on.
    for (int plan = 1; plan <= 9; ++plan)
        file += "[Plan#0" + std::to_string(plan) + "]\nDEFAULT#1,6=1\n";
    CVeskZipOptions options = LoadedOptions(home, file);
    std::vector<MESSAGE> messages;
    // Makes an expectation for one opening of the editor: it checks the number offered and accepts
    // the plan. The lambda keeps only the pointer, which is enough for the string literals passed
    // here.
    auto addAs = [](const char* number) {
        return CRunDialog<CEditPlan>([number](CEditPlan* editor) {
            EXPECT_EQ(editor->m_wndNumber->GetValue(), number);
            Click(editor, CEditPlan::IDC_OK);
        });
    };
    RunOptions(
        options,
        [&](COptions* dialog) {
            wxWindow* page = dialog->GetPage(pageArchivingPlans);
            // The tenth plan goes to the end of the list, position 9, and becomes the selected
            // one.
            Click(page, CArchivingPlanOptions::IDC_ADD);
            EXPECT_EQ(PlanTexts(page).back(), "#10 New_plan_name");
            EXPECT_EQ(static_cast<CArchivingPlanOptions*>(page)->m_wndPlans->GetSelection(), 9);
            Click(page, CArchivingPlanOptions::IDC_ADD); // an eleventh
            EXPECT_EQ(PlanTexts(page).size(), 10u);
            // Position 2 is "#03 P3". The deletion asks first, and the expectation answers Yes,
            // leaving nine plans.
            Choose(page, CArchivingPlanOptions::IDC_PLAN_LIST, 2);
            Click(page, CArchivingPlanOptions::IDC_DELETE);
            EXPECT_EQ(PlanTexts(page).size(), 9u);
            // The number offered is the lowest free one, 03, and not 11. The expectations
            // therefore run: editor for #10, refusal of the eleventh, delete question, editor for
            // #03.
            Click(page, CArchivingPlanOptions::IDC_ADD);
            Click(dialog, wxID_OK);
        },
        addAs("#10"), CAnswerMessage(&messages), CAnswerMessage(&messages, wxID_YES), addAs("#03"));
    EXPECT_EQ(messages, (std::vector<MESSAGE>{
                            {"You cannot define more than 10 archiving plans.", "Error Adding Plan", wxICON_ERROR},
                            {"Are you sure you want to delete '#03 P3' plan?", "Confirm Plan Delete", wxICON_QUESTION}}));
    EXPECT_EQ(options.m_arrPlans.GetSize(), 10);
    std::map<std::string, std::string> keys = ReadKeys(home.OptionsFile());
    // Plan 03 carries the new name and no longer P3. Its rule has level 0, the start value of a
    // new plan, where the deleted plan had 6, so the old rule did not survive under the reused
    // number.
    EXPECT_EQ(keys["[Plans]Plan#03"], "New_plan_name");
    EXPECT_EQ(keys["[Plans]Plan#10"], "New_plan_name");
    EXPECT_EQ(keys["[Plan#03]DEFAULT#1,0"], "1");
}

// Begins with a single plan numbered 07. After it is deleted and a new one is cancelled, no plan
// and no rule may remain in memory, and the old rule must be gone from the file.
TEST(ArchivingPlans, DeletingTheLastPlanLeavesAnEmptyPageAndAddStartsAtOne)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home, "[Plans]\nPlan#07=Only\n[Plan#07]\nDEFAULT#1,6=1\n");
    std::vector<MESSAGE> messages;
    RunOptions(
        options,
        [&](COptions* dialog) {
            auto* page = static_cast<CArchivingPlanOptions*>(dialog->GetPage(pageArchivingPlans));
            Click(page, CArchivingPlanOptions::IDC_DELETE);
            // With no plan selected there are no rules to list, and editing and deleting have
            // nothing to act on.
            EXPECT_EQ(page->m_wndRules->GetItemCount(), 0);
            EXPECT_FALSE(page->m_btnEdit->IsEnabled());
            EXPECT_FALSE(page->m_btnDelete->IsEnabled());
            // The editor offers 01 because numbering looks for the lowest free number and does not
            // continue from 07. Esc then takes the plan out again, so the list is empty once more.
            Click(page, CArchivingPlanOptions::IDC_ADD);
            EXPECT_TRUE(PlanTexts(page).empty());
            Click(dialog, wxID_OK);
        },
        CAnswerMessage(&messages, wxID_YES), CRunDialog<CEditPlan>([](CEditPlan* editor) {
            EXPECT_EQ(editor->m_wndNumber->GetValue(), "#01");
            // Esc is Cancel: the added plan goes again.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            editor->ProcessWindowEvent(escape);
        }));
    EXPECT_TRUE(options.m_arrPlans.IsEmpty());
    EXPECT_TRUE(options.m_arrPlanRules.IsEmpty());
    EXPECT_EQ(ReadKeys(home.OptionsFile()).count("[Plan#07]DEFAULT#1,6"), 0u);
}

// Takes the editor through texts it must refuse and through edits it must accept. The plan is then
// accepted in the editor, but the Options dialog is cancelled, so the changes may show on the page
// and must not reach the options.
TEST(ArchivingPlans, TheEditorRefusesWhatTheOptionsFileCannotHold)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    std::vector<MESSAGE> messages;
    using P = CEditPlan;
    RunOptions(
        options,
        [&](COptions* dialog) {
            // Selects the plan at position 1 and opens it. The editor's long step below has run
            // before the next line, which sees the new name and the one rule left.
            wxWindow* page = dialog->GetPage(pageArchivingPlans);
            Choose(page, CArchivingPlanOptions::IDC_PLAN_LIST, 1);
            Click(page, CArchivingPlanOptions::IDC_EDIT);
            EXPECT_EQ(PlanTexts(page)[1], "#02 Max");
            EXPECT_EQ(Rows(static_cast<CArchivingPlanOptions*>(page)->m_wndRules),
                      (std::vector<std::string>{"DEFAULT|BZIP2|1|1"}));
            Click(dialog, wxID_CANCEL);
        },
        CRunDialog<CEditPlan>([&](CEditPlan* editor) {
            EXPECT_EQ(editor->GetTitle(), "Edit Plan");
            EXPECT_EQ(editor->m_wndName->GetValue(), "Max compression");
            EXPECT_EQ(Rows(editor->m_wndRules),
                      (std::vector<std::string>{"DEFAULT|LZMA|9|1", "TXT|PPMd|16|1", "RTF|PPMd|16|1", "DOC|PPMd|16|1",
                                                "XLS|PPMd|16|1"}));
            Click(editor, P::IDC_ADD);
            // Only one group is open at a time: while an extension rule is being entered, the
            // controls of the default rule are disabled.
            EXPECT_FALSE(editor->m_wndDefMethod->IsEnabled());
            EXPECT_EQ(editor->m_wndExtension->GetValue(), "New_Ext");
            // Extensions are compared without regard to case, so "txt" collides with the TXT rule.
            Type(editor, P::IDC_EXTENSION, "txt");
            Click(editor, P::IDC_APPLY_EXT); // refused: TXT is there
            Type(editor, P::IDC_EXTENSION, "t#x");
            Click(editor, P::IDC_APPLY_EXT); // refused: "#" splits the key
            // With the blanks cut and the case ignored this is the name of the default rule. It is
            // refused without a message, by disabling the button.
            Type(editor, P::IDC_EXTENSION, " default ");
            EXPECT_FALSE(editor->m_btnApplyExt->IsEnabled());
            // The refused entries left the group open, so the next text can be typed at once. The
            // extension is listed in upper case, BZIP2 starts at level 1, and a new rule begins
            // unchecked.
            Type(editor, P::IDC_EXTENSION, "new");
            Choose(editor, P::IDC_EXT_METHOD, 2);
            Click(editor, P::IDC_APPLY_EXT);
            EXPECT_EQ(Rows(editor->m_wndRules).back(), "NEW|BZIP2|1|0");

            // TXT applied to its own row is accepted, its check box kept.
            SelectRow(editor->m_wndRules, 1);
            Click(editor, P::IDC_EDIT);
            EXPECT_EQ(editor->m_wndExtension->GetValue(), "TXT");
            EXPECT_EQ(editor->m_wndExtLevel->GetStringSelection(), "16");
            EXPECT_EQ(editor->FindWindow(P::IDC_EXT_LEVEL_LABEL)->GetLabel(), "Order:");
            // Changing to LZMA replaces order 16 by the default level 5. Applying an unchanged
            // extension is no duplicate, because the rule being edited does not count against
            // itself.
            Choose(editor, P::IDC_EXT_METHOD, 3);
            Click(editor, P::IDC_APPLY_EXT);
            EXPECT_EQ(Rows(editor->m_wndRules)[1], "TXT|LZMA|5|1");

            // The default row: its own group, and its check box stays on.
            SelectRow(editor->m_wndRules, 0);
            // Every plan keeps its default rule, so the button to delete it is off and its
            // extension field cannot be edited.
            EXPECT_FALSE(editor->m_btnDelete->IsEnabled());
            Click(editor, P::IDC_EDIT);
            EXPECT_FALSE(editor->m_wndExtension->IsEnabled());
            Choose(editor, P::IDC_DEF_METHOD, 2);
            Click(editor, P::IDC_APPLY_DEF);
            // The two calls differ: row 0 is the default rule, which turns itself on again, while
            // row 5 is NEW, after DEFAULT, TXT, RTF, DOC and XLS, and keeps the new state.
            editor->m_wndRules->CheckItem(0, false);
            editor->m_wndRules->CheckItem(5, true);
            EXPECT_EQ(Rows(editor->m_wndRules)[0], "DEFAULT|BZIP2|1|1");
            EXPECT_EQ(Rows(editor->m_wndRules)[5], "NEW|BZIP2|1|1");

            // Clearing removes the extension rules and leaves the default rule as edited, with
            // BZIP2 at level 1.
            Click(editor, P::IDC_CLEAR_ALL);
            EXPECT_EQ(Rows(editor->m_wndRules), (std::vector<std::string>{"DEFAULT|BZIP2|1|1"}));
            EXPECT_FALSE(editor->m_btnClearAll->IsEnabled());

            // A name of blanks counts as empty. The editor reports it and stays open, which the
            // return code 0 shows, and the next OK succeeds with "Max".
            Type(editor, P::IDC_NAME, "  ");
            Click(editor, P::IDC_OK);
            EXPECT_EQ(editor->GetReturnCode(), 0);
            Type(editor, P::IDC_NAME, "Max");
            Click(editor, P::IDC_OK);
        }),
        CAnswerMessage(&messages), CAnswerMessage(&messages), CAnswerMessage(&messages));
    // There are three messages for four refusals, because " default " is stopped by the disabled
    // button alone.
    EXPECT_EQ(messages,
              (std::vector<MESSAGE>{
                  {"This extension already exists. Specify a different extension.", "Error Adding Extension", wxICON_ERROR},
                  {"The extension contains characters that cannot be used.", "Error Adding Extension", wxICON_ERROR},
                  {"The plan name cannot be empty.", kCaption, wxICON_EXCLAMATION}}));
    // Cancelled: the edited working lists never reached the plans.
    EXPECT_EQ(options.m_arrPlans[1], CString(L"#02 Max compression"));
    // The number of rules of the three plans, 34 in total. The middle 5 are the rules of plan 02
    // seen in the editor: DEFAULT, TXT, RTF, DOC and XLS.
    EXPECT_EQ(options.m_arrPlanRules.GetSize(), 13 + 5 + 16);
}

// Follows a plan the whole way: made in the editor, saved to the file, loaded and chosen on the
// creation page, turned into a map from extension to method, and used by the packer. The archive
// is read back with 7z, a separate program, so the result does not rest on the packer's own word.
TEST(ArchivingPlans, APlanMadeInTheEditorPacksByItsRules)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    using P = CEditPlan;
    // Adds one extension rule and switches it on. Applying puts the rule at the end, unchecked, so
    // the last row is the one to check.
    auto addRule = [](CEditPlan* editor, const char* extension, int method) {
        Click(editor, P::IDC_ADD);
        Type(editor, P::IDC_EXTENSION, extension);
        Choose(editor, P::IDC_EXT_METHOD, method);
        Click(editor, P::IDC_APPLY_EXT);
        editor->m_wndRules->CheckItem(editor->m_wndRules->GetItemCount() - 1, true);
    };
    RunOptions(
        options,
        [](COptions* dialog) {
            Click(dialog->GetPage(pageArchivingPlans), CArchivingPlanOptions::IDC_ADD);
            Click(dialog, wxID_OK);
        },
        CRunDialog<CEditPlan>([&](CEditPlan* editor) {
            Type(editor, P::IDC_NAME, "Docs test");
            // The default rule is set to method 3, LZMA, whose level becomes 5 without being
            // chosen. Files with no rule of their own will be packed this way.
            SelectRow(editor->m_wndRules, 0);
            Click(editor, P::IDC_EDIT);
            Choose(editor, P::IDC_DEF_METHOD, 3);
            Click(editor, P::IDC_APPLY_DEF);
            addRule(editor, "doc", 0);
            addRule(editor, "txt", 4);
            addRule(editor, "bin", 1); // added, left unused
            // Rows are DEFAULT, DOC, TXT and BIN, so 3 is BIN. The helper had switched it on, and
            // here it is turned off again, to see that the file keeps an unused rule and packing
            // ignores it.
            editor->m_wndRules->CheckItem(3, false);
            Click(editor, P::IDC_OK);
        }));
    std::map<std::string, std::string> keys = ReadKeys(home.OptionsFile());
    EXPECT_EQ(keys["[Plans]Plan#04"], "Docs test");
    const std::string text = ReadWithConfigParser(home.OptionsFile());
    // The rule lines must stand together and in list order. The levels were filled in by the
    // editor: 0 for Store, order 8 for PPMd and level 6 for DEFLATE, and the trailing 0 marks BIN
    // as unused.
    EXPECT_NE(text.find("[Plan#04]\nDEFAULT#3,5=1\nDOC#0,0=1\nTXT#4,8=1\nBIN#1,6=0\n"), std::string::npos) << text;

    // Chosen on the creation page at the next opening.
    CVeskZipOptions reopened = LoadedOptions(home);
    // Position 3 is the fourth plan. The button comes first since the plan list may be used only
    // when a plan is wanted.
    RunOptions(reopened, [](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageCreation);
        Click(page, CCreationOptions::IDC_ALWAYS_USE_PLAN);
        Choose(page, CCreationOptions::IDC_PLAN_LIST, 3);
        Click(dialog, wxID_OK);
    });
    EXPECT_TRUE(reopened.m_bUsePlan);
    // Only the number of the plan is stored, without its name.
    EXPECT_EQ(reopened.m_strArchivingPlan, CString(L"#04"));
    // Copied into a sorted map so that the comparison does not depend on the order of entries. BIN
    // is missing because its rule is unchecked.
    std::map<CString, CString> map(reopened.m_mapPlanMethods.begin(), reopened.m_mapPlanMethods.end());
    EXPECT_EQ(map, (std::map<CString, CString>{{L"DEFAULT", L"3,5"}, {L"DOC", L"0,0"}, {L"TXT", L"4,8"}}));

    CScratchFolder scratch;
    const std::string text1(20000, 'a');
    CZipPacker packer;
    const CString archive = scratch / L"plan.zip";
    ASSERT_TRUE(packer.CreateArchive(archive));
    // The method and level here apply when no extension map is in use. c.bin comes out as LZMA,
    // which shows that the DEFAULT entry of the map takes their place.
    INIPACK ini;
    ini.bFilesWithoutPaths = 1;
    ini.nMethod = 8;
    ini.nLevel = 6;
    ini.bUseExtensionMap = 1;
    packer.SetIni(ini);
    // The packer is handed the address of the map, so the reopened options must live until packing
    // is over.
    packer.SetMapExtensionToMethod(&reopened.m_mapPlanMethods);
    for (const wchar_t* name : {L"a.doc", L"b.txt", L"c.bin"})
        ASSERT_TRUE(packer.AddFileToArchive(scratch.WriteFile(name, text1))) << packer.GetDetailedErrorMessage().ToUtf8();
    // The archive is closed before 7z reads it; until then the zip's central directory is not in
    // place.
    ASSERT_TRUE(packer.CloseArchive());
    std::string listing;
    // Needs the 7z program on the machine. With -slt each entry is printed as "name = value"
    // lines, the path ahead of the method.
    ASSERT_EQ(RunCommand({"7z", "l", "-slt", archive.ToUtf8()}, &listing), 0) << listing;
    std::map<std::string, std::string> methods;
    std::string path;
    for (const std::string& line : SplitLines(listing)) {
        // The prefixes "Path = " and "Method = " are 7 and 9 characters long. A method is cut at
        // the first colon so that parameters after the name are dropped. With no colon the count
        // becomes huge and substr takes the rest of the line.
        if (line.rfind("Path = ", 0) == 0)
            path = line.substr(7);
        else if (line.rfind("Method = ", 0) == 0)
            methods[path] = line.substr(9, line.find_first_of(":", 9) - 9);
    }
    EXPECT_EQ(methods, (std::map<std::string, std::string>{{"a.doc", "Store"}, {"b.txt", "PPMd"}, {"c.bin", "LZMA"}}));
}

// Runs the command in a real main frame, to see which changes bring up the advice to restart and
// which take effect at once. The blocks build on each other: each starts from the options the one
// before it left.
TEST(OptionsCommand, RestartNoticeOnlyForStartUpSettings)
{
    CScratchHome home;
    CMainFrame* frame = StartTestFrame([](CMainFrame* f) {
        return f->GetMainSplitter() && f->GetMainSplitter()->IsShownOnScreen();
    });
    ASSERT_NE(frame, nullptr);
    // Sends the menu command to the frame. The dialog is modal, so the call returns when the
    // dialog and any notice after it are done.
    auto command = [frame] {
        wxCommandEvent event(wxEVT_MENU, ID_TOOLS_OPTIONS);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    // Two edits, one of a kind that calls for a restart and one that does not. Used only with
    // Cancel, where neither may have an effect.
    auto toggleQuickAccess = [](COptions* dialog) {
        Click(dialog->GetPage(pageQuickAccess), IDC_QUICK_ACCESS_ARCHIVE_FOLDERS);
        Click(dialog->GetPage(pagePack), IDC_PACK_FILES_WITHOUT_PATHS);
    };
    const std::string before = CScratchFolder::ReadFile(home.OptionsFile());
    {
        // Cancel after edits: the file byte for byte, no notice.
        wxTEST_DIALOG(command(), CRunDialog<COptions>([&](COptions* dialog) {
                          toggleQuickAccess(dialog);
                          Click(dialog, wxID_CANCEL);
                      }));
        EXPECT_EQ(CScratchFolder::ReadFile(home.OptionsFile()), before);
        EXPECT_TRUE(frame->m_bShowFoldersInQuickAccessArchiveBrowser);
    }
    {
        // OK with no change, and with a change that needs no restart.
        wxTEST_DIALOG(command(), CRunDialog<COptions>([](COptions* dialog) { Click(dialog, wxID_OK); }));
        wxTEST_DIALOG(command(), CRunDialog<COptions>([](COptions* dialog) {
                          Click(dialog->GetPage(pagePack), IDC_PACK_FILES_WITHOUT_PATHS);
                          Click(dialog, wxID_OK);
                      }));
        // The frame itself has the new value without a restart.
        EXPECT_FALSE(frame->m_bPackFilesWithoutPaths);
    }
    {
        // The same quick access edit as in the cancelled run, now confirmed. The notice opens
        // after the Options dialog closes, so its expectation comes second.
        std::vector<MESSAGE> messages;
        wxTEST_DIALOG(command(), CRunDialog<COptions>([&](COptions* dialog) {
                          Click(dialog->GetPage(pageQuickAccess), IDC_QUICK_ACCESS_ARCHIVE_FOLDERS);
                          Click(dialog, wxID_OK);
                      }),
                      CAnswerMessage(&messages));
        EXPECT_EQ(messages, (std::vector<MESSAGE>{{"For correct work with new options it is recommended to restart "
                                                   "Vesk-ZIP Archiver",
                                                   kCaption, wxICON_INFORMATION}}));
        EXPECT_FALSE(frame->m_bShowFoldersInQuickAccessArchiveBrowser);
        EXPECT_EQ(ReadKeys(home.OptionsFile())["[Interface]ShowFoldersInQuickAccessArchiveBrowser"], "No");
    }
    {
        // The tool bars' tips go off and come back together.
        wxToolBar* toolBar = frame->GetArchiveView()->m_wndDock->m_wndToolBar;
        // The number of tips before the switch is touched, to compare with at the end. At least 5
        // are required, since a tool bar without tips would make the later checks pass for
        // nothing.
        const int tips = CountShownToolBarTips(toolBar);
        EXPECT_GE(tips, 5);
        // Flips the switch, so the first use turns the tips off and the second turns them on.
        auto toggleTips = [](COptions* dialog) {
            Click(dialog->GetPage(pageShowTooltips), IDC_TOOLTIPS_TOOLBARS);
            Click(dialog, wxID_OK);
        };
        wxTEST_DIALOG(command(), CRunDialog<COptions>(toggleTips));
        EXPECT_EQ(CountShownToolBarTips(toolBar), 0);
        // A frame started with the tips off in the file shows none (the switch as a fresh start finds it).
        ShowToolBarTooltips(true);
        CMainFrame* second = StartTestFrame([](CMainFrame* f) { return f->GetMainSplitter() != nullptr; });
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(CountShownToolBarTips(second->GetArchiveView()->m_wndDock->m_wndToolBar), 0);
        CloseTestFrame(second);
        // The first frame's tool bar is still open and must get back exactly the tips it had.
        wxTEST_DIALOG(command(), CRunDialog<COptions>(toggleTips));
        EXPECT_EQ(CountShownToolBarTips(toolBar), tips);
    }
    // While an operation runs the command opens nothing (any dialog fails the test).
    frame->SetFindRunning(true, nullptr);
    command();
    // Ends the pretended search before the frame is closed, so that closing does not meet a
    // running operation.
    frame->SetFindRunning(false, nullptr);
    CloseTestFrame(frame);
}

} // namespace

namespace {

// A missing field gives a text of its own, so a wrong id cannot be mistaken for an empty field.
std::string FieldText(wxWindow* page, int id)
{
    auto* field = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
    return field ? field->GetValue().utf8_string() : std::string("<no field>");
}

// Null when the id is missing or belongs to another kind of control; callers that use the list
// directly check for that.
wxCheckListBox* CheckList(wxWindow* page, int id)
{
    return dynamic_cast<wxCheckListBox*>(page->FindWindow(id));
}

// The rows of a check list: "text|1" when checked, "text|0" when not.
std::vector<std::string> CheckRows(wxCheckListBox* list)
{
    // A null list gives no rows, so a comparison fails with a readable difference and does not
    // crash.
    std::vector<std::string> rows;
    for (unsigned row = 0; list && row < list->GetCount(); ++row)
        rows.push_back(list->GetString(row).utf8_string() + (list->IsChecked(row) ? "|1" : "|0"));
    return rows;
}

// The associations page's list: check boxes and icons in a list control.
wxListCtrl* CheckedListCtrl(wxWindow* page, int id)
{
    return dynamic_cast<wxListCtrl*>(page->FindWindow(id));
}

// Finds a row by its text, searching from the top, and flips its box. It does not set a fixed
// state, so the caller has to know how the row stands.
void CheckRow(wxListCtrl* list, const std::string& text)
{
    ASSERT_NE(list, nullptr);
    const long row = list->FindItem(-1, wxString::FromUTF8(text));
    ASSERT_NE(row, wxNOT_FOUND) << text;
    list->CheckItem(row, !list->IsItemChecked(row));
}

// The path of the link itself, not of the folder it points to, built the way the program lays out
// its linked folders under the application data folder.
CString SpecialFolderLink(const CVeskZipOptions& options, const wchar_t* name)
{
    return CLinkedFolders::GetLinkFolder(options.m_strAppDataFolder, CLinkedFolders::kSpecialFolders) + L"/" + name;
}

// Controls of the folder pages.
enum
{
    // These numbers repeat the window ids that the folder pages give their controls and must stay
    // equal to them. Otherwise FindWindow gives null and Click stops with the id it looked for.
    IDC_ENABLE_ONEDRIVE = 1089,
    IDC_ONEDRIVE_FOLDER = 1090,
    IDC_ENABLE_DESKTOP = 1146,
    IDC_DESKTOP_FOLDER = 1147,
    IDC_DESKTOP_BROWSE = 1148,
    IDC_ENABLE_ICLOUD_DRIVE = 1149,
    IDC_ICLOUD_DRIVE_FOLDER = 1150,
};

} // namespace

// Goes through the life of one folder link: made on OK, shown again after a restart, then removed.
// The folder it points to and the file in it must survive the removal.
TEST(OptionsDialog, DesktopPageMakesItsLinkOnOkAndRemovesOnlyTheLink)
{
    CScratchHome home;
    // The desktop folder has a name of its own and is declared in user-dirs.dirs, so the page can
    // find it only by reading that file. Looking for "Desktop" under the home would fail.
    home.Scratch().WriteFile(L"home/Schreibtisch/keep.txt", "keep");
    home.Scratch().WriteFile(L"config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    const std::string desktop = (home.Home() + L"/Schreibtisch").ToUtf8();
    CVeskZipOptions options = LoadedOptions(home);
    int result = RunOptions(options, [&](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageDesktop);
        EXPECT_FALSE(IsChecked(page, IDC_ENABLE_DESKTOP));
        EXPECT_FALSE(IsEnabled(page, IDC_DESKTOP_FOLDER));
        EXPECT_FALSE(IsEnabled(page, IDC_DESKTOP_BROWSE));
        SelectPage(dialog, L"Desktop");
        // Checking the box opens the field and the chooser button and fills in the folder that was
        // found.
        Click(page, IDC_ENABLE_DESKTOP);
        EXPECT_TRUE(IsEnabled(page, IDC_DESKTOP_FOLDER));
        EXPECT_TRUE(IsEnabled(page, IDC_DESKTOP_BROWSE));
        EXPECT_EQ(FieldText(page, IDC_DESKTOP_FOLDER), desktop);
        // The page's chooser; cancelled, it leaves the field alone.
        wxTEST_DIALOG(Click(page, IDC_DESKTOP_BROWSE), CRunDialog<wxDirDialog>([&](wxDirDialog* chooser) {
                          EXPECT_EQ(chooser->GetMessage(), "Choose Desktop user folder");
                          chooser->SetReturnCode(wxID_CANCEL);
                      }));
        EXPECT_EQ(FieldText(page, IDC_DESKTOP_FOLDER), desktop);
        Click(dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    std::string target;
    // readlink prints the link's own target followed by a line break, which explains the "\n" in
    // the comparison.
    ASSERT_EQ(RunCommand({"readlink", SpecialFolderLink(options, L"Desktop").ToUtf8()}, &target), 0);
    EXPECT_EQ(target, desktop + "\n");
    EXPECT_TRUE(options.m_bDesktopChanged);
    std::map<std::string, std::string> keys = ReadKeys(home.OptionsFile());
    EXPECT_EQ(keys["[SpecialFolders]EnableDesktop"], "Yes");
    EXPECT_EQ(keys["[SpecialFolders]DesktopUserFolder"], desktop);

    // A later start shows the page on with its folder; switched off, only the link goes.
    CVeskZipOptions restarted = LoadedOptions(home);
    // A second options object reads the file that the first OK wrote, so what the page shows has
    // come through the disk.
    result = RunOptions(restarted, [&](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageDesktop);
        EXPECT_TRUE(IsChecked(page, IDC_ENABLE_DESKTOP));
        EXPECT_EQ(FieldText(page, IDC_DESKTOP_FOLDER), desktop);
        Click(page, IDC_ENABLE_DESKTOP);
        EXPECT_FALSE(IsEnabled(page, IDC_DESKTOP_FOLDER));
        EXPECT_EQ(FieldText(page, IDC_DESKTOP_FOLDER), desktop); // switching off keeps the text
        Click(dialog, wxID_OK);
    });
    ASSERT_EQ(result, wxID_OK);
    EXPECT_TRUE(restarted.m_bDesktopChanged);
    // The link is gone and the file behind it is still readable: the removal did not follow the
    // link.
    EXPECT_FALSE(GetFileStatus(SpecialFolderLink(options, L"Desktop")).bExists);
    EXPECT_EQ(CScratchFolder::ReadFile(home.Home() + L"/Schreibtisch/keep.txt"), "keep");
    keys = ReadKeys(home.OptionsFile());
    EXPECT_EQ(keys["[SpecialFolders]EnableDesktop"], "No");
    // The field kept its text while the dialog was open, but once the page is off OK stores an
    // empty folder.
    EXPECT_EQ(keys["[SpecialFolders]DesktopUserFolder"], "");
}

// Covers two kinds of failure. A folder that does not exist holds the dialog open until it is
// corrected, while a link that cannot be made is found during OK, reported, and leaves the other
// pages to finish.
TEST(OptionsDialog, FolderPageWithoutAFolderIsRefusedAndALinkErrorStopsOnlyItsPage)
{
    CScratchHome home;
    // Writing a file creates the folder around it. Desktop and iCloudDrive are there to be found;
    // no OneDrive folder is made.
    home.Scratch().WriteFile(L"home/Videos/v.txt", "v");
    home.Scratch().WriteFile(L"home/Desktop/d.txt", "d");
    home.Scratch().WriteFile(L"home/iCloudDrive/i.txt", "i");
    const std::string icloud = (home.Home() + L"/iCloudDrive").ToUtf8();
    CVeskZipOptions options = LoadedOptions(home);
    std::vector<MESSAGE> messages;
    int result = RunOptions(
        options,
        [&](COptions* dialog) {
            // No OneDrive folder here: the box says so and leaves the field empty and open.
            wxWindow* oneDrive = dialog->GetPage(pageOneDrive);
            SelectPage(dialog, L"OneDrive");
            // The search for the folder fails and gives the first of the five messages. The box
            // stays on and the field opens for typing.
            Click(oneDrive, IDC_ENABLE_ONEDRIVE);
            EXPECT_TRUE(IsEnabled(oneDrive, IDC_ONEDRIVE_FOLDER));
            EXPECT_EQ(FieldText(oneDrive, IDC_ONEDRIVE_FOLDER), "");
            // Leaving the page and OK are refused; a relative path or a file is no folder either.
            SelectPage(dialog, L"Pack");
            EXPECT_EQ(dialog->GetShownPage(), pageOneDrive);
            Type(oneDrive, IDC_ONEDRIVE_FOLDER, "home");
            Click(dialog, wxID_OK);
            Type(oneDrive, IDC_ONEDRIVE_FOLDER, wxString::FromUTF8((home.Home() + L"/Videos/v.txt").ToUtf8()));
            Click(dialog, wxID_OK);
            EXPECT_EQ(dialog->GetReturnCode(), 0);
            // Switched off, the page no longer needs a folder and stops blocking OK.
            Click(oneDrive, IDC_ENABLE_ONEDRIVE);

            // The cloud-drive link folder cannot be made: iCloud Drive fails, Desktop after it is still made.
            home.Scratch().WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/CloudDrives", "in the way");
            Click(dialog->GetPage(pageiCloudDrive), IDC_ENABLE_ICLOUD_DRIVE);
            EXPECT_EQ(FieldText(dialog->GetPage(pageiCloudDrive), IDC_ICLOUD_DRIVE_FOLDER), icloud);
            Click(dialog->GetPage(pageDesktop), IDC_ENABLE_DESKTOP);
            // This OK passes the checks, and then the iCloud link fails with the fifth message.
            // The dialog still ends with wxID_OK.
            Click(dialog, wxID_OK);
        },
        CAnswerMessage(&messages), CAnswerMessage(&messages), CAnswerMessage(&messages), CAnswerMessage(&messages),
        CAnswerMessage(&messages));
    EXPECT_EQ(result, wxID_OK);
    ASSERT_EQ(messages.size(), 5u);
    const MESSAGE missing{"The folder specified for OneDrive does not exist.", kCaption, wxICON_EXCLAMATION};
    EXPECT_EQ(messages[0],
              (MESSAGE{"OneDrive user folder is not found. Specify its location manually.", kCaption, wxICON_ERROR}));
    EXPECT_EQ(messages[1], missing);
    EXPECT_EQ(messages[2], missing);
    EXPECT_EQ(messages[3], missing);
    EXPECT_EQ(messages[4].text.rfind("Cannot create link to the iCloud Drive.\n\n", 0), 0u) << messages[4].text;
    EXPECT_EQ(messages[4].caption, "Error Creating Link");
    EXPECT_EQ(messages[4].icon, wxICON_ERROR);
    // A page whose link could not be made is stored as off and not reported as changed, so the
    // options do not claim a link that is not there.
    EXPECT_FALSE(options.m_bEnableiCloudDrive);
    EXPECT_FALSE(options.m_biCloudDriveChanged);
    // The desktop link is made after the failure and points to the folder in the scratch home.
    EXPECT_EQ(ReadLinkTarget(SpecialFolderLink(options, L"Desktop")), home.Home() + L"/Desktop");
    EXPECT_TRUE(options.m_bDesktopChanged);
    std::map<std::string, std::string> keys = ReadKeys(home.OptionsFile());
    EXPECT_EQ(keys["[CloudDrives]EnableiCloudDrive"], "No");
    EXPECT_EQ(keys["[CloudDrives]EnableOneDrive"], "No");
    EXPECT_EQ(keys["[SpecialFolders]EnableDesktop"], "Yes");
}

// Custom archive types are kept as one text each: description, "#", extension, "=" and the check
// state. The test watches when Add is allowed, what it refuses and what is stored.
TEST(OptionsDialog, CustomArchivesPageAddsRefusesAndStoresRows)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    // Put in after loading, in the stored form; the page shows it as "Old one (*.old)" with its
    // box checked.
    options.m_arrCustomArchives.Add(L"Old one#old=1");
    std::vector<MESSAGE> messages;
    int result = RunOptions(
        options,
        [&](COptions* dialog) {
            using P = CCustomArchivesOptions;
            wxWindow* page = dialog->GetPage(pageCustomArchives);
            wxCheckListBox* list = CheckList(page, P::IDC_CUSTOM_ARCHIVES);
            EXPECT_EQ(CheckRows(list), (std::vector<std::string>{"Old one (*.old)|1"}));
            EXPECT_FALSE(IsEnabled(page, P::IDC_CUSTOM_ADD));
            // Add needs both texts, and a description of blanks does not count. It stays disabled
            // until the third entry.
            Type(page, P::IDC_CUSTOM_EXTENSION, " .abc ");
            EXPECT_FALSE(IsEnabled(page, P::IDC_CUSTOM_ADD));
            Type(page, P::IDC_CUSTOM_DESCRIPTION, "   ");
            EXPECT_FALSE(IsEnabled(page, P::IDC_CUSTOM_ADD));
            Type(page, P::IDC_CUSTOM_DESCRIPTION, "My archive");
            // The blanks and the leading dot are cut from " .abc ", so the row reads "*.abc". A
            // new row starts unchecked, and both fields are emptied, which disables Add again.
            Click(page, P::IDC_CUSTOM_ADD);
            EXPECT_EQ(CheckRows(list), (std::vector<std::string>{"Old one (*.old)|1", "My archive (*.abc)|0"}));
            EXPECT_EQ(FieldText(page, P::IDC_CUSTOM_EXTENSION), "");
            EXPECT_FALSE(IsEnabled(page, P::IDC_CUSTOM_ADD));
            // The same extension in upper case is refused; the typed texts stay.
            Type(page, P::IDC_CUSTOM_EXTENSION, "ABC");
            Type(page, P::IDC_CUSTOM_DESCRIPTION, "Again");
            Click(page, P::IDC_CUSTOM_ADD);
            EXPECT_EQ(list->GetCount(), 2u);
            EXPECT_EQ(FieldText(page, P::IDC_CUSTOM_EXTENSION), "ABC");
            // Texts the options file could not keep are refused too.
            Type(page, P::IDC_CUSTOM_EXTENSION, "x=y");
            Click(page, P::IDC_CUSTOM_ADD);
            EXPECT_EQ(list->GetCount(), 2u);
            // The selected row goes.
            list->SetSelection(0);
            Click(page, P::IDC_CUSTOM_REMOVE);
            EXPECT_EQ(CheckRows(list), (std::vector<std::string>{"My archive (*.abc)|0"}));
            Click(dialog, wxID_OK);
        },
        CAnswerMessage(&messages), CAnswerMessage(&messages));
    EXPECT_EQ(result, wxID_OK);
    ASSERT_EQ(messages.size(), 2u);
    // The message quotes the extension as typed and not as listed.
    EXPECT_EQ(messages[0], (MESSAGE{"The extension of 'ABC' already exists!", kCaption, wxICON_EXCLAMATION}));
    EXPECT_EQ(messages[1].icon, wxICON_EXCLAMATION);
    EXPECT_EQ(options.m_arrCustomArchives.GetSize(), 1);
    // The row in its stored form, still unchecked. In the file the part before "=" is the key and
    // the 0 is its value.
    EXPECT_EQ(options.m_arrCustomArchives.GetAt(0), CString(L"My archive#abc=0"));
    EXPECT_TRUE(options.m_bCustomArchivesChanged);
    EXPECT_EQ(ReadKeys(home.OptionsFile())["[Custom archives]My archive#abc"], "0");
}

// ZIP is not among the rows, so the user cannot switch it off, and it is the one type left when
// every box is cleared.
TEST(OptionsDialog, ArchiveTypesPageKeepsOnlyZipWhenNothingIsChecked)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    int result = RunOptions(options, [&](COptions* dialog) {
        wxCheckListBox* list = CheckList(dialog->GetPage(pageAddArchives), CAddArchivesOptions::IDC_ARCHIVE_TYPES);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 19u);
        EXPECT_EQ(list->GetString(0), "MS-Cabinet (*.cab)");
        EXPECT_EQ(list->GetString(18), "Check for self-extracting archive (*.exe)");
        // Check changes the box without sending an event, so OK has to read the boxes themselves
        // and not rely on earlier notifications.
        for (unsigned row = 0; row < list->GetCount(); ++row)
            list->Check(row, false);
        Click(dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // The list of enabled types holds ZIP alone and the 19 rows all move to the disabled list.
    // Only the archive types count as changed, the associations do not.
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetSize(), 1);
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetAt(0), CString(L"ZIP"));
    EXPECT_EQ(options.m_arrDisabledArchiveTypes.GetSize(), 19);
    EXPECT_TRUE(options.m_bArchiveTypesChanged);
    EXPECT_FALSE(options.m_bAssociationsChanged);
}

// With nothing registered the page is greyed apart from its activation box. OK still writes the
// menu switches to the file but must not create any service menu.
TEST(OptionsDialog, ShellExtensionPageIsInactiveAndKeepsItsSwitches)
{
    CScratchHome home;
    // The path of the helper program is process-wide, so it is set here and emptied again at the
    // end of the test.
    SetShellProgramPath(VESK_SHELL_PROGRAM);
    CVeskZipOptions options = LoadedOptions(home);
    // Two switches are turned off before the dialog opens, so that their values differ from the
    // others and can be followed through the page into the file.
    options.m_bFind = 0;
    options.m_bCascadedMenu = 0;
    int result = RunOptions(options, [&](COptions* dialog) {
        using P = CShellExtOptions;
        wxWindow* page = dialog->GetPage(pageShellExtension);
        wxCheckListBox* list = CheckList(page, P::IDC_SHELL_MENU_ITEMS);
        ASSERT_NE(list, nullptr);
        std::vector<std::string> rows = CheckRows(list);
        // Nine menu rows; position 4 is Find, the one turned off above.
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], "Add to archive...|1");
        EXPECT_EQ(rows[4], "Find|0");
        EXPECT_EQ(rows[8], "Extract here using file names for folders|1");
        // Nothing is registered: the activation box is off and, with it, the rows and both boxes.
        EXPECT_FALSE(IsChecked(page, P::IDC_ACTIVATE_SHELL_EXTENSION));
        EXPECT_TRUE(IsEnabled(page, P::IDC_ACTIVATE_SHELL_EXTENSION));
        // The unary plus turns each id into a plain int, so the list has a single element type.
        for (int id : {+P::IDC_SHELL_MENU_ITEMS, +P::IDC_CASCADED_MENU, +P::IDC_SHOW_ICONS})
            EXPECT_FALSE(IsEnabled(page, id)) << id;
        EXPECT_FALSE(IsChecked(page, P::IDC_CASCADED_MENU));
        EXPECT_TRUE(IsChecked(page, P::IDC_SHOW_ICONS));
        Click(dialog, wxID_OK);
    });
    SetShellProgramPath(CString());
    EXPECT_EQ(result, wxID_OK);
    // No activation change was asked for, so no change flag is set, although the switches
    // themselves are written below.
    EXPECT_FALSE(options.IsAnyChangeFlagSet());
    EXPECT_FALSE(PathExists(home.Data() + L"/kio"));
    std::map<std::string, std::string> keys = ReadKeys(home.OptionsFile());
    EXPECT_EQ(keys["[Shell extension]Find"], "No");
    EXPECT_EQ(keys["[Shell extension]CascadedMenu"], "No");
    EXPECT_EQ(keys["[Shell extension]ShowIcons"], "Yes");
    EXPECT_EQ(keys["[Shell extension]AddToArchive"], "Yes");
}

// The page registers the adapters for the user through veskzip-shell, its
// switches regenerate the service menus, and a refused step is reported.
TEST(OptionsDialog, ShellExtensionPageRegistersTheAdapters)
{
    // The steps build on each other in one scratch home: register, change a switch, meet a link in
    // place of an installed file, then register and remove again.
    CScratchHome home;
    SetShellProgramPath(VESK_SHELL_PROGRAM);
    using P = CShellExtOptions;
    const CString extractMenu = home.Data() + L"/kio/servicemenus/veskzip-extract.desktop";
    // Reads up to a zero byte, which for a text file is everything. A file that cannot be opened
    // gives an empty text, so an "is not in it" check is paired with one that shows the files
    // exist.
    auto fileText = [](const CString& path) {
        std::string text;
        std::ifstream in(path.ToUtf8(), std::ios::binary);
        std::getline(in, text, '\0');
        return text;
    };
    CVeskZipOptions options = LoadedOptions(home);
    std::vector<MESSAGE> messages;

    // Switched on with "Find" unchecked.
    EXPECT_EQ(RunOptions(options, [&](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageShellExtension);
        // The menu rows are disabled until activation is checked, so this has to come before the
        // change to Find. Files are written on OK, not on the click.
        Click(page, P::IDC_ACTIVATE_SHELL_EXTENSION);
        ASSERT_TRUE(IsEnabled(page, P::IDC_SHELL_MENU_ITEMS));
        CheckList(page, P::IDC_SHELL_MENU_ITEMS)->Check(4, false);
        Click(dialog, wxID_OK);
    }), wxID_OK);
    EXPECT_TRUE(IsShellExtensionRegistered());
    EXPECT_TRUE(PathExists(home.Data() + L"/thunarx-python/extensions/veskzip_menu.py"));
    // With Find off the extract menu must have no entry named invoke8. The submenu line is there
    // because the cascaded menu is still on.
    EXPECT_EQ(fileText(extractMenu).find("invoke8"), std::string::npos);
    EXPECT_NE(fileText(extractMenu).find("X-KDE-Submenu=Vesk-ZIP Archiver"), std::string::npos);

    // Active at the next opening; "Cascaded menu" off regenerates the service menus.
    EXPECT_EQ(RunOptions(options, [&](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageShellExtension);
        EXPECT_TRUE(IsChecked(page, P::IDC_ACTIVATE_SHELL_EXTENSION));
        // One switch changes while the extension stays active. The menu files are written anew
        // without the submenu line, and the registration holds.
        Click(page, P::IDC_CASCADED_MENU);
        Click(dialog, wxID_OK);
    }), wxID_OK);
    EXPECT_EQ(fileText(extractMenu).find("X-KDE-Submenu"), std::string::npos);
    EXPECT_TRUE(IsShellExtensionRegistered());

    // A link planted at one of our names: nothing is removed through it, and the page says why.
    const CString planted = home.Data() + L"/nemo-python/extensions/veskzip_menu.py";
    // The deletion must succeed, which also shows that registration had put a file here. A
    // symbolic link then takes its place.
    ASSERT_TRUE(DeleteFileW(planted));
    ASSERT_EQ(::symlink("/etc/hostname", planted.ToUtf8().c_str()), 0);
    // One replaced file is enough for the extension to count as not registered, even with the
    // other files in place. The next dialog therefore opens with the box off.
    EXPECT_FALSE(IsShellExtensionRegistered());
    EXPECT_EQ(RunOptions(options, [&](COptions* dialog) {
        wxWindow* page = dialog->GetPage(pageShellExtension);
        EXPECT_FALSE(IsChecked(page, P::IDC_ACTIVATE_SHELL_EXTENSION));
        Click(page, P::IDC_ACTIVATE_SHELL_EXTENSION);
        Click(dialog, wxID_OK);
    }, CAnswerMessage(&messages)), wxID_OK);
    ASSERT_EQ(messages.size(), 1u);
    // The fixed first line is followed by the reason, which has to name the symbolic link so that
    // the user knows what to remove.
    EXPECT_EQ(messages[0].text.rfind("Cannot modify the registry.\n", 0), 0u) << messages[0].text;
    EXPECT_NE(messages[0].text.find("symbolic link"), std::string::npos) << messages[0].text;
    EXPECT_EQ(messages[0].caption, kCaption);
    EXPECT_EQ(messages[0].icon, wxICON_INFORMATION);

    // lstat looks at the link itself, where stat would follow it to the target. The link must be
    // left as it was.
    struct stat link {};
    ASSERT_EQ(::lstat(planted.ToUtf8().c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));

    // Without the link it registers; switched off again, our files go.
    ASSERT_TRUE(DeleteFileW(planted));
    // The first pass turns the extension on and the second turns it off with the same click, so
    // the box and the registration both have to equal bOn after each pass.
    for (bool bOn : {true, false}) {
        EXPECT_EQ(RunOptions(options, [&](COptions* dialog) {
            wxWindow* page = dialog->GetPage(pageShellExtension);
            Click(page, P::IDC_ACTIVATE_SHELL_EXTENSION);
            EXPECT_EQ(IsChecked(page, P::IDC_ACTIVATE_SHELL_EXTENSION), bOn);
            Click(dialog, wxID_OK);
        }), wxID_OK);
        EXPECT_EQ(IsShellExtensionRegistered(), bOn);
    }
    SetShellProgramPath(CString());
    // Removal takes the service menu and the Python extension with it, both of which the first
    // part had installed.
    EXPECT_FALSE(PathExists(extractMenu));
    EXPECT_FALSE(PathExists(home.Data() + L"/thunarx-python/extensions/veskzip_menu.py"));
}

// The row of an extension before we take it: the program the desktop
// already opens its files with (one installed on this machine may hold
// RAR files), else "(no association)".
std::string UnassociatedRow(const char* extension, const std::string& mimeType)
{
    // The row format is a blank, the extension, two blanks and the program in brackets. It has to
    // match the list's text exactly, as CheckRow searches for it.
    std::string row = std::string(" ") + extension + "  (no association)";
    // The call hands over a reference or null. The name belongs to the object, so it is copied
    // into the row before the object is released.
    if (GAppInfo* info = g_app_info_get_default_for_type(mimeType.c_str(), FALSE)) {
        row = std::string(" ") + extension + "  (" + g_app_info_get_name(info) + ")";
        g_object_unref(info);
    }
    return row;
}

// Associates RAR on the associations page and ZIP on the system page in one OK. Taking over an
// extension also has to enable its archive type, which links two pages.
TEST(OptionsDialog, AssociatingRarAndZipThroughThePages)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    // Only ZIP is left enabled, so RAR must be switched on by the association and not by the
    // loaded file.
    options.m_arrEnabledArchiveTypes.RemoveAll();
    options.m_arrEnabledArchiveTypes.Add(L"ZIP");
    // The types are asked for and not written out, since their names come from the system's
    // database. An empty one would make the later checks meaningless, hence the asserts.
    const std::string rarType = GetExtensionMimeType(L".rar").ToUtf8();
    const std::string zipType = GetExtensionMimeType(L".zip").ToUtf8();
    ASSERT_FALSE(rarType.empty());
    ASSERT_FALSE(zipType.empty());
    // Worked out before the dialog opens, because OK changes the program that the desktop names
    // for the type.
    const std::string rarRow = UnassociatedRow(".RAR", rarType);
    int result = RunOptions(options, [&](COptions* dialog) {
        wxCheckListBox* archives = CheckList(dialog->GetPage(pageAddArchives), CAddArchivesOptions::IDC_ARCHIVE_TYPES);
        wxListCtrl* associations =
            CheckedListCtrl(dialog->GetPage(pageAddAssociations), CAddAssOptions::IDC_ASSOCIATIONS);
        ASSERT_NE(associations, nullptr);
        ASSERT_EQ(associations->GetItemCount(), 18);
        EXPECT_EQ(associations->GetItemText(1), rarRow);
        // Each row shows its file type's icon.
        wxListItem rar;
        // GetItem fills in only what the mask asks for, from the row given by the id. Without
        // these two calls the image would not be returned.
        rar.SetId(1);
        rar.SetMask(wxLIST_MASK_IMAGE);
        ASSERT_TRUE(associations->GetItem(rar));
        EXPECT_EQ(rar.GetImage(), CFileIconList::Get().GetFileIcon(L"x.RAR"));
        // The image is also compared with the shared icon list. This line rules out that both
        // merely agree on "no icon".
        EXPECT_GE(rar.GetImage(), 0);
        EXPECT_EQ(CheckRows(archives)[1], "RAR archive (*.rar)|0");
        CheckRow(associations, rarRow);
        EXPECT_FALSE(IsChecked(dialog->GetPage(pageSystem), IDC_ASSOCIATE_ZIP));
        Click(dialog->GetPage(pageSystem), IDC_ASSOCIATE_ZIP);
        Click(dialog, wxID_OK);
        // Read after OK, while the dialog object still exists. The RAR type was unchecked a few
        // lines earlier and has been checked by the association.
        EXPECT_EQ(CheckRows(archives)[1], "RAR archive (*.rar)|1");
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(options.m_bAssociationsChanged);
    EXPECT_TRUE(options.m_bArchiveTypesChanged);
    EXPECT_TRUE(options.m_bZipAssociationChanged);
    // RAR is added behind ZIP, which keeps its place at the front.
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetSize(), 2);
    EXPECT_EQ(options.m_arrEnabledArchiveTypes.GetAt(1), CString(L"RAR"));
    // The desktop's own tool, which reads the scratch folders afresh, names the program for both.
    for (const std::string& type : {rarType, zipType}) {
        std::string output;
        // Runs the gio tool as a separate process, so no cached answer of this process is used.
        // Its first line ends with the desktop file of the default program.
        EXPECT_EQ(RunCommand({"gio", "mime", type}, &output), 0) << output;
        // The guard for empty output matters, since front on an empty vector is undefined.
        const std::string first = SplitLines(output).empty() ? std::string() : SplitLines(output).front();
        EXPECT_TRUE(first.rfind("Default application for", 0) == 0 && first.ends_with(": veskzip.desktop")) << output;
    }
}

// Unlike the OneDrive page, this one does not hold up OK when nothing is found: it reports once
// and stores the switch as on.
TEST(OptionsDialog, SugarSyncPageWithoutTheClientStoresItOnWithNoLinks)
{
    CScratchHome home;
    CVeskZipOptions options = LoadedOptions(home);
    std::vector<MESSAGE> messages;
    int result = RunOptions(
        options,
        [&](COptions* dialog) {
            wxWindow* page = dialog->GetPage(pageSugarSync);
            // The message opens inside this click. The box stays checked, and the folder list
            // stays empty.
            Click(page, CSugarSyncOptions::IDC_ENABLE_SUGARSYNC);
            EXPECT_TRUE(IsChecked(page, CSugarSyncOptions::IDC_ENABLE_SUGARSYNC));
            auto* list = dynamic_cast<wxListBox*>(page->FindWindow(CSugarSyncOptions::IDC_SUGARSYNC_FOLDERS));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetCount(), 0u);
            Click(dialog, wxID_OK);
        },
        CAnswerMessage(&messages));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(messages, (std::vector<MESSAGE>{{"SugarSync user folders is not found.", kCaption, wxICON_ERROR}}));
    EXPECT_TRUE(options.m_bEnableSugarSync);
    EXPECT_TRUE(options.m_bSugarSyncChanged);
    // The folder for the links is made even though there are no links to put in it.
    EXPECT_TRUE(IsFolderPath(CLinkedFolders::GetLinkFolder(options.m_strAppDataFolder, CLinkedFolders::kSugarSync)));
    EXPECT_EQ(ReadKeys(home.OptionsFile())["[CloudDrives]EnableSugarSync"], "Yes");
}
