// The ZIP reader over archives made by outside tools (zip, 7z, python3's
// zipfile), checked against the sources and against python3's listing.
#include "veskzipcore/zip/ZipReaderWalk.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <zlib.h>

#include <map>
#include <sstream>

namespace {

// One file packed into every archive: its path below src, with forward slashes as a ZIP entry
// stores it, and its exact content, from which the expected size and CRC are taken.
struct SourceFile
{
    std::string path;
    std::string bytes;
};

// name -> (packed size, flag bits) as python3's zipfile lists the archive.
std::map<std::string, std::pair<std::uint64_t, unsigned>> PythonListing(const CString& archive)
{
    std::string out;
    RunCommand({"python3", "-c",
                "import sys, zipfile\n"
                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                "    print('%s\\t%d\\t%d' % (i.filename, i.compress_size, i.flag_bits))\n",
                archive.ToUtf8()},
               &out);
    std::map<std::string, std::pair<std::uint64_t, unsigned>> listing;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t packed = 0;
        unsigned flags = 0;
        // The name runs to the first tab, so spaces in it survive. The two numbers are then read
        // past the remaining tab: "top.txt\t4\t0" becomes top.txt -> {4, 0}.
        std::getline(fields, name, '\t');
        fields >> packed >> flags;
        // A repeated name overwrites the earlier one, so the map's size equals the number of
        // entries only while names are unique.
        listing[name] = {packed, flags};
    }
    return listing;
}

// GoogleTest builds a new fixture object for each test, so every test gets its own scratch folder
// with the source files written again.
class ZipReaderTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // The loop ends on the text's size, not on the line count; the result is at least 120,000
        // bytes.
        for (int i = 0; text.size() < 120000; ++i)
            text += "Line " + std::to_string(i) + " of a readable text that compresses well.\n";
        std::string noise;
        std::uint32_t x = 12345;
        for (int i = 0; i < 3000; ++i) {
            // A linear congruential generator with a fixed seed gives the same hardly compressible
            // bytes in every run. The top eight bits are taken because the low bits of such a
            // generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            noise += static_cast<char>(x >> 24);
        }
        // Two nested folders plus a file at the top, so that folder entries and folder counts are
        // exercised too.
        sources = {{"docs/readme.txt", text}, {"docs/sub/data.bin", noise}, {"top.txt", "top\n"}};
        // The files go below src, so an archive written to ../out.zip lands beside the packed tree
        // and never inside it.
        for (const SourceFile& f : sources)
            scratch.WriteFile(CString(("src/" + f.path).c_str()), f.bytes);
    }

    CString Source() const { return scratch / L"src"; }

    CScratchFolder scratch;
    std::vector<SourceFile> sources;
};

} // namespace

TEST_F(ZipReaderTools, ListsArchivesOfZip7zAndPython)
{
    // The script looks up the method constant by its name and writes only the files it is given.
    // Its archives therefore hold three entries and no folder entries, while zip and 7z add docs/
    // and docs/sub/ for five.
    const std::string py =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', getattr(zipfile, sys.argv[2])) as z:\n"
        "    for p in sys.argv[3:]: z.write(p)\n";
    auto python = [&](const char* method) {
        return std::vector<std::string>{"python3", "-c", py, "../out.zip", method,
                                        "docs/readme.txt", "docs/sub/data.bin", "top.txt"};
    };
    auto sevenZip = [](std::vector<std::string> options) {
        std::vector<std::string> argv = {"7z", "a", "-tzip", "-bd", "../out.zip", "docs", "top.txt"};
        // Options go in after "-tzip" and before the archive name, so -mm=Copy gives: 7z a -tzip
        // -mm=Copy -bd ../out.zip docs top.txt.
        argv.insert(argv.begin() + 3, options.begin(), options.end());
        return argv;
    };
    // Only the readable text is held to a method, because a tool may store noise or a four-byte
    // file that compression would not shrink.
    struct Case
    {
        const char* what;
        std::vector<std::string> argv;
        const wchar_t* methodText; // of the compressible text file
    } cases[] = {
        {"zip -9", {"zip", "-q", "-r", "-9", "../out.zip", "docs", "top.txt"}, L"DEFLATE"},
        {"zip -0", {"zip", "-q", "-r", "-0", "../out.zip", "docs", "top.txt"}, L"Store"},
        {"zip -P", {"zip", "-q", "-r", "-P", "secret", "../out.zip", "docs", "top.txt"}, L"Zip 2.0 DEFLATE"},
        {"7z store", sevenZip({"-mm=Copy"}), L"Store"},
        {"7z deflate", sevenZip({"-mm=Deflate"}), L"DEFLATE"},
        {"7z bzip2", sevenZip({"-mm=BZip2"}), L"BZIP2"},
        {"7z LZMA", sevenZip({"-mm=LZMA"}), L"LZMA"},
        {"7z PPMd", sevenZip({"-mm=PPMd"}), L"PPMd"},
        {"7z AES-256", sevenZip({"-mm=Deflate", "-psecret", "-mem=AES256"}), L"AES-256 DEFLATE"},
        {"7z AES-128 LZMA", sevenZip({"-mm=LZMA", "-psecret", "-mem=AES128"}), L"AES-128 LZMA"},
        {"python stored", python("ZIP_STORED"), L"Store"},
        {"python deflated", python("ZIP_DEFLATED"), L"DEFLATE"},
        {"python bzip2", python("ZIP_BZIP2"), L"BZIP2"},
        {"python lzma", python("ZIP_LZMA"), L"LZMA"},
    };
    const CString archive = scratch / L"out.zip";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both zip and 7z update an archive that already exists, so entries of the previous case
        // would otherwise carry over into this one.
        DeleteFileW(archive);
        ASSERT_EQ(RunCommandIn(Source(), c.argv), 0);
        const auto oracle = PythonListing(archive);

        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        std::vector<ZIPFILEFULLINFO> listed = ListEntries(reader);
        // The count is checked twice: once by walking the entries and once as the reader's own
        // record count.
        EXPECT_EQ(listed.size(), oracle.size());
        EXPECT_EQ(reader.GetNumRecords(), oracle.size());
        std::map<std::string, ZIPFILEFULLINFO> byPath;
        std::uint64_t totalPacked = 0;
        for (const ZIPFILEFULLINFO& r : listed) {
            const std::string path = r.strPath.ToUtf8();
            byPath[path] = r;
            // This has to stop the test on an unknown name, since at() below would throw for it.
            ASSERT_TRUE(oracle.count(path)) << path;
            EXPECT_EQ(r.qwPackedSize, oracle.at(path).first) << path;
            EXPECT_EQ(r.dwFlags, oracle.at(path).second) << path;
            // Folder entries stay out of the packed total, because the archive summary below is
            // expected to count the packed bytes of files alone.
            if (r.bIsFolder)
                EXPECT_TRUE(path == "docs/" || path == "docs/sub/") << path;
            else
                totalPacked += r.qwPackedSize;
        }
        std::uint64_t totalSize = 0;
        for (const SourceFile& f : sources) {
            ASSERT_TRUE(byPath.count(f.path)) << f.path;
            const ZIPFILEFULLINFO& r = byPath[f.path];
            EXPECT_EQ(r.qwSize, f.bytes.size()) << f.path;
            // AE-2 entries carry no CRC.
            const bool ae2 = r.dwMethod == 99 && r.dwCRC32 == 0;
            // Both parts of the condition matter: an AES entry that does carry a CRC is still
            // compared with the CRC of the source bytes.
            if (!ae2) {
                EXPECT_EQ(r.dwCRC32, crc32(0, reinterpret_cast<const Bytef*>(f.bytes.data()),
                                           static_cast<uInt>(f.bytes.size())))
                    << f.path;
            }
            EXPECT_EQ(r.bIsFolder, 0);
            totalSize += f.bytes.size();
        }
        const CString info = reader.GetFileOutputInfo(L"docs/readme.txt");
        const CString tail = CString(L", Compression method - ") + c.methodText;
        // Only the end of the text is compared. The tail includes the label before the method, so
        // "Zip 2.0 DEFLATE" cannot pass where plain "DEFLATE" is expected.
        EXPECT_EQ(info.Right(tail.GetLength()), tail) << info.ToUtf8();

        CString expected;
        // Two folders are expected in every case, also for python3's archives without folder
        // entries, so the reader has to derive them from the paths of the files.
        expected.Format(L"Files - 3, Folders - 2, Size - %s bytes, Packed - %s bytes, Ratio - %d%%",
                        FormatOfNumber64(totalSize), FormatOfNumber64(totalPacked), CalcRatio(totalPacked, totalSize));
        EXPECT_EQ(reader.GetArchiveOutputInfo(), expected);
        EXPECT_TRUE(reader.IsFolder(L"docs/sub"));
        EXPECT_FALSE(reader.IsFolder(L"top.txt"));
        EXPECT_TRUE(reader.CloseArchive());
    }
}

TEST_F(ZipReaderTools, NamesFromZipAndPython)
{
    // The literal is split after \x9F because the following "e" is a hexadecimal digit and would
    // be taken into the escape.
    const std::string name = "Gr\xC3\xBC\xC3\x9F" "e/na\xC3\xAFve.txt";
    scratch.WriteFile(CString::FromUtf8("names/" + name), "x");
    // zip stores the UTF-8 bytes without flag bit 11; python3 sets the flag.
    ASSERT_EQ(RunCommandIn(scratch / L"names", {"zip", "-q", "-r", "../zip.zip", "."}), 0);
    ASSERT_EQ(RunCommandIn(scratch / L"names",
                    {"python3", "-c", "import sys, zipfile\nzipfile.ZipFile('../py.zip', 'w').write(sys.argv[1])\n", name}),
              0);
    for (const wchar_t* archive : {L"zip.zip", L"py.zip"}) {
        SCOPED_TRACE(CString(archive).ToUtf8());
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(scratch / archive));
        bool found = false;
        for (const ZIPFILEFULLINFO& r : ListEntries(reader)) {
            // The same decoded name is required from both archives, so UTF-8 must be recognized
            // without the flag as well. The loop looks for it because zip also stores an entry for
            // the folder.
            if (r.strPath == CString(L"Grüße/naïve.txt")) {
                found = true;
                EXPECT_EQ(r.strFileName, CString(L"naïve.txt"));
                EXPECT_EQ((r.dwFlags & 0x800) != 0, CString(archive) == L"py.zip");
            }
        }
        EXPECT_TRUE(found);
        // The lookup ignores case beyond ASCII too: ü and ï must match their capitals in either
        // direction.
        EXPECT_TRUE(reader.LocateFile(L"grüße/NAÏVE.TXT"));
    }
}

TEST_F(ZipReaderTools, StubInFrontOfAnArchive)
{
    ASSERT_EQ(RunCommandIn(Source(), {"zip", "-q", "-r", "../plain.zip", "docs", "top.txt"}), 0);
    const std::string stub(5000, '\x7f');
    const std::string plain = CScratchFolder::ReadFile(scratch / L"plain.zip");
    scratch.WriteFile(L"stub.exe", stub + plain);
    scratch.WriteFile(L"adjusted.exe", stub + plain);
    // zip -A rewrites the stored offsets to count from the start of the whole file; stub.exe keeps
    // offsets that count from the end of the stub.
    ASSERT_EQ(RunCommand({"zip", "-q", "-A", (scratch / L"adjusted.exe").ToUtf8()}), 0);

    CZipUnpackerProbe reference;
    ASSERT_TRUE(reference.OpenArchive(scratch / L"plain.zip"));
    std::vector<ZIPFILEFULLINFO> expected = ListEntries(reference);
    ASSERT_EQ(expected.size(), 5u);

    // Prefix plus stored offset gives the same place in both files: an entry at 0 in plain.zip
    // lies at 5000, as 5000 + 0 in stub.exe and as 0 + 5000 in adjusted.exe.
    struct Case
    {
        const wchar_t* file;
        std::uint64_t prefix;
        std::uint64_t offsetShift; // local header offsets as stored
    } cases[] = {{L"stub.exe", 5000, 0}, {L"adjusted.exe", 0, 5000}};
    for (const Case& c : cases) {
        CZipUnpackerProbe reader;
        ASSERT_TRUE(reader.OpenArchive(scratch / c.file));
        EXPECT_EQ(reader.m_qwPrefix, c.prefix);
        std::vector<ZIPFILEFULLINFO> listed = ListEntries(reader);
        ASSERT_EQ(listed.size(), expected.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].strPath, expected[i].strPath);
            EXPECT_EQ(listed[i].dwCRC32, expected[i].dwCRC32);
            // The listing reports the offset as stored, without the prefix added.
            EXPECT_EQ(listed[i].qwLocalHeaderOffset, expected[i].qwLocalHeaderOffset + c.offsetShift);
        }
    }
}

TEST_F(ZipReaderTools, Zip64ByCount)
{
    // The number modulo 100 picks the folder, giving 100 folders that exist only through the file
    // paths. Each file holds two stored bytes.
    const std::string py =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for i in range(int(sys.argv[2])): z.writestr('d%03d/f%05d.txt' % (i % 100, i), b'ab')\n";
    ASSERT_EQ(RunCommand({"python3", "-c", py, (scratch / L"70000.zip").ToUtf8(), "70000"}), 0);
    // Exactly 65,535 entries: python3 writes a saturated count without ZIP64 records.
    ASSERT_EQ(RunCommand({"python3", "-c", py, (scratch / L"65535.zip").ToUtf8(), "65535"}), 0);
    const std::string bytes = CScratchFolder::ReadFile(scratch / L"70000.zip");
    // The stub shifts the ZIP64 end records as well, so the offset stored in their locator is 777
    // short of the real place.
    scratch.WriteFile(L"stub70000.exe", std::string(777, 'M') + bytes);

    struct Case
    {
        const wchar_t* file;
        std::uint64_t count;
        std::uint64_t prefix;
    } cases[] = {{L"70000.zip", 70000, 0}, {L"65535.zip", 65535, 0}, {L"stub70000.exe", 70000, 777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8());
        CZipUnpackerProbe reader;
        ASSERT_TRUE(reader.OpenArchive(scratch / c.file));
        EXPECT_EQ(reader.GetNumRecords(), c.count);
        EXPECT_EQ(reader.m_qwPrefix, c.prefix);
        std::vector<ZIPFILESHORTINFO> listed = ListShortEntries(reader);
        ASSERT_EQ(listed.size(), c.count);
        CString last;
        // For 70,000 entries the last name is d099/f69999.txt, for 65,535 it is d034/f65534.txt.
        last.Format(L"d%03d/f%05d.txt", static_cast<int>((c.count - 1) % 100), static_cast<int>(c.count - 1));
        EXPECT_EQ(listed.back().strPath, last);
        CString info;
        info.Format(L"Files - %s, Folders - 100, Size - %s bytes, Packed - %s bytes, Ratio - 100%%",
                    FormatOfNumber64(c.count), FormatOfNumber64(2 * c.count), FormatOfNumber64(2 * c.count));
        EXPECT_EQ(reader.GetArchiveOutputInfo(), info);
        // Of 65,535 entries, d042 gets numbers 42, 142, up to 65442, which makes 655 files of two
        // bytes, or 1,310 bytes.
        EXPECT_EQ(reader.GetFolderOutputInfo(L"d042"),
                  CString(c.count == 70000 ? L"Files - 700, Folders - 0, Size - 1 400 bytes, Packed - 1 400 bytes, Ratio - 100%"
                                           : L"Files - 655, Folders - 0, Size - 1 310 bytes, Packed - 1 310 bytes, Ratio - 100%"));
    }
}

TEST_F(ZipReaderTools, Zip64BySize)
{
    // A sparse file over 4 GiB stored by 7z: ZIP64 sizes and, for the entry
    // after it, a ZIP64 local header offset.
    const std::uint64_t bigSize = 4100ULL << 20;
    CScratchFolder big;
    struct statvfs fs{};
    // The archive is not sparse like its source, so its full size must be free, with 4 GiB to
    // spare. A failed query skips the test as well.
    if (::statvfs(big.Path().ToUtf8().c_str(), &fs) != 0 ||
        static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < bigSize + (4ULL << 30))
        GTEST_SKIP() << "not enough free disk space for a 4 GiB archive";
    {
        // The block ends the handle's life before 7z opens the file. Setting the length writes no
        // data, and the unwritten range reads as zeros.
        CFileHandle f;
        ASSERT_TRUE(f.Open(big / L"big.bin", CFileHandle::modeWrite | CFileHandle::modeCreate));
        ASSERT_TRUE(f.SetLength(bigSize));
    }
    big.WriteFile(L"small.txt", "small\n");
    ASSERT_EQ(RunCommandIn(big.Path(), {"7z", "a", "-tzip", "-mx0", "-bd", "big.zip", "big.bin", "small.txt"}), 0);
    DeleteFileW(big / L"big.bin");

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(big / L"big.zip"));
    std::vector<ZIPFILEFULLINFO> listed = ListEntries(reader);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].strPath, CString(L"big.bin"));
    EXPECT_EQ(listed[0].qwSize, bigSize);
    EXPECT_EQ(listed[0].qwPackedSize, bigSize);
    const std::string mebibyte(1 << 20, '\0');
    const uLong zeros = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), static_cast<uInt>(mebibyte.size()));
    // The CRC of all 4100 MiB is joined from that of one zero mebibyte, starting from 0, the CRC
    // of no bytes, so the big file need not be read again.
    uLong crc = 0;
    for (int i = 0; i < 4100; ++i)
        crc = crc32_combine(crc, zeros, static_cast<z_off_t>(mebibyte.size()));
    EXPECT_EQ(listed[0].dwCRC32, crc);
    EXPECT_EQ(listed[1].strPath, CString(L"small.txt"));
    // The second local header follows the first header and all of its data, so its offset must
    // exceed the big size and cannot fit 32 bits.
    EXPECT_GT(listed[1].qwLocalHeaderOffset, bigSize);
    EXPECT_EQ(listed[1].qwSize, 6u);
    EXPECT_EQ(reader.GetArchiveOutputInfo(),
              CString(L"Files - 2, Folders - 0, Size - 4 299 161 606 bytes, Packed - 4 299 161 606 bytes, Ratio - 100%"));
    // The reader lets go of the archive before it is deleted.
    reader.CloseArchive();
    DeleteFileW(big / L"big.zip");
}
