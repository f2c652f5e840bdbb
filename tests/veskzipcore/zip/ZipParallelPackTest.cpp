// Folder adds with several files compressed at once: the archive is the one
// a single thread writes, byte for byte, also where a deflate file is cut in
// pieces for all workers; encrypted entries differ only in their random salt
// or header; a stop at any moment leaves a sound archive holding the first
// entries of the walk.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/RawZipEntry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <unistd.h>

namespace {

std::string Text(std::size_t size, int seed)
{
    std::string s;
    for (long long i = 0; s.size() < size; ++i)
        s += "line " + std::to_string(i * seed) + " of a text that packs, " + std::to_string(i * 7919 % 1000) + "\n";
    s.resize(size);
    return s;
}

INIPACK Settings(int method, int level, int encryption = -1)
{
    INIPACK ini;
    ini.bFastAppend = 1;
    ini.nMethod = method;
    ini.nLevel = level;
    if (encryption >= 0) {
        ini.bEncrypt = 1;
        ini.nEncryption = encryption;
        ini.strPassword = L"pass word";
    }
    return ini;
}

// Progress window that posts the stop message at its nth report.
class CStoppingProgress : public CWnd
{
public:
    int stopAt = -1;
    int reports = 0;
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_PACK_PROGRESS && ++reports == stopAt)
            PostMessage(WM_PACK_STOP);
        return 0;
    }
};

class ZipParallelPack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Small and large files in nested folders, an empty file and an
        // empty folder.
        for (int i = 0; i < 30; ++i)
            m_scratch.WriteFile(L"src/d" + CString(std::to_wstring(i % 4).c_str()) + L"/f" +
                                    CString(std::to_wstring(i).c_str()) + L".txt",
                                Text(static_cast<std::size_t>(i) * 9000 + 1, i + 1));
        m_scratch.WriteFile(L"src/big.txt", Text(600000, 3));
        m_scratch.WriteFile(L"src/d1/random.bin", RandomBytes(300000, 4));
        m_scratch.WriteFile(L"src/empty.txt", "");
        ASSERT_TRUE(CreateDirectoryW(m_scratch / L"src/d2/none"));
    }

    // Packs the source folder with the given worker count into a new
    // archive, or into a copy of start when it is given.
    bool Pack(const CString& archive, const INIPACK& ini, unsigned workers, const std::string* start = nullptr,
              const wchar_t* source = L"src")
    {
        CZipPacker packer;
        bool ok;
        if (start) {
            m_scratch.WriteFile(GetFileNamePart(archive), *start);
            ok = packer.OpenArchive(archive);
        } else {
            ok = packer.CreateArchive(archive);
        }
        packer.SetIni(ini);
        packer.SetWorkerCount(workers);
        const CString src = m_scratch / source;
        ok = ok && packer.AddFolderToArchive(src, src);
        EXPECT_TRUE(ok) << packer.GetDetailedErrorMessage().ToUtf8();
        return packer.CloseArchive() && ok;
    }

    static std::vector<std::string> Names(const CString& archive)
    {
        std::vector<RawZipEntry> entries;
        std::vector<std::string> names;
        EXPECT_TRUE(ReadRawZipEntries(archive.ToUtf8(), entries));
        for (const RawZipEntry& e : entries)
            names.push_back(e.name);
        return names;
    }

    static void ExpectSound(const CString& archive, const std::string& password = std::string())
    {
        std::string out;
        std::vector<std::string> argv = {"7z", "t", archive.ToUtf8()};
        if (!password.empty())
            argv.push_back("-p" + password);
        EXPECT_EQ(RunCommand(argv, &out), 0) << out;
    }

    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

TEST_F(ZipParallelPack, AnyWorkerCountWritesTheArchiveOfOne)
{
    // An archive made by zip, for the in-place add behind its entries.
    m_scratch.WriteFile(L"old/one.txt", Text(5000, 9));
    ASSERT_EQ(RunCommandIn(m_scratch.Path(), {"zip", "-q", "-r", "old.zip", "old"}), 0);
    const std::string old = CScratchFolder::ReadFile(m_scratch / L"old.zip");
    // Links go in as themselves, in the walk's order, from either way.
    ASSERT_EQ(::symlink("../big.txt", (m_scratch / L"src/d0/big").ToUtf8().c_str()), 0);
    ASSERT_EQ(::symlink("..", (m_scratch / L"src/d1/up").ToUtf8().c_str()), 0);

    struct Case
    {
        int method, level;
        bool intoExisting;
        bool spill; // a file whose data outgrows a spool's memory
    };
    const Case cases[] = {
        {0, 0, false, true},   {8, 1, false, true},   {8, 6, false, false}, {8, 6, true, false}, {8, 9, false, false},
        {12, 9, false, false}, {14, 5, false, false}, {14, 5, true, false}, {98, 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " level " + std::to_string(c.level) +
                     (c.intoExisting ? " into an existing archive" : "") + (c.spill ? " with a spilled file" : ""));
        const CString spill = m_scratch / L"src/spill.bin";
        if (c.spill)
            m_scratch.WriteFile(L"src/spill.bin", RandomBytes((4 << 20) + 100000, 5));
        else
            DeleteFileW(spill);
        const CString one = m_scratch / L"one.zip", many = m_scratch / L"many.zip";
        ASSERT_TRUE(Pack(one, Settings(c.method, c.level), 1, c.intoExisting ? &old : nullptr));
        for (unsigned workers : {2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            ASSERT_TRUE(Pack(many, Settings(c.method, c.level), workers, c.intoExisting ? &old : nullptr));
            EXPECT_EQ(RunCommand({"cmp", one.ToUtf8(), many.ToUtf8()}), 0);
        }
        ExpectSound(many);
        // 33 files (and spill.bin), 2 links, 5 folders, and the 2 entries of old.zip.
        EXPECT_EQ(Names(many).size(), 40u + c.spill + (c.intoExisting ? 2 : 0));
    }
}

TEST_F(ZipParallelPack, EncryptedEntriesDifferOnlyInTheirCipherBytes)
{
    // big.txt is a deflate file of five pieces.
    for (auto [encryption, workers] : {std::pair{0, 3u}, {0, 8u}, {3, 3u}, {3, 8u}}) {
        SCOPED_TRACE((encryption == 0 ? "traditional, " : "AES-256, ") + std::to_string(workers) + " workers");
        const CString one = m_scratch / L"one.zip", eight = m_scratch / L"eight.zip";
        ASSERT_TRUE(Pack(one, Settings(8, 6, encryption), 1));
        ASSERT_TRUE(Pack(eight, Settings(8, 6, encryption), workers));
        std::vector<RawZipEntry> a, b;
        ASSERT_TRUE(ReadRawZipEntries(one.ToUtf8(), a));
        ASSERT_TRUE(ReadRawZipEntries(eight.ToUtf8(), b));
        ASSERT_EQ(a.size(), b.size());
        // Every header field but the cipher bytes inside the data.
        auto fields = [](const RawZipEntry& e) {
            return std::make_tuple(e.name, e.versionNeeded, e.flags, e.method, e.dosTime, e.dosDate, e.crc32,
                                   e.packedSize, e.size, e.externalAttributes, e.localHeaderOffset, e.centralExtra,
                                   e.localExtra);
        };
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(fields(a[i]) == fields(b[i])) << a[i].name;
        // The decrypted content is the source, in both.
        for (const CString& archive : {one, eight}) {
            const CString out = m_scratch / (L"out-" + GetFileNamePart(archive));
            std::string text;
            ASSERT_EQ(RunCommand({"7z", "x", "-y", "-ppass word", "-o" + out.ToUtf8(), archive.ToUtf8()}, &text), 0)
                << text;
            const std::string packed = (m_scratch / L"src").ToUtf8().substr(1);
            EXPECT_EQ(RunCommand({"diff", "-r", (m_scratch / L"src").ToUtf8(), out.ToUtf8() + "/" + packed}, &text), 0)
                << text;
        }
    }
}

TEST_F(ZipParallelPack, DeflatePiecesGiveOneArchiveForAnyWorkerCount)
{
    // Sizes around the 128 KiB piece, and a text whose matches cross the
    // pieces' borders.
    const std::size_t piece = 128 << 10;
    const std::pair<const wchar_t*, std::string> files[] = {
        {L"pieces/empty", ""},
        {L"pieces/one", "x"},
        {L"pieces/piece-less-1", Text(piece - 1, 2)},
        {L"pieces/piece", Text(piece, 3)},
        {L"pieces/piece-more-1", Text(piece + 1, 4)},
        {L"pieces/random", RandomBytes(3 * piece + 7, 5)},
        {L"pieces/ten", Text(10000000, 6)},
    };
    for (const auto& [name, data] : files)
        m_scratch.WriteFile(name, data);
    // Every entry as python's zlib inflates it, and the pieces cost under
    // 1% against one zlib stream: each piece is primed with the one before.
    const char* check = R"(import sys, zipfile, zlib, os
src, level = sys.argv[2], int(sys.argv[3])
archive = zipfile.ZipFile(sys.argv[1])
for i in archive.infolist():
    if i.is_dir(): continue
    data = open(os.path.join(src, os.path.basename(i.filename)), 'rb').read()
    if archive.read(i) != data: sys.exit('content of ' + i.filename)
    if level < 0 or not data: continue
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    one = len(c.compress(data) + c.flush())
    if i.compress_size > one * 1.01 + 16: sys.exit('%s: %d against %d' % (i.filename, i.compress_size, one))
)";
    const CString src = m_scratch / L"pieces";
    for (auto [method, level] : {std::pair{0, 0}, {8, 1}, {8, 6}, {8, 9}}) {
        SCOPED_TRACE("method " + std::to_string(method) + " level " + std::to_string(level));
        const CString one = m_scratch / L"one.zip", many = m_scratch / L"many.zip";
        ASSERT_TRUE(Pack(one, Settings(method, level), 1, nullptr, L"pieces"));
        for (unsigned workers : {2u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            ASSERT_TRUE(Pack(many, Settings(method, level), workers, nullptr, L"pieces"));
            EXPECT_EQ(RunCommand({"cmp", one.ToUtf8(), many.ToUtf8()}), 0);
        }
        std::string out;
        ExpectSound(one);
        EXPECT_EQ(RunCommand({"unzip", "-tq", one.ToUtf8()}, &out), 0) << out;
        EXPECT_EQ(RunCommand({"python3", "-c", check, one.ToUtf8(), src.ToUtf8(),
                              std::to_string(method == 0 ? -1 : level)},
                             &out),
                  0)
            << out;
    }
}

// Cuts a file short at the first progress report between 1% and 50%.
class CTruncatingProgress : public CWnd
{
public:
    std::string path;
    bool cut = false;
    LRESULT WindowProc(UINT message, WPARAM percent, LPARAM) override
    {
        if (message == WM_PACK_PROGRESS && !cut && percent >= 1 && percent < 50)
            cut = ::truncate(path.c_str(), 1 << 20) == 0;
        return 0;
    }
};

TEST_F(ZipParallelPack, AFileCutShortUnderItsPiecesFailsAlone)
{
    // Pieces are handed out at most a few MiB ahead of the one joined next,
    // so pieces far behind the cut read short.
    m_scratch.WriteFile(L"cut/a-huge.txt", Text(std::size_t(64) << 20, 8));
    m_scratch.WriteFile(L"cut/b-small.txt", Text(1000, 9));
    const CString archive = m_scratch / L"cut.zip";
    CTruncatingProgress progress;
    progress.path = (m_scratch / L"cut/a-huge.txt").ToUtf8();
    {
        CZipPacker packer;
        ASSERT_TRUE(packer.CreateArchive(archive));
        packer.SetHandleDialogProgress(progress.GetSafeHwnd());
        packer.SetIni(Settings(8, 9));
        packer.SetWorkerCount(8);
        const CString src = m_scratch / L"cut";
        EXPECT_FALSE(packer.AddFolderToArchive(src, src));
        EXPECT_EQ(packer.GetDetailedErrorMessage(), CZipPacker::kErrorFileChanged);
        EXPECT_TRUE(packer.CloseArchive());
    }
    ASSERT_TRUE(progress.cut);
    const std::vector<std::string> names = Names(archive);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with("a-huge.txt"); }),
              0);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with("b-small.txt"); }),
              1);
    ExpectSound(archive);
}

TEST_F(ZipParallelPack, AStopAtAnyMomentLeavesTheFirstEntriesOfTheWalk)
{
    // A large file late in the walk is packed ahead of the walk's order; a
    // stop meanwhile must not let it into the archive out of turn.
    m_scratch.WriteFile(L"src/d3/zlarge.bin", RandomBytes(3 << 20, 6));
    const CString reference = m_scratch / L"reference.zip";
    ASSERT_TRUE(Pack(reference, Settings(8, 6), 1));
    const std::vector<std::string> all = Names(reference);
    m_scratch.WriteFile(L"old/one.txt", Text(5000, 9));
    ASSERT_EQ(RunCommandIn(m_scratch.Path(), {"zip", "-q", "-r", "old.zip", "old"}), 0);
    const std::string old = CScratchFolder::ReadFile(m_scratch / L"old.zip");

    std::mt19937 random(25);
    for (bool intoExisting : {false, true}) {
        for (int round = 0; round < 6; ++round) {
            const int stopAt = 1 + static_cast<int>(random() % 60);
            SCOPED_TRACE("stop at report " + std::to_string(stopAt) + (intoExisting ? ", existing archive" : ""));
            const CString archive = m_scratch / L"stopped.zip";
            CStoppingProgress progress;
            progress.stopAt = stopAt;
            m_host.host.boxAnswers = {IDYES};
            m_host.host.asked.clear();
            bool result;
            {
                CZipPacker packer;
                if (intoExisting) {
                    m_scratch.WriteFile(L"stopped.zip", old);
                    ASSERT_TRUE(packer.OpenArchive(archive));
                } else {
                    ASSERT_TRUE(packer.CreateArchive(archive));
                }
                packer.SetHandleDialogProgress(progress.GetSafeHwnd());
                packer.SetIni(Settings(8, 6));
                packer.SetWorkerCount(8);
                const CString src = m_scratch / L"src";
                result = packer.AddFolderToArchive(src, src);
                if (!result) {
                    EXPECT_TRUE(packer.IsAborted());
                    EXPECT_EQ(packer.GetDetailedErrorMessage(), CZipPacker::kErrorInterrupted);
                }
                EXPECT_TRUE(packer.CloseArchive());
            }
            EXPECT_EQ(m_host.host.asked.size(), result ? 0u : 1u);
            EXPECT_FALSE(PathExists(m_scratch / L".~stopped.zip.vesk-undo"));
            std::vector<std::string> names = Names(archive);
            if (intoExisting) {
                ASSERT_GE(names.size(), 2u);
                names.erase(names.begin(), names.begin() + 2); // old/ and old/one.txt
            }
            ASSERT_LE(names.size(), all.size());
            EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin()));
            ExpectSound(archive); // a new archive stopped before its first entry is an empty one
        }
    }
}
