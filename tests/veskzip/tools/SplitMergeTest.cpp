/*
 * Splits scratch files into numbered parts and merges files into one, then compares the bytes,
 * often with outside tools (cat, cmp, dd) so that the code under test does not vouch for itself.
 * Runs are mostly driven by a CRun, whose hooks count the calls, record the progress and play the
 * user's answers. Afterwards the tests look at the result, the message with its caption, and the
 * names left in the folder, because a leftover file is as wrong as a bad byte. A stopped split
 * removes its parts, while a split that meets a taken name keeps the complete ones.
 */
#include "veskzip/tools/SplitMerge.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Utf8(const CString& s)
{
    return s.ToUtf8();
}

// The names in a folder, in byte order.
std::vector<std::string> Names(const CString& folder)
{
    std::vector<FOLDERITEM> items;
    // No name is filtered out here, so a stray temporary file makes the comparisons with this list
    // fail.
    ListFolder(folder, items);
    std::vector<std::string> names;
    for (const FOLDERITEM& item : items)
        names.push_back(Utf8(item.strName));
    return names;
}

// Joins the files with cat into out and compares out with expected using cmp.
bool CatEqualsByCmp(const std::vector<CString>& parts, const CString& out, const CString& expected)
{
    // The second "sh" becomes $0, so out is $1 and, after the shift, "$@" holds just the parts in
    // their given order. The quotes and the "--" keep names with blanks or a leading dash intact.
    std::vector<std::string> argv = {"sh", "-c", "out=$1; shift; cat -- \"$@\" > \"$out\"", "sh", Utf8(out)};
    for (const CString& part : parts)
        argv.push_back(Utf8(part));
    return RunCommand(argv) == 0 && RunCommand({"cmp", "-s", Utf8(expected), Utf8(out)}) == 0;
}

bool CmpEqual(const CString& a, const CString& b)
{
    return RunCommand({"cmp", "-s", Utf8(a), Utf8(b)}) == 0;
}

// Records the progress and answers the stop question as scripted.
struct CRun
{
    CSplitMerge tool;
    CSplitMerge::HOOKS hooks;
    std::vector<int> percents;
    std::vector<CString> texts;
    int nBegun = 0;
    int nPumps = 0;
    // The count is raised before it is compared, so the first pump is 1 and -1 matches no pump: by
    // default the run is not stopped.
    int nStopAtPump = -1;     // the pump that sees a stop request
    std::vector<bool> answers; // Yes (true) or No to "Interrupt ...?"
    int nAsked = 0;
    // Runs inside the pump, before the stop answer is given, so a test can change files while the
    // tool is at work.
    std::function<void(int)> onPump;

    // The hooks capture this, so a CRun must stay where it was built: a copy would still write to
    // the counters of the first object.
    CRun()
    {
        hooks.begin = [this] { ++nBegun; };
        hooks.progress = [this](std::uint64_t done, std::uint64_t total, const CString& text) {
            percents.push_back(CSplitMerge::Percent(done, total));
            // A call with an empty text reports bytes only. Leaving it out makes texts hold one
            // entry per change of the status line, which the tests count.
            if (!text.IsEmpty())
                texts.push_back(text);
        };
        hooks.pump = [this] {
            ++nPumps;
            if (onPump)
                onPump(nPumps);
            // True on one pump only, so after a No the request is gone and the run can go on
            // without a second question.
            return nPumps == nStopAtPump;
        };
        hooks.confirmStop = [this] {
            // Questions beyond the scripted answers get No, and nAsked still counts them, so an
            // unexpected question shows up in the tests that check it.
            const bool yes = nAsked < static_cast<int>(answers.size()) && answers[nAsked];
            ++nAsked;
            return yes;
        };
    }
};

} // namespace

TEST(SplitMerge, PartsRejoinedByCatEqualTheSource)
{
    // A partSize of 0 means the size comes from nParts, rounded up. Ten bytes in 4 parts give 3,
    // 3, 3 and 1; in 6 parts the size is 2, so five parts are enough; 999 parts become ten of one
    // byte. In the row of 600,000 bytes two parts of 263,144 leave 73,712. An empty source still
    // gives one empty part.
    struct CASE
    {
        std::size_t size;
        std::uint64_t partSize;
        int nParts;
        std::vector<std::size_t> expected; // sizes of the parts, from .001
    } cases[] = {
        {10, 0, 4, {3, 3, 3, 1}},
        {10, 0, 6, {2, 2, 2, 2, 2}},
        {10, 0, 999, std::vector<std::size_t>(10, 1)},
        {3072, 1024, 0, {1024, 1024, 1024}},
        {1000, 300000, 0, {1000}},
        {600000, 262144 + 1000, 0, {263144, 263144, 73712}},
        {0, 1024, 0, {0}},
    };
    for (const CASE& c : cases) {
        CScratchFolder scratch;
        const CString source = scratch.WriteFile(L"src/data.bin", RandomBytes(c.size, 7));
        const CString folder = scratch / L"parts";
        ASSERT_TRUE(CreateDirectoryW(folder));
        CRun run;
        ASSERT_EQ(run.tool.Split(source, folder, c.partSize, c.nParts, run.hooks), CSplitMerge::Finished)
            << Utf8(run.tool.m_strMessage);
        EXPECT_TRUE(run.tool.m_strMessage.IsEmpty());
        std::vector<CString> parts;
        std::vector<std::string> names;
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            parts.push_back(CSplitMerge::PartPath(folder, L"data.bin", static_cast<int>(k + 1)));
            names.push_back(Utf8(GetFileNamePart(parts.back())));
            EXPECT_EQ(GetFileStatus(parts.back()).qwSize, c.expected[k]) << c.size << " part " << k + 1;
        }
        std::sort(names.begin(), names.end());
        // The whole list must match, so a part begun after an exact fill and not removed would
        // fail here, as f.004 would for 3,072 bytes in parts of 1,024.
        EXPECT_EQ(Names(folder), names) << c.size;
        // The joined file goes beside the parts folder, not into it, so it cannot be taken for a
        // part.
        EXPECT_TRUE(CatEqualsByCmp(parts, scratch / L"joined", source)) << c.size;
        EXPECT_EQ(run.nBegun, 1);
        // Nothing is asked of the progress for an empty source; back() and front() on an empty
        // vector would be undefined.
        if (c.size != 0) {
            EXPECT_EQ(run.percents.back(), 100);
            EXPECT_EQ(run.texts.front(), CString(L"Current recording part - data.bin.001 ..."));
            // The status line changes when a part begins; a part that fills
            // exactly begins the next (removed again when nothing follows).
            const std::uint64_t P = c.partSize ? c.partSize : (c.size + c.nParts - 1) / c.nParts;
            // With 3,072 bytes and P = 1,024 the remainder is 0, so three parts give four texts.
            // With 10 bytes in 4 parts P is (10 + 3) / 4 = 3, the remainder is 1, and four parts
            // give four texts.
            EXPECT_EQ(run.texts.size(), c.expected.size() + (c.size % P == 0 ? 1 : 0)) << c.size;
        }
    }
}

TEST(SplitMerge, PartsPastNineHundredNinetyNineTakeMoreDigits)
{
    CScratchFolder scratch;
    // 1,024,001 is 1,000 × 1,024 + 1, so a thousand full parts are followed by one of a single
    // byte.
    const CString source = scratch.WriteFile(L"f", RandomBytes(1024001, 3));
    const CString folder = scratch / L"parts";
    ASSERT_TRUE(CreateDirectoryW(folder));
    CRun run;
    ASSERT_EQ(run.tool.Split(source, folder, 1024, 0, run.hooks), CSplitMerge::Finished);
    std::vector<CString> parts;
    for (int k = 1; k <= 1001; ++k)
        parts.push_back(CSplitMerge::PartPath(folder, L"f", k));
    // The vector counts from 0 and the parts from 1: index 998 is part 999, the last with three
    // digits.
    EXPECT_EQ(GetFileNamePart(parts[998]), CString(L"f.999"));
    EXPECT_EQ(GetFileNamePart(parts[999]), CString(L"f.1000"));
    EXPECT_EQ(GetFileStatus(parts[1000]).qwSize, 1u);
    // Only the count is compared, because in byte order f.1000 comes before f.999 and the list
    // would not follow the part numbers.
    EXPECT_EQ(Names(folder).size(), 1001u);
    EXPECT_FALSE(PathExists(folder + L"/f.1002"));
    EXPECT_TRUE(CatEqualsByCmp(parts, scratch / L"joined", source));
}

TEST(SplitMerge, AnythingAtAPartNameStopsTheRunAndKeepsTheCompleteParts)
{
    // A file, a link to a file and a dangling link at f.003: none is
    // written or followed; f.001 and f.002 equal the dd slices.
    for (const char* kind : {"file", "link", "dangling"}) {
        CScratchFolder scratch;
        const CString source = scratch.WriteFile(L"f", RandomBytes(5000, 11));
        const CString victim = scratch.WriteFile(L"victim", "keep me");
        const CString folder = scratch / L"parts";
        ASSERT_TRUE(CreateDirectoryW(folder));
        const CString third = folder + L"/f.003";
        if (std::string(kind) == "file")
            scratch.WriteFile(L"parts/f.003", "old third");
        else
            ASSERT_EQ(::symlink(std::string(kind) == "link" ? Utf8(victim).c_str() : "nowhere", Utf8(third).c_str()), 0);
        CRun run;
        EXPECT_EQ(run.tool.Split(source, folder, 1024, 0, run.hooks), CSplitMerge::Failed) << kind;
        // All three kinds give the same message, so the name itself must be tested: a check that
        // follows links would find nothing behind the dangling one and take the name as free.
        EXPECT_EQ(run.tool.m_strMessage, L"A file '" + third + L"' already exists.") << kind;
        EXPECT_EQ(run.tool.m_strCaption, CString(L"Error Creating File"));
        for (int k = 0; k < 2; ++k) {
            const CString slice = scratch / CString::FromUtf8("slice" + std::to_string(k));
            // With bs=1024, count=1 and skip=k, dd copies bytes k × 1,024 up to (k + 1) × 1,024,
            // which is what part k + 1 must hold.
            ASSERT_EQ(RunCommand({"dd", "if=" + Utf8(source), "of=" + Utf8(slice), "bs=1024", "skip=" + std::to_string(k),
                                  "count=1", "status=none"}),
                      0);
            EXPECT_TRUE(CmpEqual(slice, CSplitMerge::PartPath(folder, L"f", k + 1))) << kind << " part " << k + 1;
        }
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"f.001", "f.002", "f.003"})) << kind;
        // Writing through the link would change this file, not the link, so the list of names
        // alone could not show it.
        EXPECT_EQ(CScratchFolder::ReadFile(victim), "keep me");
        if (std::string(kind) == "file") {
            EXPECT_EQ(CScratchFolder::ReadFile(third), "old third");
        }
    }

    // A part that fills exactly still tries the next number.
    CScratchFolder scratch;
    const CString source = scratch.WriteFile(L"f", RandomBytes(3072, 5));
    // Three parts already hold all 3,072 bytes, so no data would go into f.004, yet the taken name
    // makes the run fail.
    scratch.WriteFile(L"f.004", "x");
    CRun run;
    EXPECT_EQ(run.tool.Split(source, scratch.Path(), 1024, 0, run.hooks), CSplitMerge::Failed);
    EXPECT_EQ(run.tool.m_strMessage, L"A file '" + scratch.Path() + L"/f.004' already exists.");
    EXPECT_EQ(GetFileStatus(scratch / L"f.003").qwSize, 1024u);
}

TEST(SplitMerge, RefusedSourcesAndValues)
{
    CScratchFolder scratch;
    const CString fifo = scratch / L"pipe";
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so a tool that
    // opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(Utf8(fifo).c_str(), 0600), 0);
    const CString missing = scratch / L"missing";
    const CString data = scratch.WriteFile(L"data", "0123456789");
    struct CASE
    {
        CString source;
        std::uint64_t partSize;
        int nParts;
        CString message;
        const wchar_t* caption;
    } cases[] = {
        {fifo, 1024, 0, L"Cannot open file '" + fifo + L"'.", L"Error Opening File"},
        {L"/dev/null", 1024, 0, L"Cannot open file '/dev/null'.", L"Error Opening File"},
        {missing, 1024, 0, L"Cannot open file '" + missing + L"'.", L"Error Opening File"},
        {data, 0, 0, L"Number of parts may not be less than 1.", L"Vesk-ZIP Archiver"},
    };
    const CString folder = scratch / L"parts";
    ASSERT_TRUE(CreateDirectoryW(folder));
    for (const CASE& c : cases) {
        CRun run;
        EXPECT_EQ(run.tool.Split(c.source, folder, c.partSize, c.nParts, run.hooks), CSplitMerge::Failed);
        EXPECT_EQ(run.tool.m_strMessage, c.message);
        EXPECT_EQ(run.tool.m_strCaption, CString(c.caption));
        // A refusal comes before the begin hook, so whatever the caller shows at the start of the
        // work does not appear for a bad source or value.
        EXPECT_EQ(run.nBegun, 0);
    }
    EXPECT_TRUE(Names(folder).empty());

    // The dialog's values: at least one part, at least 1,024 bytes; a byte
    // count past 64 bits is larger than any file.
    struct VALUES
    {
        // Mode 1 looks at the size and its unit, mode 0 at the number of parts; the value the mode
        // does not use may be 0, as the accepted rows show.
        int nMode, nParts;
        std::uint64_t size;
        // Units 1, 2 and 3 multiply by 1,024 once, twice and three times. So 1 in unit 1 is
        // exactly the smallest size allowed, and 1,023 in the unknown unit 7 is one byte too few.
        int nUnit;
        const wchar_t* message;
    } values[] = {
        {1, 0, 1023, 0, L"Part size may not be less than 1024 bytes."},
        {1, 0, 1024, 0, L""},
        {1, 0, 0, 1, L"Part size may not be less than 1024 bytes."},
        {1, 0, 1, 1, L""},
        {1, 0, 1023, 7, L"Part size may not be less than 1024 bytes."}, // unknown units count as bytes
        {0, 0, 0, 0, L"Number of parts may not be less than 1."},
        {0, 1, 0, 0, L""},
        {1, 0, 17179869184ULL, 3, L""},
    };
    for (const VALUES& v : values) {
        CString message;
        // A row without a message is one that must be accepted, so the expected return value is
        // read from the message.
        EXPECT_EQ(CSplitMerge::CheckSplitValues(v.nMode, v.nParts, v.size, v.nUnit, message), *v.message == 0);
        EXPECT_EQ(message, CString(v.message));
    }
    // 17,179,869,184 is 2^34 and unit 3 is 2^30, so the product is 2^64, one more than the type
    // holds. It is held at the maximum; wrapped to 0 it would be refused as too small.
    EXPECT_EQ(CSplitMerge::PartSizeInBytes(17179869184ULL, 3), UINT64_MAX);
    EXPECT_EQ(CSplitMerge::PartSizeInBytes(3, 2), 3145728u);
    EXPECT_EQ(CSplitMerge::ParseGroupedNumber(L"1 234 567"), 1234567u);
    // Twenty digits, about 10^20, exceed the 64-bit maximum of about 1.8 × 10^19, so the value is
    // held there too.
    EXPECT_EQ(CSplitMerge::ParseGroupedNumber(L"99 999 999 999 999 999 999"), UINT64_MAX);
    // An empty field counts as 0, which CheckSplitValues refuses in either mode.
    EXPECT_EQ(CSplitMerge::ParseGroupedNumber(L""), 0u);
}

TEST(SplitMerge, StopRemovesEveryPartOnYesAndGoesOnOnNo)
{
    CScratchFolder scratch;
    const CString source = scratch.WriteFile(L"f", RandomBytes(5000, 13));
    const CString yesFolder = scratch / L"yes";
    const CString noFolder = scratch / L"no";
    ASSERT_TRUE(CreateDirectoryW(yesFolder));
    ASSERT_TRUE(CreateDirectoryW(noFolder));

    CRun yes;
    yes.nStopAtPump = 3;
    yes.answers = {true};
    EXPECT_EQ(yes.tool.Split(source, yesFolder, 1024, 0, yes.hooks), CSplitMerge::Stopped);
    EXPECT_EQ(yes.nAsked, 1);
    // After the Yes the tool must not pump again, so the count stays at the pump that saw the
    // request.
    EXPECT_EQ(yes.nPumps, 3);
    EXPECT_TRUE(Names(yesFolder).empty());

    CRun no;
    no.nStopAtPump = 3;
    no.answers = {false};
    EXPECT_EQ(no.tool.Split(source, noFolder, 1024, 0, no.hooks), CSplitMerge::Finished);
    EXPECT_EQ(no.nAsked, 1);
    // 5,000 bytes make four parts of 1,024 and a last one of 904; the question in the middle must
    // not lose or repeat any of them.
    EXPECT_EQ(Names(noFolder), (std::vector<std::string>{"f.001", "f.002", "f.003", "f.004", "f.005"}));
    std::vector<CString> parts;
    for (int k = 1; k <= 5; ++k)
        parts.push_back(CSplitMerge::PartPath(noFolder, L"f", k));
    EXPECT_TRUE(CatEqualsByCmp(parts, scratch / L"joined", source));
}

TEST(SplitMerge, AFailedWriteLeavesNoShortFileAndSaysSo)
{
    // The child may write files of at most 2,000 bytes.
    CScratchFolder scratch;
    const CString source = scratch.WriteFile(L"f", RandomBytes(10000, 17));
    const CString target = scratch.WriteFile(L"out", "old output");
    const CString folder = scratch / L"parts";
    ASSERT_TRUE(CreateDirectoryW(folder));
    // The child's results come back through a pipe: a failed expectation in the child would not be
    // counted in the parent, and the file size limit does not apply to pipes.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
    // privilege, so it is set in a child and not in the test program.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // By default this signal ends the process at the first write past the limit. Ignored, it
        // lets the write fail with an error that the tool can report.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CSplitMerge tool;
        std::string report;
        // Parts of 1,500 bytes fit; parts of 4,096 do not.
        report += std::to_string(tool.Split(source, folder, 1500, 0, {})) + "\n";
        // 10,000 bytes in parts of 1,500 make seven files. They must go before the next split,
        // which would otherwise stop at f.001 because the name is taken.
        for (int k = 1; k <= 7; ++k)
            DeleteFileW(CSplitMerge::PartPath(folder, L"f", k));
        // Puts result, message and caption on one line, so each later run adds one line; the first
        // run adds its result alone.
        auto record = [&](CSplitMerge::RESULT result) {
            report += std::to_string(result) + "|" + Utf8(tool.m_strMessage) + "|" + Utf8(tool.m_strCaption) + "\n";
        };
        record(tool.Split(source, folder, 4096, 0, {}));
        // The empty hooks in these runs also show that the tool works when the caller sets none of
        // them.
        record(tool.Merge({source}, target, {}));
        ssize_t written = ::write(fds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    // The loop ends when no process holds the write end any more. The parent must therefore have
    // closed its own copy first, or read would wait forever.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> lines = SplitLines(report);
    // Checked before the lines are indexed, since a child that ended early would leave fewer than
    // three.
    ASSERT_EQ(lines.size(), 3u) << report;
    EXPECT_EQ(lines[0], std::to_string(CSplitMerge::Finished));
    EXPECT_EQ(lines[1], std::to_string(CSplitMerge::Failed) + "|Cannot write file '" + Utf8(folder) +
                            "/f.001'.|Error Writing File");
    // The message names the output the user chose, whatever name the bytes were being written
    // under.
    EXPECT_EQ(lines[2], std::to_string(CSplitMerge::Failed) + "|Cannot write file '" + Utf8(target) +
                            "'.|Error Writing File");
    // f.001 could not be written in full, so it is removed: a short part must not pass for a whole
    // one.
    EXPECT_TRUE(Names(folder).empty());
    EXPECT_EQ(Names(scratch.Path()), (std::vector<std::string>{"f", "out", "parts"}));
    EXPECT_EQ(CScratchFolder::ReadFile(target), "old output");
}

TEST(SplitMerge, MergeJoinsPartsMadeBySplit)
{
    CScratchFolder scratch;
    const CString source = scratch.WriteFile(L"f", RandomBytes(4321, 19));
    // The parts come from the split command, not from CSplitMerge, so Merge is tested on its own.
    // The options give three digits counted from 1, the names that PartPath builds: f.001 to f.004
    // with 1,000 bytes each and f.005 with 321.
    ASSERT_EQ(RunCommandIn(scratch.Path(), {"split", "-b", "1000", "-d", "-a", "3", "--numeric-suffixes=1", "f", "f."}),
              0);
    std::vector<CString> parts;
    for (int k = 1; k <= 5; ++k)
        parts.push_back(CSplitMerge::PartPath(scratch.Path(), L"f", k));
    // An existing output is replaced; its mode is that of a new file.
    const CString target = scratch.WriteFile(L"out", "old output");
    CRun run;
    ASSERT_EQ(run.tool.Merge(parts, target, run.hooks), CSplitMerge::Finished) << Utf8(run.tool.m_strMessage);
    EXPECT_TRUE(CmpEqual(source, target));
    // A temporary file created with a tighter mode and renamed over the output would show here, as
    // would a mode kept from the old file.
    EXPECT_EQ(GetFileStatus(target).mode & 0777, 0666 & ~GetProcessUmask());
    EXPECT_EQ(run.texts.size(), 5u);
    EXPECT_EQ(run.texts[4], CString(L"Current reading part - f.005 ..."));
    EXPECT_EQ(run.percents.back(), 100);
    EXPECT_EQ(Names(scratch.Path()).size(), 7u); // f, five parts, out: no temporary file left

    // A file listed twice is joined twice; empty inputs give an empty output.
    const CString twice = scratch / L"twice";
    // Without hooks these merges add nothing to what run recorded; only its tool is used again.
    EXPECT_EQ(run.tool.Merge({parts[4], parts[4]}, twice, {}), CSplitMerge::Finished);
    EXPECT_EQ(CScratchFolder::ReadFile(twice), CScratchFolder::ReadFile(parts[4]) + CScratchFolder::ReadFile(parts[4]));
    const CString empty = scratch.WriteFile(L"empty", "");
    const CString none = scratch / L"none";
    EXPECT_EQ(run.tool.Merge({empty, empty}, none, {}), CSplitMerge::Finished);
    EXPECT_TRUE(PathExists(none));
    EXPECT_EQ(GetFileStatus(none).qwSize, 0u);
}

TEST(SplitMerge, AFailedOrStoppedMergeLeavesAnOldOutputAsItWas)
{
    CScratchFolder scratch;
    const CString a = scratch.WriteFile(L"a", RandomBytes(600000, 23));
    const CString b = scratch.WriteFile(L"b", RandomBytes(300000, 29));
    const CString target = scratch.WriteFile(L"out", "old output");
    const CString link = scratch / L"link-to-a";
    ASSERT_EQ(::symlink(Utf8(a).c_str(), Utf8(link).c_str()), 0);
    const CString fifo = scratch / L"pipe";
    ASSERT_EQ(::mkfifo(Utf8(fifo).c_str(), 0600), 0);
    // Kept because two rows aim the merge at a itself, once by name and once through the link; a
    // must come out of every row unchanged.
    const std::string aBytes = CScratchFolder::ReadFile(a);

    // The first two rows need the files compared by identity, not by path: link-to-a and a are
    // different names for one file, and writing the output would destroy the input.
    struct CASE
    {
        const char* what;
        std::vector<CString> inputs;
        CString target;
        CSplitMerge::RESULT result;
        CString message;
        const wchar_t* caption;
        int nStopAtPump;
        bool bShrinkB;
    } cases[] = {
        {"onto an input", {b, a}, a, CSplitMerge::Failed, L"The destination file cannot be one of the source files.",
         L"Error Creating File", -1, false},
        {"onto a link to an input", {a}, link, CSplitMerge::Failed,
         L"The destination file cannot be one of the source files.", L"Error Creating File", -1, false},
        {"missing input", {a, scratch / L"gone"}, target, CSplitMerge::Failed,
         L"Cannot open file '" + scratch.Path() + L"/gone'.", L"Error Opening File", -1, false},
        {"fifo input", {a, fifo}, target, CSplitMerge::Failed, L"Cannot open file '" + fifo + L"'.",
         L"Error Opening File", -1, false},
        {"input shrinks", {a, b}, target, CSplitMerge::Failed, L"Cannot read file '" + b + L"'.", L"Error Reading File",
         -1, true},
        {"stopped", {a, b}, target, CSplitMerge::Stopped, L"", L"", 2, false},
    };
    for (const CASE& c : cases) {
        CRun run;
        run.nStopAtPump = c.nStopAtPump;
        run.answers = {true};
        if (c.bShrinkB)
            run.onPump = [&](int n) {
                // The merge is already running when b drops from 300,000 to 1,000 bytes. The
                // missing bytes must count as a read error, not as an early end that gives a short
                // output. b stays short for the rows that follow.
                if (n == 1) {
                    ASSERT_EQ(::truncate(Utf8(b).c_str(), 1000), 0);
                }
            };
        EXPECT_EQ(run.tool.Merge(c.inputs, c.target, run.hooks), c.result) << c.what;
        EXPECT_EQ(run.tool.m_strMessage, c.message) << c.what;
        EXPECT_EQ(run.tool.m_strCaption, CString(c.caption)) << c.what;
        // Read in every row, also where the merge aims elsewhere, so the old output must survive
        // each kind of failure and the stop.
        EXPECT_EQ(CScratchFolder::ReadFile(target), "old output") << c.what;
        EXPECT_EQ(CScratchFolder::ReadFile(a), aBytes) << c.what;
        // Neither a temporary file nor a lost link may show up here; the folder must list the same
        // five names after each row.
        EXPECT_EQ(Names(scratch.Path()), (std::vector<std::string>{"a", "b", "link-to-a", "out", "pipe"})) << c.what;
    }

    // No to the question goes on to the end.
    CRun no;
    no.nStopAtPump = 2;
    no.answers = {false};
    const CString joined = scratch / L"joined";
    // Joins a with itself, because b was cut short in the table above. That gives 1,200,000 bytes,
    // enough work for the second pump to come.
    EXPECT_EQ(no.tool.Merge({a, a}, joined, no.hooks), CSplitMerge::Finished);
    EXPECT_EQ(no.nAsked, 1);
    EXPECT_EQ(CScratchFolder::ReadFile(joined), aBytes + aBytes);
}
