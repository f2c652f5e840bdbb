// Hostile and damaged archives, made by python3 at test time: each ends with
// the text that names its cause, in bounded memory, and leaves nothing
// behind in the target folder. Also the modes of extracted files under two
// umasks, and what a killed extraction leaves for the next one.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipcore/common/DecoderMemoryLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes the fixtures into the folder given: raw records built field by
// field where a tool would refuse to write the damage.
const char kFixtures[] = R"PY(
import lzma, os, struct, sys, zipfile, zlib
out = sys.argv[1]

def build(path, entries, count=None):
    body, central = b"", b""
    for e in entries:
        data = e["data"]
        crc = e.get("crc", zlib.crc32(e.get("plain", data)))
        usize = e.get("usize", len(e.get("plain", data)))
        csize = e.get("csize", len(data))
        name = e["name"].encode()
        offset = e.get("offset", len(body))
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e.get("flags", 0), e.get("method", 0), 0, 0x5221,
                            crc, min(csize, 0xFFFFFFFF), min(usize, 0xFFFFFFFF), len(name), 0) + name
        if "offset" not in e:
            body += local + data
        cextra = e.get("cextra", b"")
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e.get("made", 20), 20, e.get("flags", 0),
                               e.get("method", 0), 0, 0x5221, crc, min(csize, 0xFFFFFFFF),
                               min(usize, 0xFFFFFFFF), len(name), len(cextra), 0, 0, 0, e.get("attr", 0),
                               offset) + name + cextra
    n = len(entries) if count is None else count
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), len(body), 0)
    with open(os.path.join(out, path), "wb") as f:
        f.write(body + central + end)

# Eight central records over one entry of 64 MiB of zeros.
zeros = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = zeros.compress(bytes(64 << 20)) + zeros.flush()
big = {"name": "big.bin", "data": packed, "method": 8, "plain": b"", "crc": zlib.crc32(bytes(64 << 20)),
       "usize": 64 << 20}
build("overlap.zip", [big] + [dict(big, name="copy%d.bin" % i, offset=0) for i in range(7)])

# A ZIP64 size of all ones.
build("allones.zip", [{"name": "ff.txt", "data": b"hello", "usize": 0xFFFFFFFF,
                       "cextra": struct.pack("<HHQ", 1, 8, 0xFFFFFFFFFFFFFFFF)}])

# LZMA with a 4 GiB dictionary in its header: small (bounded by the size)
# and claiming 3 GiB (past the ceiling).
plain = b"a small text under a large dictionary\n" * 50
stream = lzma.compress(plain, format=lzma.FORMAT_RAW,
                       filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}])
header = bytes([9, 20, 5, 0, 0x5D]) + struct.pack("<I", 0xFFFFFFFF)
build("dict-small.zip", [{"name": "small.txt", "data": header + stream, "method": 14, "plain": plain,
                          "flags": 2}])
build("dict-huge.zip", [{"name": "zeros.bin", "data": header + stream, "method": 14, "plain": plain,
                         "flags": 2, "usize": 3 << 30}])

# A stored CRC of 0 on an entry that is no AE-2 entry.
build("crc0.zip", [{"name": "c.txt", "data": b"not empty at all", "crc": 0}])

# The end record counts 0 entries; the directory holds 4.
with zipfile.ZipFile(os.path.join(out, "count0.zip"), "w") as z:
    for i in range(4):
        z.writestr("e%d.txt" % i, "entry %d\n" % i)
with open(os.path.join(out, "count0.zip"), "r+b") as f:
    f.seek(-22 + 8, 2)
    f.write(struct.pack("<HH", 0, 0))

# A saturated size whose ZIP64 block is too short.
build("zip64short.zip", [{"name": "s.txt", "data": b"short", "usize": 0xFFFFFFFF,
                          "cextra": struct.pack("<HH", 1, 0)}])

# Method 99 without its AES block.
build("noaes.zip", [{"name": "a.txt", "data": b"x" * 40, "method": 99, "flags": 1}])

# Only an entry below a name that is a link in the target.
build("underlink.zip", [{"name": "link/x.txt", "data": b"x"}])

# A file "x", then a folder "x/" and a file below it.
build("fileThenFolder.zip", [{"name": "x", "data": b"a file"}, {"name": "x/", "data": b""},
                             {"name": "x/y.txt", "data": b"below"}])

# Unix modes 0666 and 0777.
with zipfile.ZipFile(os.path.join(out, "modes.zip"), "w") as z:
    for name, mode in (("rw.txt", 0o100666), ("run.sh", 0o100777)):
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = mode << 16
        z.writestr(info, "#!/bin/sh\n")

# A name with one component longer than any file system takes, and a path
# longer than the system takes as a whole.
with zipfile.ZipFile(os.path.join(out, "long.zip"), "w") as z:
    z.writestr("dir/" + "n" * 300 + ".txt", "too long")
    z.writestr("/".join(["d" * 200] * 25) + "/deep.txt", "deep")
)PY";

// A "Vm...:" value of /proc/self/status in KiB; -1 when it cannot be read.
long ReadProcessStatusKiB(const char* key)
{
    const std::string status = CScratchFolder::ReadFile(L"/proc/self/status");
    const std::size_t at = status.find(key);
    if (at == std::string::npos)
        return -1;
    return std::strtol(status.c_str() + at + std::strlen(key), nullptr, 10);
}

// Resets this process's peak resident memory to what it holds now (the
// kernel's clear_refs 5) and gives that amount in KiB.
bool ResetPeakResidentMemory(long& resident)
{
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    const bool written = file && std::fputs("5", file) >= 0;
    const bool closed = file && std::fclose(file) == 0;
    resident = ReadProcessStatusKiB("VmRSS:");
    EXPECT_TRUE(written && closed) << "/proc/self/clear_refs: " << std::strerror(errno);
    return written && closed && resident >= 0;
}

class ZipHostile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string out;
        ASSERT_EQ(RunCommand({"python3", "-c", kFixtures, m_scratch.Path().ToUtf8()}, &out), 0) << out;
    }
    CString Fixture(const wchar_t* name) const { return m_scratch / name; }

    static std::size_t CountItems(const CString& folder)
    {
        std::vector<FOLDERITEM> items;
        ListFolder(folder, items);
        return items.size();
    }

    CScratchFolder m_scratch;
    CScopedHost m_host;
};

} // namespace

TEST_F(ZipHostile, EachDamageEndsWithItsTextAndLeavesNothing)
{
    struct Case
    {
        const wchar_t* archive;
        CString text;
    } cases[] = {
        {L"overlap.zip", CZipUnpacker::kErrorStructure},
        {L"allones.zip", CZipUnpacker::kErrorStructure},
        {L"dict-huge.zip", kErrorDecoderMemoryLimit},
        // Damaged data: the batch's text names the entry.
        {L"crc0.zip", FormatEntryDamageText(L"c.txt", CZipUnpacker::kErrorCrc)},
        {L"zip64short.zip", CZipUnpacker::kErrorZip64Field},
        {L"noaes.zip", CZipUnpacker::kErrorAesField},
        {L"underlink.zip", CZipUnpacker::kErrorUnsafeName},
    };
    // The peak is measured from here: earlier tests' peaks do not count.
    long baseline = 0;
    ASSERT_TRUE(ResetPeakResidentMemory(baseline));
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.archive).ToUtf8());
        CScratchFolder target;
        CScratchFolder outside;
        ASSERT_EQ(::symlink(outside.Path().ToUtf8().c_str(), (target / L"link").ToUtf8().c_str()), 0);
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(Fixture(c.archive))) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_FALSE(reader.UnpackArchive(target.Path()));
        EXPECT_EQ(reader.GetDetailedErrorMessage().ToUtf8(), c.text.ToUtf8());
        EXPECT_EQ(CountItems(target.Path()), 1u); // only the link
        EXPECT_EQ(CountItems(outside.Path()), 0u);
    }
    EXPECT_TRUE(m_host.host.asked.empty()); // a damaged AES block asks for no password

    // The 4 GiB dictionary refused above took no memory; bounded by the
    // entry's size it extracts.
    const long peak = ReadProcessStatusKiB("VmHWM:");
    ASSERT_GE(peak, 0);
    EXPECT_LT(peak - baseline, 256L * 1024); // kilobytes
    CScratchFolder target;
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Fixture(L"dict-small.zip")));
    EXPECT_TRUE(reader.UnpackArchive(target.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(target / L"small.txt").size(), 38u * 50);
}

// A file where a later entry's folder goes is said as such (a link there
// makes the name unsafe, above); the file stays.
TEST_F(ZipHostile, FileWhereTheFolderGoesIsNamed)
{
    CScratchFolder target;
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Fixture(L"fileThenFolder.zip")));
    EXPECT_FALSE(reader.UnpackArchive(target.Path()));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CString(CZipUnpacker::kErrorFileInTheWay));
    EXPECT_EQ(CScratchFolder::ReadFile(target / L"x"), "a file");
    EXPECT_EQ(CountItems(target.Path()), 1u);
}

TEST_F(ZipHostile, WrongPasswordNamesItsCause)
{
    // AES: a two-byte verifier, so a wrong password is told apart reliably.
    m_scratch.WriteFile(L"p/secret.txt", "secret");
    ASSERT_EQ(RunCommandIn(m_scratch / L"p", {"7z", "a", "-tzip", "-bd", "-pright", "-mem=AES256", "../p.zip",
                                              "secret.txt"}),
              0);
    m_host.host.passwordAnswers = {{PASSWORD_OK, L"wrong"}};
    CScratchFolder target;
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Fixture(L"p.zip")));
    EXPECT_FALSE(reader.UnpackArchive(target.Path()));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CString(CZipUnpacker::kErrorWrongPassword));
    EXPECT_EQ(CountItems(target.Path()), 0u);
}

TEST_F(ZipHostile, ReaderAndWriterCountTheDirectoryAlike)
{
    const CString archive = Fixture(L"count0.zip");
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    EXPECT_EQ(reader.GetNumRecords(), 4u);
    reader.CloseArchive();

    const CString added = m_scratch.WriteFile(L"added.txt", "added");
    INIPACK ini;
    ini.bFastAppend = 1;
    ini.bFilesWithoutPaths = 1;
    CZipPacker packer;
    packer.SetIni(ini);
    ASSERT_TRUE(packer.OpenArchive(archive));
    EXPECT_EQ(packer.GetNumRecords(), 4u);
    ASSERT_TRUE(packer.AddFileToArchive(added)) << packer.GetDetailedErrorMessage().ToUtf8();
    ASSERT_TRUE(packer.CloseArchive());
    std::string out;
    EXPECT_EQ(RunCommand({"7z", "t", archive.ToUtf8()}, &out), 0) << out;
    ASSERT_TRUE(reader.OpenArchive(archive));
    EXPECT_EQ(reader.GetNumRecords(), 5u);

    // The writer refuses to carry overlapping entries into an edit.
    CZipPacker overlap;
    EXPECT_FALSE(overlap.OpenArchive(Fixture(L"overlap.zip")));
    EXPECT_EQ(overlap.GetDetailedErrorMessage(), CString(CZipPacker::kErrorStructure));
}

// A FIFO named like an archive (or a link to one) fails at once with the
// open text; an archive reached through a link still opens.
TEST_F(ZipHostile, FifoNeverBlocksReaderOrWriter)
{
    const CString fifo = m_scratch / L"pipe.zip";
    ASSERT_EQ(::mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.ToUtf8().c_str(), (m_scratch / L"to-pipe.zip").ToUtf8().c_str()), 0);
    ASSERT_EQ(::symlink(Fixture(L"crc0.zip").ToUtf8().c_str(), (m_scratch / L"to-real.zip").ToUtf8().c_str()), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20); // a blocking open ends the child, and the test fails
        int failures = 0;
        for (const CString& path : {fifo, m_scratch / L"to-pipe.zip"}) {
            CZipUnpacker reader;
            failures += reader.OpenArchive(path) ||
                        reader.GetDetailedErrorMessage() != L"(" + path + L" is a FIFO, not a regular file.)";
            CZipPacker packer;
            failures += packer.OpenArchive(path) || packer.GetDetailedErrorMessage() != CZipPacker::kErrorOpeningFile;
            failures += packer.CreateArchive(path);
            failures += packer.RemoveFolder(L"x") || packer.AddFolderToArchive(m_scratch.Path(), m_scratch.Path());
        }
        CZipUnpacker linked;
        failures += !linked.OpenArchive(m_scratch / L"to-real.zip");
        CZipPacker source;
        source.SetIni(INIPACK());
        failures += !source.CreateArchive(m_scratch / L"made.zip") || source.AddFileToArchive(fifo);
        ::_exit(failures);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ZipHostile, ModesPassTheUmask)
{
    struct Case
    {
        mode_t umask;
        mode_t rw;
        mode_t run;
    } cases[] = {{077, 0600, 0700}, {022, 0644, 0755}};
    for (const Case& c : cases) {
        const mode_t previous = ::umask(c.umask);
        CScratchFolder target;
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(Fixture(L"modes.zip")));
        EXPECT_TRUE(reader.UnpackArchive(target.Path()));
        ::umask(previous);
        EXPECT_EQ(GetFileStatus(target / L"rw.txt").mode & 07777, c.rw);
        EXPECT_EQ(GetFileStatus(target / L"run.sh").mode & 07777, c.run);
    }
}

// Temporary files of the extraction: a name too long for the file system
// fails with the writing text and leaves no temporary file, a path longer
// than the system takes whole still extracts, and the leftover of a killed
// extraction goes with the next extraction into its folder.
TEST_F(ZipHostile, TemporaryFilesNeverStay)
{
    CScratchFolder target;
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const CString leftover = L".vesk-unpack-" + CString(std::to_wstring(dead).c_str()) + L"-abcdefghij.tmp";
    const CString live = L".vesk-unpack-" + CString(std::to_wstring(::getpid()).c_str()) + L"-abcdefghij.tmp";
    target.WriteFile(L"dir/" + leftover, "partial");
    target.WriteFile(L"dir/" + live, "being written");
    target.WriteFile(L"dir/.vesk-unpack-notes.tmp", "not ours");
    // A killed extraction's link, made under a temporary name: the link goes,
    // what it names stays.
    const CString leftoverLink = L".vesk-unpack-" + CString(std::to_wstring(dead).c_str()) + L"-klmnopqrst.tmp";
    ASSERT_EQ(::symlink("../kept.txt", (target / (L"dir/" + leftoverLink)).ToUtf8().c_str()), 0);
    target.WriteFile(L"kept.txt", "named by the link");

    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Fixture(L"long.zip")));
    EXPECT_FALSE(reader.UnpackArchive(target.Path()));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CString(CZipUnpacker::kErrorWriting));
    EXPECT_FALSE(PathExists(target / (L"dir/" + leftover)));
    struct stat st{};
    EXPECT_NE(::lstat((target / (L"dir/" + leftoverLink)).ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(CScratchFolder::ReadFile(target / L"kept.txt"), "named by the link");
    EXPECT_TRUE(PathExists(target / (L"dir/" + live)));
    EXPECT_TRUE(PathExists(target / L"dir/.vesk-unpack-notes.tmp"));
    std::string found;
    ASSERT_EQ(RunCommandIn(target.Path(), {"find", ".", "-type", "f"}, &found), 0);
    EXPECT_NE(found.find("/deep.txt"), std::string::npos) << found;
    std::size_t temps = 0;
    for (std::size_t at = found.find(".vesk-unpack-"); at != std::string::npos; at = found.find(".vesk-unpack-", at + 1))
        ++temps;
    EXPECT_EQ(temps, 2u); // the live one and the foreign one
}
