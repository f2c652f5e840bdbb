#pragma once

#include "platform/Window.h"
#include "support/TestSupport.h"
#include "veskzip/app/VeskZipApp.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <wx/statbmp.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

class CMainFrame;

// Points HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME at a scratch folder for
// the life of the object and opens the program's profile there.
class CScratchHome
{
public:
    CScratchHome();
    ~CScratchHome();

    const CScratchFolder& Scratch() const { return m_scratch; }
    CString Config() const { return m_scratch / L"config"; }
    CString Cache() const { return m_scratch / L"cache"; }
    CString Data() const { return m_scratch / L"data"; }
    CString Home() const { return m_scratch / L"home"; }
    CString OptionsFile() const { return Config() + L"/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini"; }
    CString TempFolder() const { return Cache() + L"/Vesk-ZIP.Temp"; }

private:
    CScratchFolder m_scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Runs the event loop for a while so windows get their sizes and paint.
void PumpEvents(int milliseconds = 200);
// Runs the event loop until done() holds (true) or the time is up (false).
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000);

// The application object of the test program.
CVeskZipApp& TestApp();

// Creates and shows the main frame and waits until laidOut(frame) holds;
// nullptr (a failure) when the frame cannot be created.
CMainFrame* StartTestFrame(const std::function<bool(CMainFrame*)>& laidOut, const std::vector<CString>& args = {});
// Destroys the frame and runs the idle handlers until it is gone.
void CloseTestFrame(CMainFrame* frame);
// Saves the client area of the window, as it draws itself, as a PNG beside
// the test program; returns the path of the file.
CString SaveScreenshot(wxWindow* window, const char* name);

// The texts of the children of a tree item, and the child with a text.
std::vector<std::string> ChildTexts(wxTreeCtrl* tree, const wxTreeItemId& item);
wxTreeItemId ChildNamed(wxTreeCtrl* tree, const wxTreeItemId& item, const std::string& name);

// The folder of one row of a test table, below a scratch folder.
struct SCRATCHROW
{
    const CScratchFolder& scratch;
    CString name;
    CString operator/(const CString& relative) const { return scratch / (name + L"/" + relative); }
    CString Write(const CString& relative, const std::string& content) const
    {
        return scratch.WriteFile(name + L"/" + relative, content);
    }
    // Makes the folder with its parents; its path.
    CString Folder(const CString& relative) const
    {
        RunCommand({"mkdir", "-p", (*this / relative).ToUtf8()});
        return *this / relative;
    }
};

// Records the stop requests posted to a progress window.
class CStopRecorder : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        messages.push_back(message);
        return 0;
    }
    std::vector<UINT> messages;
};

// The options file's sections and keys in order, as python3's configparser
// reads them: "[section]" and "key=value" lines.
std::string ReadWithConfigParser(const CString& path);
// The "key=value" lines of one section of that reading, in file order; false
// when the file has no such section.
bool ReadSectionWithConfigParser(const CString& path, const std::string& section, std::vector<std::string>& keys);

// A scripted answer to a modal dialog of type T: read sees the dialog while
// it is there (its members filled), then the dialog returns answer.
template <class T>
class CAnswerModal : public wxExpectModalBase<T>
{
public:
    CAnswerModal(int answer, std::function<void(T*)> read) : m_nAnswer(answer), m_fnRead(std::move(read)) {}

protected:
    int OnInvoked(T* dialog) const override
    {
        if (m_fnRead)
            m_fnRead(dialog);
        return m_nAnswer;
    }

private:
    int m_nAnswer;
    std::function<void(T*)> m_fnRead;
};

// Reads the text fields of a properties dialog (by control id) as it is
// shown, and whether it shows an icon (1066: "icon" or "none"); then OK.
template <class T>
class CReadFields : public wxExpectModalBase<T>
{
public:
    explicit CReadFields(std::map<int, std::string>* fields) : m_pFields(fields) {}

protected:
    int OnInvoked(T* dialog) const override
    {
        dialog->OnInitDialog();
        for (int id : {1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1087, 1088})
            if (auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id)))
                (*m_pFields)[id] = field->GetValue().utf8_string();
        auto* icon = dynamic_cast<wxStaticBitmap*>(dialog->FindWindow(1066));
        (*m_pFields)[1066] = icon && icon->GetBitmap().IsOk() ? "icon" : "none";
        return wxID_OK;
    }

private:
    std::map<int, std::string>* m_pFields;
};
