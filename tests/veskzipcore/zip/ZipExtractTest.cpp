/*
 * Tests extraction by building real ZIP archives with zip, 7z and python3, opening them with
 * CZipUnpacker and comparing what lands on disk with the source bytes. The fixture writes the same
 * source tree before each test, and the tests run their tools against it or against small trees of
 * their own. Questions the engine would put to a user go to a scripted host: a test queues the
 * answers before the unpack call and afterwards counts or inspects the recorded questions. That
 * order matters, because both the answers and the record live in the fixture and carry over from
 * one unpack to the next within a test. Failure cases also check what must not be there, such as
 * partial files, temporary files or anything outside the target folder.
 */
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds the tool's own output to the test log when it fails, then still returns the exit code. The
// failure recorded here does not stop the test, so callers wrap the call in ASSERT_EQ to avoid
// going on without an archive.
int RunIn(const CString& folder, std::vector<std::string> argv)
{
    std::string output;
    int rc = RunCommandIn(folder, std::move(argv), &output);
    if (rc != 0)
        ADD_FAILURE() << output;
    return rc;
}

// Appends numbered lines until the size is reached or passed, then cuts to the exact size, so the
// last line may be incomplete. The text is the same on every call, and a size of 0 gives an empty
// string.
std::string Text(std::size_t size)
{
    std::string s;
    for (int i = 0; s.size() < size; ++i)
        s += "line " + std::to_string(i) + " of the text that compresses well\n";
    s.resize(size);
    return s;
}

// The source tree every archive is made of.
const std::vector<std::pair<CString, std::string>>& SourceFiles()
{
    // Built once, on the first call, so the reference returned stays valid for the whole run. The
    // order is part of the contract: tests pick the expected contents by index, [0] for text.txt
    // and [3] for block.bin. The four files and their two folders, docs and docs/sub, also give
    // the count of 6 that a full extraction is checked against.
    static const std::vector<std::pair<CString, std::string>> files = {
        {L"text.txt", Text(700000)},
        {L"docs/random.bin", RandomBytes(300000, 7)},
        {L"docs/empty.txt", ""},
        {L"docs/sub/block.bin", RandomBytes(262144, 9)},
    };
    return files;
}

// Progress window that posts a stop while the named file is being written.
class CStoppingProgress : public CWnd
{
public:
    // Compared with the whole text of the progress message, so it has to be the bare file name:
    // "c.bin" matches for three/c.bin as well as for deep/er/est/c.bin.
    CString stopAt;
    // Limits the window to one stop however many progress messages name the file. Set it back to
    // false to use the same window for another run.
    bool posted = false;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == WM_UNPACK_PROGRESS && lParam && !posted &&
            CString(reinterpret_cast<const wchar_t*>(lParam)) == stopAt) {
            // Set before posting, so a further progress message for the same file cannot queue a
            // second stop.
            posted = true;
            PostMessage(WM_UNPACK_STOP);
        }
        return 0;
    }
};

// GoogleTest constructs a new fixture for each test, so the scratch folder, the host's answers and
// its record of questions start fresh. Changes a test makes to its sources, such as a chmod, do
// not reach the next one.
class ZipExtract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& f : SourceFiles())
            m_scratch.WriteFile(L"src/" + f.first, f.second);
    }
    CString Src() const { return m_scratch / L"src"; }
    CString Archive(const wchar_t* name) const { return m_scratch / name; }

    // Checks the contents of the expected files only. Extra files go unnoticed here, so a test
    // that cares about leftovers has to count the items itself.
    void ExpectTree(const CString& root)
    {
        for (const auto& f : SourceFiles())
            EXPECT_EQ(CScratchFolder::ReadFile(JoinPath(root, f.first)), f.second) << f.first.ToUtf8();
    }

    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

TEST_F(ZipExtract, ArchivesOfOutsideToolsExtractByteForByte)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> argv; // run in src/
        // Null means the archive is not encrypted, and then the test expects that no password
        // question is asked at all.
        const wchar_t* password;
    };
    const std::vector<std::string> files = {"text.txt", "docs"};
    // Takes the command by value and appends the two top-level names, so {"zip", "-q", "-r", "-0",
    // "../a.zip"} ends in "text.txt", "docs". The python3 commands do without it because their
    // script walks the current folder itself.
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), files.begin(), files.end());
        return head;
    };
    // The walk yields paths such as ./docs/random.bin, and [2:] cuts the leading "./" to store
    // docs/random.bin. Only files are written, so these archives have no folder entries and the
    // reader must create docs and docs/sub from the file paths.
    const std::string py =
        "import zipfile,sys,os\n"
        "m={'deflate':zipfile.ZIP_DEFLATED,'bzip2':zipfile.ZIP_BZIP2,'lzma':zipfile.ZIP_LZMA,'store':zipfile.ZIP_STORED}[sys.argv[2]]\n"
        "with zipfile.ZipFile(sys.argv[1],'w',m) as z:\n"
        "  for d,_,fs in sorted(os.walk('.')):\n"
        "    for f in sorted(fs): z.write(os.path.join(d,f)[2:])\n";
    const Case cases[] = {
        {"zip-store", with({"zip", "-q", "-r", "-0", "../a.zip"}), nullptr},
        {"zip-deflate", with({"zip", "-q", "-r", "-9", "../a.zip"}), nullptr},
        {"zip-bzip2", with({"zip", "-q", "-r", "-Z", "bzip2", "../a.zip"}), nullptr},
        {"zip-P", with({"zip", "-q", "-r", "-P", "secret", "../a.zip"}), L"secret"},
        {"7z-deflate", with({"7z", "a", "-tzip", "-bd", "-mm=Deflate", "../a.zip"}), nullptr},
        {"7z-bzip2", with({"7z", "a", "-tzip", "-bd", "-mm=BZip2", "../a.zip"}), nullptr},
        {"7z-lzma", with({"7z", "a", "-tzip", "-bd", "-mm=LZMA", "../a.zip"}), nullptr},
        {"7z-ppmd", with({"7z", "a", "-tzip", "-bd", "-mm=PPMd", "../a.zip"}), nullptr},
        {"7z-zipcrypto", with({"7z", "a", "-tzip", "-bd", "-psecret", "-mem=ZipCrypto", "../a.zip"}), L"secret"},
        {"7z-aes128-bzip2", with({"7z", "a", "-tzip", "-bd", "-psecret", "-mem=AES128", "-mm=BZip2", "../a.zip"}),
         L"secret"},
        {"7z-aes256-ppmd", with({"7z", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", "-mm=PPMd", "../a.zip"}),
         L"secret"},
        {"7z-aes256-lzma", with({"7z", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", "-mm=LZMA", "../a.zip"}),
         L"secret"},
        {"python-deflate", {"python3", "-c", py, "../a.zip", "deflate"}, nullptr},
        {"python-lzma", {"python3", "-c", py, "../a.zip", "lzma"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // zip and 7z add to an archive that already exists, so without this the entries of the
        // previous case would stay in a.zip and the case would not test its own method.
        DeleteFileW(Archive(L"a.zip"));
        ASSERT_EQ(RunIn(Src(), c.argv), 0);
        // The host outlives the loop's cases. Without clearing, the count checked below would
        // include the password questions of earlier cases.
        m_host.host.asked.clear();
        if (c.password)
            m_host.host.passwordAnswers = {{PASSWORD_OK, c.password}};
        // A new target for each case, so files left by the previous case can neither satisfy the
        // comparison nor raise a replace question.
        CScratchFolder out;
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(Archive(L"a.zip")));
        EXPECT_TRUE(reader.UnpackArchive(out.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
        ExpectTree(out.Path());
        // One password serves every entry.
        EXPECT_EQ(m_host.host.asked.size(), c.password ? 1u : 0u);
        EXPECT_TRUE(reader.CloseArchive());
        // Nothing but the entries is left behind (no temporary files).
        std::vector<CString> seen;
        WalkFolder(out.Path(), [&](const CString& p, const FOLDERITEM&) {
            seen.push_back(p.Mid(out.Path().GetLength() + 1));
            return true;
        });
        // Four files plus the folders docs and docs/sub.
        EXPECT_EQ(seen.size(), 6u);
    }
}

TEST_F(ZipExtract, WrongPasswordIsRefusedAndSkipGoesOn)
{
    ASSERT_EQ(RunIn(Src(), {"zip", "-q", "-r", "-P", "right", "../p.zip", "text.txt", "docs"}), 0);
    // A traditional header's check byte lets one wrong password in 256
    // through: take one that python3's zipfile refuses for every entry.
    const char* pick = "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "def refused(pwd):\n"
                       "    for i in z.infolist():\n"
                       "        if i.is_dir(): continue\n"
                       "        try: z.open(i, pwd=pwd.encode()).close()\n"
                       "        except RuntimeError: continue\n"
                       "        return False\n"
                       "    return True\n"
                       "print(next(p for p in ('wrong%d' % n for n in range(1000)) if refused(p)), end='')\n";
    // Receives just the password, because the script prints with end='' and so adds no line break
    // that would become part of it.
    std::string picked;
    ASSERT_EQ(RunCommand({"python3", "-c", pick, Archive(L"p.zip").ToUtf8()}, &picked), 0);
    const CString wrong = CString::FromUtf8(picked);
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Archive(L"p.zip")));

    // Single entry: wrong password, then "Confirm Password" in mode 2, Cancel.
    m_host.host.passwordAnswers = {{PASSWORD_OK, wrong}};
    CScratchFolder out;
    EXPECT_FALSE(reader.UnpackFile(L"text.txt", out.Path()));
    // The first question is the ordinary password prompt, answered with the wrong password. The
    // second follows from the failed check and has no scripted answer, which ends the call as
    // Cancel.
    ASSERT_EQ(m_host.host.asked.size(), 2u);
    EXPECT_EQ(m_host.host.asked[1].kind, CScriptedEngineHost::Asked::PasswordFiles);
    EXPECT_EQ(m_host.host.asked[1].passwordFiles.strFileName, L"'text.txt'.");
    EXPECT_EQ(m_host.host.asked[1].passwordFiles.nMode, 2);
    // The size is the unpacked one, 700000, with its digits grouped in threes by spaces.
    EXPECT_EQ(m_host.host.asked[1].passwordFiles.strSize, L"size: 700 000 bytes");
    EXPECT_FALSE(PathExists(out / L"text.txt"));

    // Batch: the remembered wrong password fails; Yes with the right one
    // opens text.txt, and every later entry goes without a question.
    m_host.host.asked.clear();
    // The two kinds of question draw on separate lists of answers. Yes in "Confirm Password" leads
    // to the ordinary prompt, which takes "right", and that makes the two questions counted below.
    m_host.host.passwordFilesAnswers = {PASSWORDFILES_YES};
    m_host.host.passwordAnswers = {{PASSWORD_OK, L"right"}};
    EXPECT_TRUE(reader.UnpackArchive(out.Path()));
    EXPECT_EQ(m_host.host.asked.size(), 2u);
    ExpectTree(out.Path());

    // A fresh reader: wrong password and Skip for every entry leaves nothing,
    // and skipping is no failure of the batch... but nothing was extracted.
    CZipUnpacker second;
    // The first reader now remembers the right password and would open everything without asking,
    // so the Skip case needs a reader that has none.
    ASSERT_TRUE(second.OpenArchive(Archive(L"p.zip")));
    m_host.host.asked.clear();
    m_host.host.passwordAnswers = {{PASSWORD_OK, wrong}};
    // One Skip for each of the four files. Skipping one entry must not silence the question for
    // the next.
    m_host.host.passwordFilesAnswers = {PASSWORDFILES_SKIP, PASSWORDFILES_SKIP, PASSWORDFILES_SKIP,
                                        PASSWORDFILES_SKIP};
    CScratchFolder none;
    second.UnpackArchive(none.Path());
    EXPECT_FALSE(PathExists(none / L"text.txt"));
    EXPECT_FALSE(PathExists(none / L"docs/random.bin"));
    EXPECT_EQ(m_host.host.asked.size(), 5u); // one password, four "Confirm Password"
}

TEST_F(ZipExtract, DamageGivesCrcOrMacErrorAndKeepsTheOldFile)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> argv;
        const wchar_t* password;
        // Null where the message is not fixed: a changed byte in a deflate stream may break the
        // decoding itself or only show up in the CRC, depending on where it falls. The stored and
        // the AES cases have one definite outcome each.
        const wchar_t* text;
    };
    const Case cases[] = {
        {"store", {"zip", "-q", "-0", "../d.zip", "text.txt"}, nullptr, L"(CRC error - the file is corrupt.)"},
        {"deflate", {"zip", "-q", "-9", "../d.zip", "text.txt"}, nullptr, nullptr},
        {"aes256", {"7z", "a", "-tzip", "-bd", "-mx0", "-psecret", "-mem=AES256", "../d.zip", "text.txt"}, L"secret",
         L"(Authentication error - the file is corrupt or was changed.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(Archive(L"d.zip"));
        ASSERT_EQ(RunIn(Src(), c.argv), 0);
        // Flip one byte in the middle of the entry's data.
        std::string bytes = CScratchFolder::ReadFile(Archive(L"d.zip"));
        // XOR with a value other than zero is sure to change the byte. The archive holds a single
        // large entry, so its middle lies in the entry's data and not in the headers or the
        // directory, and the archive still opens.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        m_scratch.WriteFile(L"d.zip", bytes);

        CScratchFolder out;
        CString old = out.WriteFile(L"text.txt", "the old file");
        // Read-only, so the test also shows that a failed replacement leaves the permissions of
        // the old file as they were.
        ASSERT_EQ(::chmod(old.ToUtf8().c_str(), 0444), 0);
        if (c.password)
            m_host.host.passwordAnswers = {{PASSWORD_OK, c.password}};
        // Yes permits the replacement, so the damage alone is the reason the old file survives.
        m_host.host.replaceAnswers = {REPLACE_YES};
        INIUNPACK ini;
        ini.bAskBeforeOverwriting = 1;
        CZipUnpacker reader;
        reader.SetIni(ini);
        ASSERT_TRUE(reader.OpenArchive(Archive(L"d.zip")));
        EXPECT_FALSE(reader.UnpackFile(L"text.txt", out.Path()));
        EXPECT_TRUE(reader.IsDetailedError());
        if (c.text) {
            EXPECT_EQ(reader.GetDetailedErrorMessage(), c.text);
        }
        EXPECT_EQ(CScratchFolder::ReadFile(old), "the old file");
        // Equal contents would not reveal a file that was made writable for the replacement and
        // left that way, so the mode is compared too.
        EXPECT_EQ(GetFileStatus(old).mode & 0777, 0444u);
        std::vector<FOLDERITEM> items;
        ListFolder(out.Path(), items);
        EXPECT_EQ(items.size(), 1u); // no temporary file left
    }
}

TEST_F(ZipExtract, HostileNamesWriteNothingOutsideTheTarget)
{
    const std::string py =
        "import zipfile,sys\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        "  for n in ['../evil.txt','docs/../../evil2.txt','/abs.txt','C:\\\\drive.txt','link/inside.txt','ok.txt']:\n"
        "    z.writestr(n, 'x')\n";
    // Runs in the scratch folder itself, since the script makes up its entries and needs no source
    // files. writestr stores the names with their ".." parts and the leading slash of /abs.txt may
    // be kept or dropped without changing the result expected below.
    ASSERT_EQ(RunIn(m_scratch.Path(), {"python3", "-c", py, "h.zip"}), 0);
    CScratchFolder root;
    ASSERT_TRUE(CreateDirectoryW(root / L"target"));
    ASSERT_TRUE(CreateDirectoryW(root / L"outside"));
    // The entry link/inside.txt has no ".." in its name, yet writing it through this link would
    // put the file into outside. A check of the name's text alone would not catch that.
    ASSERT_EQ(::symlink((root / L"outside").ToUtf8().c_str(), (root / L"target/link").ToUtf8().c_str()), 0);

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Archive(L"h.zip")));
    EXPECT_FALSE(reader.UnpackArchive(root / L"target"));
    // ok.txt comes after the refused entries and extracts well, so this also shows that a later
    // success does not wipe out the recorded error.
    EXPECT_EQ(reader.GetDetailedErrorMessage(),
              L"(The file name leads outside the target folder. The file was not extracted.)");
    EXPECT_FALSE(PathExists(root / L"evil.txt"));
    EXPECT_FALSE(PathExists(root / L"evil2.txt"));
    EXPECT_FALSE(PathExists(root / L"outside/inside.txt"));
    // Absolute paths land inside the target; the rest goes on. Made on Unix,
    // "C:\\drive.txt" is one name: its backslash is a character.
    EXPECT_TRUE(PathExists(root / L"target/abs.txt"));
    EXPECT_TRUE(PathExists(root / L"target/C:\\drive.txt"));
    EXPECT_TRUE(PathExists(root / L"target/ok.txt"));
}

TEST_F(ZipExtract, ReplaceQuestionsFollowTheKindsAndAnswers)
{
    // Each entry is named on the command line, without -r, which fixes the order in the archive.
    // The scripted answers below are matched to files by that order.
    ASSERT_EQ(RunIn(Src(), {"zip", "-q", "../r.zip", "docs/", "docs/empty.txt", "docs/random.bin", "docs/sub/",
                              "docs/sub/block.bin"}), 0);
    CScratchFolder out;
    CString random = out.WriteFile(L"docs/random.bin", "old random");
    CString empty = out.WriteFile(L"docs/empty.txt", "old empty");
    CString block = out.WriteFile(L"docs/sub/block.bin", "old block");
    // The two read-only files lie on either side of the ordinary random.bin in entry order, so an
    // answer for one kind can be seen to hold for a later file of that kind without covering the
    // other.
    ASSERT_EQ(::chmod(empty.ToUtf8().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(block.ToUtf8().c_str(), 0444), 0);

    INIUNPACK ini;
    ini.bAskBeforeOverwriting = 1;
    CZipUnpacker reader;
    reader.SetIni(ini);
    ASSERT_TRUE(reader.OpenArchive(Archive(L"r.zip")));

    // Entry order of zip -r: docs/, docs/empty.txt, docs/random.bin,
    // docs/sub/, docs/sub/block.bin. Read-only empty.txt: Yes To All (the
    // later read-only block.bin is then silent); ordinary random.bin: No.
    m_host.host.replaceAnswers = {REPLACE_YESTOALL, REPLACE_NO};
    EXPECT_TRUE(reader.UnpackFolder(L"docs", out.Path())); // No is not a failure
    ASSERT_EQ(m_host.host.asked.size(), 2u);
    EXPECT_EQ(m_host.host.asked[0].replace.strMessage, L"This folder already contains a read-only file named");
    EXPECT_EQ(m_host.host.asked[1].replace.strMessage, L"This folder already contains a file named");
    EXPECT_EQ(CScratchFolder::ReadFile(empty), "");
    EXPECT_EQ(CScratchFolder::ReadFile(random), "old random");
    // Replaced without a question of its own: the Yes To All given for empty.txt covered it.
    EXPECT_EQ(CScratchFolder::ReadFile(block), SourceFiles()[3].second);
    INIYESTOALL answers;
    reader.GetIniYesToAll(answers);
    // The reader hands back the remembered answer, so a caller can see that the user chose Yes To
    // All for read-only files.
    EXPECT_EQ(answers.bYesToAllReadOnly, 1);

    // Cancel ends the batch with false at the first question.
    m_host.host.asked.clear();
    // The earlier No for random.bin was for that one time, so the file is still the old one when
    // this batch starts, and Cancel must leave it so.
    m_host.host.replaceAnswers = {REPLACE_CANCEL};
    out.WriteFile(L"docs/empty.txt.keep", "");
    EXPECT_FALSE(reader.UnpackFolder(L"docs", out.Path()));
    EXPECT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(CScratchFolder::ReadFile(random), "old random");
}

TEST_F(ZipExtract, PathSwitchesPlaceFilesAsAsked)
{
    m_scratch.WriteFile(L"two/a/x.txt", "from a");
    m_scratch.WriteFile(L"two/b/x.txt", "from b");
    ASSERT_EQ(RunIn(m_scratch / L"two", {"zip", "-q", "-r", "../two.zip", "a", "b"}), 0);
    ASSERT_EQ(RunIn(Src(), {"zip", "-q", "-r", "../s.zip", "docs"}), 0);

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Archive(L"s.zip")));
    INIUNPACK ini;
    // Drops the path in front of the chosen folder but keeps the folder's own name:
    // docs/sub/block.bin goes to sub/block.bin.
    ini.bFoldersWithoutPaths = 1;
    reader.SetIni(ini);
    CScratchFolder folderOnly;
    EXPECT_TRUE(reader.UnpackFolder(L"docs/sub", folderOnly.Path()));
    EXPECT_TRUE(PathExists(folderOnly / L"sub/block.bin"));
    EXPECT_FALSE(PathExists(folderOnly / L"docs"));

    // Starts again from the defaults, so that the switch of the previous step does not stay on
    // beside the next one.
    ini = INIUNPACK();
    ini.bFilesWithoutPaths = 1;
    reader.SetIni(ini);
    CScratchFolder fileOnly;
    EXPECT_TRUE(reader.UnpackFile(L"DOCS/Random.bin", fileOnly.Path())); // located ignoring case
    // The file gets its name as stored in the archive, random.bin, not as spelled in the request,
    // Random.bin.
    EXPECT_TRUE(PathExists(fileOnly / L"random.bin"));
    EXPECT_FALSE(reader.UnpackFile(L"docs/missing", fileOnly.Path()));

    // Without paths, a/x.txt and b/x.txt meet at one name and the second asks.
    CZipUnpacker two;
    ASSERT_TRUE(two.OpenArchive(Archive(L"two.zip")));
    ini = INIUNPACK();
    ini.bArchivesWithoutPaths = 1;
    ini.bAskBeforeOverwriting = 1;
    two.SetIni(ini);
    // A single answer is enough, because a/x.txt finds the flat folder empty. Only b/x.txt meets
    // an existing file, and Yes lets "from b" replace "from a".
    m_host.host.replaceAnswers = {REPLACE_YES};
    CScratchFolder flat;
    EXPECT_TRUE(two.UnpackArchive(flat.Path()));
    EXPECT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(CScratchFolder::ReadFile(flat / L"x.txt"), "from b");
    EXPECT_FALSE(PathExists(flat / L"a"));
}

TEST_F(ZipExtract, InterruptionLeavesNoTraceOfTheCurrentFile)
{
    m_scratch.WriteFile(L"three/a.bin", RandomBytes(1000, 1));
    m_scratch.WriteFile(L"three/b.bin", RandomBytes(1000, 2));
    // Three blocks of 256 KiB, far larger than its neighbours, so there is still data to write
    // when the stop arrives.
    m_scratch.WriteFile(L"three/c.bin", RandomBytes(3 * 262144, 3));
    m_scratch.WriteFile(L"three/d.bin", RandomBytes(1000, 4));
    ASSERT_EQ(RunIn(m_scratch.Path(), {"zip", "-q", "-0", "t.zip", "three/a.bin", "three/b.bin", "three/c.bin", "three/d.bin"}), 0);

    CStoppingProgress progress;
    progress.stopAt = L"c.bin";
    // The stop does not end the run by itself: the engine first asks whether to interrupt, and
    // this answer confirms it.
    m_host.host.boxAnswers = {IDYES};
    CZipUnpacker reader;
    reader.SetHandleDialogProgress(progress.GetSafeHwnd());
    ASSERT_TRUE(reader.OpenArchive(Archive(L"t.zip")));
    CScratchFolder out;
    EXPECT_FALSE(reader.UnpackFolder(L"three", out.Path()));
    ASSERT_EQ(m_host.host.asked.size(), 1u);
    EXPECT_EQ(m_host.host.asked[0].strText, L"Interrupt the unpack?");
    EXPECT_TRUE(PathExists(out / L"three/a.bin"));
    EXPECT_TRUE(PathExists(out / L"three/b.bin"));
    EXPECT_FALSE(PathExists(out / L"three/d.bin"));
    std::vector<FOLDERITEM> items;
    ListFolder(out / L"three", items);
    // The files finished before the stop, a.bin and b.bin, are kept. Only the one in progress is
    // removed.
    EXPECT_EQ(items.size(), 2u); // no trace of c.bin
    EXPECT_TRUE(reader.IsAborted());
    EXPECT_FALSE(reader.IsDetailedError()); // a stop the user asked for is no error

    // Stopped in the first file of new folders: the folders this run made
    // and left empty go, deepest first; a folder that was there stays.
    m_scratch.WriteFile(L"deep/er/est/c.bin", RandomBytes(3 * 262144, 3));
    ASSERT_EQ(RunIn(m_scratch.Path(), {"zip", "-q", "-0", "d.zip", "deep/er/est/c.bin"}), 0);
    CScratchFolder second;
    // Made before the run, so it must survive even though it ends up empty, while er and est below
    // it were made by the run and must go.
    ASSERT_TRUE(CreateDirectoryW(second / L"deep"));
    // Arms the window again; otherwise the second archive would extract to the end without a stop.
    progress.posted = false;
    m_host.host.boxAnswers = {IDYES};
    ASSERT_TRUE(reader.OpenArchive(Archive(L"d.zip")));
    EXPECT_FALSE(reader.UnpackArchive(second.Path()));
    EXPECT_TRUE(reader.IsAborted());
    EXPECT_TRUE(IsFolderPath(second / L"deep"));
    EXPECT_FALSE(PathExists(second / L"deep/er"));
}

TEST_F(ZipExtract, StubInFrontAndTimesAndModesOfEntries)
{
    // A mode that differs from the 0644 a new file gets under the common umask 022, so a match
    // after extraction comes from the archive.
    ASSERT_EQ(::chmod((Src() + L"/text.txt").ToUtf8().c_str(), 0640), 0);
    ASSERT_EQ(RunIn(Src(), {"zip", "-q", "../plain.zip", "text.txt"}), 0);
    std::string stub(1000, 'S');
    // The offsets inside plain.zip count from its own start, so with the stub in front each is
    // 1000 too small: the entry recorded at 0 now begins at byte 1000. The reader has to find this
    // shift and add it.
    m_scratch.WriteFile(L"sfx.zip", stub + CScratchFolder::ReadFile(Archive(L"plain.zip")));

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Archive(L"sfx.zip")));
    CScratchFolder out;
    EXPECT_TRUE(reader.UnpackFile(L"text.txt", out.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(out / L"text.txt"), SourceFiles()[0].second);
    FILESTATUS written = GetFileStatus(out / L"text.txt");
    // The mask leaves out the file type bits, which are not part of what is compared.
    EXPECT_EQ(written.mode & 07777, 0640u);
    FILESTATUS source = GetFileStatus(Src() + L"/text.txt");
    // DOS times count in steps of two seconds, so an odd second such as 13 has no exact value, and
    // the tolerance allows for that.
    EXPECT_NEAR(static_cast<double>(written.nModified), static_cast<double>(source.nModified), 2.0); // DOS time
}
