/*
 * Sends real key presses to a number edit that groups digits in threes, and compares the text and
 * the caret with what is expected. CEditFrame owns the window and the simulated keyboard; each
 * case sets text and selection, presses its keys and reads the value back. The keys reach the edit
 * only while it has the focus and the pointer, so the frame must be fully set up before typing.
 * The clipboard tests also go through the system clipboard, which is filled first.
 */
#include "veskzip/GuiTestSupport.h"
#include "veskzip/dialogs/VeskMaskEdit.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace {

// A frame holding one grouped number edit, focused, with the pointer over
// it (without a window manager the keyboard goes to the window under it).
class CEditFrame
{
public:
    explicit CEditFrame(int nMaxLength)
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, wxS("Mask edit"), wxPoint(40, 40), wxSize(320, 80));
        m_edit = new CVeskMaskEdit(m_frame, wxID_ANY, wxTE_RIGHT);
        m_edit->m_nMaxLength = nMaxLength;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_edit, 0, wxEXPAND | wxALL, 10);
        m_frame->SetSizer(sizer);
        m_frame->Show();
        m_frame->Raise();
        PumpEvents(200);
        m_edit->SetFocus();
        PumpUntil([this] { return wxWindow::FindFocus() == m_edit; }, 3000);
        m_keys.MouseMove(m_edit->GetScreenRect().GetPosition() + wxPoint(5, 5));
        PumpEvents(100);
    }
    // The edit is a child of the frame and goes with it. Destroy takes effect later, so events are
    // pumped to let the window disappear before the next test opens its own.
    ~CEditFrame()
    {
        m_frame->Destroy();
        PumpEvents(50);
    }

    // Sets the text and selection, then presses the keys one by one.
    std::string Type(const wxString& text, long start, long end, const std::vector<std::pair<int, int>>& keys)
    {
        // ChangeValue sets the text without sending a text event, so the starting text does not
        // look like typing to the edit.
        m_edit->ChangeValue(text);
        m_edit->SetSelection(start, end);
        PumpEvents(30);
        for (const auto& [key, modifiers] : keys) {
            m_keys.Char(key, modifiers);
            // Each key is handled before the next is sent, because regrouping moves the caret on
            // which the next key depends.
            PumpEvents(30);
        }
        PumpEvents(100);
        return m_edit->GetValue().utf8_string();
    }

    CVeskMaskEdit* m_edit = nullptr;

private:
    wxFrame* m_frame = nullptr;
    wxUIActionSimulator m_keys;
};

std::vector<std::pair<int, int>> Keys(const char* text)
{
    std::vector<std::pair<int, int>> keys;
    for (const char* p = text; *p; ++p)
        keys.emplace_back(*p, wxMOD_NONE);
    return keys;
}

void SetClipboardText(const wxString& text)
{
    wxClipboardLocker lock;
    // ASSERT leaves only this helper, not the test that called it. The double negation is needed
    // because the locker offers just the "not" operator to tell whether the clipboard opened.
    ASSERT_TRUE(!!lock);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
}

// Gives an empty string if the clipboard cannot be opened or holds no text.
wxString ClipboardText()
{
    wxTextDataObject data;
    wxClipboardLocker lock;
    if (!!lock && wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
        wxTheClipboard->GetData(data);
    return data.GetText();
}

} // namespace

TEST(MaskEdit, TypedKeysFollowTheGroupingRules)
{
    struct CASE
    {
        int nMaxLength;
        const char* initial;
        long start, end;
        std::vector<std::pair<int, int>> keys;
        const char* expected;
        long caret;
    } cases[] = {
        {25, "", 0, 0, Keys("1234567"), "1 234 567", 9},
        {25, "1 234", 2, 2, {{WXK_BACK, wxMOD_NONE}}, "234", 0},
        {25, "1 234", 1, 1, {{WXK_DELETE, wxMOD_NONE}}, "134", 1},
        {3, "999", 3, 3, Keys("9"), "999", 3},
        {3, "999", 1, 2, Keys("5"), "959", 2},
        {25, "", 0, 0, Keys("12345678901234567890"), "1 234 567 890 123 456 789", 25},
        {25, "12", 2, 2, Keys("a -."), "12", 2},
    };
    CEditFrame frame(25);
    for (const CASE& c : cases) {
        frame.m_edit->m_nMaxLength = c.nMaxLength;
        EXPECT_EQ(frame.Type(wxString::FromUTF8(c.initial), c.start, c.end, c.keys), c.expected) << c.initial;
        EXPECT_EQ(frame.m_edit->GetInsertionPoint(), c.caret) << c.initial;
    }
}

TEST(MaskEdit, CtrlVPastesFilteredAndCtrlCCopiesWithBlanks)
{
    CEditFrame frame(25);
    SetClipboardText(wxS("12-34 56"));
    // The sign and the blank are filtered out and the six digits grouped anew. The caret stays at
    // the start after pasting, unlike after typing.
    EXPECT_EQ(frame.Type(wxString(), 0, 0, {{'V', wxMOD_CONTROL}}), "123 456");
    EXPECT_EQ(frame.m_edit->GetInsertionPoint(), 0);

    SetClipboardText(wxS("123456789012345678901234567890"));
    EXPECT_EQ(frame.Type(wxString(), 0, 0, {{'V', wxMOD_CONTROL}}), "1 234 567 890 123 456 789");

    // Known text is put there first, so that a copy which did nothing could not pass with
    // leftovers. Positions 2 to 7 of "1 234 567" cover "234 5", blank included.
    SetClipboardText(wxS("nothing"));
    frame.Type(wxS("1 234 567"), 2, 7, {{'C', wxMOD_CONTROL}});
    EXPECT_EQ(ClipboardText(), wxS("234 5"));
    EXPECT_EQ(frame.m_edit->GetValue(), wxS("1 234 567"));
}
