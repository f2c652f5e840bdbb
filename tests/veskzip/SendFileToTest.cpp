// Mailing an archive: the mail program started as xdg-email with an argument
// vector, and what its exit means. A stub first in PATH logs its arguments.
#include "veskzip/GuiTestSupport.h"

#include "veskzip/common/SendFileTo.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// PATH with a folder in front for the life of the object.
class CScopedPath
{
public:
    explicit CScopedPath(const std::string& path)
    {
        const char* old = std::getenv("PATH");
        m_old = old ? old : "";
        ::setenv("PATH", path.c_str(), 1);
    }
    ~CScopedPath() { ::setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// The stub: writes each argument followed by NUL into log, exits with code.
void WriteStub(const CScratchFolder& scratch, const CString& log, int code)
{
    const CString stub = scratch.WriteFile(L"bin/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                                                 log.ToUtf8() + "'\nexit " + std::to_string(code) + "\n");
    ASSERT_EQ(::chmod(stub.ToUtf8().c_str(), 0755), 0);
}

} // namespace

TEST(SendFileTo, XdgEmailGetsThePathByteForByteAndItsExitDecides)
{
    CScratchFolder scratch;
    const CString log = scratch / L"argv.log";
    CStopRecorder parent;
    const std::string bin = (scratch / L"bin").ToUtf8();
    const CScopedPath path(bin + ":/usr/bin:/bin");

    // A long name well past 263 characters, one with blanks and umlauts, and
    // one that is not UTF-8.
    const std::string longName = std::string(120, 'x') + "/" + std::string(150, 'y') + ".zip";
    const std::vector<std::string> names = {"\xc3\xbc \xc3\xb6.zip", "caf\xe9.zip", longName};
    WriteStub(scratch, log, 0);
    for (const std::string& name : names) {
        const CString file = scratch.WriteFile(CString::FromUtf8(name), "zip");
        CSendFileTo mail;
        EXPECT_TRUE(mail.SendFilesByMail(parent.GetSafeHwnd(), file, CString()));
        const std::string expected = std::string("--attach") + '\0' + file.ToUtf8() + '\0';
        EXPECT_EQ(CScratchFolder::ReadFile(log), expected);
        if (name == longName) {
            EXPECT_GT(file.GetLength(), 263);
        }
    }

    struct ROW
    {
        const char* name;
        int nExit;         // -1: no xdg-email in PATH
        bool bLiveParent;
        const char* path;
        bool bResult;
    };
    const ROW rows[] = {
        {"exit 1 fails", 1, true, "a.zip", false},
        {"no xdg-email", -1, true, "a.zip", false},
        {"no parent window", 0, false, "a.zip", false},
        {"empty path", 0, true, "", false},
    };
    for (const ROW& row : rows) {
        CScratchFolder rowScratch;
        const CString rowLog = rowScratch / L"argv.log";
        if (row.nExit >= 0)
            WriteStub(rowScratch, rowLog, row.nExit);
        const CScopedPath rowPath((rowScratch / L"bin").ToUtf8());
        const CString file = *row.path ? rowScratch.WriteFile(CString::FromUtf8(row.path), "zip") : CString();
        CScopedHost scope;
        CSendFileTo mail;
        HWND hwnd = parent.GetSafeHwnd();
        if (!row.bLiveParent) {
            auto gone = std::make_unique<CStopRecorder>();
            hwnd = gone->GetSafeHwnd();
        }
        EXPECT_EQ(mail.SendFilesByMail(hwnd, file, CString()), row.bResult) << row.name;
        // Silent: no message of its own.
        EXPECT_TRUE(scope.host.asked.empty()) << row.name;
    }
}
