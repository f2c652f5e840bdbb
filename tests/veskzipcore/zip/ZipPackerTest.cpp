/*
 * Packs known files with CZipPacker in a scratch folder and judges the archives by outside tools
 * (7z, unzip, python3's zipfile), by their raw bytes and by the project's own readers. The usual
 * path is CreateArchive or OpenArchive, SetIni, the adds, then CloseArchive. A created archive can
 * be read under its name only after the close, while an opened one is complete on disk between
 * adds. The fixture writes the same source files for its tests, and their order and contents are
 * what the checks on entries rely on. Helper windows receive the packer's messages and let a test
 * act in the middle of an add.
 */
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/RawZipEntry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds exactly size bytes of repeatable text: whole lines are appended until the length is
// reached, then the last one is cut. A size of 0 gives an empty string.
std::string Text(std::size_t size)
{
    std::string s;
    // The last number makes the lines differ while they still compress well: i = 1 gives 919, i =
    // 2 gives 838. For the largest text used here, 1000000 bytes, i stays below 30000, so the
    // product stays far inside an int.
    for (int i = 0; s.size() < size; ++i)
        s += "line " + std::to_string(i) + " of a text that packs well, " + std::to_string(i * 7919 % 1000) + "\n";
    s.resize(size);
    return s;
}

// The list is built once and handed out by reference, so what is written to disk and what is
// compared later are the same bytes. Its order is the order of the entries in a packed archive:
// checks on entries[0] count on text.txt coming first.
const std::vector<std::pair<std::string, std::string>>& SourceFiles()
{
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"text.txt", Text(1000000)},
        {"random.bin", RandomBytes(300000, 7)},
        {"empty.txt", ""},
        {"block.bin", RandomBytes(262144, 9)},
    };
    return files;
}

// Progress window that runs an action when the entry of the named file begins
// (the first report, which carries the file's path).
class CActionProgress : public CWnd
{
public:
    CString fileName;
    std::function<void()> action;
    int reports = 0;
    CString title;
    // Handles the packer's messages in place of a real window. WM_SETTEXT only records the title
    // and then leaves through the next test, because it is not a progress report.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == WM_SETTEXT)
            title = reinterpret_cast<const wchar_t*>(lParam);
        if (message != WM_PACK_PROGRESS)
            return 0;
        ++reports;
        // A report without a path has a null lParam, which must be ruled out before it is read as
        // a string. Files with another name leave the action waiting for its own file.
        if (lParam && action && GetFileNamePart(reinterpret_cast<const wchar_t*>(lParam)) == fileName) {
            // The action is moved out and cleared before it runs, so it happens once even if
            // further reports name the same file or the action itself causes a report.
            auto run = std::move(action);
            action = nullptr;
            run();
        }
        return 0;
    }
};

// Archive tree that keeps the paths it is told of.
class CTreeCatcher : public CWnd
{
public:
    std::vector<CString> paths;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == WM_ARCHIVETREE_UPDATE && lParam)
            paths.push_back(reinterpret_cast<const wchar_t*>(lParam));
        return 0;
    }
};

// Reaches the append step that folder walks use: entries without the
// directory written after each one.
class CTestPacker : public CZipPacker
{
public:
    using CZipPacker::ADDRESULT;
    using CZipPacker::FastPackFile;
};

// Arguments are the archive, the target folder and optionally a password. testzip gives None when
// no entry is damaged; it is called only without a password. With one, extractall does the
// checking, since zipfile compares the CRC while it reads an entry. A failed assert or an
// exception ends python3 with a non-zero code, which is what the tests look at.
const std::string kExtractScript =
    "import zipfile,sys,os\n"
    "pwd=sys.argv[3].encode() if len(sys.argv)>3 else None\n"
    "with zipfile.ZipFile(sys.argv[1]) as z:\n"
    "  assert z.testzip() is None if pwd is None else True\n"
    "  z.extractall(sys.argv[2], pwd=pwd)\n";

// One row of the method and cipher table: the settings to pack with and the header values they
// must lead to.
struct PackCase
{
    const char* label;
    int method;
    int level;
    int encryption; // -1 none, 0 traditional, 1-3 AES
    bool unzip;     // unzip and python3 zipfile read it too
    WORD flags;     // expected flags of a non-empty entry
    WORD version;
};

class ZipPacker : public ::testing::Test
{
protected:
    // Writes the source files under src/ of the scratch folder before each test, so a test may
    // change or delete its files without touching the next one.
    void SetUp() override
    {
        for (const auto& f : SourceFiles())
            m_scratch.WriteFile(L"src/" + CString::FromUtf8(f.first), f.second);
    }
    CString Src(const std::string& name) const { return m_scratch / (L"src/" + CString::FromUtf8(name)); }

    // Settings shared by the tests. A negative encryption leaves the encryption fields at their
    // defaults, and the password is then ignored. Values from 0 up switch encryption on and pick
    // the cipher as PackCase numbers them.
    INIPACK Ini(int method, int level, int encryption = -1, const wchar_t* password = L"pass word")
    {
        INIPACK ini;
        ini.bFastAppend = 1;
        // Entry names become bare file names, which is why the readers' output can be compared
        // directly under the target folder. The tests that need folders in names set this back or
        // use the folder adds.
        ini.bFilesWithoutPaths = 1;
        ini.nMethod = method;
        ini.nLevel = level;
        if (encryption >= 0) {
            ini.bEncrypt = 1;
            ini.nEncryption = encryption;
            ini.strPassword = password;
        }
        return ini;
    }

    // Creates the archive with all source files in list order and stops at the first step that
    // fails. The result of the close counts too, since only the close puts the archive under its
    // name.
    bool Pack(const CString& archive, const INIPACK& ini)
    {
        CZipPacker packer;
        if (!packer.CreateArchive(archive))
            return false;
        packer.SetIni(ini);
        for (const auto& f : SourceFiles())
            if (!packer.AddFileToArchive(Src(f.first)))
                return false;
        return packer.CloseArchive();
    }

    void ExpectFiles(const CString& folder, const std::string& label)
    {
        // Compares through EXPECT_TRUE, not EXPECT_EQ, so a mismatch prints the label and the file
        // name and not up to a million bytes of content.
        for (const auto& f : SourceFiles())
            EXPECT_TRUE(CScratchFolder::ReadFile(JoinPath(folder, CString::FromUtf8(f.first))) == f.second)
                << label << " " << f.first;
    }

    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

TEST_F(ZipPacker, EveryMethodAndCipherPassesOutsideReaders)
{
    // Bit 11 of the general purpose flags, which marks names as UTF-8. It is expected in all the
    // rows.
    const WORD u = 0x800;
    // For deflate, bits 1 and 2 tell the level: both are set at level 1 (| 6), only bit 1 at level
    // 9 (| 2), none at level 6. For LZMA, bit 1 says that the stream ends with a marker. Bit 0
    // means encrypted, so aes192 over LZMA expects 1 + 2 = 3. The version is the higher of what
    // method and cipher need: AES over deflate gives 51, AES over LZMA or PPMd gives 63.
    const PackCase cases[] = {
        {"store", 0, 0, -1, true, u, 20},
        {"deflate1", 8, 1, -1, true, u | 6, 20},
        {"deflate6", 8, 6, -1, true, u, 20},
        {"deflate9", 8, 9, -1, true, u | 2, 20},
        {"bzip2", 12, 9, -1, true, u, 46},
        {"lzma5", 14, 5, -1, false, u | 2, 63},
        {"lzma9", 14, 9, -1, false, u | 2, 63},
        {"ppmd2", 98, 2, -1, false, u, 63},
        {"ppmd8", 98, 8, -1, false, u, 63},
        {"ppmd16", 98, 16, -1, false, u, 63},
        {"traditional", 8, 6, 0, true, u | 1, 20},
        {"aes128", 8, 6, 1, false, u | 1, 51},
        {"aes192", 14, 5, 2, false, u | 3, 63},
        {"aes256", 98, 8, 3, false, u | 1, 63},
    };
    const CString py = m_scratch.WriteFile(L"extract.py", kExtractScript);
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.label);
        const CString archive = m_scratch / (CString::FromUtf8(c.label) + L".zip");
        ASSERT_TRUE(Pack(archive, Ini(c.method, c.level, c.encryption)));
        const std::string path = archive.ToUtf8();
        std::vector<std::string> pw;
        if (c.encryption >= 0)
            pw = {"-ppass word"};
        std::string out;
        std::vector<std::string> test = {"7z", "t"};
        test.insert(test.end(), pw.begin(), pw.end());
        test.push_back(path);
        EXPECT_EQ(RunCommand(test, &out), 0) << out;
        // Each tool extracts into a folder of its own; files left by one reader could otherwise
        // hide that another wrote nothing.
        const CString x7 = m_scratch / (CString::FromUtf8(c.label) + L"-7z");
        std::vector<std::string> extract = {"7z", "x", "-y", "-o" + x7.ToUtf8()};
        extract.insert(extract.end(), pw.begin(), pw.end());
        extract.push_back(path);
        EXPECT_EQ(RunCommand(extract, &out), 0) << out;
        ExpectFiles(x7, "7z");
        if (c.unzip) {
            const CString xu = m_scratch / (CString::FromUtf8(c.label) + L"-unzip");
            std::vector<std::string> unzip = {"unzip", "-q"};
            if (c.encryption >= 0)
                unzip.insert(unzip.end(), {"-P", "pass word"});
            unzip.insert(unzip.end(), {"-d", xu.ToUtf8(), path});
            EXPECT_EQ(RunCommand(unzip, &out), 0) << out;
            ExpectFiles(xu, "unzip");
        }
        // python3 also reads plain LZMA entries, which unzip is not asked to do, so the two tools
        // cover different rows. AES and PPMd rows are left to 7z.
        if (c.unzip || (c.method == 14 && c.encryption < 0)) {
            const CString xp = m_scratch / (CString::FromUtf8(c.label) + L"-py");
            std::vector<std::string> argv = {"python3", py.ToUtf8(), path, xp.ToUtf8()};
            if (c.encryption >= 0)
                argv.push_back("pass word");
            EXPECT_EQ(RunCommand(argv, &out), 0) << out;
            ExpectFiles(xp, "python3");
        }

        std::vector<RawZipEntry> entries;
        ASSERT_TRUE(ReadRawZipEntries(path, entries));
        ASSERT_EQ(entries.size(), SourceFiles().size());
        // The empty file is held to the same flags and version as the others, though its method
        // differs: in the lzma5 archive it is stored with method 0 and still carries flags 0x802
        // and version 63.
        for (const RawZipEntry& e : entries) {
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.flags, c.flags);
            EXPECT_EQ(e.versionNeeded, c.version);
            EXPECT_EQ(e.versionMadeBy, 0x033F); // Unix, 6.3
            const bool empty = e.name == "empty.txt";
            // A file without bytes is stored whatever method was asked for.
            const int method = empty ? 0 : c.method;
            if (c.encryption > 0) {
                // With AES the method field holds 99 for the cipher, and the real method moves
                // into the extra field built below.
                EXPECT_EQ(e.method, 99);
                // Extra field 0x9901 in little-endian order: id, length 7, vendor version 1, the
                // letters AE, the key strength, and the real method in two bytes. For aes192 over
                // LZMA the last three bytes are 2, 14, 0, and for the empty file in that archive
                // 2, 0, 0. The initializer list keeps the zero bytes that a plain literal would
                // end at.
                const std::string aes = {'\x01', '\x99', '\x07', '\x00', '\x01', '\x00', 'A', 'E',
                                         static_cast<char>(c.encryption), static_cast<char>(method), '\0'};
                EXPECT_EQ(e.centralExtra, aes);
                EXPECT_EQ(e.localExtra, aes);
            } else {
                EXPECT_EQ(e.method, method);
                EXPECT_TRUE(e.centralExtra.empty());
            }
            if (empty && c.encryption < 0) {
                EXPECT_EQ(e.packedSize, 0u);
            }
            // Traditional encryption puts a header of 12 bytes before the data, so even an empty
            // file takes 12 bytes.
            if (empty && c.encryption == 0) {
                EXPECT_EQ(e.packedSize, 12u);
            }
        }
        // entries[0] is text.txt. LZMA data in a ZIP entry opens with two version bytes and a
        // two-byte length of the properties, here 5, followed by those properties. The explicit
        // length 9 is needed because the literal contains zero bytes.
        if (c.encryption < 0 && c.method == 14 && c.level == 5) {
            EXPECT_EQ(entries[0].data.substr(0, 9), std::string("\x09\x23\x05\x00\x5D\x00\x00\x00\x01", 9));
        }
        // PPMd data opens with a 16-bit little-endian parameter word whose low four bits hold the
        // order minus one: 0x17 ends in 7, so the order is 8, the level asked for.
        if (c.encryption < 0 && c.method == 98 && c.level == 8) {
            EXPECT_EQ(entries[0].data.substr(0, 2), std::string("\x17\x03", 2));
        }
    }
}

// Checks the exact size of an AES-256 entry on a stored file, where compression cannot blur the
// sum.
TEST_F(ZipPacker, Aes256OfAStoredFile)
{
    const CString file = m_scratch.WriteFile(L"hundred.bin", RandomBytes(100, 3));
    const CString archive = m_scratch / L"aes.zip";
    CZipPacker packer;
    ASSERT_TRUE(packer.CreateArchive(archive));
    packer.SetIni(Ini(0, 0, 3));
    ASSERT_TRUE(packer.AddFileToArchive(file));
    // The same file goes in again under the same password. Both adds succeed and give two records
    // with one name, so a difference in the leading bytes can come only from the salt.
    ASSERT_TRUE(packer.AddFileToArchive(file));
    ASSERT_TRUE(packer.CloseArchive());
    std::vector<RawZipEntry> entries;
    ASSERT_TRUE(ReadRawZipEntries(archive.ToUtf8(), entries));
    ASSERT_EQ(entries.size(), 2u);
    // 16 bytes of salt, 2 of password check, the 100 bytes of the file and 10 of authentication
    // code: 16 + 2 + 100 + 10 = 128.
    EXPECT_EQ(entries[0].packedSize, 128u);
    EXPECT_EQ(entries[0].method, 99);
    EXPECT_EQ(entries[0].versionNeeded, 51);
    EXPECT_EQ(entries[0].centralExtra, std::string("\x01\x99\x07\x00\x01\x00\x41\x45\x03\x00\x00", 11));
    // Each entry gets its own salt.
    EXPECT_NE(entries[0].data.substr(0, 16), entries[1].data.substr(0, 16));
    std::string out;
    EXPECT_EQ(RunCommand({"7z", "t", "-ppass word", archive.ToUtf8()}, &out), 0) << out;
}

TEST_F(ZipPacker, EntryNamesDatesAndTheExtensionMap)
{
    const CString readme = m_scratch.WriteFile(L"in/readme.txt", Text(5000));
    const CString photo = m_scratch.WriteFile(L"in/photo.jpg", RandomBytes(5000, 1));
    const CString makefile = m_scratch.WriteFile(L"in/Makefile", Text(3000));
    const CString old = m_scratch.WriteFile(L"in/old.dat", "from 1970");
    // One hour after the start of 1970, a time the DOS date fields cannot express.
    ASSERT_TRUE(SetFileModTime(old, 3600));

    // Keys are extensions in capitals without the dot, and they match the lower-case names on
    // disk. Values are a method number and a level in the map's own numbering: "3,9" leads to ZIP
    // method 14 and "4,16" to method 98.
    CMapStringToString map;
    map.SetAt(L"DEFAULT", L"3,9");
    map.SetAt(L"TXT", L"4,16");
    map.SetAt(L"DAT", L"4");
    const CString archive = m_scratch / L"names.zip";
    // The tree window and the map are handed over by pointer. They are declared before the packer,
    // so they are destroyed after it.
    CTreeCatcher tree;
    CZipPacker packer;
    packer.SetWndArchiveTree(&tree);
    ASSERT_TRUE(packer.CreateArchive(archive));
    // Store at level 0 is only the base setting: with the extension map on, none of the four
    // entries ends up stored.
    INIPACK ini = Ini(0, 0);
    ini.bFilesWithoutPaths = 0;
    ini.bUseExtensionMap = 1;
    packer.SetIni(ini);
    packer.SetMapExtensionToMethod(&map);
    ASSERT_TRUE(packer.AddFileToArchive(readme));
    ASSERT_TRUE(packer.AddFileToArchiveFolder(photo, L"/pics/"));
    ASSERT_TRUE(packer.AddFileToArchive(makefile));
    ASSERT_TRUE(packer.AddFileToArchive(old));
    ASSERT_TRUE(packer.CloseArchive());
    // The archive at its creation, each entry, and the last again once the archive has its name.
    ASSERT_EQ(tree.paths.size(), 6u);
    EXPECT_EQ(tree.paths[0], archive);
    EXPECT_EQ(tree.paths[5], tree.paths[4]);
    // Index 2 is the second entry, since index 0 is the archive itself. The tree path joins the
    // archive, the folder without its closing slash and the full source path.
    EXPECT_EQ(tree.paths[2], archive + L"/pics" + m_scratch.Path() + L"/in/photo.jpg");

    std::vector<RawZipEntry> entries;
    ASSERT_TRUE(ReadRawZipEntries(archive.ToUtf8(), entries));
    ASSERT_EQ(entries.size(), 4u);
    const std::string root = (m_scratch / L"in/").ToUtf8().substr(1); // no leading "/"
    EXPECT_EQ(entries[0].name, root + "readme.txt");
    // The slashes around "/pics/" do not reach the name: there is no leading one and only a single
    // one between the folder and the path.
    EXPECT_EQ(entries[1].name, "pics/" + root + "photo.jpg");
    EXPECT_EQ(entries[0].method, 98);
    EXPECT_EQ(entries[0].data.substr(0, 2), std::string("\x1F\x03", 2)); // order 16
    // "jpg" has no key of its own and takes DEFAULT. The Makefile below shows that DEFAULT does
    // not cover a name without an extension.
    EXPECT_EQ(entries[1].method, 14);
    EXPECT_EQ(entries[2].method, 8); // no extension: deflate 6
    EXPECT_EQ(entries[2].flags, 0x800);
    EXPECT_EQ(entries[3].method, 8); // "4" without a comma: deflate at level 4
    EXPECT_EQ(entries[3].flags, 0x800);
    // A time before 1980 is stored as 1980-01-01 00:00.
    EXPECT_EQ(entries[3].dosDate, (1 << 5) | 1);
    EXPECT_EQ(entries[3].dosTime, 0);
    std::string out;
    EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}, &out), 0) << out;
}

// Each row opens a good archive, makes one add fail and expects the same bytes on disk afterwards.
// Some rows are refused by their settings or path, others fail once data is on its way.
TEST_F(ZipPacker, RefusedOrFailedAddsLeaveTheArchiveAsItWas)
{
    const CString archive = m_scratch / L"base.zip";
    ASSERT_TRUE(Pack(archive, Ini(8, 6)));
    const std::string before = CScratchFolder::ReadFile(archive);
    const CString big = m_scratch.WriteFile(L"big.bin", RandomBytes(3 * 262144, 5));

    struct Case
    {
        const char* label;
        INIPACK ini;
        CString file;
        std::function<void()> atStart; // runs when the entry's data begins
    };
    auto changeSize = [&](const std::string& content) {
        // The content is captured by value because the parameter is gone by the time the action
        // runs, in the middle of a later add.
        return [&, content] { m_scratch.WriteFile(L"big.bin", content); };
    };
    // The sizes show how fine the check is: one byte more than the size at the start is enough to
    // fail. The last row keeps the size and changes only the bytes, so comparing lengths could not
    // find it.
    const std::vector<Case> cases = {
        {"lzma level 10", Ini(14, 10), big, nullptr},
        {"ppmd order 17", Ini(98, 17), big, nullptr},
        {"unknown method", Ini(9, 6), big, nullptr},
        {"aes password of 129 bytes", Ini(8, 6, 3, CString(L'p', 129)), big, nullptr},
        {"empty password", Ini(8, 6, 0, L""), big, nullptr},
        {"missing file", Ini(8, 6), m_scratch / L"none.bin", nullptr},
        {"the archive itself", Ini(8, 6), archive, nullptr},
        {"a folder", Ini(8, 6), m_scratch / L"src", nullptr},
        {"file shrinks", Ini(8, 6), big, changeSize(RandomBytes(1000, 5))},
        {"file grows", Ini(8, 6), big, changeSize(RandomBytes(3 * 262144 + 1, 5))},
        {"file grows under lzma", Ini(14, 5), big, changeSize(RandomBytes(3 * 262144 + 7, 5))},
        {"traditional: file changes between passes", Ini(0, 0, 0), big, changeSize(RandomBytes(3 * 262144, 6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An earlier row may have rewritten the file through its action, so the starting content
        // is restored before each add.
        m_scratch.WriteFile(L"big.bin", RandomBytes(3 * 262144, 5));
        CActionProgress progress;
        progress.fileName = L"big.bin";
        progress.action = c.atStart;
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(archive));
        packer.SetHandleDialogProgress(progress.GetSafeHwnd());
        packer.SetIni(c.ini);
        EXPECT_FALSE(packer.AddFileToArchive(c.file));
        EXPECT_EQ(packer.GetNumRecords(), SourceFiles().size());
        // The close must still succeed after a failed add, and it must not alter the archive
        // either: the byte comparison comes after it.
        EXPECT_TRUE(packer.CloseArchive());
        EXPECT_TRUE(CScratchFolder::ReadFile(archive) == before);
    }

    // Behind a stub the stored offsets are not file positions: such an
    // archive is not extended.
    const CString sfx = m_scratch / L"sfx.zip";
    // Putting text in front shifts the whole archive while the offsets inside keep their old
    // values. Opening still works; only the add is refused.
    m_scratch.WriteFile(L"sfx.zip", "stub of a self-extractor" + before);
    const std::string sfxBefore = CScratchFolder::ReadFile(sfx);
    CZipPacker packer;
    ASSERT_TRUE(packer.OpenArchive(sfx));
    packer.SetIni(Ini(8, 6));
    EXPECT_FALSE(packer.AddFileToArchive(big));
    EXPECT_TRUE(packer.CloseArchive());
    EXPECT_TRUE(CScratchFolder::ReadFile(sfx) == sfxBefore);
}

// Sends a stop request while the second file is being packed. Yes to the question makes the add
// fail and leaves only the first entry; No lets the add go on to its end.
TEST_F(ZipPacker, InterruptionRemovesOnlyTheCurrentEntry)
{
    const CString archive = m_scratch / L"stop.zip";
    const CString big = m_scratch.WriteFile(L"big.bin", RandomBytes(4 * 262144, 5));
    const std::pair<int, int> methods[] = {{8, 1}, {98, 8}, {14, 5}};
    for (const auto& [method, level] : methods) {
        for (int answer : {IDYES, IDNO}) {
            SCOPED_TRACE(answer == IDYES ? "yes" : "no");
            SCOPED_TRACE(method);
            CActionProgress progress;
            progress.fileName = L"big.bin";
            // Only big.bin triggers this, so random.bin is packed undisturbed. The stop is posted
            // to the progress window, not handed to the packer directly.
            progress.action = [&] { progress.PostMessage(WM_PACK_STOP); };
            // The host gives this answer in place of a user. The list of questions is cleared as
            // well, so that the count of one below belongs to this round alone.
            m_host.host.boxAnswers = {answer};
            m_host.host.asked.clear();
            // What the archive holds before the big file: the same first entry, closed.
            std::string before;
            {
                // Packing the same file with the same settings and no encryption gives the same
                // bytes, so this archive can serve as the exact picture of the state after the
                // interruption.
                CZipPacker first;
                ASSERT_TRUE(first.CreateArchive(archive));
                first.SetIni(Ini(method, level));
                ASSERT_TRUE(first.AddFileToArchive(Src("random.bin")));
                ASSERT_TRUE(first.CloseArchive());
                before = CScratchFolder::ReadFile(archive);
            }
            CZipPacker packer;
            // Creates the archive anew under the same name. The first one was read into memory
            // above, so replacing it loses nothing.
            ASSERT_TRUE(packer.CreateArchive(archive));
            packer.SetHandleDialogProgress(progress.GetSafeHwnd());
            packer.SetIni(Ini(method, level));
            ASSERT_TRUE(packer.AddFileToArchive(Src("random.bin")));
            // The add reports failure for Yes and success for No.
            EXPECT_EQ(packer.AddFileToArchive(big), answer == IDNO);
            ASSERT_EQ(m_host.host.asked.size(), 1u);
            EXPECT_EQ(m_host.host.asked[0].strText, L"Interrupt the pack?");
            EXPECT_EQ(progress.title, L"Pack Progress");
            EXPECT_TRUE(packer.CloseArchive());
            if (answer == IDYES) {
                EXPECT_TRUE(CScratchFolder::ReadFile(archive) == before);
            }
            std::string out;
            EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}, &out), 0) << out;
            std::vector<RawZipEntry> entries;
            ASSERT_TRUE(ReadRawZipEntries(archive.ToUtf8(), entries));
            EXPECT_EQ(entries.size(), answer == IDYES ? 1u : 2u);
        }
    }
}

TEST_F(ZipPacker, AppendingKeepsAnOutsideArchiveValidWithItsComment)
{
    // zip makes the archive in one step and then reads the comment from standard input in a second
    // one.
    ASSERT_EQ(RunCommand({"sh", "-c",
                   "cd '" + (m_scratch / L"src").ToUtf8() +
                       "' && zip -q ../z.zip text.txt random.bin && echo 'a comment made by zip' | zip -q -z ../z.zip"}),
              0);
    const CString archive = m_scratch / L"z.zip";
    CZipPacker packer;
    ASSERT_TRUE(packer.OpenArchive(archive));
    EXPECT_EQ(packer.GetNumRecords(), 2u);
    // The new entries use BZip2, so the archive ends up with mixed methods: the entries written by
    // zip, one BZip2 entry and the stored empty file.
    INIPACK ini = Ini(12, 9);
    packer.SetIni(ini);
    ASSERT_TRUE(packer.AddFileToArchive(Src("block.bin")));
    ASSERT_TRUE(packer.AddFileToArchive(Src("empty.txt")));
    // Between two adds the archive on disk is complete.
    std::string out;
    EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}, &out), 0) << out;
    ASSERT_TRUE(packer.CloseArchive());
    EXPECT_EQ(RunCommand({"unzip", "-tq", archive.ToUtf8()}, &out), 0) << out;
    // zipfile checks three things: the data of all the entries, the order with the old entries
    // first and the new ones behind them, and the comment, which has to come through the rewritten
    // end of the archive.
    EXPECT_EQ(RunCommand({"python3", "-c",
                   "import zipfile,sys\n"
                   "z=zipfile.ZipFile(sys.argv[1])\n"
                   "assert z.testzip() is None\n"
                   "assert z.namelist()==['text.txt','random.bin','block.bin','empty.txt'], z.namelist()\n"
                   "assert z.comment==b'a comment made by zip', z.comment\n",
                   archive.ToUtf8()},
                  &out),
              0)
        << out;
}

TEST_F(ZipPacker, ReadingMembersAndEmptyArchives)
{
    // An archive of only an end record opens; the first entry goes to offset 0.
    const CString archive = m_scratch / L"empty.zip";
    ASSERT_EQ(RunCommand({"python3", "-c", "import zipfile,sys\nzipfile.ZipFile(sys.argv[1],'w').close()", archive.ToUtf8()}), 0);
    CZipPacker packer;
    ASSERT_TRUE(packer.OpenArchive(archive));
    EXPECT_EQ(packer.GetNumRecords(), 0u);
    // With no records there is nothing to start a walk on, so FindFile gives false and the loop
    // used further down would not run at all.
    EXPECT_FALSE(packer.FindFile());
    packer.SetIni(Ini(8, 6));
    const CString readMe = m_scratch.WriteFile(L"Read Me.txt", "hello");
    ASSERT_TRUE(packer.AddFileToArchiveFolder(readMe, L"docs"));
    ASSERT_TRUE(packer.AddFileToArchiveFolder(Src("text.txt"), L"docs2"));
    // File names are matched without regard to case, and a hit also makes the record the current
    // one: GetFileFullInfo below reads it without another search.
    EXPECT_TRUE(packer.FileExists(L"DOCS/read me.TXT"));
    ZIPFILEFULLINFO full;
    ASSERT_TRUE(packer.GetFileFullInfo(full));
    EXPECT_EQ(full.strPath, L"docs/Read Me.txt");
    EXPECT_EQ(full.qwLocalHeaderOffset, 0u);
    EXPECT_EQ(full.qwSize, 5u);
    EXPECT_FALSE(packer.FileExists(L"docs\\Read Me.txt")); // "\" is a character of a name
    EXPECT_TRUE(packer.FolderExists(L"docs"));
    // Folders, unlike files, are matched with their case, and only as whole names: "doc" is not
    // found although "docs" begins with it.
    EXPECT_FALSE(packer.FolderExists(L"DOCS"));
    EXPECT_FALSE(packer.FolderExists(L"doc"));
    EXPECT_FALSE(packer.FileExists(L"docs"));
    std::vector<CString> walked;
    ZIPFILESHORTINFO shortInfo;
    // FindNextFileW moves to the next record and tells whether another follows, so the record is
    // read after the call even when it gives false. With two records the second pass gets false,
    // still reads docs2/text.txt and then ends the loop.
    for (bool ok = packer.FindFile(); ok;) {
        ok = packer.FindNextFileW();
        if (!packer.GetFileShortInfo(shortInfo))
            break;
        walked.push_back(shortInfo.strPath);
    }
    EXPECT_EQ(walked, (std::vector<CString>{L"docs/Read Me.txt", L"docs2/text.txt"}));
    EXPECT_TRUE(packer.CloseArchive());
    // Closing a packer that is already closed counts as success.
    EXPECT_TRUE(packer.CloseArchive());

    // Opened again, the archive reads back the same.
    CZipPacker again;
    ASSERT_TRUE(again.OpenArchive(archive));
    EXPECT_EQ(again.GetNumRecords(), 2u);
    // A file that is no archive is refused, also by a packer that had another archive open.
    EXPECT_FALSE(again.OpenArchive(m_scratch / L"src/text.txt"));

    // A created archive that got no entry, or whose first add failed (a
    // folder is no file), is a valid empty archive, never a file of 0 bytes.
    for (bool failedAdd : {false, true}) {
        SCOPED_TRACE(failedAdd ? "failed first add" : "nothing added");
        const CString nothing = m_scratch / L"nothing.zip";
        CZipPacker created;
        ASSERT_TRUE(created.CreateArchive(nothing));
        created.SetIni(Ini(8, 6));
        if (failedAdd) {
            EXPECT_FALSE(created.AddFileToArchive(m_scratch / L"src"));
            EXPECT_EQ(created.GetDetailedErrorMessage(), CZipPacker::kErrorNotAFile);
        }
        EXPECT_TRUE(created.CloseArchive());
        // 22 bytes is the end record alone, without a comment.
        EXPECT_EQ(GetFileStatus(nothing).qwSize, 22u);
        std::string out;
        EXPECT_EQ(RunCommand({"python3", "-c", "import zipfile,sys\nassert zipfile.ZipFile(sys.argv[1]).namelist()==[]",
                              nothing.ToUtf8()},
                             &out),
                  0)
            << out;
        CZipUnpacker reader;
        EXPECT_TRUE(reader.OpenArchive(nothing));
    }
}

// A new archive stands under its name only from the close on: before it the
// name holds nothing, or what stood there (a file, a link) untouched; the
// close replaces that in one rename, keeping a replaced file's permission
// bits and never writing through a link. A writer holding the old file, or
// a folder at the name, refuses the creation.
TEST_F(ZipPacker, ANewArchiveTakesItsNameOnlyAtTheClose)
{
    const std::string outside = "a file a link points to";
    const CString elsewhere = m_scratch.WriteFile(L"elsewhere.txt", outside);
    const struct
    {
        const char* label;
        const char* old; // the bytes at the name before, or null
        bool link;
    } cases[] = {{"nothing there", nullptr, false}, {"a file there", "not a zip, 640", false}, {"a link there", nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CString archive = m_scratch / L"new/made.zip";
        // Each case starts from an empty folder, since the comparisons below look at all that it
        // holds.
        RunCommand({"rm", "-rf", (m_scratch / L"new").ToUtf8()});
        ASSERT_TRUE(CreateDirectoryW(m_scratch / L"new"));
        if (c.old) {
            m_scratch.WriteFile(L"new/made.zip", c.old);
            ASSERT_EQ(::chmod(archive.ToUtf8().c_str(), 0640), 0);
        }
        if (c.link) {
            ASSERT_EQ(::symlink(elsewhere.ToUtf8().c_str(), archive.ToUtf8().c_str()), 0);
        }
        // The folder as it stood before the creation, contents included, to compare with while the
        // packer is still at work.
        const auto before = ReadTree(m_scratch / L"new");
        {
            CZipPacker packer;
            ASSERT_TRUE(packer.CreateArchive(archive));
            packer.SetIni(Ini(8, 6));
            ASSERT_TRUE(packer.AddFileToArchive(Src("text.txt")));
            ASSERT_TRUE(packer.AddFileToArchive(Src("random.bin")));
            // Only a temporary name of ours may stand beside what was there.
            auto during = ReadTree(m_scratch / L"new");
            // Drops names that start with .vesk-zip- from the listing. erase gives the iterator to
            // the element after the removed one, so the loop must not step forward again in that
            // case.
            for (auto it = during.begin(); it != during.end();)
                it = it->first.rfind(".vesk-zip-", 0) == 0 ? during.erase(it) : std::next(it);
            EXPECT_EQ(during, before);
            EXPECT_TRUE(packer.CloseArchive());
        }
        std::string out;
        EXPECT_EQ(RunCommand({"unzip", "-t", archive.ToUtf8()}, &out), 0) << out;
        const auto after = ReadTree(m_scratch / L"new");
        EXPECT_EQ(after.size(), 1u); // the archive alone: no temporary file is left
        struct stat st{};
        // lstat looks at the name itself. With stat, a link left in place would pass as the
        // regular file it points to.
        ASSERT_EQ(::lstat(archive.ToUtf8().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (c.old) {
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
        // The link's target still has its own text, so the archive took the place of the link and
        // was not written through it.
        EXPECT_EQ(CScratchFolder::ReadFile(elsewhere), outside);
    }

    // Refused: another writer holds the file; a folder has the name.
    const CString held = m_scratch.WriteFile(L"new/held.zip", "held");
    CFileHandle other;
    ASSERT_TRUE(other.Open(held, CFileHandle::modeRead));
    // The lock lasts as long as this handle stays open, which is until the end of the test, so it
    // covers the creation below.
    ASSERT_TRUE(other.TryLockExclusive());
    CZipPacker packer;
    EXPECT_FALSE(packer.CreateArchive(held));
    EXPECT_EQ(packer.GetDetailedErrorMessage(), CZipPacker::kErrorLocked);
    EXPECT_EQ(CScratchFolder::ReadFile(held), "held");
    ASSERT_TRUE(CreateDirectoryW(m_scratch / L"new/folder.zip"));
    EXPECT_FALSE(packer.CreateArchive(m_scratch / L"new/folder.zip"));
    EXPECT_EQ(packer.GetDetailedErrorMessage(), CZipPacker::kErrorOpeningFile);
}

// What a Linux file holds survives our archives: every record is made by
// Unix with the file's mode in the external attributes, a symbolic link is
// stored as its text and never followed (a linked folder is never entered,
// a link to a file outside the folder never pulls that file in), and "\" is
// a character of a name. Checked by unzip, python3's zipfile, 7z and our
// reader, for a folder add (one worker and several) and for each item
// named to the adds.
TEST_F(ZipPacker, ModesAndLinksSurviveOutsideTools)
{
    // A text that can be searched for in the finished archive: finding it would mean the link
    // "out" had been followed.
    const std::string secret = "bytes of a file outside the packed folder " + RandomBytes(200, 5);
    const CString src = m_scratch / L"tree/src";
    m_scratch.WriteFile(L"tree/src/run.sh", "#!/bin/sh\necho packed\n");
    m_scratch.WriteFile(L"tree/src/data.txt", Text(3000));
    m_scratch.WriteFile(L"tree/src/readonly.txt", "kept read-only\n");
    m_scratch.WriteFile(L"tree/src/back\\slash.txt", "one name, no folder\n");
    m_scratch.WriteFile(L"tree/src/sub/inner.txt", "inside\n");
    m_scratch.WriteFile(L"tree/outside/secret.bin", secret);
    auto native = [&](const wchar_t* name) { return (src + L"/" + name).ToUtf8(); };
    ASSERT_EQ(::chmod(native(L"run.sh").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(native(L"readonly.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(native(L"sub").c_str(), 0750), 0);
    // Targets are relative to the folder of the link. They cover a file, a folder, a file outside
    // the packed tree and a name that does not exist.
    const std::pair<const char*, const wchar_t*> links[] = {
        {"data.txt", L"link.txt"}, {"sub", L"linkdir"}, {"../outside/secret.bin", L"out"}, {"missing", L"dangling"}};
    for (const auto& [target, name] : links)
        ASSERT_EQ(::symlink(target, native(name).c_str()), 0);
    // Kept in sorted order, because the lists taken from the archives are sorted before they are
    // compared with it. Only the real folder has a closing slash; linkdir is a link and has none.
    const std::vector<std::string> names = {"src/back\\slash.txt", "src/dangling", "src/data.txt",
                                            "src/link.txt",        "src/linkdir",  "src/out",
                                            "src/readonly.txt",    "src/run.sh",   "src/sub/",
                                            "src/sub/inner.txt"};
    // Each record against the file it came from (lstat: a link's own mode).
    const CString check = m_scratch.WriteFile(
        L"check.py",
        "import os,stat,sys,zipfile\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "  p=os.path.join(sys.argv[2],i.filename.rstrip('/'))\n"
        "  m=os.lstat(p).st_mode\n"
        "  dos=(0x10 if stat.S_ISDIR(m) else 0)|(0 if m&stat.S_IWUSR else 1)\n"
        "  assert i.create_system==3 and i.external_attr==(m<<16|dos),(i.filename,i.create_system,oct(i.external_attr))\n"
        "  if stat.S_ISLNK(m):\n"
        "    assert i.compress_type==0 and z.read(i)==os.readlink(p).encode(),i.filename\n"
        "print('\\n'.join(sorted(z.namelist())))\n");

    struct WAY
    {
        const char* label;
        int method;
        unsigned workers;
        bool eachItem; // each file, link and folder named to the adds
    } const ways[] = {
        {"folder add, 8 workers, deflate", 8, 8, false},
        {"folder add, 1 worker, store", 0, 1, false},
        {"each item, deflate", 8, 0, true},
    };
    for (const WAY& way : ways) {
        SCOPED_TRACE(way.label);
        // A folder named to the add gets no entry of its own when a file lies in it.
        std::vector<std::string> expected = names;
        if (way.eachItem)
            expected.erase(std::find(expected.begin(), expected.end(), "src/sub/"));
        const CString archive = m_scratch / L"modes.zip";
        {
            CZipPacker packer;
            ASSERT_TRUE(packer.CreateArchive(archive));
            INIPACK ini = Ini(way.method, way.method == 0 ? 0 : 6);
            // Cuts the names down to start at "src/", which is the form the expected list and the
            // check script use.
            ini.bFoldersWithoutPaths = 1;
            packer.SetIni(ini);
            packer.SetWorkerCount(way.workers);
            if (!way.eachItem) {
                ASSERT_TRUE(packer.AddFolderToArchive(src, src)) << packer.GetDetailedErrorMessage().ToUtf8();
            } else {
                for (const wchar_t* name :
                     {L"run.sh", L"data.txt", L"readonly.txt", L"back\\slash.txt", L"link.txt", L"out", L"dangling"})
                    ASSERT_TRUE(packer.AddFileToArchiveFolder(src + L"/" + name, L"src"))
                        << packer.GetDetailedErrorMessage().ToUtf8();
                // linkdir goes through the folder add although it is a link: it must come out as a
                // single link record, with nothing from sub listed below it.
                for (const wchar_t* name : {L"sub", L"linkdir"})
                    ASSERT_TRUE(packer.AddFolderToArchiveFolder(src + L"/" + name, src + L"/" + name, L"src"))
                        << packer.GetDetailedErrorMessage().ToUtf8();
            }
            ASSERT_TRUE(packer.CloseArchive());
        }
        // Searches the raw archive for the outside file's bytes.
        EXPECT_EQ(CScratchFolder::ReadFile(archive).find(secret), std::string::npos);

        std::string out;
        EXPECT_EQ(RunCommand({"python3", check.ToUtf8(), archive.ToUtf8(), (m_scratch / L"tree").ToUtf8()}, &out), 0);
        EXPECT_EQ(SplitLines(out), expected) << out;
        EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}, &out), 0) << out;
        std::vector<std::string> ours;
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        ZIPFILESHORTINFO record;
        for (bool ok = reader.FindFile(); ok;) {
            ok = reader.FindNextFileW();
            if (reader.GetFileShortInfo(record))
                ours.push_back(record.strPath.ToUtf8());
        }
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, expected);

        const CString unzipped = m_scratch / L"unzipped";
        ASSERT_EQ(RunCommand({"unzip", "-q", "-o", archive.ToUtf8(), "-d", unzipped.ToUtf8()}, &out), 0) << out;
        struct stat st{};
        ASSERT_EQ(::stat((unzipped + L"/src/run.sh").ToUtf8().c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
        ASSERT_EQ(::lstat((unzipped + L"/src/back\\slash.txt").ToUtf8().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        for (const auto& [target, name] : links) {
            char text[256] = {};
            // readlink writes no closing zero. The buffer starts out zeroed and one byte is held
            // back, so the text is always terminated for the comparison below.
            EXPECT_EQ(::readlink((unzipped + L"/src/" + name).ToUtf8().c_str(), text, sizeof text - 1),
                      static_cast<ssize_t>(std::strlen(target)));
            EXPECT_STREQ(text, target);
        }
        // Our own extraction gives the same tree: "\\" stays in its name,
        // the links are links.
        const CString extracted = m_scratch / L"extracted";
        ASSERT_TRUE(CreateDirectoryW(extracted));
        ASSERT_TRUE(reader.UnpackArchive(extracted)) << reader.GetDetailedErrorMessage().ToUtf8();
        // Without --no-dereference diff would follow the links, and the dangling one leads
        // nowhere. With it, the link texts themselves are compared.
        EXPECT_EQ(RunCommand({"diff", "-r", "--no-dereference", unzipped.ToUtf8(), extracted.ToUtf8()}, &out), 0)
            << out;
        // The next round extracts to the same two names: CreateDirectoryW must succeed again, and
        // leftovers would hide a missing file.
        ASSERT_EQ(RunCommand({"rm", "-rf", unzipped.ToUtf8(), extracted.ToUtf8()}), 0);
    }
}

// Tests both sides of the limit. The 16-bit count of the end record can hold 65534, but 65535 is
// 0xFFFF, the value that sends a reader to the ZIP64 records.
TEST_F(ZipPacker, Zip64EndRecordsFrom65535Entries)
{
    const CString tiny = m_scratch.WriteFile(L"t", "x");
    for (unsigned count : {65534u, 65535u}) {
        SCOPED_TRACE(count);
        const CString archive = m_scratch / L"many.zip";
        CTestPacker packer;
        ASSERT_TRUE(packer.CreateArchive(archive));
        packer.SetIni(Ini(0, 0));
        // The number serves as the entry name, so all names differ. Since the append step writes
        // no directory, the whole one is written at the close and not again after each of the many
        // adds.
        for (unsigned i = 0; i < count; ++i)
            ASSERT_TRUE(packer.FastPackFile(tiny, CString::FromUtf8(std::to_string(i))) ==
                        CTestPacker::ADDRESULT::Added);
        ASSERT_TRUE(packer.CloseArchive());
        const std::string bytes = CScratchFolder::ReadFile(archive);
        // Makes sure the subtractions below cannot wrap around, as sizes are unsigned.
        ASSERT_GT(bytes.size(), 98u);
        const std::string end = bytes.substr(bytes.size() - 22);
        // Counted from the end of the file: the end record has 22 bytes and the ZIP64 locator
        // before it 20, so the locator starts at 42. The ZIP64 end record before that has 56 bytes
        // and starts at 98.
        const bool zip64 = bytes.compare(bytes.size() - 42, 4, "PK\x06\x07") == 0;
        EXPECT_EQ(zip64, count == 65535u);
        if (zip64) {
            EXPECT_EQ(bytes.compare(bytes.size() - 98, 4, "PK\x06\x06"), 0);
            // Bytes 8 to 11 of the end record are two 16-bit counts, the entries on this disk and
            // in total. Both are 0xFFFF here; in the other branch 65534 is 0xFFFE, written low
            // byte first as FE FF.
            EXPECT_EQ(end.substr(8, 4), std::string("\xFF\xFF\xFF\xFF", 4));
        } else {
            EXPECT_EQ(end.substr(8, 4), std::string("\xFE\xFF\xFE\xFF", 4));
        }
        std::string out;
        EXPECT_EQ(RunCommand({"python3", "-c",
                       "import zipfile,sys\nassert len(zipfile.ZipFile(sys.argv[1]).infolist())==int(sys.argv[2])",
                       archive.ToUtf8(), std::to_string(count)},
                      &out),
                  0)
            << out;
        CZipPacker reopened;
        ASSERT_TRUE(reopened.OpenArchive(archive));
        // For 65535 the real count has to come from the ZIP64 record.
        EXPECT_EQ(reopened.GetNumRecords(), count);
    }
}
