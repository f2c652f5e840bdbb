/*
 * Checks the RAR reader against independent tools: archives are generated in code, decoded from
 * samples or made by the rar program, and the reader's listing and extracted trees are compared
 * with those of 7z, bsdtar or unrar. The fixtures build on one another: the base one holds the
 * items, a scratch folder and a host that records the questions asked, and the derived ones skip
 * when their samples or program are absent. One set of tests drives CRarUnpacker directly, the
 * other gets an IArchiveReader from the format table and walks it entry by entry. Order counts in
 * both: a password or progress window is set before the open, and the target folder exists before
 * an extraction. Damage tests change a copy or one volume, then compare the listed paths, the
 * final step and the error text.
 */
#include "RarFixtures.h"
#include "../sevenzip/SevenZipListing.h"

#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/common/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// At least one operand has to be a class type for this overload to be found, so a bare wide
// literal works on the right of a folder. The operator binds tighter than +, so a / b + c joins a
// and b first and then appends c to the joined path.
CString operator/(const CString& folder, const CString& name)
{
    return JoinPath(folder, name);
}

// Points the user's temporary path at a folder for one scope.
class CScopedCacheFolder
{
public:
    // Objects of this class have to be destroyed in the reverse order of their creation, as nested
    // scopes do, because each one puts back the value it found. The environment belongs to the
    // whole process, so code on other threads would see the change too.
    explicit CScopedCacheFolder(const CString& folder)
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_bHadOld = old != nullptr;
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        m_old = old ? old : "";
        ::setenv("XDG_CACHE_HOME", folder.ToUtf8().c_str(), 1);
    }
    ~CScopedCacheFolder()
    {
        // A variable that was set to an empty text is set to empty again, while one that did not
        // exist is removed. The two states differ for code that tests getenv for null.
        if (m_bHadOld)
            ::setenv("XDG_CACHE_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    // A copy would restore the variable a second time, at a moment when another value may be in
    // force.
    CScopedCacheFolder(const CScopedCacheFolder&) = delete;
    CScopedCacheFolder& operator=(const CScopedCacheFolder&) = delete;

private:
    // Kept apart from m_old, since an empty m_old alone cannot tell an unset variable from an
    // empty one.
    bool m_bHadOld;
    std::string m_old;
};

// The reader with its protected lookup opened up for the tests.
class CTestRarUnpacker : public CRarUnpacker
{
public:
    using CRarUnpacker::LocateFile;
};

// What the reader's walk gives, as 7z l -slt would show it.
std::vector<LISTEDENTRY> ListRar(CRarUnpacker& reader, std::vector<RARFILEFULLINFO>* records = nullptr)
{
    // Entries are collected in archive order, and callers compare the vectors element by element,
    // so a different order counts as a difference. When records is given, it gains one record per
    // listed entry, at the same index if it was empty at the call.
    std::vector<LISTEDENTRY> entries;
    bool more = reader.FindFile();
    while (more) {
        // FindNextFileW moves to the next entry and tells whether another follows, so the last
        // entry is read in the pass where more has already become false. Testing more again before
        // reading the record would lose that entry.
        more = reader.FindNextFileW();
        RARFILEFULLINFO r;
        // Ends the walk when no record could be read, for example at damage, and keeps the entries
        // gathered so far.
        if (!reader.GetFileFullInfo(r))
            break;
        if (records)
            records->push_back(r);
        LISTEDENTRY e;
        e.path = r.strPath.ToUtf8();
        // The two flags exclude each other: bIsFolder marks a top-level folder and bInFolder a
        // folder inside another one. Either of them makes the entry a folder, whose size, checksum
        // and method stay at their defaults.
        e.folder = r.bIsFolder || r.bInFolder;
        if (!e.folder) {
            // The high half is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined. A high half of 1 and a low half of 5 give 4,294,967,301.
            e.size = (static_cast<std::uint64_t>(r.dwSizeHigh) << 32) | r.dwSizeLow;
            e.packed = (static_cast<std::uint64_t>(r.dwPackedSizeHigh) << 32) | r.dwPackedSizeLow;
            e.crc = r.dwCRC32;
            e.attributes = FormatAttributes(r.dwAttributes);
            // The record keeps the method as the code of a digit character, so 0x33 less 0x30
            // gives "m3" and 0x30 gives "m0". Zero means no method and becomes an empty text,
            // which also keeps the subtraction from going below zero.
            e.method = r.dwMethod ? "m" + std::to_string(r.dwMethod - 0x30) : std::string();
            e.dosDateTime = r.dwDosDateTime;
        }
        entries.push_back(e);
    }
    return entries;
}

// 7z's listing with the method cut to "m" and its digit, as the record keeps it.
std::vector<LISTEDENTRY> ListRarWith7z(const CString& archive)
{
    std::vector<LISTEDENTRY> entries;
    // A failed run of 7z is reported here without ending the test, and whatever entries it gave
    // are still returned, so the comparison in the caller usually fails as well.
    EXPECT_TRUE(ListWith7z(archive, entries));
    for (LISTEDENTRY& e : entries) {
        // A method text such as "m3:17" is cut to "m3", the form ListRar builds. A text with no
        // "m", or with "m" as its last character, becomes empty.
        const std::size_t m = e.method.find('m');
        e.method = m == std::string::npos || m + 1 >= e.method.size() ? std::string() : e.method.substr(m, 2);
    }
    return entries;
}

// Progress window that posts a stop at the first data block.
class CStoppingProgress : public CWnd
{
public:
    // Counts the progress messages whose lParam is 0; the && keeps other messages from touching
    // it.
    int blocks = 0;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        // The post-increment makes the condition true for the first block alone, so one stop is
        // posted per window and the tests can expect exactly one question. The stop is posted, not
        // sent, so it waits in the queue until the unpacking code looks for it.
        if (message == WM_UNPACK_PROGRESS && lParam == 0 && blocks++ == 0)
            PostMessage(WM_UNPACK_STOP);
        return 0;
    }
};

// The checksum is the common CRC-32 that RAR records for a file's data, started from 0. The length
// is narrowed to zlib's uInt, which is ample for the few hundred kilobytes used here.
std::uint32_t Crc(const std::string& data)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Each test gets a fresh fixture, so a test may replace m_items before it calls Make without
// affecting others. Members are destroyed in reverse order, so the host goes before the scratch
// folder.
class RarReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the listing test looks at records 2 and 3 by index, and noext stands
        // after big.dat so that it is lost together with the third volume. The last item's mode
        // differs from the others to show that modes are kept. The folder of the non-ASCII file
        // has no item of its own, so it is known only from that file's path.
        m_items = {
            {"docs/a.txt", "hello, archive\n"},
            {"docs/old/notes.md", std::string(3000, 'n')},
            {"docs/old", "", true},
            {"docs", "", true},
            {"empty.bin", ""},
            {"ünï/cödé.txt", "utf-8 names", false, true},
            {"big.dat", RandomBytes(9000, 5)},
            {"noext", "x", false, false, 0100600},
        };
    }

    // Writes m_items as they are at the time of the call. A volumeSize of 0 gives a single
    // archive; otherwise the result is the path of the first volume, from which the reader finds
    // the rest.
    CString Make(int version, const std::string& name, std::size_t volumeSize = 0)
    {
        const std::vector<CString> written = MakeRar(version, m_folder / CString::FromUtf8(name), m_items, volumeSize);
        EXPECT_FALSE(written.empty());
        // The check above does not end the test, so an empty list has to be handled here: front()
        // on an empty vector is undefined. The empty path then makes the open in the caller fail.
        return written.empty() ? CString() : written.front();
    }

    // Compares the stored name exactly, case included. The pointer refers into m_items and is
    // invalid once that vector is reassigned or grows.
    const RARITEM* Item(const std::string& path) const
    {
        for (const RARITEM& item : m_items)
            if (item.name == path)
                return &item;
        return nullptr;
    }

    std::vector<RARITEM> m_items;
    CScratchFolder m_folder;
    // Takes the reader's questions in place of a user. Tests that need prepared answers create a
    // second host in an inner scope and look at that one's questions instead.
    CScopedHost m_host;
};

} // namespace

// Runs four archives, two format versions each as one file and as volumes, through the same
// checks. The totals and the folder flags must not depend on how the data is split.
TEST_F(RarReaderTest, GeneratedArchivesListLike7zAndBsdtarWithTheirCrcTexts)
{
    for (int version : {4, 5}) {
        for (std::size_t volumeSize : {std::size_t(0), std::size_t(5000)}) {
            SCOPED_TRACE("RAR " + std::to_string(version) + " volumes of " + std::to_string(volumeSize));
            const CString archive = Make(version, "gen" + std::to_string(version) + ".rar", volumeSize);
            CTestRarUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(archive)) << reader.GetDetailedErrorMessage().ToUtf8();
            std::vector<RARFILEFULLINFO> records;
            const std::vector<LISTEDENTRY> listed = ListRar(reader, &records);
            // The comparison covers sizes, checksums, attributes, methods and times as well as
            // paths, so one differing field in one entry fails it.
            EXPECT_EQ(listed, ListRarWith7z(archive));
            ASSERT_EQ(listed.size(), m_items.size()); // a file across volumes is one entry
            if (volumeSize == 0) {
                std::vector<std::string> paths;
                for (const LISTEDENTRY& e : listed)
                    paths.push_back(e.path);
                EXPECT_EQ(paths, ListWithBsdtar(archive));
            }
            for (const RARFILEFULLINFO& r : records) {
                // No file may be marked as continuing, even in the volume runs: big.dat is cut at
                // volume ends, but every volume is there, so its parts are joined into one
                // finished record.
                EXPECT_EQ(r.bSplitAfter, 0) << r.strPath.ToUtf8();
                const RARITEM* item = Item(r.strPath.ToUtf8());
                ASSERT_NE(item, nullptr);
                if (item->dir)
                    continue;
                char crc[16];
                // The checksum is computed from the source data, not taken from the record, so the
                // text proves that the value for the whole file was found. It is padded to eight
                // lowercase digits to match the reader's text.
                std::snprintf(crc, sizeof crc, "CRC - %08x", Crc(item->data));
                EXPECT_NE(reader.GetFileOutputInfo(r.strPath).ToUtf8().find(crc), std::string::npos) << crc;
            }
            // Folder flags: a top-level folder, a folder inside one.
            EXPECT_EQ(records[3].bIsFolder, 1);
            // Index 2 is docs/old and index 3 is docs, as the items are ordered. The nested folder
            // sets bInFolder and leaves bIsFolder at 0.
            EXPECT_EQ(records[2].bInFolder, 1);
            EXPECT_EQ(records[2].bIsFolder, 0);
            EXPECT_TRUE(reader.IsFolder(L"docs"));
            // This folder has no record, so the answer has to come from the path of the file in
            // it. The next check shows that a mere prefix of a name is not enough: "doc" is no
            // folder although "docs" is.
            EXPECT_TRUE(reader.IsFolder(L"ünï"));
            EXPECT_FALSE(reader.IsFolder(L"doc"));
            // The six files hold 15 + 3000 + 0 + 11 + 9000 + 1 = 12,027 bytes. They are stored
            // uncompressed, so the packed size is the same and the ratio is 100%. The two folders
            // are those with records; the one implied by a path is not counted.
            EXPECT_EQ(reader.GetArchiveOutputInfo().ToUtf8(),
                      "Files - 6, Folders - 2, Size - 12 027 bytes, Packed - 12 027 bytes, Ratio - 100%");
            // 15 bytes of a.txt and 3000 of notes.md make 3,015. The notes lie a level deeper, so
            // the totals cover subfolders, while docs itself is not among the folders counted.
            EXPECT_EQ(reader.GetFolderOutputInfo(L"docs").ToUtf8(),
                      "Files - 2, Folders - 1, Size - 3 015 bytes, Packed - 3 015 bytes, Ratio - 100%");
            RARFILEFULLINFO found;
            // The lookup ignores case, and the record that comes back keeps the spelling stored in
            // the archive.
            EXPECT_TRUE(reader.LocateFile(L"DOCS/A.TXT", found));
            EXPECT_EQ(found.strPath, L"docs/a.txt");
            EXPECT_TRUE(reader.GetFileOutputInfo(L"missing").IsEmpty());
            EXPECT_TRUE(reader.CloseArchive());
        }
    }
}

// Each kind of extraction gets its own pair of folders and its own reader, so nothing left by one
// run can make another look right. The file case also fixes that a single file keeps its folders
// below the target, since bsdtar extracts it that way.
TEST_F(RarReaderTest, ExtractionWholeByFolderAndByFileEqualsBsdtar)
{
    for (int version : {4, 5}) {
        SCOPED_TRACE("RAR " + std::to_string(version));
        const std::string v = std::to_string(version);
        const CString archive = Make(version, "x" + v + ".rar");
        struct CASE
        {
            const char* name;
            std::vector<std::string> members; // for bsdtar
        };
        for (const CASE& c : {CASE{"whole", {}}, CASE{"folder", {"docs"}}, CASE{"file", {"docs/old/notes.md"}}}) {
            SCOPED_TRACE(c.name);
            const CString expected = m_folder / CString::FromUtf8("bsdtar-" + v + c.name);
            const CString actual = m_folder / CString::FromUtf8("reader-" + v + c.name);
            ASSERT_TRUE(ExtractWithBsdtar(archive, expected, c.members));
            // The reader is given an existing folder, as in the other tests that extract.
            ASSERT_TRUE(CreateDirectoryW(actual));
            CRarUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(archive));
            const std::string what = c.name;
            const bool done = what == "whole"    ? reader.UnpackArchive(actual)
                              : what == "folder" ? reader.UnpackFolder(L"docs", actual)
                                                 : reader.UnpackFile(L"docs/old/notes.md", actual);
            EXPECT_TRUE(done) << reader.GetDetailedErrorMessage().ToUtf8();
            EXPECT_EQ(CompareTrees(expected, actual), "");
            if (what == "whole") { // the stored Unix mode, less what the umask removes
                // Only the permission bits are compared. With a umask of 022 the expected modes
                // are 0600 and 0644; with 077 both become 0600. Taking the umask into account lets
                // the test pass under any user's setting.
                EXPECT_EQ(GetFileStatus(actual / L"noext").mode & 0777, 0600u & ~GetProcessUmask());
                EXPECT_EQ(GetFileStatus(actual / L"docs/a.txt").mode & 0777, 0644u & ~GetProcessUmask());
            }
        }
    }
    // The targets were empty and nothing is encrypted, so neither a replace question nor a
    // password question has a reason to appear.
    EXPECT_TRUE(m_host.host.asked.empty());
}

// First proves that the complete set extracts, then removes the last volume of the same set, so
// the later failures can come only from the missing volume.
TEST_F(RarReaderTest, VolumeSetExtractsAndAMissingVolumeFailsOnlyItsFileLeavingNothing)
{
    for (int version : {4, 5}) {
        SCOPED_TRACE("RAR " + std::to_string(version));
        const std::string v = std::to_string(version);
        const std::vector<CString> volumes = MakeRar(version, m_folder / CString::FromUtf8("set" + v + ".rar"), m_items, 5000);
        // The 12,027 bytes of data do not fit into two volumes of 5000. The code below removes
        // volumes[2], so the count has to hold before it goes on.
        ASSERT_EQ(volumes.size(), 3u);
        const CString whole = m_folder / CString::FromUtf8("whole" + v);
        ASSERT_TRUE(CreateDirectoryW(whole));
        {
            // The inner scope closes this reader before a volume is removed; the second reader
            // opens the set anew and sees it incomplete.
            CRarUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(volumes[0]));
            EXPECT_TRUE(reader.UnpackArchive(whole)) << reader.GetDetailedErrorMessage().ToUtf8();
        }
        for (const RARITEM& item : m_items) {
            if (!item.dir) {
                // The comparison is made inside EXPECT_TRUE, so a failure prints the item's name
                // and not thousands of random bytes.
                EXPECT_TRUE(CScratchFolder::ReadFile(whole / CString::FromUtf8(item.name)) == item.data) << item.name;
            }
        }

        // big.dat begins in the first volume and ends in the third.
        fs::remove(volumes[2].ToUtf8());
        // Opening succeeds although a volume is missing: the first volume is enough for that, and
        // the gap shows only in the records and in extraction.
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(volumes[0]));
        std::vector<RARFILEFULLINFO> records;
        ListRar(reader, &records);
        // Seven of the eight items remain. noext stands after big.dat, in the volume that is gone,
        // while big.dat is still listed from the parts that exist and is the one record marked as
        // continuing.
        ASSERT_EQ(records.size(), m_items.size() - 1);
        for (const RARFILEFULLINFO& r : records)
            EXPECT_EQ(r.bSplitAfter, r.strPath == L"big.dat" ? 1 : 0) << r.strPath.ToUtf8();
        const CString partial = m_folder / CString::FromUtf8("partial" + v);
        ASSERT_TRUE(CreateDirectoryW(partial));
        // The single file is tried first, while the folder is empty, so the tree check covers both
        // a partial file and any folder or temporary file left behind. The extraction of
        // everything then uses the same folder and must still deliver the files that are whole.
        EXPECT_FALSE(reader.UnpackFile(L"big.dat", partial));
        EXPECT_TRUE(TreePaths(partial).empty());
        EXPECT_FALSE(reader.UnpackArchive(partial));
        EXPECT_FALSE(PathExists(partial / L"big.dat"));
        EXPECT_EQ(CScratchFolder::ReadFile(partial / L"docs/a.txt"), "hello, archive\n");
    }
}

// Covers a parent step at the start, an absolute path, parent steps in the middle of a name and a
// path through an existing link. The last item shows that a refused name does not stop the ones
// after it.
TEST_F(RarReaderTest, HostileNamesWriteNothingOutsideTheTarget)
{
    m_items = {{"../evil.txt", "x"}, {"/abs.txt", "x"}, {"a/../../up.txt", "x"},
               {"link/in.txt", "x"}, {"ok.txt", "fine"}};
    const CString outside = m_folder / L"outside";
    // The target lies one level below a folder of its own, so a file that climbed one step would
    // land in m_folder / "target", where the tree comparison would see it.
    const CString target = m_folder / L"target/deep";
    ASSERT_TRUE(CreateDirectoryW(outside));
    ASSERT_TRUE(CreateDirectoryW(m_folder / L"target"));
    ASSERT_TRUE(CreateDirectoryW(target));
    // The link has to exist before the extraction: link/in.txt then names a place inside the
    // target by its text but outside it on the disk.
    fs::create_directory_symlink(outside.ToUtf8(), (target / L"link").ToUtf8());
    for (int version : {4, 5}) {
        const CString archive = Make(version, "hostile" + std::to_string(version) + ".rar");
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        // The result is false because some entries were refused, although the others were written.
        EXPECT_FALSE(reader.UnpackArchive(target));
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"ok.txt"), "fine");
        EXPECT_TRUE(TreePaths(outside).empty());
        // The absolute name loses its leading separator and lands in the target as abs.txt. The
        // names with parent steps leave nothing, not even the folder "a", and "link" is still the
        // one made above.
        EXPECT_EQ(TreePaths(m_folder / L"target"), (std::vector<std::string>{"deep", "deep/abs.txt", "deep/link", "deep/ok.txt"}));
        // Both written files are deleted so that the second version starts from the same tree and
        // meets no existing file to ask about.
        ASSERT_TRUE(DeleteFileW(target / L"ok.txt"));
        ASSERT_TRUE(DeleteFileW(target / L"abs.txt"));
    }
}

// A RAR 4 link is stored as data: the library makes it in a private scratch
// folder in the program's temporary folder, which is empty again afterwards.
// When that folder cannot be used (a link to elsewhere) the link fails with
// its text, nothing is made through that link, and the walk goes on.
TEST_F(RarReaderTest, StoredLinkIsReadThroughTheProgramsTemporaryFolder)
{
    // The mode 0120777 carries the Unix file type of a symbolic link, which turns the item's data
    // into the link's target. after.txt follows it to show that the walk continues after the link.
    m_items = {{"ln", "docs/a.txt", false, false, 0120777}, {"after.txt", "after"}};
    const CString archive = Make(4, "stored-link.rar");
    const CString cache = m_folder / L"cache";
    ASSERT_TRUE(CreateDirectoryW(cache));
    // The cache path has to be in force before the reader extracts, since it decides where the
    // temporary folder is made. The object lives to the end of the test and covers both passes.
    const CScopedCacheFolder scopedCache(cache);
    const CString temp = cache / L"Vesk-ZIP.Temp";
    const CString elsewhere = m_folder / L"elsewhere";
    ASSERT_TRUE(CreateDirectoryW(elsewhere));
    // The usable pass has to come first: it creates the temporary folder, which the second pass
    // then swaps for a link.
    for (bool usable : {true, false}) {
        SCOPED_TRACE(usable ? "usable" : "a link to elsewhere");
        if (!usable) {
            // RemoveDirectoryW removes only an empty folder, so this step also needs the first
            // pass to have left nothing in it.
            ASSERT_TRUE(RemoveDirectoryW(temp));
            fs::create_directory_symlink(elsewhere.ToUtf8(), temp.ToUtf8());
        }
        const CString target = m_folder / (usable ? L"usable" : L"unusable");
        ASSERT_TRUE(CreateDirectoryW(target));
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        EXPECT_EQ(reader.UnpackArchive(target), usable);
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"after.txt"), "after");
        if (usable) {
            // The link is read, not followed, because docs/a.txt is not in this archive and the
            // link leads nowhere.
            EXPECT_EQ(fs::read_symlink((target / L"ln").ToUtf8()), "docs/a.txt");
            // symlink_status does not follow links, so this holds only for a real folder.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp.ToUtf8())));
            EXPECT_TRUE(TreePaths(temp).empty());
        } else {
            EXPECT_EQ(reader.GetDetailedErrorMessage(), CString(kEntryTextCreatingLink));
            // A dangling link would count as missing if it were followed, so the check looks at
            // the name itself and finds even a link without a target.
            EXPECT_FALSE(fs::exists(fs::symlink_status((target / L"ln").ToUtf8())));
            EXPECT_TRUE(TreePaths(elsewhere).empty());
        }
    }
}

// Each case starts from three files that read "old", so the content of each shows which answer was
// applied to it.
TEST_F(RarReaderTest, ReplaceAnswersDecideEachFileAndOnlyCancelFailsTheBatch)
{
    m_items = {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}};
    const CString archive = Make(5, "replace.rar");
    struct CASE
    {
        // Answers in the order the questions come; fewer than three are enough when one of them
        // settles the rest.
        std::vector<int> answers;
        bool result;
        // The number of questions expected, which shows whether an answer for all really ended the
        // asking.
        std::size_t asked;
        const char* a;
        const char* b;
        const char* c;
    };
    // A refusal is no failure: three times no still gives true. After yes to all at the first
    // file, the other two are replaced without a question, so one is counted. With no and then
    // cancel, two questions are counted, c.txt is never reached and the result is false.
    const CASE cases[] = {
        {{REPLACE_NO, REPLACE_NO, REPLACE_NO}, true, 3, "old", "old", "old"},
        {{REPLACE_YES, REPLACE_NO, REPLACE_YESTOALL}, true, 3, "new a", "old", "new c"},
        {{REPLACE_YESTOALL}, true, 1, "new a", "new b", "new c"},
        {{REPLACE_NO, REPLACE_CANCEL}, false, 2, "old", "old", "old"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(n);
        const std::string folder = "t" + std::to_string(n++);
        const CString target = m_folder / CString::FromUtf8(folder);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            m_folder.WriteFile(CString::FromUtf8(folder + "/" + name), "old");
        // A host of its own per case, so that answers and counts do not carry over from the case
        // before.
        CScopedHost host;
        host.host.replaceAnswers.assign(c.answers.begin(), c.answers.end());
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        EXPECT_EQ(reader.UnpackArchive(target), c.result);
        EXPECT_EQ(host.host.asked.size(), c.asked);
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"a.txt"), c.a);
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"b.txt"), c.b);
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"c.txt"), c.c);
        // Exactly the three names remain, so a replacement leaves no temporary file beside its
        // target.
        EXPECT_EQ(TreePaths(target), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

TEST_F(RarReaderTest, InterruptionAnsweredYesStopsAndLeavesNoPartialFile)
{
    // The first file has 3 * 262,144 + 10 = 786,442 bytes, so data is still to come when the stop
    // is posted at the first block.
    m_items = {{"first.bin", RandomBytes(3 * 256 * 1024 + 10, 9)}, {"second.txt", "later"}};
    const CString archive = Make(4, "stop.rar");
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        CScopedHost host;
        host.host.boxAnswers = {answer};
        CStoppingProgress progress;
        const CString target = m_folder / CString::FromUtf8("stop" + std::to_string(answer));
        ASSERT_TRUE(CreateDirectoryW(target));
        CRarUnpacker reader;
        // Set before the open and the extraction so that progress messages reach the window, which
        // answers the first block with a stop.
        reader.SetHandleDialogProgress(progress.GetSafeHwnd());
        ASSERT_TRUE(reader.OpenArchive(archive));
        // Answering no to the interruption resumes the work, and the batch then counts as a full
        // success.
        EXPECT_EQ(reader.UnpackArchive(target), answer == IDNO);
        ASSERT_EQ(host.host.asked.size(), 1u);
        EXPECT_EQ(host.host.asked[0].strText, L"Interrupt the unpack?");
        // With yes the tree is empty: the file in progress is removed and second.txt is never
        // begun. With no, the first file has to be complete in spite of the pause.
        if (answer == IDYES)
            EXPECT_TRUE(TreePaths(target).empty());
        else
            EXPECT_TRUE(CScratchFolder::ReadFile(target / L"first.bin") == m_items[0].data);
    }
}

// libarchive's sample archives: compressed, solid, volumes, links, encryption.
class RarSampleTest : public RarReaderTest
{
protected:
    // The base fixture is set up first because the tests use its folder and host. A skip in SetUp
    // keeps the test body from running at all.
    void SetUp() override
    {
        RarReaderTest::SetUp();
        if (RarSampleFolder().IsEmpty())
            GTEST_SKIP() << "libarchive's RAR samples are not in build/_deps (scripts/setup.sh fetches them)";
    }
    // Decodes into the scratch folder, so the volumes of one set end up side by side under their
    // own names, as the reader needs to find them. A failed sample is reported and gives an empty
    // path, which lets loops go on to the next one.
    CString Sample(const std::string& name)
    {
        const CString path = DecodeRarSample(name, m_folder.Path());
        EXPECT_FALSE(path.IsEmpty()) << name;
        return path;
    }
};

TEST_F(RarSampleTest, SamplesListLike7zAndBsdtarAndExtractLikeUnrar)
{
    const char* samples[] = {"rar.rar", "rar_unicode.rar", "rar_windows.rar", "rar_compress_normal.rar",
                             "rar_subblock.rar", "rar5_compressed.rar",
                             "rar5_solid.rar", "rar5_multiple_files_solid.rar", "rar5_stored_manyfiles.rar",
                             "rar5_symlink.rar", "rar5_hardlink.rar", "rar5_win32.rar"};
    for (const char* name : samples) {
        SCOPED_TRACE(name);
        const CString archive = Sample(name);
        if (archive.IsEmpty())
            continue;
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive)) << reader.GetDetailedErrorMessage().ToUtf8();
        // The same reader lists first and extracts afterwards, so the extraction also shows that a
        // finished walk does not disturb it.
        const std::vector<LISTEDENTRY> listed = ListRar(reader);
        EXPECT_EQ(listed, ListRarWith7z(archive));
        std::vector<std::string> paths;
        for (const LISTEDENTRY& e : listed)
            paths.push_back(e.path);
        EXPECT_EQ(paths, ListWithBsdtar(archive));

        const CString expected = m_folder / CString::FromUtf8(std::string("unrar-") + name);
        const CString actual = m_folder / CString::FromUtf8(std::string("reader-") + name);
        ASSERT_TRUE(ExtractWithUnrar(archive, expected));
        ASSERT_TRUE(CreateDirectoryW(actual));
        EXPECT_TRUE(reader.UnpackArchive(actual)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(DiffWithUnrar(expected, actual), "");
    }
    EXPECT_TRUE(m_host.host.asked.empty());
}

// The expected order of paths comes from unrar. The second half removes the last volume of each
// set and opens it again with a new reader.
TEST_F(RarSampleTest, SampleVolumeSetsAreOneArchiveAndAMissingVolumeFailsItsFile)
{
    struct SET
    {
        const char* first;
        std::vector<const char*> rest;
        const char* folder; // extracted in place of the whole archive when given
    };
    // The RAR 4 set's first file is 241 MB of PPMd: only its folder is extracted.
    const SET sets[] = {
        {"rar_multivolume.part0001.rar",
         {"rar_multivolume.part0002.rar", "rar_multivolume.part0003.rar", "rar_multivolume.part0004.rar"},
         "testdir"},
        {"rar5_multiarchive.part01.rar",
         {"rar5_multiarchive.part02.rar", "rar5_multiarchive.part03.rar", "rar5_multiarchive.part04.rar",
          "rar5_multiarchive.part05.rar", "rar5_multiarchive.part06.rar", "rar5_multiarchive.part07.rar",
          "rar5_multiarchive.part08.rar"},
         nullptr},
        {"rar5_multiarchive_solid.part01.rar",
         {"rar5_multiarchive_solid.part02.rar", "rar5_multiarchive_solid.part03.rar",
          "rar5_multiarchive_solid.part04.rar"},
         nullptr},
    };
    for (const SET& set : sets) {
        SCOPED_TRACE(set.first);
        const CString first = Sample(set.first);
        std::vector<CString> rest;
        // The volumes are decoded before the first one is opened and before an empty path can skip
        // the set.
        for (const char* name : set.rest)
            rest.push_back(Sample(name));
        if (first.IsEmpty())
            continue;
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(first));
        const std::vector<LISTEDENTRY> listed = ListRar(reader);
        std::vector<std::string> paths;
        for (const LISTEDENTRY& e : listed)
            paths.push_back(e.path);
        // unrar lists a file once per volume that holds a part of it.
        std::string output;
        ASSERT_EQ(RunCommand({"unrar", "lb", "-v", first.ToUtf8()}, &output), 0);
        std::vector<std::string> unrarPaths;
        std::istringstream lines(output);
        // Drops a name that equals the one before it, so a file over three volumes appears once:
        // a, a, a, b becomes a, b. Repeats that do not follow each other would stay, since they
        // would be separate entries.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && (unrarPaths.empty() || unrarPaths.back() != line))
                unrarPaths.push_back(line);
        EXPECT_EQ(paths, unrarPaths);
        const CString actual = m_folder / CString::FromUtf8(std::string("reader-") + set.first);
        const CString expected = m_folder / CString::FromUtf8(std::string("unrar-") + set.first);
        ASSERT_TRUE(CreateDirectoryW(actual));
        EXPECT_TRUE(set.folder ? reader.UnpackFolder(CString::FromUtf8(set.folder), actual)
                               : reader.UnpackArchive(actual))
            << reader.GetDetailedErrorMessage().ToUtf8();
        ASSERT_TRUE(ExtractWithUnrar(first, expected, {}, set.folder ? std::string(set.folder) + "/*" : std::string()));
        EXPECT_EQ(DiffWithUnrar(expected, actual), "");

        // Without the last volume the file that continues there fails alone.
        fs::remove(rest.back().ToUtf8());
        CRarUnpacker cut;
        ASSERT_TRUE(cut.OpenArchive(first));
        std::vector<RARFILEFULLINFO> records;
        ListRar(cut, &records);
        ASSERT_FALSE(records.empty());
        // The last record is the file that runs on into the removed volume, so it is marked as
        // continuing. Extracting that one has to fail without leaving a part of it.
        EXPECT_EQ(records.back().bSplitAfter, 1);
        const CString partial = m_folder / CString::FromUtf8(std::string("partial-") + set.first);
        ASSERT_TRUE(CreateDirectoryW(partial));
        EXPECT_FALSE(cut.UnpackFile(records.back().strPath, partial));
        EXPECT_TRUE(TreePaths(partial).empty());
    }
}

// The password the encrypted samples were made with.
constexpr const char* kSamplePassword = "12345678";

// Encrypted headers ask at the open (Cancel fails it); encrypted data asks
// once per extraction, however many files need it; either way the result
// equals unrar's with the password.
TEST_F(RarSampleTest, EncryptedSamplesAskOnceAndExtractLikeUnrar)
{
    struct CASE
    {
        const char* name;
        // Whether the headers are encrypted too, which decides if the question comes at the open
        // or only at the extraction.
        bool headers;
    };
    for (const CASE& c : {CASE{"rar_encryption_header.rar", true}, CASE{"rar_encryption_data.rar", false},
                          CASE{"rar_encryption_partially.rar", false}}) {
        SCOPED_TRACE(c.name);
        const CString archive = Sample(c.name);
        const CString expected = m_folder / CString::FromUtf8(std::string("unrar-") + c.name);
        const CString actual = m_folder / CString::FromUtf8(std::string("reader-") + c.name);
        ASSERT_TRUE(ExtractWithUnrar(archive, expected, kSamplePassword));
        ASSERT_TRUE(CreateDirectoryW(actual));
        CScopedHost host;
        // A single answer is queued, and the counts below show that one is enough.
        host.host.archivePasswordAnswers = {{PASSWORD_OK, CString::FromUtf8(kSamplePassword)}};
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        EXPECT_EQ(reader.m_bPasswordEntered, c.headers ? 1 : 0);
        EXPECT_EQ(host.host.asked.size(), c.headers ? 1u : 0u);
        EXPECT_TRUE(reader.UnpackArchive(actual)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(DiffWithUnrar(expected, actual), "");
        // For encrypted headers the question was already asked at the open, so the count stays at
        // 1: the extraction uses the same password. For encrypted data it rises from 0 to 1.
        EXPECT_EQ(host.host.asked.size(), 1u);
    }

    // Cancel: the open of encrypted headers fails; for encrypted data the
    // extraction ends at the first such file, writing nothing.
    CScopedHost host;
    // This host has no answer queued, and both questions end without a password. The count of 2 at
    // the end is one question per reader.
    CRarUnpacker header;
    EXPECT_FALSE(header.OpenArchive(Sample("rar_encryption_header.rar")));
    EXPECT_EQ(header.GetDetailedErrorMessage(), CRarUnpacker::kErrorNoPassword);
    const CString target = m_folder / L"cancelled";
    ASSERT_TRUE(CreateDirectoryW(target));
    CRarUnpacker data;
    // This open succeeds because only some files' data is encrypted and the headers can be read.
    ASSERT_TRUE(data.OpenArchive(Sample("rar_encryption_partially.rar")));
    EXPECT_FALSE(data.UnpackArchive(target));
    EXPECT_EQ(data.GetDetailedErrorMessage(), CRarUnpacker::kErrorNoPassword);
    EXPECT_TRUE(TreePaths(target).empty());
    EXPECT_EQ(host.host.asked.size(), 2u);
}

// A hard link is a second name of its target when both are extracted in one
// run, and a copy of the target's data when the link is extracted alone;
// never an empty file.
TEST_F(RarSampleTest, HardLinkIsASecondNameOrACopyOfItsTarget)
{
    const CString archive = Sample("rar5_hardlink.rar");
    const CString whole = m_folder / L"whole";
    const CString alone = m_folder / L"alone";
    ASSERT_TRUE(CreateDirectoryW(whole));
    ASSERT_TRUE(CreateDirectoryW(alone));
    CRarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    EXPECT_TRUE(reader.UnpackArchive(whole)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(whole / L"hardlink.txt"), "1234\n");
    // Two names for one file on the disk, which equal contents alone would not show. A copy would
    // have a count of 1.
    EXPECT_EQ(fs::hard_link_count((whole / L"file.txt").ToUtf8()), 2u);
    // The same reader runs a second extraction here. The target's data is read to fill the link,
    // but its name must not appear: the tree holds hardlink.txt alone.
    EXPECT_TRUE(reader.UnpackFile(L"hardlink.txt", alone)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(TreePaths(alone), std::vector<std::string>{"hardlink.txt"});
    EXPECT_EQ(CScratchFolder::ReadFile(alone / L"hardlink.txt"), "1234\n");
}

namespace {

// Goes through the table of formats instead of naming the class, so the row's entry is tested
// along with the reader. Gives null when there is no RAR row; a successful call hands a new reader
// to the caller, who owns it.
std::unique_ptr<IArchiveReader> CreateRarReader()
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendAddFormats(rows);
    for (const ARCHIVEFORMAT& row : rows) {
        if (row.nType == ARCHIVE_RAR)
            return row.fnCreateReader();
    }
    return nullptr;
}

} // namespace

// Compressed samples cut short, with a later file's header broken, or with
// their data broken: the walk ends on damage with the reason in its text (a
// listing stays whole when only data is broken), extraction fails with the
// text, and no message is ever shown.
TEST_F(RarSampleTest, DamagedSamplesSayItInTheirTextsAndShowNoMessage)
{
    // The damages differ in what survives: a cut loses the end of the archive, a broken header
    // stops the walk at that entry, and broken data leaves the headers readable.
    enum class DAMAGE { Cut, Header, Data };
    for (const char* name : {"rar_compress_normal.rar", "rar5_compressed.rar", "rar5_multiple_files_solid.rar"}) {
        const CString archive = Sample(name);
        if (archive.IsEmpty())
            continue;
        std::vector<std::string> files; // the whole archive's files, in order
        std::unique_ptr<IArchiveReader> reader = CreateRarReader();
        ASSERT_TRUE(reader && reader->Open(archive));
        reader->StartWalk(CString(), false);
        ARCHIVEENTRY entry;
        while (reader->NextEntry(entry) == WALKSTEP::Entry) {
            // The name is kept without its folders, since it is searched for in the raw bytes
            // below and the stored separator should not matter.
            if (!entry.bIsFolder)
                files.push_back(GetFileNamePart(entry.strPath).ToUtf8());
        }
        ASSERT_FALSE(files.empty());
        const std::string bytes = CScratchFolder::ReadFile(archive);

        for (const DAMAGE damage : {DAMAGE::Cut, DAMAGE::Header, DAMAGE::Data}) {
            SCOPED_TRACE(std::string(name) + (damage == DAMAGE::Cut ? ", cut at 60 %"
                                              : damage == DAMAGE::Header ? ", last file's header"
                                                                         : ", data"));
            std::string broken = bytes;
            if (damage == DAMAGE::Cut) {
                // An archive of 1000 bytes keeps its first 600.
                broken.resize(bytes.size() * 6 / 10);
            } else if (damage == DAMAGE::Header) {
                // Names stand uncompressed in the headers, so the last occurrence of the last
                // file's name leads to its own header. Without this check a missing name would
                // give npos as an index.
                const std::size_t at = bytes.rfind(files.back());
                ASSERT_NE(at, std::string::npos);
                broken[at] = static_cast<char>(broken[at] ^ 0x55); // the header's CRC fails
            } else {
                // The middle of the last tenth: packed data, not a header.
                const std::size_t at = bytes.size() - bytes.size() / 20;
                broken[at] = static_cast<char>(broken[at] ^ 0x55);
            }
            const CString copy = m_folder.WriteFile(CString::FromUtf8(std::string("broken-") + name), broken);
            CScopedHost host;
            reader = CreateRarReader();
            // Opening a damaged archive succeeds; the damage is met by the walk or the extraction.
            ASSERT_TRUE(reader->Open(copy)) << reader->GetDetailedError().ToUtf8();
            reader->StartWalk(CString(), false);
            WALKSTEP step;
            // The loop needs no body: only the step that ends the walk and the text left behind
            // are of interest.
            while ((step = reader->NextEntry(entry)) == WALKSTEP::Entry) {
            }
            const CString walkText = reader->GetDetailedError();
            if (damage == DAMAGE::Data && std::string(name).find("solid") == std::string::npos) {
                // Without solid compression a walk can pass over packed data without decoding it,
                // so broken data stays unnoticed and the walk reaches its normal end.
                EXPECT_EQ(step, WALKSTEP::End);
            } else if (damage == DAMAGE::Data) {
                // Passing over a file of a solid archive decodes it: the walk meets the damage.
                EXPECT_EQ(walkText.Left(24), L"(The archive is damaged ") << walkText.ToUtf8();
            } else {
                EXPECT_EQ(step, WALKSTEP::Damaged);
                // The fixed start of the text has 24 characters; what follows names the entry and
                // differs from sample to sample.
                EXPECT_EQ(walkText.Left(24), L"(The archive is damaged ") << walkText.ToUtf8();
            }

            const CString out = m_folder / CString::FromUtf8(std::string("out-") + name);
            // The folder's name depends on the sample alone, so the results of the previous damage
            // have to go before it is created again.
            RunCommand({"rm", "-rf", out.ToUtf8()});
            ASSERT_TRUE(CreateDirectoryW(out));
            reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
            EXPECT_FALSE(reader->UnpackArchive(out));
            const CString text = reader->GetDetailedError();
            // If the walk had already met the damage, extraction must report the very same text.
            // For broken data the two may differ, since the extraction can stop at another point,
            // so any text will do there.
            if (damage == DAMAGE::Data || walkText.IsEmpty())
                EXPECT_FALSE(text.IsEmpty()) << walkText.ToUtf8();
            else
                EXPECT_EQ(text, walkText);
            EXPECT_TRUE(host.host.asked.empty()) << host.host.asked.front().strText.ToUtf8();
        }
    }
}

// Archives made by the rar program at test time.
class RarMadeTest : public RarReaderTest
{
protected:
    void SetUp() override
    {
        RarReaderTest::SetUp();
        if (!HaveRarProgram())
            GTEST_SKIP() << "the rar program is not installed (Debian's non-free rar; scripts/setup.sh tries it)";
        const CString source = m_folder / L"src";
        // Two of the names use characters above U+FFFF, which take two units in UTF-16. Each
        // file's data holds its own path, so mixed-up files would show in a comparison.
        for (const char* name : {"src/\U0001F44B.txt", "src/d/\U0001D4AE", "src/d/plain.txt"})
            m_folder.WriteFile(CString::FromUtf8(name), std::string("data of ") + name);
        // The target is relative to the link's own folder, src, so it stays valid wherever the
        // tree is extracted.
        fs::create_symlink("d/plain.txt", (source / L"link").ToUtf8());
        fs::create_hard_link((source / L"d/plain.txt").ToUtf8(), (source / L"hard").ToUtf8());
    }

    CString MakeArchive(const std::string& name, std::vector<std::string> switches)
    {
        // The caller's switches come first, and the archive's name and the source stay last, as
        // rar expects. -ma5 chooses the RAR 5 format, while -ol and -oh store symbolic and hard
        // links as links and not as files.
        switches.insert(switches.end(), {"-ma5", "-ol", "-oh", name, "src"});
        // Run from the scratch folder, so the stored names begin with "src/".
        EXPECT_TRUE(MakeWithRar(m_folder.Path(), switches));
        return m_folder / CString::FromUtf8(name);
    }

    // Sorted, so that a comparison with ListedByUnrar does not depend on the order in the archive.
    std::vector<std::string> Listed(CRarUnpacker& reader)
    {
        std::vector<std::string> paths;
        for (const LISTEDENTRY& e : ListRar(reader))
            paths.push_back(e.path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The default gives the switch "-p-", which keeps unrar from asking for a password and waiting
    // for input.
    std::vector<std::string> ListedByUnrar(const CString& archive, const std::string& password = "-")
    {
        std::string output;
        EXPECT_EQ(RunCommand({"unrar", "lb", "-p" + password, archive.ToUtf8()}, &output), 0);
        std::vector<std::string> paths;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                paths.push_back(line);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(RarMadeTest, NamesOutsideTheBasicPlaneAndLinksListAndExtractLikeUnrar)
{
    const CString archive = MakeArchive("names.rar", {});
    CRarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    const std::vector<std::string> listed = Listed(reader);
    EXPECT_EQ(listed, ListedByUnrar(archive));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "src/d/\U0001D4AE"), listed.end());
    const CString expected = m_folder / L"unrar";
    const CString actual = m_folder / L"reader";
    ASSERT_TRUE(ExtractWithUnrar(archive, expected));
    ASSERT_TRUE(CreateDirectoryW(actual));
    EXPECT_TRUE(reader.UnpackArchive(actual)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(DiffWithUnrar(expected, actual), "");
    EXPECT_EQ(fs::read_symlink((actual / L"src/link").ToUtf8()), "d/plain.txt");
    // A count of 2 shows that src/hard and src/d/plain.txt are one file on the disk, not two equal
    // ones.
    EXPECT_EQ(fs::hard_link_count((actual / L"src/hard").ToUtf8()), 2u);
    EXPECT_TRUE(m_host.host.asked.empty());
}

// -hp: the open asks for the password; Cancel fails it, a wrong one opens
// and the walk ends on the password's text, the right one lists as unrar
// does and is reported back for the browser to remember; a password handed
// in through the format table asks nothing.
TEST_F(RarMadeTest, EncryptedHeadersAskAtTheOpenAndTellAWrongPassword)
{
    const CString archive = MakeArchive("hp.rar", {"-hpsecret"});
    struct CASE
    {
        int answer;
        const wchar_t* password;
        // Whether the open succeeds, apart from whether the names can then be read. The wrong
        // password is the case where the two differ.
        bool opens;
        bool lists;
    };
    for (const CASE& c : {CASE{PASSWORD_CANCEL, L"", false, false}, CASE{PASSWORD_OK, L"wrong", true, false},
                          CASE{PASSWORD_OK, L"secret", true, true}}) {
        SCOPED_TRACE(CString(c.password).ToUtf8());
        CScopedHost host;
        host.host.archivePasswordAnswers = {{c.answer, c.password}};
        CRarUnpacker reader;
        ASSERT_EQ(reader.OpenArchive(archive), c.opens);
        EXPECT_EQ(host.host.asked.size(), 1u);
        if (!c.opens) {
            EXPECT_EQ(reader.GetDetailedErrorMessage(), CRarUnpacker::kErrorNoPassword);
            continue;
        }
        EXPECT_EQ(reader.m_bPasswordEntered, 1);
        // The password is reported as typed, even the wrong one, because the open itself does not
        // reject it.
        EXPECT_EQ(reader.m_strPassword, c.password);
        const std::vector<std::string> listed = Listed(reader);
        if (c.lists) {
            EXPECT_EQ(listed, ListedByUnrar(archive, "secret"));
            continue;
        }
        EXPECT_TRUE(listed.empty());
        const CString text = reader.GetDetailedErrorMessage();
        // Either text is accepted for a wrong password. The count after it shows that the walk
        // does not ask a second time.
        EXPECT_TRUE(text == CRarUnpacker::kErrorWrongPassword || text == CRarUnpacker::kErrorCorrupt) << text.ToUtf8();
        EXPECT_EQ(host.host.asked.size(), 1u);
    }

    CScopedHost host;
    std::vector<ARCHIVEFORMAT> rows;
    AppendAddFormats(rows);
    const auto row = std::find_if(rows.begin(), rows.end(), [](const ARCHIVEFORMAT& r) { return r.nType == ARCHIVE_RAR; });
    ASSERT_NE(row, rows.end());
    EXPECT_TRUE(row->dwAbilities & ARCHIVE_CAN_PASSWORD);
    std::unique_ptr<IArchiveReader> given = row->fnCreateReader();
    // Handed over before the open, because the headers are already needed there.
    given->SetPassword(L"secret");
    ASSERT_TRUE(given->Open(archive));
    given->StartWalk(CString(), false);
    ARCHIVEENTRY entry;
    int entries = 0;
    while (given->NextEntry(entry) == WALKSTEP::Entry)
        ++entries;
    // Three files, the symbolic link, the hard link and the two folders src and src/d make 7.
    EXPECT_EQ(entries, 7);
    EXPECT_TRUE(given->GetPassword().IsEmpty()); // handed in, not typed
    EXPECT_TRUE(host.host.asked.empty());
}

// -p: every encrypted file of one extraction shares one question; a wrong
// password fails each file with its text and writes nothing.
TEST_F(RarMadeTest, EncryptedDataAsksOncePerExtraction)
{
    const CString archive = MakeArchive("p.rar", {"-psecret"});
    struct CASE
    {
        const wchar_t* password;
        bool done;
    };
    for (const CASE& c : {CASE{L"", false}, CASE{L"wrong", false}, CASE{L"secret", true}}) {
        SCOPED_TRACE("password \"" + CString(c.password).ToUtf8() + "\"");
        CScopedHost host;
        // Two equal answers are queued, so a second question would be answered like the first and
        // show up in the count, not behave like a cancel.
        host.host.archivePasswordAnswers = {{PASSWORD_OK, c.password}, {PASSWORD_OK, c.password}};
        // The join comes before the +, so the folders are "out--", "out-wrong-" and "out-secret-",
        // a separate one for each case.
        const CString target = m_folder / CString(L"out-") + c.password + L"-";
        ASSERT_TRUE(CreateDirectoryW(target));
        CRarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        EXPECT_EQ(reader.UnpackArchive(target), c.done);
        EXPECT_EQ(host.host.asked.size(), 1u);
        if (c.done) {
            EXPECT_EQ(CScratchFolder::ReadFile(target / L"src/d/plain.txt"), "data of src/d/plain.txt");
        } else {
            const CString text = reader.GetDetailedErrorMessage();
            // An empty password is none; either way the password is named, never damage.
            EXPECT_TRUE(text == CRarUnpacker::kErrorWrongPassword || text == CRarUnpacker::kErrorCorrupt ||
                        (*c.password == L'\0' && text == CRarUnpacker::kErrorNoPassword))
                << text.ToUtf8();
            EXPECT_FALSE(reader.IsDamaged()) << reader.GetDamageText().ToUtf8();
            // Folders and symbolic links may still be made, so the tree need not be empty; what is
            // ruled out is a regular file. The link leads to a file that was not written, hence
            // the separate test for a link.
            for (const std::string& path : TreePaths(target))
                EXPECT_TRUE(fs::is_directory((target / CString::FromUtf8(path)).ToUtf8()) ||
                            fs::is_symlink((target / CString::FromUtf8(path)).ToUtf8()))
                    << path;
        }
    }
}

// A stop confirmed in the middle of a large entry that replaces a file
// leaves the old file byte for byte and nothing beside it.
TEST_F(RarMadeTest, StopInALargeEntryLeavesTheOldTargetByteIdentical)
{
    // Random bytes do not compress, so the packed entry stays about 24 MiB and the stop comes long
    // before its end.
    m_folder.WriteFile(L"big/big.bin", RandomBytes(24 * 1024 * 1024, 11));
    ASSERT_TRUE(MakeWithRar(m_folder.Path(), {"-ma5", "-m1", "big.rar", "big/big.bin"}));
    const std::string old = "the old file";
    const CString target = m_folder / L"target";
    m_folder.WriteFile(L"target/big/big.bin", old);
    CScopedHost host;
    // The replacement is agreed to first and the interruption second, so the old file is already
    // due to be replaced when the stop comes.
    host.host.replaceAnswers = {REPLACE_YES};
    host.host.boxAnswers = {IDYES};
    CStoppingProgress progress;
    CRarUnpacker reader;
    reader.SetHandleDialogProgress(progress.GetSafeHwnd());
    ASSERT_TRUE(reader.OpenArchive(m_folder / L"big.rar"));
    EXPECT_FALSE(reader.UnpackArchive(target));
    EXPECT_TRUE(reader.IsAborted());
    // The old text can survive only if the new data does not go straight into the target's file.
    // The tree check then shows that the unfinished data is gone too.
    EXPECT_EQ(CScratchFolder::ReadFile(target / L"big/big.bin"), old);
    EXPECT_EQ(TreePaths(target), (std::vector<std::string>{"big", "big/big.bin"}));
}

namespace {

struct WALKRESULT
{
    std::vector<std::string> paths; // folders without their "/"
    // Entry is never the end of a walk, so this value remains only if the open failed, and matches
    // neither End nor Damaged in a test.
    WALKSTEP end = WALKSTEP::Entry;
    CString text;
};

// Each call opens the archive anew and destroys its reader on return, so tests can change the
// volumes between two calls.
WALKRESULT WalkThroughTable(const CString& archive)
{
    WALKRESULT walk;
    std::unique_ptr<IArchiveReader> reader = CreateRarReader();
    if (!reader || !reader->Open(archive)) {
        ADD_FAILURE() << archive.ToUtf8() << (reader ? reader->GetDetailedError().ToUtf8() : std::string());
        return walk;
    }
    reader->StartWalk(CString(), false);
    ARCHIVEENTRY entry;
    while ((walk.end = reader->NextEntry(entry)) == WALKSTEP::Entry) {
        std::string path = entry.strPath.ToUtf8();
        // A folder given as "src/d/" becomes "src/d", the form in which the other tools' paths are
        // compared.
        if (entry.bIsFolder && path.ends_with('/'))
            path.pop_back();
        walk.paths.push_back(path);
    }
    // Read after the last step, since the walk sets the text when it meets the damage.
    walk.text = reader->GetDetailedError();
    return walk;
}

} // namespace

// Cut ends of libarchive's RAR 4 sample: what is listed is what stands
// whole before the cut, never a header read past it, and the walk says
// after which entry the archive is damaged; a cut inside the last file's
// data is damage too (the archive lacks its end block).
TEST_F(RarSampleTest, CutArchiveListsOnlyWhatStandsBeforeTheCut)
{
    struct CASE
    {
        const char* sample;
        std::size_t length;
        std::vector<std::string> listed;
        const wchar_t* text;
    };
    // The first cut falls in the header that follows testdir/test.txt, so the text allows for both
    // causes. The second falls in the data of a file whose header is whole: that file is listed,
    // and the text says only that the archive ends early.
    const CASE cases[] = {
        {"rar.rar", 250, {"test.txt", "testlink", "testdir/test.txt"},
         L"(The archive is damaged after \"testdir/test.txt\": a header is damaged or the archive ends early.)"},
        {"rar_compress_normal.rar", 250, {"LibarchiveAddingTest.html"},
         L"(The archive is damaged after \"LibarchiveAddingTest.html\": the archive ends early.)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.sample);
        const CString archive = Sample(c.sample);
        ASSERT_FALSE(archive.IsEmpty());
        const std::string bytes = CScratchFolder::ReadFile(archive);
        // Whole, the sample ends as an archive does.
        EXPECT_EQ(WalkThroughTable(archive).end, WALKSTEP::End);
        const CString cut = m_folder.WriteFile(CString(L"cut-") + CString::FromUtf8(c.sample), bytes.substr(0, c.length));
        const WALKRESULT walk = WalkThroughTable(cut);
        EXPECT_EQ(walk.paths, c.listed);
        EXPECT_EQ(walk.end, WALKSTEP::Damaged);
        EXPECT_EQ(walk.text, c.text);
    }
}

// Volume sets made by rar (RAR 5) and by the generator (RAR 4, which rar no
// longer writes): a solid set lists whole like unrar, with each file's
// packed size over all its volumes and its whole checksum, and extracts
// like unrar; a set whose last volume is cut, or whose last volume's name
// is a folder, lists what comes before and says so.
TEST_F(RarMadeTest, VolumeSetsListWholeOnlyWhenEveryVolumeIs)
{
    // Two independent parts: a complete solid set checked in full, then small sets whose last or
    // third volume is spoiled and put back case by case.
    const CString source = m_folder / L"vol";
    const std::string random = RandomBytes(300000, 7);
    std::string numbers;
    for (int i = 1; i <= 200000; ++i)
        numbers += std::to_string(i) + "\n";
    m_folder.WriteFile(L"vol/dir/rand.bin", random);
    m_folder.WriteFile(L"vol/dir/seq.txt", numbers);
    m_folder.WriteFile(L"vol/dir/small.txt", "small\n");
    // The 300,000 random bytes do not compress and two volumes of 100k hold at most 204,800, so
    // the set needs at least three. -s makes it solid.
    ASSERT_TRUE(MakeWithRar(source, {"-ma5", "-s", "-v100k", "solid.rar", "dir"}));
    std::vector<std::string> volumes;
    for (const std::string& name : TreePaths(source))
        if (name.starts_with("solid.part"))
            volumes.push_back(name);
    ASSERT_GE(volumes.size(), 3u) << "the set should span several volumes";
    // The names come sorted, so the front one is the first volume, whether the numbers have one
    // digit or more.
    const CString solid = source / CString::FromUtf8(volumes.front());
    const WALKRESULT walk = WalkThroughTable(solid);
    EXPECT_EQ(walk.end, WALKSTEP::End) << walk.text.ToUtf8();
    std::vector<std::string> listed = walk.paths;
    std::sort(listed.begin(), listed.end());
    const CString unrarTree = m_folder / L"unrar";
    ASSERT_TRUE(ExtractWithUnrar(solid, unrarTree));
    EXPECT_EQ(listed, TreePaths(unrarTree));
    std::unique_ptr<IArchiveReader> reader = CreateRarReader();
    ASSERT_TRUE(reader->Open(solid));
    char crc[16];
    // Computed over the whole file, so a checksum that covers only one volume's part would not
    // match.
    std::snprintf(crc, sizeof crc, "CRC - %08x", Crc(random));
    EXPECT_NE(reader->GetFileOutputInfo(L"dir/rand.bin").ToUtf8().find(crc), std::string::npos)
        << reader->GetFileOutputInfo(L"dir/rand.bin").ToUtf8();
    // The sum of all volume files is the upper limit for the packed size; counting just one part
    // of rand.bin would fall far below the lower limit.
    std::uint64_t packed = 0;
    for (const std::string& volume : volumes)
        packed += fs::file_size((source / CString::FromUtf8(volume)).ToUtf8());
    const std::string info = reader->GetArchiveOutputInfo().ToUtf8();
    const std::size_t at = info.find("Packed - ");
    ASSERT_NE(at, std::string::npos) << info;
    std::string digits; // grouped by the locale's separator
    // Starts after the nine characters of "Packed - " and stops at the b of "bytes", skipping
    // separators: "12 027 bytes" gives 12027.
    for (std::size_t i = at + 9; i < info.size() && info[i] != 'b'; ++i)
        if (info[i] >= '0' && info[i] <= '9')
            digits += info[i];
    // The parts' data is the sets' bytes less their headers.
    EXPECT_GT(std::stoull(digits), packed * 95 / 100) << info;
    EXPECT_LE(std::stoull(digits), packed) << info;
    const CString ours = m_folder / L"ours";
    ASSERT_TRUE(CreateDirectoryW(ours));
    reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
    EXPECT_TRUE(reader->UnpackArchive(ours)) << reader->GetDetailedError().ToUtf8();
    EXPECT_EQ(DiffWithUnrar(unrarTree, ours), "");
    reader.reset();

    // Two files of 150 kB that do not compress and a small one: three volumes.
    const CString cut = m_folder / L"cut";
    m_folder.WriteFile(L"cut/a.bin", RandomBytes(150000, 1));
    m_folder.WriteFile(L"cut/b.bin", RandomBytes(150000, 2));
    m_folder.WriteFile(L"cut/c.txt", "c\n");
    ASSERT_TRUE(MakeWithRar(cut, {"-ma5", "-v100k", "r5.rar", "a.bin", "b.bin", "c.txt"}));
    std::vector<RARITEM> items = {{"a.bin", RandomBytes(150000, 1)}, {"b.bin", RandomBytes(150000, 2)},
                                  {"c.txt", "c\n"}};
    // The 300,002 bytes of data exceed three volumes of 100,000, so the generator makes four. Its
    // third volume, cut below, is therefore not its last one.
    ASSERT_EQ(MakeRar(4, cut / L"r4.rar", items, 100000).size(), 4u);
    const std::string afterA = "(The archive is damaged after \"a.bin\": the archive ends early.)";
    const std::string afterB = "(The archive is damaged after \"b.bin\": the archive ends early.)";
    struct CASE
    {
        const char* what;
        const wchar_t* first;
        const wchar_t* last;
        long cutTo; // -1: the last volume becomes a folder
        std::vector<std::string> listed;
        std::string text;
    };
    // In the RAR 4 set b.bin begins in the second volume and runs on through the third. With
    // 30,000 bytes left, the header of its part there is whole and b.bin is listed; with 25 bytes
    // that header is cut and the list ends at a.bin. The folder case gives the path in its text,
    // since no archive data was read there.
    const CASE cases[] = {
        {"RAR 5, last volume cut to 60 bytes", L"r5.part1.rar", L"r5.part3.rar", 60, {"a.bin"}, afterA},
        {"RAR 4, third volume cut in b.bin's data", L"r4.part1.rar", L"r4.part3.rar", 30000, {"a.bin", "b.bin"},
         afterB},
        {"RAR 4, third volume cut in its first header", L"r4.part1.rar", L"r4.part3.rar", 25, {"a.bin"},
         "(The archive is damaged after \"a.bin\": a header is damaged or the archive ends early.)"},
        {"RAR 5, last volume a folder", L"r5.part1.rar", L"r5.part3.rar", -1, {"a.bin"},
         "(" + (cut / L"r5.part3.rar").ToUtf8() + " is a folder, not a regular file.)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const CString last = cut / c.last;
        const std::string whole = CScratchFolder::ReadFile(last);
        // Shows that the set is whole before it is spoiled, which also proves that the case before
        // restored its volume.
        EXPECT_EQ(WalkThroughTable(cut / c.first).end, WALKSTEP::End);
        // The file has to go first, because a folder cannot be created under a name that is in
        // use.
        fs::remove(last.ToUtf8());
        if (c.cutTo < 0)
            fs::create_directory(last.ToUtf8());
        else
            m_folder.WriteFile(CString(L"cut/") + c.last, whole.substr(0, static_cast<std::size_t>(c.cutTo)));
        const WALKRESULT damaged = WalkThroughTable(cut / c.first);
        EXPECT_EQ(damaged.paths, c.listed);
        EXPECT_EQ(damaged.end, WALKSTEP::Damaged);
        EXPECT_EQ(damaged.text.ToUtf8(), c.text);
        // Extraction has to give the same reason as the walk. The folder is then removed so that
        // the volume can be written back under its name.
        if (c.cutTo < 0) {
            std::unique_ptr<IArchiveReader> extracting = CreateRarReader();
            ASSERT_TRUE(extracting->Open(cut / c.first));
            const CString out = m_folder / L"out-folder";
            ASSERT_TRUE(CreateDirectoryW(out));
            extracting->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
            EXPECT_FALSE(extracting->UnpackArchive(out));
            EXPECT_EQ(extracting->GetDetailedError().ToUtf8(), c.text);
            fs::remove(last.ToUtf8());
        }
        // Puts the original bytes back, because later cases use the same sets.
        m_folder.WriteFile(CString(L"cut/") + c.last, whole);
    }
}
