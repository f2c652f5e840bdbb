/*
 * Drives edits of existing ZIP archives through CZipPacker and judges the result with readers that
 * do not share its code. The archives are mostly built by outside tools, each test opens or
 * creates one, runs its edits, closes it, and then reads the file back as raw entries and through
 * programs such as 7z and python3. The fixture gives the tests a scratch folder and a scripted
 * host, where answers have to be queued before the call that asks for them. Refused and
 * interrupted edits are held to a stricter rule: the archive must come out byte for byte as it
 * was.
 */
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/RawZipEntry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Progress window that posts a stop at its first report.
class CStopAtOnce : public CWnd
{
public:
    // Limits the window to one stop, however many reports follow.
    bool posted = false;
    CString title;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        // The text pointer belongs to the sender, so the title is copied while the message is
        // being handled.
        if (message == WM_SETTEXT)
            title = reinterpret_cast<const wchar_t*>(lParam);
        // Posting only queues the stop. The report that triggers it returns first, and the work is
        // interrupted when the queue is next read.
        if (message == WM_PACK_PROGRESS && !posted) {
            posted = true;
            PostMessage(WM_PACK_STOP);
        }
        return 0;
    }
};

// Gives the names in the order the reader returns the entries, and the tests compare that order
// too. An archive that can't be read gives an empty list, so a comparison with expected names
// fails instead of passing unnoticed.
std::vector<std::string> Names(const CString& archive)
{
    std::vector<RawZipEntry> entries;
    std::vector<std::string> names;
    if (ReadRawZipEntries(archive.ToUtf8(), entries))
        for (const RawZipEntry& e : entries)
            names.push_back(e.name);
    return names;
}

// Each test gets a new fixture object, so files, queued answers and recorded questions don't carry
// over from one test to the next.
class ZipPackerEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names are picked to catch loose matching: docs is a text prefix of docs2 and
        // docsold, and a.txt exists both at the top and inside docs.
        m_scratch.WriteFile(L"fx/a.txt", "top a");
        m_scratch.WriteFile(L"fx/docs/a.txt", "docs a");
        m_scratch.WriteFile(L"fx/docs/sub/b.txt", "docs sub b");
        m_scratch.WriteFile(L"fx/docs2/c.txt", "docs2 c");
        m_scratch.WriteFile(L"fx/docsold/x.txt", "docsold x");
        m_archive = m_scratch / L"f.zip";
        // zip runs inside fx so that the stored names are relative, and -r also stores folder
        // entries such as "docs/". The second call reads the archive comment from standard input.
        // The steps are joined with &&, so a failure in an earlier one also gives a nonzero
        // result.
        ASSERT_EQ(RunCommand({"sh", "-c",
                        "cd '" + (m_scratch / L"fx").ToUtf8() +
                            "' && zip -q -r ../f.zip a.txt docs docs2 docsold && echo 'kept comment' | zip -q -z ../f.zip"}),
                  0);
    }

    // Two unrelated readers have to accept the archive, as one alone may tolerate a damaged
    // record. Their output is captured only to be shown when a check fails.
    void ExpectValid(const CString& archive)
    {
        std::string out;
        EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}, &out), 0) << out;
        EXPECT_EQ(RunCommand({"python3", "-m", "zipfile", "-t", archive.ToUtf8()}, &out), 0) << out;
    }

    // Returns the unpacked bytes of one entry. They are written through sys.stdout.buffer, so no
    // newline is added or translated, and the name travels as an argument, so it needs no quoting
    // inside the script.
    std::string Extracted(const CString& archive, const std::string& name)
    {
        std::string out;
        RunCommand({"python3", "-c", "import zipfile,sys\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
              archive.ToUtf8(), name},
             &out);
        return out;
    }

    // With fast set, entries are appended without a question; without it, an entry of the same
    // name is asked about and replaced. bFilesWithoutPaths stores a single file under its bare
    // name, so w/mixed/b.bin becomes "b.bin". Method 8 is deflate.
    INIPACK Ini(bool fast)
    {
        INIPACK ini;
        ini.bFastAppend = fast ? 1 : 0;
        ini.bFilesWithoutPaths = 1;
        ini.bAskBeforeUpdating = 1;
        ini.nMethod = 8;
        ini.nLevel = 6;
        return ini;
    }

    // Members are destroyed in reverse order, so the scratch folder outlives the host.
    CScratchFolder m_scratch;
    CScopedHost m_host;
    CString m_archive;
};

} // namespace

TEST_F(ZipPackerEdit, RemoveAndRenameMatchWholePathComponents)
{
    struct Case
    {
        const char* label;
        std::function<bool(CZipPacker&)> edit;
        // The complete list expected after the edit, in archive order, so a lost, extra or moved
        // entry fails the case.
        std::vector<std::string> names;
    };
    // Renaming a.txt to this makes the name field 295 bytes longer, 300 instead of 5. As a.txt is
    // the first entry, the records behind it all have to move.
    const std::string longName(300, 'n');
    // The first case asks for DOCS/A.TXT and must hit docs/a.txt, so matching ignores case. The
    // folder cases must leave docs2 and docsold alone. The long rename has to stay last, because
    // the checks after the loop read the archive it leaves.
    const std::vector<Case> cases = {
        {"remove file", [](CZipPacker& p) { return p.RemoveFile(L"DOCS/A.TXT"); },
         {"a.txt", "docs/", "docs/sub/", "docs/sub/b.txt", "docs2/", "docs2/c.txt", "docsold/", "docsold/x.txt"}},
        {"remove folder", [](CZipPacker& p) { return p.RemoveFolder(L"docs"); },
         {"a.txt", "docs2/", "docs2/c.txt", "docsold/", "docsold/x.txt"}},
        {"rename folder", [](CZipPacker& p) { return p.RenameFolder(L"docs", L"papers"); },
         {"a.txt", "papers/", "papers/sub/", "papers/sub/b.txt", "papers/a.txt", "docs2/", "docs2/c.txt", "docsold/",
          "docsold/x.txt"}},
        {"rename to a much longer name", [&](CZipPacker& p) { return p.RenameFile(L"a.txt", CString::FromUtf8(longName)); },
         {longName, "docs/", "docs/sub/", "docs/sub/b.txt", "docs/a.txt", "docs2/", "docs2/c.txt", "docsold/",
          "docsold/x.txt"}},
    };
    const std::string original = CScratchFolder::ReadFile(m_archive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts the unedited archive back, so no case depends on the one before it.
        m_scratch.WriteFile(L"f.zip", original);
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(m_archive));
        EXPECT_TRUE(c.edit(packer));
        EXPECT_TRUE(packer.CloseArchive());
        EXPECT_EQ(Names(m_archive), c.names);
        ExpectValid(m_archive);
        // The temporary archive lies beside the real one under the same name with "_$_~" in front,
        // and must be gone once the edit is done.
        EXPECT_FALSE(PathExists(m_scratch / L"_$_~f.zip"));
        // None of the cases touches this entry, so its data must still be found at its possibly
        // shifted place.
        EXPECT_EQ(Extracted(m_archive, "docs2/c.txt"), "docs2 c");
        // The archive comment sits at the very end of a ZIP file and has to be carried over by
        // each rewrite. The newline in the expected text comes from print.
        std::string out;
        RunCommand({"python3", "-c", "import zipfile,sys\nprint(zipfile.ZipFile(sys.argv[1]).comment.decode())",
              m_archive.ToUtf8()},
             &out);
        EXPECT_EQ(out, "kept comment\n");
    }
    std::vector<RawZipEntry> entries;
    ASSERT_TRUE(ReadRawZipEntries(m_archive.ToUtf8(), entries));
    EXPECT_EQ(entries[0].flags & 0x800, 0x800); // the renamed entry's name is UTF-8
    EXPECT_EQ(Extracted(m_archive, longName), "top a");

    // Nothing to remove or rename: false, the archive unchanged.
    m_scratch.WriteFile(L"f.zip", original);
    CZipPacker packer;
    ASSERT_TRUE(packer.OpenArchive(m_archive));
    // Near misses: "doc" is only the beginning of a folder name, "docs" is a folder and not a
    // file, and "docs/a" is only the beginning of docs/a.txt.
    EXPECT_FALSE(packer.RemoveFolder(L"doc"));
    EXPECT_FALSE(packer.RemoveFile(L"docs"));
    EXPECT_FALSE(packer.RenameFolder(L"docs/a", L"x"));
    EXPECT_TRUE(packer.FolderExists(L"docs/sub"));
    EXPECT_FALSE(packer.FolderExists(L"docs/su"));
    EXPECT_TRUE(packer.CloseArchive());
    // Compared inside EXPECT_TRUE so that a failure doesn't print two whole binary archives.
    EXPECT_TRUE(CScratchFolder::ReadFile(m_archive) == original);
}

TEST_F(ZipPackerEdit, ReplacingAnEntryAsksAndKeepsOneEntry)
{
    const CString newFile = m_scratch.WriteFile(L"new/a.txt", "the new docs a");
    const std::string original = CScratchFolder::ReadFile(m_archive);
    // REPLACE_YES has to come last: the two refusals must leave the archive unchanged, so all
    // three rounds start from the same bytes.
    for (int answer : {REPLACE_NO, REPLACE_CANCEL, REPLACE_YES}) {
        SCOPED_TRACE(answer);
        m_host.host.updateAnswers = {answer};
        m_host.host.asked.clear();
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(m_archive));
        packer.SetIni(Ini(false));
        EXPECT_EQ(packer.AddFileToArchiveFolder(newFile, L"docs"), answer == REPLACE_YES);
        EXPECT_TRUE(packer.CloseArchive());
        ASSERT_EQ(m_host.host.asked.size(), 1u);
        EXPECT_EQ(m_host.host.asked[0].kind, CScriptedEngineHost::Asked::Update);
        const UPDATEQUESTION& q = m_host.host.asked[0].update;
        EXPECT_EQ(q.strMessage, L"This archive already contains a file named");
        // The question shows the bare name without the folder, although the entry is docs/a.txt.
        EXPECT_EQ(q.strFileName, L"'a.txt'.");
        // "docs a" has 6 bytes and "the new docs a" has 14.
        EXPECT_EQ(q.strExistingSize, L"size: 6 bytes");
        EXPECT_EQ(q.strNewSize, L"size: 14 bytes");
        // Only the ten characters of the label are compared, as the date behind them depends on
        // when the test runs.
        EXPECT_EQ(q.strExistingDate.Left(10), L"modified: ");
        EXPECT_EQ(q.strNewPath, newFile);
        if (answer != REPLACE_YES) {
            EXPECT_TRUE(CScratchFolder::ReadFile(m_archive) == original);
        }
    }
    // The replaced docs/a.txt moves to the end: its old entry is gone from the middle and the new
    // one is appended.
    EXPECT_EQ(Names(m_archive), (std::vector<std::string>{"a.txt", "docs/", "docs/sub/", "docs/sub/b.txt", "docs2/",
                                                          "docs2/c.txt", "docsold/", "docsold/x.txt", "docs/a.txt"}));
    EXPECT_EQ(Extracted(m_archive, "docs/a.txt"), "the new docs a");
    ExpectValid(m_archive);

    // A new path goes in place without a question.
    m_host.host.asked.clear();
    CZipPacker packer;
    ASSERT_TRUE(packer.OpenArchive(m_archive));
    packer.SetIni(Ini(false));
    EXPECT_TRUE(packer.AddFileToArchiveFolder(newFile, L"docs3"));
    EXPECT_TRUE(packer.CloseArchive());
    EXPECT_TRUE(m_host.host.asked.empty());
    EXPECT_EQ(Extracted(m_archive, "docs3/a.txt"), "the new docs a");
    ExpectValid(m_archive);
}

TEST_F(ZipPackerEdit, DataDescriptorsStayWithTheirEntries)
{
    // a and b hold different random bytes, so data taken from the wrong entry would show.
    m_scratch.WriteFile(L"dd/a", RandomBytes(5000, 1));
    m_scratch.WriteFile(L"dd/b", RandomBytes(5000, 2));
    m_scratch.WriteFile(L"dd/c", std::string(5000, 'c'));
    // Writing into a pipe, zip can't go back to fill in the local header, so it puts the CRC and
    // sizes in a descriptor behind the data.
    ASSERT_EQ(RunCommand({"sh", "-c", "cd '" + (m_scratch / L"dd").ToUtf8() + "' && zip -q - a b c | cat > ../dd.zip"}), 0);
    const CString archive = m_scratch / L"dd.zip";
    std::vector<RawZipEntry> before;
    ASSERT_TRUE(ReadRawZipEntries(archive.ToUtf8(), before));
    ASSERT_EQ(before[0].flags & 0x8, 0x8); // written with data descriptors
    CZipPacker packer;
    ASSERT_TRUE(packer.OpenArchive(archive));
    // Taking out the middle entry makes c move, and its descriptor has to move along with it.
    ASSERT_TRUE(packer.RemoveFile(L"b"));
    EXPECT_TRUE(packer.CloseArchive());
    std::string out;
    // Reading from a pipe, bsdtar can't seek to the central directory first. It walks the local
    // records from the front, so a misplaced descriptor or leftover bytes of b would upset it.
    ASSERT_EQ(RunCommand({"sh", "-c", "cat '" + archive.ToUtf8() + "' | bsdtar -tf -"}, &out), 0) << out;
    EXPECT_EQ(out, "a\nc\n");
    // The exit code of the pipeline is that of cmp, so 0 means that the unpacked c equals the
    // source file.
    ASSERT_EQ(RunCommand({"sh", "-c", "cat '" + archive.ToUtf8() + "' | bsdtar -xOf - c | cmp - '" +
                                    (m_scratch / L"dd/c").ToUtf8() + "'"},
                   &out),
              0)
        << out;
    ExpectValid(archive);
}

// Entries lying back to back are copied as runs: an edit in the middle of
// them keeps every other entry's local record and data byte for byte, drops
// bytes lying between entries, and the results pass every outside test.
TEST_F(ZipPackerEdit, EditsInTheMiddleOfRunsKeepTheOtherEntries)
{
    // 40 entries, stored and deflated in turn, "JUNK" behind the 26th.
    const CString gapped = m_scratch / L"gapped.zip";
    // start_dir is where zipfile writes its next record, so moving it past the eight junk bytes
    // keeps them as a gap between f25 and f26. The names fall into d0 to d3, ten entries each.
    ASSERT_EQ(RunCommand({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "for i in range(40):\n"
                          "    z.writestr('d%d/f%02d.txt'%(i//10,i),('entry %d '%i)*(i*7+1),\n"
                          "               zipfile.ZIP_DEFLATED if i%2 else zipfile.ZIP_STORED)\n"
                          "    if i==25:\n"
                          "        z.fp.write(b'JUNKJUNK'); z.start_dir=z.fp.tell()\n"
                          "z.close()",
                          gapped.ToUtf8()}),
              0);
    // Streamed: every entry followed by a data descriptor.
    for (int i = 0; i < 12; ++i)
        m_scratch.WriteFile(L"s/" + CString::FromUtf8(std::to_string(i)), RandomBytes(700 + 300 * i, 40 + i));
    // Twelve entries named 0 to 11, from 700 to 4000 bytes long.
    ASSERT_EQ(RunCommand({"sh", "-c", "cd '" + (m_scratch / L"s").ToUtf8() + "' && zip -q - * | cat > ../streamed.zip"}),
              0);
    const CString streamed = m_scratch / L"streamed.zip";

    struct Case
    {
        const char* label;
        CString archive;
        std::function<bool(CZipPacker&)> edit;
        // Number of entries expected afterwards: removing d1 takes 10 of 40 and leaves 30, a
        // single removal leaves 39, a rename keeps 40, and the streamed archive goes from 12 to
        // 11.
        std::size_t kept;
        std::string renamedFrom, renamedTo;
    };
    const std::vector<Case> cases = {
        {"folder in the middle", gapped, [](CZipPacker& p) { return p.RemoveFolder(L"d1"); }, 30, "", ""},
        {"file in the middle", gapped, [](CZipPacker& p) { return p.RemoveFile(L"d2/f22.txt"); }, 39, "", ""},
        {"file behind the gap", gapped, [](CZipPacker& p) { return p.RemoveFile(L"d2/f27.txt"); }, 39, "", ""},
        {"rename in the middle", gapped,
         [](CZipPacker& p) { return p.RenameFile(L"d2/f23.txt", L"d2/a much longer name.txt"); }, 40, "d2/f23.txt",
         "d2/a much longer name.txt"},
        {"descriptors", streamed, [](CZipPacker& p) { return p.RemoveFile(L"5"); }, 11, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CString copy = m_scratch / L"edited.zip";
        // The edit runs on a copy, so the source archive stays as the reference and can serve
        // several cases.
        m_scratch.WriteFile(L"edited.zip", CScratchFolder::ReadFile(c.archive));
        std::vector<RawZipEntry> before, after;
        ASSERT_TRUE(ReadRawZipEntries(c.archive.ToUtf8(), before));
        {
            CZipPacker packer;
            ASSERT_TRUE(packer.OpenArchive(copy));
            ASSERT_TRUE(c.edit(packer)) << packer.GetDetailedErrorMessage().ToUtf8();
            EXPECT_TRUE(packer.CloseArchive());
        }
        ASSERT_TRUE(ReadRawZipEntries(copy.ToUtf8(), after));
        ASSERT_EQ(after.size(), c.kept);
        // Holds pointers into before, which must therefore not change while the map is in use.
        std::map<std::string, const RawZipEntry*> old;
        for (const RawZipEntry& e : before)
            old[e.name] = &e;
        for (const RawZipEntry& e : after) {
            SCOPED_TRACE(e.name);
            const bool renamed = e.name == c.renamedTo;
            // Checked first because operator[] on a missing name would insert a null pointer,
            // which the next line would dereference.
            ASSERT_TRUE(old.count(renamed ? c.renamedFrom : e.name));
            const RawZipEntry& o = *old[renamed ? c.renamedFrom : e.name];
            // Position is left out on purpose, since entries behind an edit or the gap move. Both
            // extra fields are compared, so the local and the central record must each survive.
            EXPECT_EQ(std::tie(e.versionMadeBy, e.versionNeeded, e.method, e.dosTime, e.dosDate, e.crc32,
                               e.packedSize, e.size, e.externalAttributes, e.centralExtra, e.localExtra),
                      std::tie(o.versionMadeBy, o.versionNeeded, o.method, o.dosTime, o.dosDate, o.crc32, o.packedSize,
                               o.size, o.externalAttributes, o.centralExtra, o.localExtra));
            // A rename sets the UTF-8 name bit even for a plain ASCII name; other entries keep
            // their flags untouched.
            EXPECT_EQ(e.flags, renamed ? (o.flags | 0x800) : o.flags);
            EXPECT_TRUE(e.data == o.data);
        }
        // The gap must vanish even when the edit lies well before it, as with d1.
        EXPECT_EQ(CScratchFolder::ReadFile(copy).find("JUNKJUNK"), std::string::npos);
        ExpectValid(copy);
        std::string out;
        EXPECT_EQ(RunCommand({"unzip", "-tqq", copy.ToUtf8()}, &out), 0) << out;
    }
}

TEST_F(ZipPackerEdit, FailedEditsLeaveTheArchiveAndNoTemporaryFile)
{
    // Four stored entries of 600000 random bytes each. Removing the last still means copying about
    // 1.8 million bytes, which leaves time for a progress report and a stop.
    for (int i = 0; i < 4; ++i)
        m_scratch.WriteFile(L"big/" + CString::FromUtf8(std::to_string(i)), RandomBytes(600000, i));
    ASSERT_EQ(RunCommand({"sh", "-c", "cd '" + (m_scratch / L"big").ToUtf8() + "' && zip -q -0 ../big.zip 0 1 2 3"}), 0);
    const CString archive = m_scratch / L"big.zip";
    const std::string original = CScratchFolder::ReadFile(archive);

    // Interrupted copy.
    m_host.host.boxAnswers = {IDYES};
    CStopAtOnce progress;
    {
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(archive));
        packer.SetHandleDialogProgress(progress.GetSafeHwnd());
        EXPECT_FALSE(packer.RemoveFile(L"3"));
        // An interrupted edit doesn't spoil the packer: closing still succeeds.
        EXPECT_TRUE(packer.CloseArchive());
    }
    // Shows that the stop arrived during the copying of the kept entries.
    EXPECT_EQ(progress.title, L"Copy Progress");
    EXPECT_TRUE(CScratchFolder::ReadFile(archive) == original);
    EXPECT_FALSE(PathExists(m_scratch / L"_$_~big.zip"));

    // A leftover temporary archive of a killed edit is removed under the
    // lock, and the edit goes on; a link there is never followed or removed.
    m_scratch.WriteFile(L"_$_~big.zip", "leftover");
    {
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(archive));
        // Opening alone has already cleared the leftover. A second one is then planted while the
        // archive is open, and the edit has to cope with that too.
        EXPECT_FALSE(PathExists(m_scratch / L"_$_~big.zip"));
        m_scratch.WriteFile(L"_$_~big.zip", "leftover");
        EXPECT_TRUE(packer.RemoveFile(L"3")) << packer.GetDetailedErrorMessage().ToUtf8();
        EXPECT_FALSE(PathExists(m_scratch / L"_$_~big.zip"));
    }
    EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}), 0);
    const CString victim = m_scratch.WriteFile(L"victim.txt", "keep");
    ASSERT_EQ(::symlink(victim.ToUtf8().c_str(), (m_scratch / L"_$_~big.zip").ToUtf8().c_str()), 0);
    {
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(archive));
        // Entry 2 is still in the archive, so the refusal comes from the link and not from a
        // missing name.
        EXPECT_FALSE(packer.RemoveFile(L"2"));
        EXPECT_EQ(packer.GetDetailedErrorMessage(), CString(CZipPacker::kErrorTempArchive));
    }
    EXPECT_EQ(CScratchFolder::ReadFile(victim), "keep");
    DeleteFileW(m_scratch / L"_$_~big.zip");
    m_scratch.WriteFile(L"big.zip", original);

    // Behind a self-extractor stub the archive is not edited.
    const CString sfx = m_scratch.WriteFile(L"sfx.zip", "stub" + original);
    {
        CZipPacker packer;
        // The four bytes in front shift all records, so the stored offsets no longer match file
        // positions. Opening still works, but the edit is refused before a temporary file is left
        // behind.
        ASSERT_TRUE(packer.OpenArchive(sfx));
        EXPECT_FALSE(packer.RemoveFile(L"3"));
    }
    EXPECT_EQ(CScratchFolder::ReadFile(sfx), "stub" + original);
    EXPECT_FALSE(PathExists(m_scratch / L"_$_~sfx.zip"));
}

TEST_F(ZipPackerEdit, FolderWalksAndFolderEntries)
{
    // a holds a file and an empty subfolder; only holds subfolders.
    m_scratch.WriteFile(L"w/a/a.txt", "in a");
    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"w/a/sub"));
    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"w/only"));
    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"w/only/one"));
    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"w/only/two"));
    const CString archive = m_scratch / L"w/a/self.zip"; // inside the walked folder
    // Opening a FIFO for reading blocks until a writer appears, so the walk must pass it by; it is
    // absent from the expected names.
    ASSERT_EQ(::mkfifo((m_scratch / L"w/a/fifo").ToUtf8().c_str(), 0600), 0);
    // Following this link would lead back to w and from there into a again, without end.
    ASSERT_EQ(::symlink("..", (m_scratch / L"w/a/up").ToUtf8().c_str()), 0);

    CZipPacker packer;
    ASSERT_TRUE(packer.CreateArchive(archive));
    INIPACK ini = Ini(true);
    ini.bFoldersWithoutPaths = 1;
    packer.SetIni(ini);
    EXPECT_TRUE(packer.AddFolderToArchive(m_scratch / L"w/a", m_scratch / L"w/a"));
    // only has no file of its own and gets the entry "only/" behind its subfolders, while a, which
    // has files, gets no entry for itself.
    EXPECT_TRUE(packer.AddFolderToArchive(m_scratch / L"w/only", m_scratch / L"w/only"));
    EXPECT_TRUE(packer.CreateEmptyFolder(L"docs/new"));
    EXPECT_TRUE(packer.CloseArchive());
    // The link to the parent folder goes in as a link, never entered.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a/a.txt", "a/sub/", "a/up", "only/one/", "only/two/", "only/",
                                                       "docs/new/"}));
    std::vector<RawZipEntry> entries;
    ASSERT_TRUE(ReadRawZipEntries(archive.ToUtf8(), entries));
    // The upper 16 bits of the external attributes hold the Unix mode, and the data of a link
    // entry is its target text.
    EXPECT_EQ(entries[2].externalAttributes >> 16, unsigned(S_IFLNK | 0777));
    EXPECT_EQ(entries[2].data, "..");
    // A new empty folder: the mode a folder made now gets, and the folder bit.
    EXPECT_EQ(entries.back().externalAttributes, (unsigned(S_IFDIR | (0777 & ~GetProcessUmask())) << 16) | 0x10u);
    // A folder entry carries no data, so it is stored with size 0; its only flag is the UTF-8 name
    // bit.
    EXPECT_EQ(entries.back().method, 0);
    EXPECT_EQ(entries.back().size, 0u);
    EXPECT_EQ(entries.back().flags, 0x800);
    ExpectValid(archive);

    // Added again in the replacing way: existing folder entries are kept,
    // the file and the link are replaced after the question.
    m_host.host.updateAnswers = {REPLACE_YES, REPLACE_YES};
    CZipPacker again;
    ASSERT_TRUE(again.OpenArchive(archive));
    ini.bFastAppend = 0;
    again.SetIni(ini);
    EXPECT_TRUE(again.AddFolderToArchive(m_scratch / L"w/a", m_scratch / L"w/a"));
    EXPECT_TRUE(again.CloseArchive());
    // The host's record was not cleared before, so the count of two also shows that the first,
    // appending pass asked nothing.
    EXPECT_EQ(m_host.host.asked.size(), 2u);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a/sub/", "only/one/", "only/two/", "only/", "docs/new/",
                                                       "a/a.txt", "a/up"}));
    ExpectValid(archive);

    // An item that fails (its method is refused) does not stop the walk, and
    // the walk reports it.
    m_scratch.WriteFile(L"w/mixed/a.txt", "refused");
    m_scratch.WriteFile(L"w/mixed/b.bin", "added");
    CMapStringToString map;
    // The key is in upper case and has no dot, yet it applies to a.txt.
    map.SetAt(L"TXT", L"3,12");
    CZipPacker mixed;
    ASSERT_TRUE(mixed.CreateArchive(m_scratch / L"mixed.zip"));
    ini.bFastAppend = 1;
    ini.bUseExtensionMap = 1;
    mixed.SetIni(ini);
    mixed.SetMapExtensionToMethod(&map);
    EXPECT_FALSE(mixed.AddFolderToArchive(m_scratch / L"w/mixed", m_scratch / L"w/mixed"));
    EXPECT_TRUE(mixed.CloseArchive());
    EXPECT_EQ(Names(m_scratch / L"mixed.zip"), (std::vector<std::string>{"mixed/b.bin"}));

    // An interrupted walk ends with false; what was added before stays.
    m_scratch.WriteFile(L"w/stop/1.bin", RandomBytes(3 * 262144, 1));
    m_scratch.WriteFile(L"w/stop/2.bin", RandomBytes(3 * 262144, 2));
    m_host.host.boxAnswers = {IDYES};
    CStopAtOnce progress;
    CZipPacker stopped;
    ASSERT_TRUE(stopped.CreateArchive(m_scratch / L"stop.zip"));
    stopped.SetIni(Ini(true));
    // Added before the progress window is set, so the stop can't hit this file.
    ASSERT_TRUE(stopped.AddFileToArchive(m_scratch / L"w/mixed/b.bin"));
    stopped.SetHandleDialogProgress(progress.GetSafeHwnd());
    EXPECT_FALSE(stopped.AddFolderToArchive(m_scratch / L"w/stop", m_scratch / L"w/stop"));
    EXPECT_TRUE(stopped.CloseArchive());
    // Neither the file being packed at the stop nor the one after it leaves an entry.
    EXPECT_EQ(Names(m_scratch / L"stop.zip"), (std::vector<std::string>{"b.bin"}));
    ExpectValid(m_scratch / L"stop.zip");
}

// Removing, renaming and replacing copy the other entries with their Unix
// records: modes and links come out of the edited archive as they went in.
TEST_F(ZipPackerEdit, EditsKeepModesAndLinks)
{
    const CString folder = m_scratch / L"w";
    m_scratch.WriteFile(L"w/run.sh", "#!/bin/sh\n");
    m_scratch.WriteFile(L"w/plain.txt", "plain");
    m_scratch.WriteFile(L"w/gone.txt", "gone");
    // An unusual mode, so that a default put in its place would be noticed.
    ASSERT_EQ(::chmod((folder + L"/run.sh").ToUtf8().c_str(), 0750), 0);
    ASSERT_EQ(::symlink("run.sh", (folder + L"/ln").ToUtf8().c_str()), 0);
    const CString archive = m_scratch / L"modes.zip";
    INIPACK ini = Ini(true);
    ini.bFoldersWithoutPaths = 1;
    {
        CZipPacker packer;
        ASSERT_TRUE(packer.CreateArchive(archive));
        packer.SetIni(ini);
        ASSERT_TRUE(packer.AddFolderToArchive(folder, folder));
        ASSERT_TRUE(packer.CloseArchive());
    }
    using RECORD = std::tuple<std::uint16_t, std::uint32_t, std::string>; // made by, attributes, data
    // Reads the archive anew at each call and keys the records by name, because edits change the
    // order of entries.
    auto records = [&] {
        std::map<std::string, RECORD> byName;
        std::vector<RawZipEntry> entries;
        EXPECT_TRUE(ReadRawZipEntries(archive.ToUtf8(), entries));
        for (const RawZipEntry& e : entries)
            byName[e.name] = {e.versionMadeBy, e.externalAttributes, e.data};
        return byName;
    };
    const std::map<std::string, RECORD> before = records();
    ASSERT_EQ(before.count("w/ln"), 1u);
    EXPECT_EQ(std::get<1>(before.at("w/ln")) >> 16, unsigned(S_IFLNK | 0777));

    m_host.host.updateAnswers = {REPLACE_YES};
    {
        // Three edits in one session, each working on the archive the previous one left. Only the
        // replacement of plain.txt asks, so one queued answer is enough.
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(archive));
        ini.bFastAppend = 0;
        packer.SetIni(ini);
        ASSERT_TRUE(packer.RemoveFile(L"w/gone.txt"));
        ASSERT_TRUE(packer.RenameFile(L"w/run.sh", L"w/start.sh"));
        ASSERT_TRUE(packer.AddFileToArchiveFolder(folder + L"/plain.txt", L"w"));
        ASSERT_TRUE(packer.CloseArchive());
    }
    const std::map<std::string, RECORD> after = records();
    // Four entries went in; gone.txt was removed, while the rename and the replacement keep the
    // count.
    EXPECT_EQ(after.size(), 3u);
    // Made-by value, attributes and packed data must match; only the name may differ.
    EXPECT_EQ(after.at("w/start.sh"), before.at("w/run.sh"));
    EXPECT_EQ(after.at("w/ln"), before.at("w/ln"));
    ExpectValid(archive);
    const CString unzipped = m_scratch / L"unzipped";
    std::string out;
    ASSERT_EQ(RunCommand({"unzip", "-q", archive.ToUtf8(), "-d", unzipped.ToUtf8()}, &out), 0) << out;
    struct stat st{};
    ASSERT_EQ(::stat((unzipped + L"/w/start.sh").ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // readlink writes no terminating null, so the buffer is zeroed and its last byte held back.
    // The result 6 is the length of "run.sh": the link keeps its old target although that file is
    // now start.sh.
    char text[16] = {};
    EXPECT_EQ(::readlink((unzipped + L"/w/ln").ToUtf8().c_str(), text, sizeof text - 1), 6);
    EXPECT_STREQ(text, "run.sh");
}
