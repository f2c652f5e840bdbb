// Undo records beside an archive in a folder that other accounts share: only
// a record this account wrote is ever applied.
#include "veskzipcore/veskzipcore.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipUndoRecord.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr uid_t kNobody = 65534;

// A record for the archive whose status is given, as any account can compute
// it: magic, device, inode, sizes, CRCs, and another ZIP as the bytes to put
// back from offset 0.
std::string ForgedRecord(const struct stat& archive, const std::string& tail)
{
    BYTE header[56] = {'V', 'Z', 'U', 'N', 'D', 'O', '0', '1'};
    PutLittleEndian64Bit(header + 8, archive.st_dev);
    PutLittleEndian64Bit(header + 16, archive.st_ino);
    PutLittleEndian64Bit(header + 24, tail.size());
    PutLittleEndian64Bit(header + 32, 0);
    PutLittleEndian64Bit(header + 40, tail.size());
    PutLittleEndian32Bit(header + 48,
                         static_cast<DWORD>(::crc32(0L, reinterpret_cast<const Bytef*>(tail.data()), tail.size())));
    PutLittleEndian32Bit(header + 52, static_cast<DWORD>(::crc32(0L, header, 52)));
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + tail;
}

bool WriteNew(const std::string& path, const std::string& bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    ::fchmod(fd, mode) == 0;
    return ::close(fd) == 0 && ok;
}

// Runs work in a child process as the account nobody.
bool AsNobody(const std::function<bool()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && work() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ZipUndoTrustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A shared sticky folder the way /tmp is, reachable by every account.
        ASSERT_EQ(::chmod(m_scratch.Path().ToUtf8().c_str(), 0755), 0);
        ASSERT_TRUE(CreateDirectoryW(m_shared));
        ASSERT_EQ(::chmod(m_shared.ToUtf8().c_str(), 01777), 0);
        ASSERT_EQ(RunCommand({"python3", "-c",
                              "import sys, zipfile\n"
                              "for path, name in ((sys.argv[1], 'mine.txt'), (sys.argv[2], 'theirs.txt')):\n"
                              "    with zipfile.ZipFile(path, 'w') as z:\n"
                              "        z.writestr(name, name * 40)\n",
                              m_archive.ToUtf8(), (m_scratch / L"theirs.zip").ToUtf8()}),
                  0);
        m_original = CScratchFolder::ReadFile(m_archive);
        m_theirs = CScratchFolder::ReadFile(m_scratch / L"theirs.zip");
        ASSERT_FALSE(m_original.empty());
        ASSERT_EQ(::stat(m_archive.ToUtf8().c_str(), &m_status), 0);
    }

    // Each road that reads or restores a record: the reader, the writer and
    // the restore of a caller without a descriptor. False with the text.
    std::vector<std::pair<const char*, std::function<bool(CString&)>>> Openers()
    {
        return {
            {"reader",
             [this](CString& text) {
                 CZipUnpacker reader;
                 const bool ok = reader.OpenArchive(m_archive);
                 text = reader.GetDetailedErrorMessage();
                 return ok;
             }},
            {"packer",
             [this](CString& text) {
                 CZipPacker packer;
                 const bool ok = packer.OpenArchive(m_archive);
                 text = packer.GetDetailedErrorMessage();
                 return ok;
             }},
            {"restore",
             [this](CString& text) {
                 return RestoreZipArchiveIfInterrupted(m_archive, &text) != ZIPUNDORESULT::Refused;
             }},
        };
    }

    CScratchFolder m_scratch;
    const CString m_shared = m_scratch / L"shared";
    const CString m_archive = m_scratch / L"shared/v.zip";
    const CString m_record = m_scratch / L"shared/.~v.zip.vesk-undo";
    std::string m_original;
    std::string m_theirs;
    struct stat m_status {};
};

struct PLANTCASE
{
    const char* what;
    const wchar_t* why; // in the refusal text
    bool bNeedsRoot;    // another account takes part
    std::function<bool(const std::string& record, const std::string& forged)> plant;
};

} // namespace

TEST_F(ZipUndoTrustTest, ARecordThisAccountDidNotWriteIsLeftAloneAndRefusesTheOpen)
{
    const std::string forged = ForgedRecord(m_status, m_theirs);
    const std::string archive = m_archive.ToUtf8();
    const PLANTCASE cases[] = {
        {"another account's record", L"was not written by this account", true,
         [](const std::string& record, const std::string& bytes) {
             return AsNobody([&] { return WriteNew(record, bytes, 0600); });
         }},
        {"a link to a record of ours", L"is a symbolic link", false,
         [this](const std::string& record, const std::string& bytes) {
             const std::string target = (m_scratch / L"ours.rec").ToUtf8();
             return WriteNew(target, bytes, 0600) && ::symlink(target.c_str(), record.c_str()) == 0;
         }},
        {"a record others may read and write", L"has mode 0666, not 0600", false,
         [](const std::string& record, const std::string& bytes) { return WriteNew(record, bytes, 0666); }},
        {"a folder", L"is a folder", false,
         [](const std::string& record, const std::string&) { return ::mkdir(record.c_str(), 0700) == 0; }},
        {"a record of ours beside another account's archive", L"does not belong to the owner of the archive", true,
         [archive](const std::string& record, const std::string& bytes) {
             return ::chown(archive.c_str(), kNobody, kNobody) == 0 && WriteNew(record, bytes, 0600);
         }},
    };
    const bool bRoot = ::geteuid() == 0;
    int skipped = 0;
    for (const PLANTCASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bNeedsRoot && !bRoot) {
            ++skipped;
            continue;
        }
        ASSERT_TRUE(c.plant(m_record.ToUtf8(), forged));
        struct stat planted {};
        ASSERT_EQ(::lstat(m_record.ToUtf8().c_str(), &planted), 0);
        for (auto& [name, open] : Openers()) {
            SCOPED_TRACE(name);
            CString text;
            EXPECT_FALSE(open(text));
            EXPECT_NE(text.Find(m_record), -1) << text.ToUtf8();
            EXPECT_NE(text.Find(c.why), -1) << text.ToUtf8();
            EXPECT_TRUE(CScratchFolder::ReadFile(m_archive) == m_original);
            struct stat after {};
            ASSERT_EQ(::lstat(m_record.ToUtf8().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, planted.st_ino);
        }
        // Cleared for the next case (a sticky folder lets root do it).
        if (S_ISDIR(planted.st_mode))
            ::rmdir(m_record.ToUtf8().c_str());
        else
            ::unlink(m_record.ToUtf8().c_str());
        ASSERT_EQ(::chown(archive.c_str(), ::geteuid(), ::getegid()), 0);
    }
    if (skipped)
        GTEST_SKIP() << "the cases with another account (nobody) need root to switch accounts; " << skipped
                     << " left out";
}

// The record writer never writes through, or over, what another account put
// at the record's name: the change is refused with a text that names it.
TEST_F(ZipUndoTrustTest, TheWriterRefusesWhatStandsAtTheRecordsName)
{
    const std::string record = m_record.ToUtf8();
    const std::string target = (m_scratch / L"kept.txt").ToUtf8();
    ASSERT_TRUE(WriteNew(target, "keep", 0600));
    ASSERT_EQ(::symlink(target.c_str(), record.c_str()), 0);
    CFileHandle archive;
    ASSERT_TRUE(archive.Open(m_archive, CFileHandle::modeReadWrite));
    CString refusal;
    EXPECT_FALSE(WriteZipUndoRecord(m_archive, archive, 0, refusal));
    EXPECT_NE(refusal.Find(m_record), -1) << refusal.ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(CString::FromUtf8(target)), "keep");
    ::unlink(record.c_str());

    // Through the packer: the change fails before the archive is touched.
    if (::geteuid() == 0) {
        CZipPacker packer;
        ASSERT_TRUE(packer.OpenArchive(m_archive));
        ASSERT_TRUE(AsNobody([&] { return WriteNew(record, "planted after the open", 0600); }));
        const CString added = m_scratch.WriteFile(L"new.txt", "new");
        EXPECT_FALSE(packer.AddFileToArchive(added));
        EXPECT_NE(packer.GetDetailedErrorMessage().Find(L"was not written by this account"), -1)
            << packer.GetDetailedErrorMessage().ToUtf8();
        packer.CloseArchive();
        EXPECT_TRUE(CScratchFolder::ReadFile(m_archive) == m_original);
        EXPECT_EQ(CScratchFolder::ReadFile(m_record), "planted after the open");
        ::unlink(record.c_str());
    }

    // An old record of ours (a looser mode left by hand) is replaced, 0600.
    ASSERT_TRUE(WriteNew(record, "old", 0644));
    EXPECT_TRUE(WriteZipUndoRecord(m_archive, archive, 0, refusal)) << refusal.ToUtf8();
    struct stat made {};
    ASSERT_EQ(::lstat(record.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
}

// Our own record still puts the archive back, through every road.
TEST_F(ZipUndoTrustTest, ARecordOfOursStillRestores)
{
    for (auto& [name, open] : Openers()) {
        SCOPED_TRACE(name);
        {
            CFileHandle archive;
            ASSERT_TRUE(archive.Open(m_archive, CFileHandle::modeReadWrite));
            CString refusal;
            ASSERT_TRUE(WriteZipUndoRecord(m_archive, archive, 0, refusal)) << refusal.ToUtf8();
            // A change cut off halfway: the same file, other bytes.
            ASSERT_TRUE(archive.SetLength(10) && archive.WriteAt("cut off", 7, 0));
        }
        CString text;
        EXPECT_TRUE(open(text)) << text.ToUtf8();
        EXPECT_TRUE(CScratchFolder::ReadFile(m_archive) == m_original);
        EXPECT_FALSE(ZipUndoRecordExists(m_archive));
    }
}
