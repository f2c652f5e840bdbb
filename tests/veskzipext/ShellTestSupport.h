#pragma once

#include "support/TestSupport.h"
#include "veskzipext/VeskZipShellExt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// The user's folders of one test: the options file and the temporary files
// lie in a scratch folder, so the user's own options never decide a test;
// the programs the test starts inherit them.
class CShellUserFolders
{
public:
    CShellUserFolders()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* old = std::getenv(name);
            m_saved.push_back({name, old != nullptr, old ? old : ""});
        }
        ::setenv("XDG_CONFIG_HOME", (m_scratch / L"config").ToUtf8().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_scratch / L"cache").ToUtf8().c_str(), 1);
    }
    ~CShellUserFolders()
    {
        for (const SAVED& saved : m_saved) {
            if (saved.bSet)
                ::setenv(saved.name.c_str(), saved.value.c_str(), 1);
            else
                ::unsetenv(saved.name.c_str());
        }
    }
    CShellUserFolders(const CShellUserFolders&) = delete;
    CShellUserFolders& operator=(const CShellUserFolders&) = delete;

    void WriteOptions(const std::string& text) const
    {
        m_scratch.WriteFile(L"config/Vesk Systems/Vesk-ZIP Archiver/veskzip.ini", text);
    }
    const CScratchFolder& Scratch() const { return m_scratch; }

private:
    struct SAVED
    {
        std::string name;
        bool bSet;
        std::string value;
    };
    CScratchFolder m_scratch;
    std::vector<SAVED> m_saved;
};

// The selection's menu and the command at the code's offset, as the program runs it.
inline HRESULT InvokeInProcess(CVeskZipShellExt& ext, const std::vector<CString>& paths, int code)
{
    SHELLMENU menu;
    UINT used = 0;
    EXPECT_EQ(ext.Initialize(paths, CString()), S_OK);
    ext.QueryContextMenu(menu, 0, false, used);
    for (size_t offset = 0; offset < ext.m_arrVerbCodes.size(); ++offset)
        if (ext.m_arrVerbCodes[offset] == code)
            return ext.InvokeCommand(static_cast<UINT>(offset), nullptr);
    ADD_FAILURE() << "code " << code << " not offered";
    return E_INVALIDARG;
}
