// Tests that need a window manager: run-with-window-manager.sh gives each run
// a screen of its own under openbox (see tests/CMakeLists.txt for the sizes).
#include "veskzip/GuiTestSupport.h"

#include "platform/FileSystem.h"
#include "veskzip/app/AboutDlg.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/bookmarks/AddBookmark.h"
#include "veskzip/bookmarks/VeskBookmarksFolders.h"
#include "veskzip/dialogs/UnpackProgress.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/FileProperties.h"
#include "veskzip/filebrowser/FolderProperties.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrameIds.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/frame/VeskSplitter.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/optionsdialog/Options.h"
#include "veskzip/views/FileView.h"
#include "veskzipdialogs/ArchivePassword.h"
#include "veskzipdialogs/ConfirmReplace.h"
#include "veskzipdialogs/DialogIds.h"
#include "veskzipdialogs/MessageBox.h"
#include "veskzipdialogs/Password.h"
#include "veskzipdialogs/WxEngineHost.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/testing.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

// Last: Xlib's macros (None, Status) would clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The managed windows as the window manager lists them, through a
// connection of our own to the display.
class CManagedWindows
{
public:
    // A null name makes Xlib use the DISPLAY variable. The result is null when no display can be
    // opened, so IsOpen has to be checked before the queries, which hand the pointer to Xlib as it
    // is.
    CManagedWindows() : m_display(XOpenDisplay(nullptr)) {}
    ~CManagedWindows()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // A copy would share the connection and close it a second time.
    CManagedWindows(const CManagedWindows&) = delete;
    CManagedWindows& operator=(const CManagedWindows&) = delete;

    bool IsOpen() const { return m_display != nullptr; }

    // Bottom to top.
    std::vector<Window> Stacking() const
    {
        std::vector<Window> windows;
        // The window manager keeps this list as a property of the root window. Passing False
        // creates the atom if it does not exist, so the name always resolves; without such a
        // property the result is an empty list.
        Atom stacking = XInternAtom(m_display, "_NET_CLIENT_LIST_STACKING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so up to 4096 windows are read. A format other
        // than 32 means that the data is no list of window ids.
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), stacking, 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32) {
            // Xlib hands out 32-bit format data as an array of long, which is 8 bytes wide on
            // 64-bit Linux. Reading it as 32-bit integers would split each id in two.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            windows.assign(ids, ids + count);
        }
        // Xlib allocated the buffer. It may be set even when the property had no items, so it is
        // freed whatever the check above said.
        if (data)
            XFree(data);
        return windows;
    }

    // Reads the UTF-8 title. The count is in units of the property's format, which is 8 bits for
    // this type, so it is the length in bytes. A window without the property gives "".
    std::string Title(Window window) const
    {
        std::string title;
        Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
        Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        return title;
    }

    // The topmost managed window with this title; None when there is none.
    Window Find(const std::string& title) const
    {
        std::vector<Window> windows = Stacking();
        // The list runs from bottom to top, so walking it backwards meets the topmost match first.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (Title(*it) == title)
                return *it;
        }
        return None;
    }

    // The window that this one is declared to belong to, or None when it carries no such hint.
    // Window managers use the hint to keep a dialog above its owner.
    Window TransientFor(Window window) const
    {
        Window owner = None;
        return XGetTransientForHint(m_display, window, &owner) ? owner : None;
    }

    // Position from the bottom, or -1 for a window that is not managed. The list is read anew on
    // each call, so two results can be compared only while the stacking rests.
    int StackIndex(Window window) const
    {
        std::vector<Window> windows = Stacking();
        auto it = std::find(windows.begin(), windows.end(), window);
        return it == windows.end() ? -1 : static_cast<int>(it - windows.begin());
    }

private:
    Display* m_display;
};

// The whole screen as the window manager draws it, for looking at.
void SaveScreen(const char* name)
{
    // wxImage can write PNG only once a handler is registered. The check keeps repeated calls from
    // adding another, and wxImage owns the one that was added.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler());
    // Gives the program and the window manager time to finish drawing before the screen is read.
    PumpEvents(300);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    // Reads the root window, so decorations and overlapping windows appear in the picture as well,
    // unlike a drawing of one window's contents.
    XImage* shot = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    wxImage image(attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(shot, x, y);
            // Takes the pixel as eight bits each of red, green and blue from the top down:
            // 0x336699 gives 0x33, 0x66 and 0x99.
            image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
    }
    // Frees the pixel data together with the image structure.
    XDestroyImage(shot);
    XCloseDisplay(display);
    // The screen size is part of the name, so runs on screens of different sizes do not overwrite
    // each other's pictures.
    wxString path = wxString::Format("%s/%s-%dx%d.png", VESK_TEST_OUTPUT_DIR, name, attributes.width,
                                     attributes.height);
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    std::cout << "screenshot: " << path << std::endl;
}

// Being shown is not enough: the archive view must also have a real height, so that the checks
// measure a frame that has been laid out.
CMainFrame* StartFrame()
{
    return StartTestFrame([](CMainFrame* frame) {
        return frame->GetMainSplitter() && frame->GetMainSplitter()->IsShownOnScreen() &&
               frame->GetArchiveView()->GetClientSize().GetHeight() > 100;
    });
}

// Both browsers show every tool of their tool bars, and the frame lies on
// the display's work area.
void ExpectFrameFits(CMainFrame* frame)
{
    // The client area is the display without panels and docks, so it can be smaller than the
    // screen itself.
    wxRect area = wxDisplay(frame).GetClientArea();
    wxRect rect = frame->GetRect();
    EXPECT_TRUE(area.Contains(rect)) << "frame " << rect.x << "," << rect.y << " " << rect.width << "x"
                                     << rect.height << " on " << area.width << "x" << area.height;
    // The two docks have different types; the casts bring them to their common base so that one
    // loop can check both.
    for (CBrowserDock* dock : {static_cast<CBrowserDock*>(frame->GetArchiveView()->m_wndDock),
                               static_cast<CBrowserDock*>(frame->GetFileView()->m_wndDock)}) {
        wxToolBar* bar = dock->m_wndToolBar;
        // The best size is cached, so it is dropped first and the comparison uses the width that
        // the present tools need.
        bar->InvalidateBestSize();
        EXPECT_GE(bar->GetSize().GetWidth(), bar->GetBestSize().GetWidth()) << "a tool bar is cut off";
        EXPECT_GE(dock->GetClientSize().GetWidth(), dock->GetMinimumWidth());
        EXPECT_TRUE(bar->IsShownOnScreen());
    }
}

TEST(WindowManager, FirstWindowFitsTheScreenWithBothToolBarsWhole)
{
    CScratchHome home;
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    PumpEvents(500); // the window manager places and decorates it
    ExpectFrameFits(frame);
    // Centred on the work area (the title bar's height, unknown before the
    // first show, may tip it), the browsers side by side at half the width each.
    wxRect area = wxDisplay(frame).GetClientArea();
    wxRect rect = frame->GetRect();
    // Compares the left margin with the right one. A frame centred on the work area has them
    // equal, give or take 4 pixels.
    EXPECT_NEAR(rect.GetLeft() - area.GetLeft(), area.GetRight() - rect.GetRight(), 4);
    // The vertical margins get a tolerance of 32 pixels because of the title bar.
    EXPECT_NEAR(rect.GetTop() - area.GetTop(), area.GetBottom() - rect.GetBottom(), 32);
    int width = frame->GetMainSplitter()->GetClientSize().GetWidth();
    EXPECT_NEAR(frame->GetMainSplitter()->GetSashPosition(), width / 2, 8);
    SaveScreen("veskzip-first-window");
    CloseTestFrame(frame);

    // A place saved on a display that is gone comes back onto this one.
    wxConfigBase::Get()->Write(wxS("/Persistent_Options/Window/MainFrame/x"), 5000);
    // The place is written after the first frame has closed and before the second one starts, so
    // the new frame finds it in the configuration.
    wxConfigBase::Get()->Write(wxS("/Persistent_Options/Window/MainFrame/y"), 4000);
    wxConfigBase::Get()->Write(wxS("/Persistent_Options/Window/MainFrame/w"), 3000);
    wxConfigBase::Get()->Write(wxS("/Persistent_Options/Window/MainFrame/h"), 2000);
    frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    PumpEvents(500);
    // The saved corner of 5000, 4000 with a size of 3000 by 2000 lies far outside the screen. The
    // frame has to come back wholly inside the work area, with its tool bars whole as well.
    ExpectFrameFits(frame);
    // The saved size, larger than the screen, shrank to the work area.
    EXPECT_GE(frame->GetRect().GetWidth(), area.GetWidth() - 4);
    CloseTestFrame(frame);
}

// Every control of the window, its children's children included.
void CollectControls(wxWindow* window, std::vector<wxWindow*>& controls)
{
    // Goes down depth first and lists a parent before its children.
    for (wxWindow* child : window->GetChildren()) {
        // A dialog or frame owned by this window is a child too, but it has its own place on the
        // screen and must not be measured against this client area.
        if (child->IsTopLevel())
            continue;
        controls.push_back(child);
        CollectControls(child, controls);
    }
}

// Shows the dialog that wxTEST_DIALOG kept from its modal loop and checks it
// as the window manager placed it: over its owner, on the screen, every
// shown control inside the client area and, where it is a button or a box,
// at least as tall as it needs. Saves a screenshot when shot is given.
void CheckDialogOnScreen(wxDialog* dialog, const std::string& name, const char* shot,
                         const std::function<void()>& whileShown)
{
    SCOPED_TRACE(name);
    // The test hook takes the place of the modal loop, so the dialog is not on screen yet and is
    // shown here without one.
    dialog->Show();
    EXPECT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
    PumpEvents(500); // placed, decorated and laid out
    wxWindow* owner = dialog->GetParent();
    // The position is judged against the owner, so a dialog without one cannot be checked. The
    // assertion leaves this function only, and the caller carries on.
    ASSERT_NE(owner, nullptr);
    const wxRect rect = dialog->GetScreenRect();
    const wxRect ownerRect = owner->GetScreenRect();
    const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    // Only the dialog's centre has to lie over the owner, because a dialog may be larger than the
    // owner or stick out at an edge.
    EXPECT_TRUE(ownerRect.Contains(centre)) << "at " << rect.x << "," << rect.y << " " << rect.width << "x"
                                            << rect.height << ", owner at " << ownerRect.x << "," << ownerRect.y
                                            << " " << ownerRect.width << "x" << ownerRect.height;
    // Measured against the full geometry of the display and with the dialog's decorations, so no
    // border may hang off the screen.
    EXPECT_TRUE(wxDisplay(dialog).GetGeometry().Contains(rect));

    const wxRect client(dialog->GetClientSize());
    std::vector<wxWindow*> controls;
    CollectControls(dialog, controls);
    for (wxWindow* control : controls) {
        // Controls on pages that are not open are in the list as well and have no place on the
        // screen to check.
        if (!control->IsShownOnScreen())
            continue;
        // GTK gives a group box's screen position below its label.
        const bool bGroupOfDialog = dynamic_cast<wxStaticBox*>(control) && control->GetParent() == dialog;
        // GetPosition is relative to the direct parent, so nested controls are brought to the
        // dialog's coordinates through the screen. For a group box directly in the dialog the
        // parent is the dialog, and its position can be used as it is.
        const wxRect box(bGroupOfDialog ? control->GetPosition() : dialog->ScreenToClient(control->GetScreenPosition()),
                         control->GetSize());
        // Names the control by class and label, since a failure in a loop over dozens of controls
        // would otherwise not tell which one it was.
        const std::string what = wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                                 control->GetLabel().utf8_string() + "\"";
        EXPECT_TRUE(client.Contains(box)) << what << " at " << box.x << "," << box.y << " " << box.width << "x"
                                          << box.height << " outside " << client.width << "x" << client.height;
        // Buttons and boxes cannot scroll, so less than their best height would cut the label.
        // Lists and text fields are left out of this check.
        if (dynamic_cast<wxButton*>(control) || dynamic_cast<wxCheckBox*>(control) ||
            dynamic_cast<wxRadioButton*>(control)) {
            EXPECT_GE(box.height, control->GetBestSize().GetHeight()) << what << " is cut";
        }
    }
    // Runs before the screenshot, so the picture shows whatever this step opened or changed.
    if (whileShown)
        whileShown();
    if (shot)
        SaveScreen(shot);
    // Takes the dialog off the screen before the caller goes on, so it does not cover the next
    // one.
    dialog->Hide();
}

// The answer to a dialog of type T once CheckDialogOnScreen has looked at
// it; before is done first (a page to open, controls to build), whileShown
// on screen.
template <class T>
class CCheckDialog : public wxExpectModalBase<T>
{
public:
    CCheckDialog(std::string name, const char* shot, std::function<void(T*)> before = {},
                 std::function<void(T*)> whileShown = {})
        : m_name(std::move(name)), m_shot(shot), m_before(std::move(before)), m_whileShown(std::move(whileShown))
    {
    }

protected:
    // Stands in for ShowModal. The name is noted before any check runs, so a dialog that fails its
    // checks is still listed as seen. Cancel is returned, so the calling code behaves as if the
    // user had dismissed the dialog.
    int OnInvoked(T* dialog) const override
    {
        *g_pSeen += m_name + ";";
        // Done while the dialog is still hidden, so the layout that is measured already includes
        // this change.
        if (m_before)
            m_before(dialog);
        CheckDialogOnScreen(dialog, m_name, m_shot, [this, dialog] {
            if (m_whileShown)
                m_whileShown(dialog);
        });
        return wxID_CANCEL;
    }

private:
    std::string m_name;
    const char* m_shot;
    std::function<void(T*)> m_before;
    std::function<void(T*)> m_whileShown;

public:
    // OnInvoked is const and so cannot record into the object, hence the shared target. Each
    // dialog type T gets its own pointer, and each must be set before a dialog of that type is
    // expected, since OnInvoked writes through it unchecked.
    static std::string* g_pSeen;
};
template <class T>
std::string* CCheckDialog<T>::g_pSeen = nullptr;

TEST(WindowManager, DialogsLieOverTheirOwnerWithEveryControlWhole)
{
    CScratchHome home;
    home.Scratch().WriteFile(L"folder/inner/a.txt", "a");
    const CString folder = home.Scratch() / L"folder";
    const CString file = home.Scratch() / L"folder/inner/a.txt";
    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    PumpEvents(300);
    std::string seen;
    // The template has one pointer per dialog type, so all eight are set to the same string, which
    // then holds the order across the types. The string belongs to this test, so the pointers
    // serve no longer than it runs.
    CCheckDialog<CFolderProperties>::g_pSeen = &seen;
    CCheckDialog<CFileProperties>::g_pSeen = &seen;
    CCheckDialog<CAboutDlg>::g_pSeen = &seen;
    CCheckDialog<COptions>::g_pSeen = &seen;
    CCheckDialog<CConfirmReplace>::g_pSeen = &seen;
    CCheckDialog<CArchivePassword>::g_pSeen = &seen;
    CCheckDialog<CMessageBox>::g_pSeen = &seen;
    CCheckDialog<CAddBookmark>::g_pSeen = &seen;

    CFileDock* fileDock = frame->GetFileView()->m_wndDock;
    // The same command opens different dialogs: the folder properties when a folder is selected,
    // and the file properties for the file selected further down.
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(folder));
    wxTEST_DIALOG(fileDock->RunCommand(ID_FILE_PROPERTIES),
                  CCheckDialog<CFolderProperties>("folder properties", "veskzip-folder-properties"));
    ASSERT_TRUE(frame->GetFileTree()->SelectPath(file));
    wxTEST_DIALOG(fileDock->RunCommand(ID_FILE_PROPERTIES),
                  CCheckDialog<CFileProperties>("file properties", "veskzip-file-properties"));
    wxTEST_DIALOG(TestApp().OnAppAbout(), CCheckDialog<CAboutDlg>("about", "veskzip-about"));

    // Add Bookmark: both folder lists show every folder's name whole.
    ASSERT_TRUE(CreateDirectoryW(frame->GetFileBookmarksFolder() + L"/Archives of the photographs of 2024"));
    ASSERT_TRUE(CreateDirectoryW(frame->GetFileBookmarksFolder() + L"/Archives of the photographs of 2024/Inner"));
    auto namesWhole = [](CVeskBookmarksFolders* combo) {
        // The list must hold more than one entry, so the loop also measures a folder created above
        // and not just the top entry.
        ASSERT_GT(combo->GetCount(), 1u);
        for (unsigned item = 0; item < combo->GetCount(); ++item) {
            // The closed field draws a 16-pixel icon with 2 pixels before and 4 after it.
            EXPECT_GE(combo->GetTextRect().width, 22 + combo->GetTextExtent(combo->GetString(item)).x)
                << combo->GetString(item).utf8_string() << " is cut";
        }
    };
    auto bothListsWhole = [&namesWhole](CAddBookmark* dialog) {
        namesWhole(dialog->m_comboFolders);
        // Sends the button's event directly, as a click would. The second list is filled and laid
        // out during the pump that follows, and can be measured after it.
        wxCommandEvent create(wxEVT_BUTTON, CAddBookmark::kIdCreateFolder);
        dialog->ProcessWindowEvent(create);
        PumpEvents(300);
        namesWhole(dialog->m_comboCreateIn);
    };
    wxTEST_DIALOG(frame->AddFileBookmark(file),
                  CCheckDialog<CAddBookmark>("add bookmark", "veskzip-add-bookmark", {}, bothListsWhole));

    // Options with Interface open: every item of the tree in sight.
    wxCommandEvent options(wxEVT_MENU, ID_TOOLS_OPTIONS);
    // The event is handed to the frame directly and not by a menu, so its source is set here.
    options.SetEventObject(frame);
    auto openInterface = [](COptions* dialog) {
        wxTreeCtrl* tree = dialog->GetPageTree();
        // Opened before the dialog is shown, so the five items below it count towards the height
        // that the tree needs.
        tree->Expand(dialog->FindTreeItem(L"Interface"));
    };
    auto everyItemInSight = [](COptions* dialog) {
        wxTreeCtrl* tree = dialog->GetPageTree();
        const wxRect client(tree->GetClientSize());
        int items = 0;
        // Walks the items from the first one in sight, following expanded branches. An item that
        // had scrolled out at the top would be missed here, which the count after the loop brings
        // to light.
        for (wxTreeItemId item = tree->GetFirstVisibleItem(); item.IsOk(); item = tree->GetNextVisible(item)) {
            wxRect rect;
            // The last argument asks for the rectangle of the item's text and not of the whole
            // row, so a text that is too wide for the tree is found too.
            EXPECT_TRUE(tree->GetBoundingRect(item, rect, true));
            EXPECT_TRUE(client.Contains(rect)) << tree->GetItemText(item).utf8_string() << " is out of sight";
            ++items;
        }
        EXPECT_EQ(items, 18); // 13 items at the top, 5 below Interface
        // Every page starts flush with the page area, as the others do.
        for (int page = 0; page < pageCount; ++page) {
            wxWindow* window = dialog->GetPage(page);
            // Pages that have not been opened may not have been laid out yet, so their children's
            // positions are settled first.
            window->Layout();
            // Starts at the far corner, so any visible child brings the minimum down. A page
            // without visible children would keep its full size and fail the check.
            wxPoint topLeft(window->GetClientSize().GetWidth(), window->GetClientSize().GetHeight());
            for (wxWindow* child : window->GetChildren()) {
                if (child->IsShown()) {
                    topLeft.x = std::min(topLeft.x, child->GetPosition().x);
                    topLeft.y = std::min(topLeft.y, child->GetPosition().y);
                }
            }
            // GTK's list boxes stand a pixel out of their place.
            EXPECT_LE(std::abs(topLeft.x) + std::abs(topLeft.y), 1) << "page " << page;
        }
    };
    wxTEST_DIALOG(frame->ProcessWindowEvent(options),
                  CCheckDialog<COptions>("options", "veskzip-options", openInterface, everyItemInSight));

    // The engine's questions, through the program's host.
    InstallWxEngineHost();
    REPLACEQUESTION replace;
    replace.strMessage = L"This folder already contains a file named";
    replace.strFileName = L"'a.txt'.";
    replace.strPath = file;
    replace.strExistingSize = L"size: 1 bytes";
    replace.strExistingDate = L"modified: 01/02/26 10:00:00";
    replace.strNewSize = L"size: 2 bytes";
    replace.strNewDate = L"modified: 01/03/26 11:00:00";
    // The question goes through the installed host, the way the engine asks it, and so it also
    // checks which owner the host gives the dialog.
    wxTEST_DIALOG(GetEngineHost().ConfirmReplace(replace), CCheckDialog<CConfirmReplace>("replace question", nullptr));
    CString password;
    // The archive does not exist on disk; the question needs nothing but its path.
    wxTEST_DIALOG(GetEngineHost().AskArchivePassword(password, home.Scratch() / L"folder/secret.7z"),
                  CCheckDialog<CArchivePassword>("password question", "veskzip-archive-password"));
    // This box makes its controls in Build, so that is called before the dialog is shown and
    // measured.
    wxTEST_DIALOG(GetEngineHost().MessageBox(L"Interrupt the unpack?", L"Vesk-ZIP Archiver", MB_YESNO | MB_ICONQUESTION),
                  CCheckDialog<CMessageBox>("interrupt question", "veskzip-interrupt-question",
                                            [](CMessageBox* box) { box->Build(); }));
    UninstallWxEngineHost();
    // The string holds the names in the order of the calls, so a dialog that did not appear, came
    // twice or came out of turn makes the comparison fail.
    EXPECT_EQ(seen, "folder properties;file properties;about;add bookmark;options;replace question;password question;"
                    "interrupt question;");
    CloseTestFrame(frame);
}

// Enters the password in the real dialog, once it is on screen, after
// checking whom the window manager stacks it with.
class CEnterPassword : public wxExpectModalBase<CPassword>
{
public:
    // The flag lives in the test, because OnInvoked is const and the test must be able to tell
    // that the dialog really came up.
    explicit CEnterPassword(bool* pChecked) : m_pChecked(pChecked) {}

protected:
    int OnInvoked(CPassword* dialog) const override
    {
        *m_pChecked = true;
        // The expected chain of owners is password dialog, progress window, main frame. It is
        // checked first in wxWidgets' own terms and then as the window manager sees it.
        auto* progress = dynamic_cast<CUnpackProgress*>(dialog->GetParent());
        EXPECT_NE(progress, nullptr) << "the password dialog is not owned by the progress window";
        if (progress) {
            EXPECT_NE(dynamic_cast<CMainFrame*>(progress->GetParent()), nullptr);
        }

        CManagedWindows windows;
        EXPECT_TRUE(windows.IsOpen());
        dialog->Show();
        // A window enters the list some time after Show, so the pump runs until the window manager
        // reports it.
        EXPECT_TRUE(PumpUntil([&] { return windows.Find("Enter Password") != None; }));
        // Lets the stacking settle, since the indexes below come from separate readings of the
        // list.
        PumpEvents(300);
        Window password = windows.Find("Enter Password");
        Window unpack = windows.Find("Unpack Progress");
        Window frame = windows.Find("Vesk-ZIP Archiver");
        EXPECT_NE(unpack, None);
        EXPECT_NE(frame, None);
        // The hints have to repeat the same chain; without them the window manager could put the
        // progress window over the question.
        EXPECT_EQ(windows.TransientFor(password), unpack);
        EXPECT_EQ(windows.TransientFor(unpack), frame);
        // The list runs from bottom to top, so the higher index is the window in front.
        EXPECT_GT(windows.StackIndex(password), windows.StackIndex(unpack));
        SaveScreen("veskzip-password-over-progress");

        // Must be the password with which the test packs the archive; extraction goes on with it
        // once OK is pressed.
        dialog->m_editPassword->SetValue(wxS("Secret"));
        dialog->PressButton(IDC_PASSWORD_OK);
        // PressButton has run the OK handler, and the code it set is handed back as the result of
        // ShowModal.
        return dialog->GetReturnCode();
    }

private:
    bool* m_pChecked;
};

TEST(WindowManager, PasswordQuestionBelongsToTheProgressWindow)
{
    CScratchHome home;
    const std::string content = RandomBytes(200000, 7);
    home.Scratch().WriteFile(L"secret/notes.bin", content);
    // Packs with 7z into an AES-256 encrypted Zip archive, so the extraction cannot go on without
    // asking. A missing 7z shows up here as a failed command.
    ASSERT_EQ(RunCommandIn(home.Scratch().Path(), {"7z", "a", "-tzip", "-mem=AES256", "-pSecret", "aes.zip", "secret"}),
              0);
    const CString zip = home.Scratch() / L"aes.zip";
    const CString dest = home.Scratch() / L"dest";
    ASSERT_TRUE(CreateDirectoryW(dest));

    CMainFrame* frame = StartFrame();
    ASSERT_NE(frame, nullptr);
    InstallWxEngineHost();
    bool bChecked = false;
    // The item is named by the archive's path followed by the folder inside it. The call returns
    // when the extraction is over, and the question is answered on the way.
    wxTEST_DIALOG(frame->GetArchiveTree()->ExtractItem(zip + L"/secret", dest),
                  CEnterPassword(&bChecked));
    UninstallWxEngineHost();
    // Confirms that the checks in the dialog's answer ran.
    EXPECT_TRUE(bChecked);
    // The folder's name is kept below the destination, and equal bytes show that the password
    // reached the engine and the content was decrypted in full.
    EXPECT_EQ(CScratchFolder::ReadFile(dest + L"/secret/notes.bin"), content);
    CloseTestFrame(frame);
}

} // namespace
