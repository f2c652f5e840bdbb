#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/common/Messages.h"

#include <gtest/gtest.h>

TEST(AddReaderBase, FolderMapCountsDistinctPathsAndTheirParents)
{
    CFolderMap map;
    EXPECT_EQ(CAddReaderBase::CheckFolderMap(map, L"a/b/c"), 3u); // a/b/c, a/b, a
    EXPECT_EQ(CAddReaderBase::CheckFolderMap(map, L"a/b"), 0u);
    EXPECT_EQ(CAddReaderBase::CheckFolderMap(map, L"a/d"), 1u);
    EXPECT_EQ(CAddReaderBase::CheckFolderMap(map, L"A"), 1u); // case counts
    // Paths whose 33-hashes collide (65 x 33 + 98 = 66 x 33 + 65) still
    // count as two folders.
    EXPECT_EQ(CAddReaderBase::CheckFolderMap(map, L"Ab"), 1u);
    EXPECT_EQ(CAddReaderBase::CheckFolderMap(map, L"BA"), 1u);
    EXPECT_EQ(map.size(), 7u);
}

TEST(AddReaderBase, SevenZipNamePartsAndFolderFlags)
{
    struct Case
    {
        const wchar_t* path;
        bool folder;
        const wchar_t* fileName;
        const wchar_t* title;
        const wchar_t* extension;
        BYTE inFolder;
        BYTE isFolder;
    } cases[] = {
        {L"a.b/c", false, L"c", L"c", L"b/c", 0, 0},
        {L"dir/name.tar.gz", false, L"name.tar.gz", L"name.tar", L"gz", 0, 0},
        {L"noext", false, L"noext", L"noext", L"", 0, 0},
        {L"file.", false, L"file.", L"file", L"", 0, 0},
        {L"docs", true, L"", L"", L"", 0, 1},
        {L"docs/old", true, L"", L"", L"", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.path).ToUtf8());
        SEVENZIPFILESHORTINFO r;
        SetArchiveEntryNames(r, c.path, c.folder);
        EXPECT_EQ(r.strPath, c.path);
        EXPECT_EQ(r.strFileName, c.fileName);
        EXPECT_EQ(r.strTitle, c.title);
        EXPECT_EQ(r.strExtension, c.extension);
        EXPECT_EQ(r.bInFolder, c.inFolder);
        EXPECT_EQ(r.bIsFolder, c.isFolder);
    }
}

TEST(AddReaderBase, PasswordsAreWipedInPlace)
{
    CString password = L"a long password that lives on the heap";
    const wchar_t* buffer = password.GetString();
    const std::size_t length = static_cast<std::size_t>(password.GetLength());
    WipeString(password);
    EXPECT_TRUE(password.IsEmpty());
    EXPECT_EQ(password.GetString(), buffer); // same buffer, now zeros
    for (std::size_t i = 0; i < length; ++i)
        EXPECT_EQ(buffer[i], L'\0');
}

namespace {

class CProgressWindow : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_UNPACK_PROGRESS) {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            reports.push_back({wParam, text ? CString(text) : CString(L"<none>")});
        }
        return 0;
    }
    std::vector<std::pair<WPARAM, CString>> reports;
};

// The protocol of a reader of this library, opened up.
class CProtocolReader : public CAddReaderBase
{
public:
    using CAddReaderBase::UpdateProgress;
    bool Pump() { return PumpAndCheck(); }
    bool Aborted() const { return m_bAborted != 0; }
    const INIUNPACK& Ini() const { return m_iniUnpack; }
};

} // namespace

TEST(AddReaderBase, ProgressPumpAndInterruption)
{
    CScopedHost scoped;
    CProgressWindow progress;
    CProtocolReader reader;
    EXPECT_EQ(reader.Ini().bAskBeforeOverwriting, 1);
    EXPECT_EQ(reader.Ini().bFilesWithoutPaths, 0);
    reader.SetHandleDialogProgress(progress.GetSafeHwnd());

    // Every call reports, computed in floating point from 64-bit counts.
    reader.UpdateProgress(1, 3, L"a.txt");
    reader.UpdateProgress(1, 3, CString());
    reader.UpdateProgress(0, 0, CString());
    reader.UpdateProgress(3ull << 40, 4ull << 40, CString());
    reader.UpdateProgress(5, 4, CString()); // more done than announced: not clamped
    const std::vector<std::pair<WPARAM, CString>> expected = {
        {33, L"a.txt"}, {33, L"<none>"}, {0, L"<none>"}, {75, L"<none>"}, {125, L"<none>"}};
    EXPECT_EQ(progress.reports, expected);

    // Another tool's stop does not stop an unpack.
    progress.PostMessage(WM_COPY_STOP);
    EXPECT_FALSE(reader.Pump());
    EXPECT_TRUE(scoped.host.asked.empty());

    // The unpack's own stop asks; No goes on, Yes stops.
    scoped.host.boxAnswers = {IDNO, IDYES};
    progress.PostMessage(WM_UNPACK_STOP);
    EXPECT_FALSE(reader.Pump());
    progress.PostMessage(WM_UNPACK_STOP);
    EXPECT_TRUE(reader.Pump());
    EXPECT_TRUE(reader.Aborted());
    ASSERT_EQ(scoped.host.asked.size(), 2u);
    EXPECT_EQ(scoped.host.asked[0].strText, L"Interrupt the unpack?");
    EXPECT_EQ(scoped.host.asked[0].strCaption, L"Vesk-ZIP Archiver");
}
