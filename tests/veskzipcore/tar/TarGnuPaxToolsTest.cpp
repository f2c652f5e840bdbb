// Sparse members as GNU tar writes them (old GNU headers, pax 0.0, 0.1 and
// 1.0) and raw pax names as python3's tarfile writes them: listings show the
// real names and sizes, extraction equals `tar -xf` and keeps the holes;
// a bad sparse map fails its member alone.
#include "veskzipcore/tar/TarFormat.h"
#include "veskzipcore/veskzipcore.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "tar/TarHeaderBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace tartest;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

int Tool(const CString& folder, std::vector<std::string> argv)
{
    std::string out;
    const int rc = RunCommandIn(folder, std::move(argv), &out);
    EXPECT_EQ(rc, 0) << out;
    return rc;
}

struct CRun
{
    std::uint64_t offset;
    std::string bytes;
};

// A file of size bytes that holds only the runs; the rest is holes.
void MakeSparseFile(const CString& path, std::uint64_t size, const std::vector<CRun>& runs)
{
    const int fd = ::open(path.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const CRun& run : runs)
        ASSERT_EQ(::pwrite(fd, run.bytes.data(), run.bytes.size(), static_cast<off_t>(run.offset)),
                  static_cast<ssize_t>(run.bytes.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

struct stat Stat(const CString& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.ToUtf8().c_str(), &st), 0) << path.ToUtf8();
    return st;
}

// The walk's records by path, with their sizes.
template <typename READER, typename RECORD>
std::vector<std::pair<std::string, QWORD>> Listing(READER& reader)
{
    std::vector<std::pair<std::string, QWORD>> entries;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        RECORD record;
        if (!reader.GetFileFullInfo(record))
            break;
        entries.emplace_back(record.strPath.ToUtf8(), record.qwSize);
    }
    return entries;
}

class TarGnuPax : public ::testing::Test
{
protected:
    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

// Each of GNU tar's sparse forms (and one inside gzip): a file of 8 MiB with
// 4 KiB of data at 0 and at 4 MiB; one of twelve runs, more than the old GNU
// header holds, so extension records follow it; then a plain file.
TEST_F(TarGnuPax, SparseMembersExtractLikeTarAndKeepTheirHoles)
{
    const CString src = m_scratch / L"src";
    ASSERT_TRUE(CreateDirectoryW(src));
    MakeSparseFile(JoinPath(src, L"holes.bin"), 8 * kMiB, {{0, RandomBytes(4096, 1)}, {4 * kMiB, RandomBytes(4096, 2)}});
    std::vector<CRun> runs;
    for (unsigned i = 0; i < 12; ++i)
        runs.push_back({i * 256 * 1024 + 8192, RandomBytes(4096, 10 + i)});
    MakeSparseFile(JoinPath(src, L"many.bin"), 4 * kMiB, runs);
    m_scratch.WriteFile(L"src/next.txt", "the entry after the sparse members\n");
    const std::vector<std::pair<std::string, QWORD>> want = {
        {"holes.bin", 8 * kMiB}, {"many.bin", 4 * kMiB}, {"next.txt", 35}};

    struct CASE
    {
        const char* name;
        std::vector<std::string> options;
        bool gzip;
    };
    const CASE cases[] = {
        {"gnu", {"--format=gnu"}, false},
        {"pax 0.0", {"--format=posix", "--sparse-version=0.0"}, false},
        {"pax 0.1", {"--format=posix", "--sparse-version=0.1"}, false},
        {"pax 1.0", {"--format=posix", "--sparse-version=1.0"}, false},
        {"pax 1.0 in gzip", {"--format=posix", "--sparse-version=1.0"}, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = "a" + std::to_string(n++) + ".tar";
        std::vector<std::string> argv = {"tar", "--sparse", "-cf", "../" + archive};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"holes.bin", "many.bin", "next.txt"});
        ASSERT_EQ(Tool(src, argv), 0);
        const CString expected = m_scratch / CString::FromUtf8(archive + ".want");
        const CString ours = m_scratch / CString::FromUtf8(archive + ".ours");
        ASSERT_TRUE(CreateDirectoryW(expected));
        ASSERT_TRUE(CreateDirectoryW(ours));
        ASSERT_EQ(Tool(m_scratch.Path(), {"tar", "-xf", archive, "-C", expected.ToUtf8()}), 0);

        if (c.gzip) {
            ASSERT_EQ(Tool(m_scratch.Path(), {"gzip", archive}), 0);
            CGZipUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(m_scratch / CString::FromUtf8(archive + ".gz")));
            // The member's own item first, then the tar's entries.
            auto listed = Listing<CGZipUnpacker, GZIPFILEFULLINFO>(reader);
            ASSERT_FALSE(listed.empty());
            EXPECT_EQ(listed.front().first, archive);
            listed.erase(listed.begin());
            EXPECT_EQ(listed, want);
            EXPECT_TRUE(reader.UnpackArchive(ours)) << reader.GetDetailedErrorMessage().ToUtf8();
        } else {
            CTarUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(m_scratch / CString::FromUtf8(archive)));
            EXPECT_EQ((Listing<CTarUnpacker, TARFILEFULLINFO>(reader)), want);
            EXPECT_FALSE(reader.IsDamaged()) << reader.GetDamageText().ToUtf8();
            const CString info = reader.GetFileOutputInfo(L"holes.bin");
            EXPECT_NE(info.Find(L"Size - " + FormatOfNumber64(8 * kMiB) + L" bytes"), -1) << info.ToUtf8();
            EXPECT_TRUE(reader.UnpackArchive(ours)) << reader.GetDetailedErrorMessage().ToUtf8();
        }

        std::vector<FOLDERITEM> items;
        ListFolder(ours, items);
        EXPECT_EQ(items.size(), want.size());
        for (const auto& [name, size] : want) {
            SCOPED_TRACE(name);
            const CString a = JoinPath(expected, CString::FromUtf8(name));
            const CString b = JoinPath(ours, CString::FromUtf8(name));
            const struct stat st = Stat(b);
            EXPECT_EQ(static_cast<QWORD>(st.st_size), size);
            EXPECT_EQ(st.st_size, Stat(a).st_size);
            EXPECT_TRUE(CScratchFolder::ReadFile(a) == CScratchFolder::ReadFile(b)) << "contents differ";
            EXPECT_EQ(st.st_mtime, Stat(a).st_mtime);
            // Holes kept: no more space than tar's own extraction takes.
            EXPECT_LE(st.st_blocks, Stat(a).st_blocks);
            if (size > kMiB) {
                EXPECT_LT(static_cast<QWORD>(st.st_blocks) * 512, kMiB / 4);
            }
        }
    }
}

// A member of 20 GB that is all hole: listed with its size, extracted at
// once (no byte of it is written), as a file with no data blocks.
TEST_F(TarGnuPax, HoleOnlyMemberOf20GBExtractsAtOnce)
{
    const CString src = m_scratch / L"src";
    ASSERT_TRUE(CreateDirectoryW(src));
    const std::uint64_t size = 20ull * 1000 * 1000 * 1000;
    MakeSparseFile(JoinPath(src, L"huge.img"), size, {});
    m_scratch.WriteFile(L"src/after.txt", "after");
    for (const char* format : {"--format=posix", "--format=gnu"}) {
        SCOPED_TRACE(format);
        const CString archive = m_scratch / L"huge.tar";
        ASSERT_EQ(Tool(src, {"tar", "--sparse", format, "-cf", "../huge.tar", "huge.img", "after.txt"}), 0);
        CTarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        const std::vector<std::pair<std::string, QWORD>> want = {{"huge.img", size}, {"after.txt", 5}};
        EXPECT_EQ((Listing<CTarUnpacker, TARFILEFULLINFO>(reader)), want);
        CScratchFolder out;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(reader.UnpackArchive(out.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        const struct stat st = Stat(out / L"huge.img");
        EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
        EXPECT_EQ(st.st_blocks, 0);
        EXPECT_EQ(CScratchFolder::ReadFile(out / L"after.txt"), "after");
    }
}

// A map that no file can have fails its member alone: the member is listed,
// the walk goes on to the entry after it (the header's size says where), and
// its extraction names the map; a map cut off by the archive's end is damage
// of the archive. A good hand-made map of each form reads (the control rows).
TEST(TarSparseBytes, BadMapsFailTheirMemberAlone)
{
    // An old GNU header of type 'S': runs (offset, size) in the header, the
    // rest in extension records; size is what is stored.
    auto gnu = [](const std::string& name, std::uint64_t realSize, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& map,
                  std::uint64_t stored) {
        std::string header = Header(name, 'S', stored, [&](std::string& r) {
            Put(r, 257, std::string("ustar  \0", 8));
            std::memset(r.data() + 345, 0, 155);
            for (std::size_t i = 0; i < map.size() && i < 4; ++i) {
                Put(r, 386 + 24 * i, Octal(map[i].first, 11));
                Put(r, 386 + 24 * i + 12, Octal(map[i].second, 11));
            }
            r[482] = map.size() > 4 ? 1 : 0;
            Put(r, 483, Octal(realSize, 11));
        });
        std::string extension;
        for (std::size_t i = 4; i < map.size(); i += 21) {
            std::string r(512, '\0');
            for (std::size_t j = 0; j < 21 && i + j < map.size(); ++j) {
                Put(r, 24 * j, Octal(map[i + j].first, 11));
                Put(r, 24 * j + 12, Octal(map[i + j].second, 11));
            }
            r[504] = i + 21 < map.size() ? 1 : 0;
            extension += r;
        }
        return header + extension + Data(std::string(stored, 'd'));
    };
    auto pax = [](const std::string& records, const std::string& name, std::uint64_t size, const std::string& data) {
        return Header("PaxHeaders/x", 'x', records.size()) + Data(records) + Header(name, '0', size) + Data(data);
    };
    const std::string map10 = PaxRecord("GNU.sparse.major", "1") + PaxRecord("GNU.sparse.minor", "0") +
                              PaxRecord("GNU.sparse.name", "real.bin") + PaxRecord("GNU.sparse.realsize", "10000");
    const std::string next = Header("next.txt", '0', 4) + Data("next") + EndRecords();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> six;
    for (std::uint64_t i = 0; i < 6; ++i)
        six.emplace_back(i * 1000, 10);

    struct CASE
    {
        const char* what;
        std::string bytes;
        std::size_t entries;   // listed before the walk ends
        const wchar_t* fault;  // part of the member's text; null: it extracts
        bool damage = false;   // the walk ends as damage
    };
    const CASE cases[] = {
        {"gnu: good, with an extension record", gnu("g.bin", 6000, six, 60) + next, 2, nullptr},
        {"gnu: out of order", gnu("g.bin", 6000, {{100, 10}, {50, 10}}, 20) + next, 2, L"out of order"},
        {"gnu: overlapping", gnu("g.bin", 6000, {{0, 100}, {50, 10}}, 110) + next, 2, L"overlapping"},
        {"gnu: past the real size", gnu("g.bin", 100, {{95, 10}}, 10) + next, 2, L"beyond the file's size"},
        {"gnu: sizes above the stored data", gnu("g.bin", 6000, {{0, 10}, {100, 10}}, 10) + next, 2,
         L"does not add up"},
        {"gnu: extension records cut off",
         gnu("g.bin", 6000, six, 60).substr(0, 512 + 100), 0, L"is cut off", true},
        {"0.0: good", pax(PaxRecord("GNU.sparse.size", "5000") + PaxRecord("GNU.sparse.numblocks", "1") +
                              PaxRecord("GNU.sparse.offset", "4000") + PaxRecord("GNU.sparse.numbytes", "3"),
                          "z.bin", 3, "abc") + next,
         2, nullptr},
        {"0.0: offset without its size", pax(PaxRecord("GNU.sparse.offset", "4000"), "z.bin", 3, "abc") + next, 2,
         L"without its size"},
        {"0.0: size without an offset", pax(PaxRecord("GNU.sparse.numbytes", "3"), "z.bin", 3, "abc") + next, 2,
         L"not valid"},
        {"0.1: count differs", pax(PaxRecord("GNU.sparse.numblocks", "2") + PaxRecord("GNU.sparse.map", "0,3"),
                                   "z.bin", 3, "abc") + next,
         2, L"another number of parts"},
        {"0.1: odd list", pax(PaxRecord("GNU.sparse.map", "0,3,9"), "z.bin", 3, "abc") + next, 2, L"not valid"},
        {"0.1: past the real size", pax(PaxRecord("GNU.sparse.size", "5") + PaxRecord("GNU.sparse.map", "4,3"),
                                        "z.bin", 3, "abc") + next,
         2, L"beyond the file's size"},
        {"1.0: good", pax(map10, "GNUSparseFile.1/real.bin", 515, Data("1\n9000\n3\n") + "abc") + next, 2,
         nullptr},
        {"1.0: map is not numbers", pax(map10, "GNUSparseFile.1/real.bin", 515, Data("1\nx\n3\n") + "abc") + next,
         2, L"not a list of numbers"},
        {"1.0: map longer than the data", pax(map10, "GNUSparseFile.1/real.bin", 10, "2\n0\n3\n100\n") + next, 2,
         L"longer than the member's data"},
        {"1.0: sizes above the stored data",
         pax(map10, "GNUSparseFile.1/real.bin", 515, Data("1\n0\n9\n") + "abc") + next, 2, L"does not add up"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder dir;
        const CString path = dir.WriteFile(L"t.tar", c.bytes);
        CTarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(path));
        const auto listed = Listing<CTarUnpacker, TARFILEFULLINFO>(reader);
        EXPECT_EQ(listed.size(), c.entries);
        const CString damage = reader.GetDamageText();
        EXPECT_EQ(reader.IsDamaged(), c.damage) << damage.ToUtf8();
        CScratchFolder out;
        const bool done = reader.UnpackArchive(out.Path());
        const CString text = reader.GetDetailedErrorMessage();
        std::vector<FOLDERITEM> items;
        ListFolder(out.Path(), items);
        if (c.damage) {
            EXPECT_NE(damage.Find(L"sparse map"), -1) << damage.ToUtf8();
            EXPECT_NE(damage.Find(c.fault), -1) << damage.ToUtf8();
            EXPECT_FALSE(done);
            EXPECT_EQ(text, damage);
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[1].first, "next.txt");
        EXPECT_EQ(CScratchFolder::ReadFile(out / L"next.txt"), "next");
        const CString member = out / CString::FromUtf8(listed[0].first);
        if (!c.fault) {
            EXPECT_TRUE(done) << text.ToUtf8();
            EXPECT_EQ(static_cast<QWORD>(Stat(member).st_size), listed[0].second);
            continue;
        }
        EXPECT_FALSE(done);
        EXPECT_NE(text.Find(L"sparse map"), -1) << text.ToUtf8();
        EXPECT_NE(text.Find(c.fault), -1) << text.ToUtf8();
        EXPECT_NE(text.Find(CString::FromUtf8(listed[0].first)), -1) << text.ToUtf8();
        EXPECT_FALSE(PathExists(member));
        EXPECT_EQ(items.size(), 1u);
    }
}

// hdrcharset=BINARY: the pax names are bytes, not text in any code page; they
// reach the disk as stored (CP1252 would turn 0xE9 into two bytes).
TEST_F(TarGnuPax, BinaryPaxNamesReachTheDiskUnchanged)
{
    const std::string py =
        "import tarfile,io,os\n"
        "names=[b'caf\\xe9.txt', b'dir\\xff/na\\xefve \\x80.txt']\n"
        "with tarfile.open('raw.tar','w',format=tarfile.PAX_FORMAT,encoding='utf-8',errors='surrogateescape') as t:\n"
        "  for n in names:\n"
        "    i=tarfile.TarInfo(os.fsdecode(n)); i.size=len(n); t.addfile(i,io.BytesIO(n))\n";
    ASSERT_EQ(Tool(m_scratch.Path(), {"python3", "-c", py}), 0);
    // The writer marked the header as binary (no check of ours without it).
    EXPECT_NE(CScratchFolder::ReadFile(m_scratch / L"raw.tar").find("hdrcharset=BINARY"), std::string::npos);
    CTarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(m_scratch / L"raw.tar"));
    CScratchFolder out;
    ASSERT_TRUE(reader.UnpackArchive(out.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
    for (const std::string name : {"caf\xe9.txt", "dir\xff/na\xefve \x80.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = out.Path().ToUtf8() + "/" + name;
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const CString written = CString::FromUtf8(path);
        EXPECT_EQ(CScratchFolder::ReadFile(written), name);
    }
    // The listing names them with the same bytes, so one of them extracts alone.
    CScratchFolder single;
    EXPECT_TRUE(reader.UnpackFile(CString::FromUtf8("caf\xe9.txt"), single.Path()))
        << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(CString::FromUtf8(single.Path().ToUtf8() + "/caf\xe9.txt")), "caf\xe9.txt");
}
