#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records what an engine reports, in order.
class CReportWindow : public CWnd
{
public:
    struct Report
    {
        UINT message;
        WPARAM percent;
        CString text; // empty when lParam was 0
        bool hasText;
    };
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_UNPACK_PROGRESS || message == WM_FILETREE_UPDATE || message == WM_PACK_PROGRESS) {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            reports.push_back({message, wParam, text ? CString(text) : CString(), text != nullptr});
        }
        return 0;
    }
    std::vector<Report> reports;
};

// A stand-in engine that "extracts" entries of given sizes block by block,
// following the reader protocol: progress at the start of each entry and
// after each block, pump and interruption check, tree report when done.
class CWalkEngine : public CEngineProtocol
{
public:
    CWalkEngine() : CEngineProtocol(kUnpackKind) {}

    struct Entry
    {
        CString strPath;
        std::uint64_t qwSize;
    };

    // Called with the number of the block just written (1-based).
    std::function<void(int)> onBlock;

    bool Extract(const CString& target, const std::vector<Entry>& entries)
    {
        m_bAborted = 0;
        bool ok = true;
        for (const Entry& e : entries) {
            CString full = target + L"/" + e.strPath;
            if (!CreateTargetFolders(target, GetParentPath(e.strPath)))
                return false;
            BeginEntryProgress(GetFileNamePart(e.strPath));
            std::uint64_t done = 0;
            int block = 0;
            bool abandoned = false;
            while (done < e.qwSize) {
                done = std::min<std::uint64_t>(e.qwSize, done + 256 * 1024);
                UpdateProgress(done, e.qwSize, CString());
                if (onBlock)
                    onBlock(++block);
                if (PumpAndCheck()) {
                    abandoned = true;
                    break;
                }
            }
            if (abandoned) {
                ok = false;
                break;
            }
            CFileHandle f;
            if (!f.Open(full, CFileHandle::modeWrite | CFileHandle::modeCreate | CFileHandle::modeTruncate))
                return false;
            f.Close();
            UpdateFileTree(full);
        }
        return ok && !m_bAborted;
    }

    using CEngineProtocol::BeginCreatedFolders;
    using CEngineProtocol::CreateTargetFolders;
    using CEngineProtocol::RemoveCreatedEmptyFolders;
    using CEngineProtocol::UpdateProgress;
    void SetLastPercentUnknown() { BeginEntryProgress(CString()); }
};

class EngineProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = SetEngineHost(&m_host); }
    void TearDown() override { SetEngineHost(m_previous); }
    CScriptedEngineHost m_host;
    IEngineHost* m_previous = nullptr;
};

} // namespace

TEST_F(EngineProtocolTest, SmallWalkReportsProgressAndTreeUpdatesInOrder)
{
    CScratchFolder dir;
    CReportWindow progress;
    CReportWindow tree;
    CWalkEngine engine;
    engine.SetHandleDialogProgress(progress.GetSafeHwnd());
    engine.SetWndFileTree(&tree);

    const std::uint64_t block = 256 * 1024;
    ASSERT_TRUE(engine.Extract(dir.Path(), {{L"docs/empty.txt", 0}, {L"docs/sub/big.bin", 4 * block}}));

    // Folders outermost first, each file after it is complete.
    std::vector<CString> treePaths;
    for (const auto& r : tree.reports)
        treePaths.push_back(r.text);
    const std::vector<CString> expectedTree = {dir / L"docs", dir / L"docs/empty.txt", dir / L"docs/sub",
                                               dir / L"docs/sub/big.bin"};
    EXPECT_EQ(treePaths, expectedTree);
    EXPECT_EQ(GetLastReportedPath(), dir / L"docs/sub/big.bin");

    // An empty entry reports 0 with its name and nothing else; the big one
    // its name, then one unnamed report per percentage change.
    std::vector<std::pair<WPARAM, CString>> got;
    for (const auto& r : progress.reports) {
        EXPECT_EQ(r.message, WM_UNPACK_PROGRESS);
        got.push_back({r.percent, r.hasText ? r.text : CString(L"<none>")});
    }
    const std::vector<std::pair<WPARAM, CString>> expected = {
        {0, L"empty.txt"}, {0, L"big.bin"}, {25, L"<none>"}, {50, L"<none>"}, {75, L"<none>"}, {100, L"<none>"}};
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(m_host.asked.empty());
}

TEST_F(EngineProtocolTest, UnnamedProgressOnlyOnChangeAndNotClamped)
{
    CReportWindow progress;
    CWalkEngine engine;
    engine.SetHandleDialogProgress(progress.GetSafeHwnd());
    engine.SetLastPercentUnknown(); // sends 0 without a name, remembers 0
    engine.UpdateProgress(0, 1000, CString());    // unchanged: nothing
    engine.UpdateProgress(5, 1000, CString());    // still 0: nothing
    engine.UpdateProgress(10, 1000, CString());   // 1
    engine.UpdateProgress(10, 1000, L"name");     // named: always
    engine.UpdateProgress(10, 1000, L"name");
    engine.UpdateProgress(2500, 1000, CString()); // 250, unclamped
    engine.UpdateProgress(7, 0, CString());       // total 0 gives 0
    std::vector<WPARAM> percents;
    for (const auto& r : progress.reports)
        percents.push_back(r.percent);
    EXPECT_EQ(percents, (std::vector<WPARAM>{0, 1, 1, 1, 250, 0}));

    CWalkEngine silent; // no progress window: no messages at all
    silent.UpdateProgress(1, 2, L"x");
}

TEST_F(EngineProtocolTest, PostedStopAnsweredNoGoesOnAndYesStops)
{
    CScratchFolder dir;
    CReportWindow progress;
    CWalkEngine engine;
    engine.SetHandleDialogProgress(progress.GetSafeHwnd());
    const std::uint64_t block = 256 * 1024;

    // Stop pressed during block 1: No continues the same file; pressed again
    // during block 3: Yes abandons it.
    m_host.boxAnswers = {IDNO, IDYES};
    engine.onBlock = [&](int n) {
        if (n == 1 || n == 3)
            PostMessage(progress.GetSafeHwnd(), WM_UNPACK_STOP, 0, 0);
    };
    EXPECT_FALSE(engine.Extract(dir.Path(), {{L"a.bin", 5 * block}, {L"b.bin", block}}));
    ASSERT_EQ(m_host.asked.size(), 2u);
    for (const auto& q : m_host.asked) {
        EXPECT_EQ(q.kind, CScriptedEngineHost::Asked::Box);
        EXPECT_EQ(q.strText, L"Interrupt the unpack?");
        EXPECT_EQ(q.strCaption, L"Vesk-ZIP Archiver");
    }
    EXPECT_FALSE(PathExists(dir / L"a.bin"));
    EXPECT_FALSE(PathExists(dir / L"b.bin"));

    // A stop of another kind, or one without a progress window, is not seen.
    m_host.asked.clear();
    engine.onBlock = [&](int) { PostMessage(progress.GetSafeHwnd(), WM_PACK_STOP, 0, 0); };
    EXPECT_TRUE(engine.Extract(dir.Path(), {{L"c.bin", 2 * block}}));
    CWalkEngine blind;
    blind.onBlock = [&](int) { PostMessage(progress.GetSafeHwnd(), WM_UNPACK_STOP, 0, 0); };
    EXPECT_TRUE(blind.Extract(dir.Path(), {{L"d.bin", 2 * block}}));
    EXPECT_TRUE(m_host.asked.empty());
    ClearPendingStops(progress.GetSafeHwnd());
}

TEST_F(EngineProtocolTest, TargetFoldersReportedOutermostFirstAndEmptyOnesRemovedAfterAFailedRun)
{
    CScratchFolder dir;
    CReportWindow tree;
    CWalkEngine engine;
    engine.SetWndFileTree(&tree);
    dir.WriteFile(L"old/keep.txt", "k");
    dir.WriteFile(L"file", "f");
    ASSERT_EQ(::symlink(dir.Path().ToUtf8().c_str(), (dir / L"link").ToUtf8().c_str()), 0);

    engine.BeginCreatedFolders();
    ASSERT_TRUE(engine.CreateTargetFolders(dir.Path(), L"x/y/z"));
    ASSERT_EQ(tree.reports.size(), 3u);
    EXPECT_EQ(tree.reports[0].text, dir / L"x");
    EXPECT_EQ(tree.reports[1].text, dir / L"x/y");
    EXPECT_EQ(tree.reports[2].text, dir / L"x/y/z");
    tree.reports.clear();
    EXPECT_TRUE(engine.CreateTargetFolders(dir.Path(), L"x/y")); // exists: nothing reported
    EXPECT_TRUE(tree.reports.empty());
    EXPECT_TRUE(engine.CreateTargetFolders(dir.Path(), L"old/new"));
    EXPECT_TRUE(engine.CreateTargetFolders(dir.Path(), L"w/full"));
    dir.WriteFile(L"w/full/data.txt", "d");
    EXPECT_TRUE(engine.CreateTargetFolders(dir.Path(), CString()));
    EXPECT_FALSE(engine.CreateTargetFolders(dir.Path(), L"file/sub"));
    EXPECT_FALSE(engine.CreateTargetFolders(dir.Path(), L"link/sub")); // never through a link
    EXPECT_FALSE(PathExists(dir / L"sub"));

    // The run failed: what it made and left empty goes, deepest first; the
    // folder that existed and the one holding a file stay.
    engine.RemoveCreatedEmptyFolders();
    EXPECT_FALSE(PathExists(dir / L"x"));
    EXPECT_FALSE(PathExists(dir / L"old/new"));
    EXPECT_TRUE(PathExists(dir / L"old/keep.txt"));
    EXPECT_TRUE(PathExists(dir / L"w/full/data.txt"));
    EXPECT_TRUE(PathExists(dir / L"link"));
}

TEST(EngineNumbersTest, GroupedNumbersAndRatio)
{
    const std::pair<std::uint64_t, const wchar_t*> grouped[] = {
        {0, L"0"}, {100, L"100"}, {999, L"999"}, {1000, L"1 000"}, {1234567, L"1 234 567"},
        {UINT64_MAX, L"18 446 744 073 709 551 615"},
    };
    for (const auto& g : grouped)
        EXPECT_EQ(FormatOfNumber64(g.first), g.second);

    EXPECT_EQ(CalcRatio(50, 0), 0);
    EXPECT_EQ(CalcRatio(0, 10), 0);
    EXPECT_EQ(CalcRatio(333, 1000), 33);
    EXPECT_EQ(CalcRatio(1500, 1000), 150); // stored larger than the original
    EXPECT_EQ(CalcPercent(1, 3), 33u);
    EXPECT_EQ(CalcPercent(UINT64_MAX, 1), 0xFFFFFFFEu);
}

TEST(EngineNumbersTest, FolderMapCountsDistinctPaths)
{
    CFolderMap map;
    EXPECT_EQ(CEngineProtocol::CheckFolderMap(map, L"a/b/c.txt"), 2u);
    EXPECT_EQ(CEngineProtocol::CheckFolderMap(map, L"a/d.txt"), 0u);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(CEngineProtocol::CheckFolderMap(map, L"a/b/e/f/g.txt"), 2u); // a/b/e/f, a/b/e
    EXPECT_EQ(map.size(), 4u);

    CFolderMap single;
    EXPECT_EQ(CEngineProtocol::CheckFolderMap(single, L"a/b/"), 2u);

    // "BA" and "Ab" share one key (B*33+A == A*33+b); they are still two folders.
    ASSERT_EQ(CEngineProtocol::HashKey(L"BA"), CEngineProtocol::HashKey(L"Ab"));
    CFolderMap clash;
    CEngineProtocol::CheckFolderMap(clash, L"BA/x");
    CEngineProtocol::CheckFolderMap(clash, L"Ab/x");
    EXPECT_EQ(clash.size(), 2u);
    EXPECT_EQ(CEngineProtocol::HashKey(L""), 0u);
    EXPECT_EQ(CEngineProtocol::HashKey(L"a"), 97u);
}
