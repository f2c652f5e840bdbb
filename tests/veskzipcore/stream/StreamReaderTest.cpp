// The gzip, bzip2 and xz readers against files made by gzip, bzip2, xz and
// tar: members and their texts, sizes equal to `gzip -lv` and
// `xz --robot -lvv`, inner tars listed and extracted like `tar tf`/`tar xf`,
// the tar copy and its reuse, interruption, concatenated, truncated and
// damaged files, and hostile member names.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "support/StoppingCopyHost.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

enum class KIND { GZip, BZip2, Xz };

struct FORMAT
{
    KIND kind;
    const char* tool;      // compressor
    const char* extension; // of its files
    const char* tarFlag;   // tar's option for it
};

const FORMAT kFormats[] = {
    {KIND::GZip, "gzip", ".gz", "z"},
    {KIND::BZip2, "bzip2", ".bz2", "j"},
    {KIND::Xz, "xz", ".xz", "J"},
};

std::unique_ptr<CStreamUnpacker> MakeReader(KIND kind)
{
    switch (kind) {
    case KIND::GZip:
        return std::make_unique<CGZipUnpacker>();
    case KIND::BZip2:
        return std::make_unique<CBZip2Unpacker>();
    case KIND::Xz:
        break;
    }
    return std::make_unique<CXzUnpacker>();
}

CString operator/(const CString& folder, const CString& name)
{
    return JoinPath(folder, name);
}

void Tool(const CString& folder, std::vector<std::string> argv, std::string* output = nullptr)
{
    std::string out;
    if (RunCommandIn(folder, std::move(argv), &out) != 0)
        ADD_FAILURE() << out;
    if (output)
        *output = out;
}

std::vector<std::string> Fields(const std::string& line, char separator = 0)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    if (separator) {
        while (std::getline(in, field, separator))
            fields.push_back(field);
    } else {
        while (in >> field)
            fields.push_back(field);
    }
    return fields;
}

// The walk as callers run it, by path.
std::vector<std::string> WalkPaths(CStreamUnpacker& reader, bool* firstStep = nullptr)
{
    std::vector<std::string> paths;
    bool ok = reader.FindFile();
    bool first = true;
    while (ok) {
        ok = reader.FindNextFileW();
        if (first && firstStep)
            *firstStep = ok;
        first = false;
        GZIPFILESHORTINFO record;
        if (!reader.GetFileShortInfo(record))
            break;
        paths.push_back(record.strPath.ToUtf8());
    }
    return paths;
}

// A destination folder, made with its parents.
CString Dest(const CString& path)
{
    std::filesystem::create_directories(path.ToUtf8());
    return path;
}

std::int64_t ModTime(const CString& path)
{
    return GetFileStatus(path).nModified;
}

// A gzip file from its parts, the data deflated by zlib.
std::string GZipBytes(BYTE flags, BYTE os, std::uint32_t mtime, const std::string& extra, const std::string& name,
                      const std::string& comment, const std::string& data)
{
    auto le32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string out = {'\x1f', '\x8b', '\x08', static_cast<char>(flags)};
    le32(out, mtime);
    out += '\0';
    out += static_cast<char>(os);
    if (flags & CGZipUnpacker::FEXTRA) {
        out += static_cast<char>(extra.size() & 0xFF);
        out += static_cast<char>(extra.size() >> 8);
        out += extra;
    }
    if (flags & CGZipUnpacker::FNAME)
        out += name + '\0';
    if (flags & CGZipUnpacker::FCOMMENT)
        out += comment + '\0';
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    out += packed;
    le32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                               static_cast<uInt>(data.size()))));
    le32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

class StreamReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_oldCache = old ? old : "";
        m_hadCache = old != nullptr;
        ::setenv("XDG_CACHE_HOME", (dir / L"cache").ToUtf8().c_str(), 1);
        CreateDirectoryW(dir / L"cache");
        temp = JoinPath(GetUserTempPath(), L"Vesk-ZIP.Temp");
        ASSERT_TRUE(PreparePrivateFolder(temp, false));

        // A small tree: text over several blocks, data that does not
        // compress, an empty folder and a file at the top.
        std::string text;
        for (int i = 0; i < 4000; ++i)
            text += "line " + std::to_string(i) + " of the readme\n";
        dir.WriteFile(L"src/docs/readme.txt", text);
        dir.WriteFile(L"src/docs/sub/data.bin", RandomBytes(300 * 1024, 7));
        dir.WriteFile(L"src/top.txt", "top\n");
        CreateDirectoryW(dir / L"src/empty");
        SetFileModTime(dir / L"src/top.txt", 1600000000);
    }
    void TearDown() override
    {
        if (m_hadCache)
            ::setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

    // name.tar.<ext> of the tree, made by tar with the format's option.
    CString MakeTar(const FORMAT& format, const CString& folder, const std::string& name)
    {
        CreateDirectoryW(folder);
        const std::string archive = (folder / CString::FromUtf8(name + ".tar" + format.extension)).ToUtf8();
        Tool(dir / L"src", {"tar", std::string("c") + format.tarFlag + "f", archive, "docs", "top.txt", "empty"});
        return CString::FromUtf8(archive);
    }

    CString Decompressed(const FORMAT& format, const CString& file)
    {
        std::string out;
        Tool(dir.Path(), {"sh", "-c", std::string(format.tool) + " -dc \"$0\"", file.ToUtf8()}, &out);
        return dir.WriteFile(L"expected-" + GetFileNamePart(file), out);
    }

    std::vector<std::string> TempFolderItems()
    {
        std::vector<FOLDERITEM> items;
        ListFolder(temp, items);
        std::vector<std::string> names;
        for (const FOLDERITEM& item : items)
            names.push_back(item.strName.ToUtf8());
        return names;
    }

    CScratchFolder dir;
    CString temp;
    CScopedHost host;

private:
    std::string m_oldCache;
    bool m_hadCache = false;
};

// A plain file compressed by each tool: one entry named after the file (the
// name stored by gzip, the archive-name rule for bzip2 and xz and gzip -n),
// written whole with the member's time.
TEST_F(StreamReaders, PlainFileIsTheOnlyEntry)
{
    struct CASE
    {
        const FORMAT& format;
        std::vector<std::string> command; // run in src/plain, on notes.txt
        const char* file;
        const char* member;
    };
    const CASE cases[] = {
        {kFormats[0], {"gzip", "-k", "notes.txt"}, "notes.txt.gz", "notes.txt"},
        {kFormats[0], {"sh", "-c", "gzip -n -c notes.txt > data.tgz"}, "data.tgz", "data"},
        {kFormats[1], {"bzip2", "-k", "notes.txt"}, "notes.txt.bz2", "notes.txt"},
        {kFormats[2], {"xz", "-k", "notes.txt"}, "notes.txt.xz", "notes.txt"},
    };
    const std::string content = RandomBytes(5000, 3) + std::string(20000, 'a');
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        CScratchFolder work;
        work.WriteFile(L"notes.txt", content);
        SetFileModTime(work / L"notes.txt", 1500000000);
        Tool(work.Path(), c.command);
        auto reader = MakeReader(c.format.kind);
        ASSERT_TRUE(reader->OpenArchive(work / CString(c.file)));
        EXPECT_FALSE(reader->IsTarInside());
        bool firstStep = true;
        EXPECT_EQ(WalkPaths(*reader, &firstStep), std::vector<std::string>{c.member});
        EXPECT_FALSE(firstStep);

        ASSERT_TRUE(reader->UnpackArchive(Dest(work / L"out")));
        const CString written = work / L"out" / CString(c.member);
        EXPECT_EQ(CScratchFolder::ReadFile(written), content);
        const std::int64_t want =
            c.format.kind == KIND::GZip && c.member == std::string("notes.txt") ? 1500000000
            : c.format.kind == KIND::GZip                                          ? 0
                                                                                   : ModTime(work / CString(c.file));
        EXPECT_EQ(ModTime(written), want);

        const CString info = reader->GetFileOutputInfo(CString(c.member));
        const char* tail = c.format.kind == KIND::GZip    ? ", OS - Unix, Compression method - DEFLATE"
                           : c.format.kind == KIND::BZip2 ? ", Ratio - 100%, Compression method - BZIP2"
                                                          : ", Compression method - LZMA2:23 CRC64";
        EXPECT_TRUE(std::string_view(info.ToUtf8()).ends_with(tail)) << info.ToUtf8();
        EXPECT_EQ(reader->GetArchiveOutputInfo().ToUtf8().substr(0, 23), "Files - 1, Folders - 0,");
    }
}

// A gzip header built byte by byte: FEXTRA skipped, the comment kept, the
// OS text from the table, the name cut after its last "\" or "/"; names that
// cannot stand as a file name take the archive-name rule, and nothing is
// ever written outside the destination.
TEST_F(StreamReaders, GZipHeaderFieldsAndHostileNames)
{
    const std::string data = "the member's data\n";
    const std::string longName(1024, 'n');
    struct CASE
    {
        BYTE flags;
        BYTE os;
        std::string name;
        const char* member;
        const char* os_text;
    };
    const BYTE all = CGZipUnpacker::FEXTRA | CGZipUnpacker::FNAME | CGZipUnpacker::FCOMMENT;
    const CASE cases[] = {
        {all, 11, "notes.txt", "notes.txt", "NTFS filesystem (NT)"},
        {all, 255, "dir/sub/a.txt", "a.txt", "unknown"},
        {all, 20, "dir\\a.txt", "a.txt", ""},
        {all, 3, "x\\y/z", "z", "Unix"},
        {all, 3, "a\\../../x", "x", "Unix"},
        {all, 3, "..", "report", "Unix"},
        {all, 3, ".", "report", "Unix"},
        {all, 3, "", "report", "Unix"},
        {all, 3, "sub/", "report", "Unix"},
        {all, 3, "../", "report", "Unix"},
        {all, 3, longName, "report", "Unix"},
        {CGZipUnpacker::FCOMMENT, 0, "", "report", "FAT filesystem (MS-DOS, OS/2, NT/Win32)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        CScratchFolder work;
        const CString path = work.WriteFile(L"in/report.gz",
                                            GZipBytes(c.flags, c.os, 86400, "AB\x05\x00xyzwv", c.name, "a comment", data));
        CGZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(path));
        ASSERT_TRUE(reader.FindFile());
        EXPECT_FALSE(reader.FindNextFileW());
        GZIPFILEFULLINFO record;
        ASSERT_TRUE(reader.GetFileFullInfo(record));
        EXPECT_EQ(record.strPath.ToUtf8(), c.member);
        EXPECT_EQ(record.strComment.ToUtf8(), "a comment");
        EXPECT_EQ(record.strOS.ToUtf8(), c.os_text);
        EXPECT_EQ(record.timeModified.GetTime(), 86400);
        EXPECT_EQ(record.qwSize, data.size());
        EXPECT_EQ(record.bMethod, 8);
        const std::string info = reader.GetFileOutputInfo(CString::FromUtf8(c.member)).ToUtf8();
        EXPECT_NE(info.find(std::string(", OS - ") + c.os_text + ", Compression method - DEFLATE"), std::string::npos)
            << info;

        ASSERT_TRUE(reader.UnpackArchive(Dest(work / L"out/deep")));
        EXPECT_EQ(ReadTree(work / L"out"), (std::map<std::string, std::string>{{"deep", "/"}, {std::string("deep/") + c.member, data}}));
    }
}

// CRC and sizes as `gzip -lv` shows them, also for concatenated members
// (the trailer is the last member's); xz sizes equal `xz --robot -lvv`'s
// totals, and the method text names the filter chain and check.
TEST_F(StreamReaders, InformationMatchesTheTools)
{
    dir.WriteFile(L"work/a.txt", RandomBytes(100000, 1) + std::string(50000, 'x'));
    dir.WriteFile(L"work/b.txt", std::string(70000, 'y'));
    const CString work = dir / L"work";
    Tool(work, {"gzip", "-k", "a.txt"});
    Tool(work, {"gzip", "-k", "b.txt"});
    dir.WriteFile(L"work/ab.gz", CScratchFolder::ReadFile(work / L"a.txt.gz") + CScratchFolder::ReadFile(work / L"b.txt.gz"));
    for (const char* name : {"a.txt.gz", "ab.gz"}) {
        SCOPED_TRACE(name);
        std::string out;
        Tool(work, {"gzip", "-lv", name}, &out);
        const std::vector<std::string> f = Fields(SplitLines(out).at(1));
        CGZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(work / CString(name)));
        ASSERT_TRUE(reader.FindFile());
        reader.FindNextFileW();
        GZIPFILEFULLINFO record;
        ASSERT_TRUE(reader.GetFileFullInfo(record));
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", record.dwCRC32);
        EXPECT_EQ(crc, f.at(1));
        EXPECT_EQ(std::to_string(record.qwPackedSize), f.at(5));
        EXPECT_EQ(std::to_string(record.qwSize), f.at(6));
        EXPECT_NE(reader.GetFileOutputInfo(record.strPath).Find(CString(L"CRC - ") + CString::FromUtf8(crc)), -1);
    }

    struct CASE
    {
        std::vector<std::string> options;
        const char* method;
    };
    const CASE cases[] = {
        {{}, "LZMA2:23 CRC64"},
        {{"--x86", "--lzma2"}, "BCJ LZMA2:23 CRC64"},
        {{"-C", "crc32", "--delta=dist=4", "--lzma2"}, "Delta:4 LZMA2:23 CRC32"},
        {{"-C", "none"}, "LZMA2:23 "},
        {{"-C", "sha256", "--lzma2=dict=1536KiB"}, "LZMA2:1536k SHA-256"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string file = "m" + std::to_string(n++) + ".xz";
        std::vector<std::string> argv = {"sh", "-c", "xz -c \"$@\" a.txt > " + file, "xz"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        Tool(work, argv);
        CXzUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(work / CString::FromUtf8(file)));
        const std::string info = reader.GetFileOutputInfo(L"m" + CString::FromUtf8(std::to_string(n - 1))).ToUtf8();
        EXPECT_TRUE(std::string_view(info).ends_with(std::string(", Compression method - ") + c.method)) << info;
    }

    // Two streams: sizes are the totals of both; padding after the last
    // footer does not open.
    Tool(work, {"xz", "-k", "a.txt"});
    Tool(work, {"xz", "-k", "b.txt"});
    dir.WriteFile(L"work/ab.xz", CScratchFolder::ReadFile(work / L"a.txt.xz") + CScratchFolder::ReadFile(work / L"b.txt.xz"));
    dir.WriteFile(L"work/padded.xz", CScratchFolder::ReadFile(work / L"a.txt.xz") + std::string(4, '\0'));
    for (const char* name : {"a.txt.xz", "ab.xz"}) {
        SCOPED_TRACE(name);
        std::string out;
        Tool(work, {"xz", "--robot", "-lvv", name}, &out);
        std::vector<std::string> totals;
        for (const std::string& line : SplitLines(out))
            if (line.starts_with("totals\t"))
                totals = Fields(line, '\t');
        ASSERT_GE(totals.size(), 5u);
        CXzUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(work / CString(name)));
        ASSERT_TRUE(reader.FindFile());
        reader.FindNextFileW();
        XZFILEFULLINFO record;
        ASSERT_TRUE(reader.GetFileFullInfo(record));
        EXPECT_EQ(std::to_string(record.qwPackedSize), totals[3]);
        EXPECT_EQ(std::to_string(record.qwSize), totals[4]);
        EXPECT_EQ(record.strMethod.ToUtf8(), "LZMA2:23 CRC64");
    }
    CXzUnpacker padded;
    EXPECT_FALSE(padded.OpenArchive(work / L"padded.xz"));
    EXPECT_EQ(padded.GetDetailedErrorMessage().ToUtf8(), CString(CXzUnpacker::kErrorNotXz).ToUtf8());
}

// A tar inside each format: the member, then the tar's entries in `tar tf`
// order; extraction equals `tar xf`; the copy lies in the temporary folder
// with the member's time and is reused by a second walk; after
// SetShellMode the member itself is written, equal to `<tool> -dc`.
TEST_F(StreamReaders, TarInsideListsAndExtractsLikeTar)
{
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.tool);
        const CString archive = MakeTar(format, dir / CString::FromUtf8(std::string("in-") + format.tool), "tree");
        std::string listing;
        Tool(dir.Path(), {"tar", "tf", archive.ToUtf8()}, &listing);
        std::vector<std::string> want = {"tree.tar"};
        for (const std::string& line : SplitLines(listing))
            want.push_back(line);

        auto reader = MakeReader(format.kind);
        ASSERT_TRUE(reader->OpenArchive(archive));
        EXPECT_TRUE(reader->IsTarInside());
        EXPECT_EQ(WalkPaths(*reader), want);
        EXPECT_FALSE(reader->m_bTarCopyFailed);

        const CString copy = JoinPath(temp, L"tree.tar");
        EXPECT_TRUE(CScratchFolder::ReadFile(copy) == CScratchFolder::ReadFile(Decompressed(format, archive)));
        ASSERT_TRUE(reader->LocateFile(L"tree.tar"));
        GZIPFILESHORTINFO member;
        ASSERT_TRUE(reader->GetFileShortInfo(member));
        EXPECT_EQ(member.strPath, L"tree.tar");
        struct stat before{};
        ASSERT_EQ(::stat(copy.ToUtf8().c_str(), &before), 0);

        // Records, texts and the path rule on inner entries.
        ASSERT_TRUE(reader->LocateFile(L"docs/readme.txt"));
        GZIPFILESHORTINFO inner;
        ASSERT_TRUE(reader->GetFileShortInfo(inner));
        EXPECT_EQ(inner.strFileName, L"readme.txt");
        EXPECT_TRUE(reader->GetFileOutputInfo(L"top.txt").ToUtf8().starts_with("Modified - "));
        EXPECT_NE(reader->GetFileOutputInfo(L"top.txt").Find(L"Size - 4 bytes, Packed - 512 bytes, Mode - 0rw-r--r--"), -1)
            << reader->GetFileOutputInfo(L"top.txt").ToUtf8();
        EXPECT_TRUE(reader->IsFolder(L"tree.tar/docs"));
        EXPECT_TRUE(reader->IsFolder(L"docs"));
        EXPECT_FALSE(reader->IsFolder(L"tree.tar/sub")); // only docs/sub exists
        EXPECT_FALSE(reader->IsFolder(L"top.txt"));
        EXPECT_EQ(reader->GetArchiveOutputInfo().ToUtf8(),
                  "Files - 3, Folders - 3, Size - 402 094 bytes, Packed - 402 944 bytes");
        EXPECT_EQ(reader->GetFolderOutputInfo(L"docs").ToUtf8(),
                  "Files - 2, Folders - 1, Size - 402 090 bytes, Packed - 402 432 bytes");
        EXPECT_TRUE(reader->GetFileOutputInfo(L"missing").IsEmpty());

        // Extraction of everything, a folder and one file.
        ASSERT_TRUE(reader->UnpackArchive(Dest(dir / L"ours" / CString(format.tool)))) << reader->GetDetailedErrorMessage().ToUtf8();
        CreateDirectoryW(dir / L"theirs");
        CreateDirectoryW(dir / L"theirs" / CString(format.tool));
        Tool(dir / L"theirs" / CString(format.tool), {"tar", "xf", archive.ToUtf8()});
        EXPECT_TRUE(ReadTree(dir / L"ours" / CString(format.tool)) == ReadTree(dir / L"theirs" / CString(format.tool)));
        EXPECT_EQ(ModTime(dir / L"ours" / CString(format.tool) / L"top.txt"), 1600000000);

        ASSERT_TRUE(reader->UnpackFolder(L"tree.tar/docs", Dest(dir / L"folder" / CString(format.tool))));
        EXPECT_TRUE(ReadTree(dir / L"folder" / CString(format.tool) / L"docs") ==
                    ReadTree(dir / L"theirs" / CString(format.tool) / L"docs"));
        ASSERT_TRUE(reader->UnpackFile(L"tree.tar/docs/sub/data.bin", Dest(dir / L"file" / CString(format.tool))));
        EXPECT_TRUE(CScratchFolder::ReadFile(dir / L"file" / CString(format.tool) / L"docs/sub/data.bin") ==
                    CScratchFolder::ReadFile(dir / L"src/docs/sub/data.bin"));
        EXPECT_FALSE(reader->UnpackFile(L"tree.tar/docs/none", Dest(dir / L"file")));
        EXPECT_FALSE(reader->GetDetailedErrorMessage().IsEmpty());

        // A second reader reuses the copy as it is.
        auto again = MakeReader(format.kind);
        ASSERT_TRUE(again->OpenArchive(archive));
        EXPECT_EQ(WalkPaths(*again), want);
        struct stat after{};
        ASSERT_EQ(::stat(copy.ToUtf8().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

        // Shell mode: the member only, written as the decompressed tar.
        again->SetShellMode();
        EXPECT_EQ(WalkPaths(*again), std::vector<std::string>{"tree.tar"});
        ASSERT_TRUE(again->UnpackArchive(Dest(dir / L"shell" / CString(format.tool))));
        EXPECT_TRUE(CScratchFolder::ReadFile(dir / L"shell" / CString(format.tool) / L"tree.tar") ==
                    CScratchFolder::ReadFile(Decompressed(format, archive)));
        DeleteFileW(copy);
    }
}

// The copy belongs to the compressed file it came from: another archive
// whose member has the same name gets its own, and the first one's next
// walk makes its copy anew.
TEST_F(StreamReaders, CopyIsReusedOnlyForItsOwnArchive)
{
    const CString first = MakeTar(kFormats[0], dir / L"one", "same");
    dir.WriteFile(L"src/top.txt", "another top\n");
    dir.WriteFile(L"src/extra.txt", "extra\n");
    CreateDirectoryW(dir / L"two");
    Tool(dir / L"src", {"tar", "czf", (dir / L"two/same.tar.gz").ToUtf8(), "top.txt", "extra.txt"});

    CGZipUnpacker a, b;
    ASSERT_TRUE(a.OpenArchive(first));
    ASSERT_TRUE(b.OpenArchive(dir / L"two/same.tar.gz"));
    EXPECT_EQ(WalkPaths(a).size(), 7u);
    EXPECT_EQ(WalkPaths(b), (std::vector<std::string>{"same.tar", "top.txt", "extra.txt"}));
    EXPECT_TRUE(CScratchFolder::ReadFile(JoinPath(temp, L"same.tar")) ==
                CScratchFolder::ReadFile(Decompressed(kFormats[0], dir / L"two/same.tar.gz")));
    // a still reads its own data; a fresh reader of it makes its copy again.
    EXPECT_EQ(WalkPaths(a).size(), 7u);
    CGZipUnpacker a2;
    ASSERT_TRUE(a2.OpenArchive(first));
    EXPECT_EQ(WalkPaths(a2).size(), 7u);
    EXPECT_TRUE(CScratchFolder::ReadFile(JoinPath(temp, L"same.tar")) ==
                CScratchFolder::ReadFile(Decompressed(kFormats[0], first)));
    // A file of that name that no copy made is never taken for one.
    dir.WriteFile(L"cache/Vesk-ZIP.Temp/same.tar", "planted");
    CGZipUnpacker a3;
    ASSERT_TRUE(a3.OpenArchive(first));
    EXPECT_EQ(WalkPaths(a3).size(), 7u);
}

// Stop in the copy window and Yes to "Interrupt the copy?": no copy and no
// half-written file, m_bTarCopyFailed set (FindFile clears it), the walk ends
// after the member.
TEST_F(StreamReaders, InterruptedCopyLeavesNothing)
{
    const CString archive = MakeTar(kFormats[2], dir / L"in", "big");
    CStoppingCopyHost stopping;
    stopping.boxAnswers = {IDYES};
    IEngineHost* previous = SetEngineHost(&stopping);
    CXzUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    EXPECT_EQ(WalkPaths(reader), std::vector<std::string>{"big.tar"});
    EXPECT_TRUE(reader.m_bTarCopyFailed);
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CStreamUnpacker::kErrorCopyInterrupted);
    SetEngineHost(previous);
    ASSERT_GE(stopping.asked.size(), 2u);
    EXPECT_EQ(stopping.asked[0].kind, CScriptedEngineHost::Asked::CopyProgress);
    EXPECT_EQ(stopping.asked[1].strText, L"Interrupt the copy?");
    EXPECT_TRUE(TempFolderItems().empty());
    ASSERT_TRUE(reader.FindFile());
    EXPECT_FALSE(reader.m_bTarCopyFailed);

    // No to the question: the copy goes on and the walk enters the tar.
    CStoppingCopyHost goingOn;
    goingOn.boxAnswers = {IDNO};
    previous = SetEngineHost(&goingOn);
    EXPECT_EQ(WalkPaths(reader).size(), 7u);
    SetEngineHost(previous);
    EXPECT_FALSE(reader.m_bTarCopyFailed);
}

// The temporary folder on a file system of 1 GiB and 16 MiB (a tmpfs in a
// mount namespace of a child process): a tar of 24 MiB of zeros would leave
// it less than 1 GiB free, so its copy stops, is removed and says why; the
// small tree's copy fits and is kept.
TEST_F(StreamReaders, CopyStopsBeforeItFillsTheTemporaryFolder)
{
    CreateDirectoryW(dir / L"zeros");
    dir.WriteFile(L"zeros/after.txt", "after\n");
    Tool(dir / L"zeros", {"truncate", "-s", "24M", "zeros.bin"});
    Tool(dir / L"zeros", {"tar", "czf", (dir / L"zeros.tar.gz").ToUtf8(), "zeros.bin", "after.txt"});
    const CString small = MakeTar(kFormats[0], dir / L"small", "tree");
    const CString cache = dir / L"cache";

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        std::string out;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok)
                out += what + "\n";
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", cache.ToUtf8().c_str(), "tmpfs", 0, "size=1040m") != 0) {
            out = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
            (void)!::write(report[1], out.data(), out.size());
            ::_exit(77);
        }
        check(PreparePrivateFolder(temp, false), "the temporary folder cannot be made");
        CGZipUnpacker big;
        check(big.OpenArchive(dir / L"zeros.tar.gz"), "zeros.tar.gz does not open");
        const std::vector<std::string> paths = WalkPaths(big);
        check(!paths.empty() && paths[0] == "zeros.tar", "the member is not listed");
        check(big.m_bTarCopyFailed, "the copy did not fail");
        check(big.GetDetailedErrorMessage() == CStreamUnpacker::kErrorCopyNoRoom,
              "text: " + big.GetDetailedErrorMessage().ToUtf8());
        big.CloseArchive();
        check(TempFolderItems().empty(), "the copy was left");
        CGZipUnpacker tree;
        check(tree.OpenArchive(small), "tree.tar.gz does not open");
        check(WalkPaths(tree).size() == 7u, "the small tree is not listed whole");
        tree.CloseArchive();
        check(PathExists(JoinPath(temp, L"tree.tar")), "the small tree's copy was not kept");
        (void)!::write(report[1], out.data(), out.size());
        ::_exit(out.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, "");
}

// Concatenated streams decode whole, like `<tool> -dc`.
TEST_F(StreamReaders, ConcatenatedStreamsDecodeWhole)
{
    dir.WriteFile(L"work/a", RandomBytes(400000, 11));
    dir.WriteFile(L"work/b", std::string(300000, 'b') + "end\n");
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.tool);
        const CString work = dir / L"work";
        const std::string ext = format.extension;
        Tool(work, {"sh", "-c", std::string(format.tool) + " -c a > a" + ext + " && " + format.tool + " -c b > b" + ext});
        const CString joined = dir.WriteFile(L"work/joined" + CString::FromUtf8(ext),
                                             CScratchFolder::ReadFile(work / CString::FromUtf8("a" + ext)) +
                                                 CScratchFolder::ReadFile(work / CString::FromUtf8("b" + ext)));
        auto reader = MakeReader(format.kind);
        ASSERT_TRUE(reader->OpenArchive(joined));
        EXPECT_FALSE(reader->IsTarInside());
        const CString out = dir / L"out" / CString(format.tool);
        ASSERT_TRUE(reader->UnpackArchive(Dest(out))) << reader->GetDetailedErrorMessage().ToUtf8();
        // gzip keeps the first member's name, a.
        const CString member = format.kind == KIND::GZip ? L"a" : L"joined";
        EXPECT_TRUE(CScratchFolder::ReadFile(out / member) == CScratchFolder::ReadFile(Decompressed(format, joined)));
    }
}

// Truncated or damaged data: false with the damage text, and nothing left
// in the destination or the temporary folder; an existing file stays as it
// was.
TEST_F(StreamReaders, TruncatedOrDamagedDataLeavesNothing)
{
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.tool);
        const CString work = dir / L"work" / CString(format.tool);
        dir.WriteFile(L"work/" + CString(format.tool) + L"/data", RandomBytes(600000, 5));
        Tool(work, {format.tool, "-k", "data"});
        const std::string whole = CScratchFolder::ReadFile(work / (L"data" + CString::FromUtf8(format.extension)));
        std::string damaged = whole;
        damaged[damaged.size() / 2] ^= 0x55;
        const std::string cut = whole.substr(0, whole.size() * 2 / 3);
        for (const std::string& bytes : {cut, damaged}) {
            const CString file = dir.WriteFile(L"bad/x" + CString::FromUtf8(format.extension), bytes);
            auto reader = MakeReader(format.kind);
            if (!reader->OpenArchive(file)) {
                EXPECT_EQ(format.kind, KIND::Xz); // a cut .xz has no footer magic
                continue;
            }
            const CString out = dir / L"out";
            dir.WriteFile(L"out/x", "kept");
            EXPECT_FALSE(reader->UnpackArchive(Dest(out)));
            EXPECT_TRUE(reader->IsDamaged());
            EXPECT_EQ(reader->GetDetailedErrorMessage(),
                      L"(The archive is damaged at its first entry: the compressed data is damaged or ends early.)");
            EXPECT_EQ(ReadTree(out), (std::map<std::string, std::string>{{"x", "kept"}}));
            DeleteFileW(out / L"x");
        }
    }

    // A truncated tar.gz.
    const CString archive = MakeTar(kFormats[0], dir / L"tars", "cut");
    const std::string bytes = CScratchFolder::ReadFile(archive);
    const CString cutArchive = dir.WriteFile(L"tars/cut2.tar.gz", bytes.substr(0, bytes.size() / 2));
    CGZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(cutArchive));
    // The copy keeps what could be decoded, its record marks it damaged, and
    // the walk lists what it holds and ends damaged.
    const std::vector<std::string> paths = WalkPaths(reader);
    EXPECT_FALSE(reader.m_bTarCopyFailed);
    EXPECT_TRUE(reader.IsDamaged());
    EXPECT_LT(paths.size(), 7u);
    std::vector<std::string> items = TempFolderItems();
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"cut2.tar", "cut2.tar.vesk-source"}));
    EXPECT_FALSE(reader.UnpackArchive(Dest(dir / L"out2")));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), reader.GetDamageText());
    // A reader that finds the copy again finds it damaged.
    CGZipUnpacker again;
    ASSERT_TRUE(again.OpenArchive(cutArchive));
    EXPECT_EQ(WalkPaths(again), paths);
    EXPECT_EQ(again.GetDamageText(), reader.GetDamageText());
}

// The tar test: an empty member is a file, not a tar, listed alone and
// extracted as an empty file; headers are judged by their checksum; a file
// that is no gzip opens but lists nothing.
TEST_F(StreamReaders, TarTestAndForeignData)
{
    dir.WriteFile(L"work/empty", "");
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.tool);
        Tool(dir / L"work", {"sh", "-c", std::string(format.tool) + " -c empty > empty" + format.extension});
        auto reader = MakeReader(format.kind);
        ASSERT_TRUE(reader->OpenArchive(dir / L"work" / (L"empty" + CString::FromUtf8(format.extension))));
        EXPECT_FALSE(reader->IsTarInside());
        EXPECT_EQ(WalkPaths(*reader), std::vector<std::string>{"empty"});
        ASSERT_TRUE(reader->UnpackArchive(Dest(dir / L"out" / CString(format.tool))));
        EXPECT_TRUE(GetFileStatus(dir / L"out" / CString(format.tool) / L"empty").bIsRegular);
        EXPECT_EQ(GetFileStatus(dir / L"out" / CString(format.tool) / L"empty").qwSize, 0u);
    }

    // The tar test takes a header by its checksum: a tar without owner names
    // is one, data with zeros where the magic would be is not.
    Tool(dir / L"src", {"sh", "-c", "tar cf - --numeric-owner top.txt | gzip -c > ../work/numeric.tar.gz"});
    std::string zeros = "x" + std::string(2000, '\0');
    dir.WriteFile(L"work/zeros", zeros);
    Tool(dir / L"work", {"gzip", "-k", "zeros"});
    CGZipUnpacker numeric, zero;
    ASSERT_TRUE(numeric.OpenArchive(dir / L"work/numeric.tar.gz"));
    EXPECT_TRUE(numeric.IsTarInside());
    EXPECT_EQ(WalkPaths(numeric), (std::vector<std::string>{"numeric.tar", "top.txt"}));
    ASSERT_TRUE(zero.OpenArchive(dir / L"work/zeros.gz"));
    EXPECT_FALSE(zero.IsTarInside());
    ASSERT_TRUE(zero.UnpackArchive(Dest(dir / L"out/zeros")));
    EXPECT_TRUE(CScratchFolder::ReadFile(dir / L"out/zeros/zeros") == zeros);

    const CString tarFile = dir / L"work/plain.tar";
    Tool(dir / L"src", {"tar", "cf", tarFile.ToUtf8(), "top.txt"});
    const CString fake = dir.WriteFile(L"work/plain.gz", CScratchFolder::ReadFile(tarFile));
    CGZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(fake));
    EXPECT_FALSE(reader.IsTarInside());
    EXPECT_TRUE(WalkPaths(reader).empty());
    EXPECT_TRUE(reader.GetFileOutputInfo(L"plain").IsEmpty());
    EXPECT_FALSE(reader.UnpackArchive(Dest(dir / L"out/plain")));
}

// Batches: the user's No is no failure, a failed entry is; yes-to-all
// answers carry over from the tar reader.
TEST_F(StreamReaders, BatchResults)
{
    const CString archive = MakeTar(kFormats[1], dir / L"in", "batch");
    CBZip2Unpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    INIUNPACK ini;
    ini.bAskBeforeOverwriting = 1;
    reader.SetIni(ini);
    const CString out = dir / L"out";
    ASSERT_TRUE(reader.UnpackArchive(Dest(out)));
    host.host.replaceAnswers = {REPLACE_NO, REPLACE_YESTOALL};
    EXPECT_TRUE(reader.UnpackArchive(Dest(out))) << reader.GetDetailedErrorMessage().ToUtf8();
    INIYESTOALL answers;
    reader.GetIniYesToAll(answers);
    EXPECT_TRUE(answers.bYesToAllNormal);

    // A folder in the way of one file: the others are written, the batch fails.
    CBZip2Unpacker second;
    ASSERT_TRUE(second.OpenArchive(archive));
    CreateDirectoryW(dir / L"out2");
    CreateDirectoryW(dir / L"out2/top.txt");
    EXPECT_FALSE(second.UnpackArchive(Dest(dir / L"out2")));
    EXPECT_EQ(second.GetDetailedErrorMessage(), CTarUnpacker::kErrorFolderInTheWay);
    EXPECT_TRUE(PathExists(dir / L"out2/docs/readme.txt"));
}

} // namespace
