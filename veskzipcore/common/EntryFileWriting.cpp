#include "veskzipcore/common/EntryFileWriting.h"

#include "platform/SafePath.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::int64_t CopyRange(int in, QWORD offset, int out, loff_t* outOffset, std::size_t size)
{
    loff_t from = static_cast<loff_t>(offset);
    ssize_t n;
    do {
        n = ::copy_file_range(in, &from, out, outOffset, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        return -2;
    return n;
}

// The process id tells a later extraction whether the writer is still alive.
constexpr char kTempPrefix[] = ".vesk-unpack-";
constexpr char kTempSuffix[] = ".tmp";
constexpr int kNameAttempts = 16;

CString TemporaryName()
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = kTempPrefix + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 10; ++i)
        name += digits[random() % (sizeof digits - 1)];
    name += kTempSuffix;
    return CString::FromUtf8(name);
}

} // namespace

std::int64_t KernelCopyRange(int in, QWORD offset, int out, std::size_t size)
{
    return CopyRange(in, offset, out, nullptr, size);
}

std::int64_t KernelCopyRange(int in, QWORD offset, int out, QWORD outOffset, std::size_t size)
{
    loff_t to = static_cast<loff_t>(outOffset);
    return CopyRange(in, offset, out, &to, size);
}

bool CEntryFileWriter::IsLeftoverName(const std::string& name)
{
    const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
        return false;
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix)
        return false;
    pid_t pid = 0;
    for (std::size_t i = prefix; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 100000000)
            return false;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool CEntryFileWriter::CreateNamed(CFileHandle& file, mode_t permissions)
{
    m_folder->NoteLeftovers();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        m_strTempName = TemporaryName();
        if (m_folder->CreateFile(m_strTempName, file, permissions))
            return true;
        if (errno != EEXIST)
            break;
    }
    m_strTempName.Empty();
    return false;
}

bool CEntryFileWriter::Create(const std::shared_ptr<CSafeFolder>& folder, const CString& name, mode_t permissions)
{
    Discard();
    if (!folder || name.IsEmpty() || name.Find(L'/') >= 0) {
        errno = EINVAL;
        return false;
    }
    m_folder = folder;
    m_strName = name;
    // Unnamed, when the system can: nothing to clean up after a kill, and
    // the folder is changed once (by the name) instead of twice.
    if (m_folder->CreateUnnamedFile(m_file, permissions)) {
        m_bUnnamed = true;
        return true;
    }
    return CreateNamed(m_file, permissions);
}

bool CEntryFileWriter::CreateLink(const std::shared_ptr<CSafeFolder>& folder, const CString& name)
{
    Discard();
    if (!folder || name.IsEmpty() || name.Find(L'/') >= 0) {
        errno = EINVAL;
        return false;
    }
    const int fd = ::memfd_create("vesk-link", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    m_folder = folder;
    m_strName = name;
    m_file = CFileHandle(fd);
    m_bLink = true;
    return true;
}

bool CEntryFileWriter::ReadLinkText(std::string& text)
{
    const std::int64_t size = m_file.GetLength();
    if (size < 0)
        return false;
    if (static_cast<std::uint64_t>(size) > kMaxEntryLinkText) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.assign(static_cast<std::size_t>(size), '\0');
    if (m_file.ReadAt(text.data(), text.size(), 0) != size)
        return false;
    // The system keeps a link's text up to its first NUL: such a text, or
    // none at all, makes no link.
    if (text.empty() || text.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return true;
}

bool CEntryFileWriter::SetModifiedTime(std::int64_t seconds, long nanoseconds)
{
    if (m_bLink)
        return m_file.IsOpen(); // a link's time is never set through it
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = nanoseconds;
    return m_file.IsOpen() && ::futimens(m_file.GetDescriptor(), times) == 0;
}

bool CEntryFileWriter::Finish()
{
    if (m_bLink)
        return m_file.IsOpen();
    if (m_bUnnamed || !m_file.IsOpen())
        return m_bUnnamed || !m_strTempName.IsEmpty();
    return m_file.Close() || DiscardFailed();
}

bool CEntryFileWriter::DiscardFailed()
{
    const int error = errno;
    Discard();
    errno = error;
    return false;
}

bool CEntryFileWriter::Commit()
{
    if (!m_folder || !Finish())
        return false;
    if (m_bLink) {
        std::string text;
        if (!ReadLinkText(text) || !PlaceEntryLink(*m_folder, m_strName, text))
            return DiscardFailed();
        Discard();
        return true;
    }
    if (m_bUnnamed) {
        if (m_folder->NameUnnamedFile(m_file, m_strName)) {
            m_bUnnamed = false;
            if (m_file.Close())
                return true;
            // Data that may not have reached the disk: no file rather than a doubtful one.
            const int error = errno;
            m_folder->Delete(m_strName);
            errno = error;
            return false;
        }
        // Something stands at the name: a temporary name beside it, then the
        // rename over it. Where no name can be given at all, a named copy serves.
        bool named = false;
        if (errno == EEXIST) {
            for (int attempt = 0; attempt < kNameAttempts && !named; ++attempt) {
                m_strTempName = TemporaryName();
                named = m_folder->NameUnnamedFile(m_file, m_strTempName);
            }
        } else {
            named = CopyToNamedFile();
        }
        if (!named)
            m_strTempName.Empty();
        m_bUnnamed = false;
        if (!named || !m_file.Close())
            return DiscardFailed();
    }
    // Through the folder's descriptor: a full path longer than the system
    // takes still renames, and a failed rename still removes the file.
    if (m_folder->Rename(m_strTempName, m_strName)) {
        m_strTempName.Empty();
        m_folder.reset();
        return true;
    }
    return DiscardFailed();
}

bool CEntryFileWriter::CopyToNamedFile()
{
    struct stat st{};
    CFileHandle named;
    if (::fstat(m_file.GetDescriptor(), &st) != 0 || !CreateNamed(named, 0600))
        return false;
    std::vector<BYTE> block(256 * 1024);
    bool ok = true;
    // Only the data, hole by hole: a sparse file stays sparse (where the
    // system cannot tell holes, all of the file is data).
    const int fd = m_file.GetDescriptor();
    const auto size = static_cast<QWORD>(st.st_size);
    for (QWORD at = 0; ok && at < size;) {
        const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            ok = errno == ENXIO; // nothing but a hole up to the end
            break;
        }
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        ok = hole > data;
        for (at = static_cast<QWORD>(data); ok && at < static_cast<QWORD>(hole);) {
            const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(block.size(), static_cast<QWORD>(hole) - at));
            const std::int64_t got = m_file.ReadAt(block.data(), want, at);
            ok = got > 0 && named.WriteAt(block.data(), static_cast<std::size_t>(got), at);
            at += got > 0 ? static_cast<QWORD>(got) : 0;
        }
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ok = ok && named.SetLength(size) && ::fchmod(named.GetDescriptor(), st.st_mode & 07777) == 0 &&
         ::futimens(named.GetDescriptor(), times) == 0 && named.Close();
    if (!ok) {
        named.Close();
        m_folder->Delete(m_strTempName);
        m_strTempName.Empty();
    }
    return ok;
}

void CEntryFileWriter::Discard()
{
    // An unnamed file goes with its descriptor.
    m_file.Close();
    if (m_folder && !m_strTempName.IsEmpty())
        m_folder->Delete(m_strTempName);
    m_strTempName.Empty();
    m_bUnnamed = false;
    m_bLink = false;
    m_folder.reset();
}

namespace {

// Makes name with make(name), or, where something stands there, makes a
// temporary name and renames it over name.
bool PlaceByRename(const CSafeFolder& folder, const CString& name, const std::function<int(const char*)>& make)
{
    const int fd = folder.GetDescriptor();
    if (fd < 0 || name.IsEmpty() || name.Find(L'/') >= 0) {
        errno = EINVAL;
        return false;
    }
    // A free name is taken at once; only a replacement goes the long way.
    const std::string native = name.ToUtf8();
    if (make(native.c_str()) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    std::string temporary;
    folder.NoteLeftovers();
    for (int attempt = 0;; ++attempt) {
        temporary = TemporaryName().ToUtf8();
        if (make(temporary.c_str()) == 0)
            break;
        if (errno != EEXIST || attempt + 1 >= kNameAttempts)
            return false;
    }
    if (::renameat(fd, temporary.c_str(), fd, native.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(fd, temporary.c_str(), 0);
        errno = error;
        return false;
    }
    // A rename between two names of one file leaves both: the temporary goes.
    ::unlinkat(fd, temporary.c_str(), 0);
    return true;
}

} // namespace

bool PlaceEntryLink(const CSafeFolder& folder, const CString& name, const std::string& text)
{
    if (text.empty() || text.size() > kMaxEntryLinkText || text.find('\0') != std::string::npos) {
        errno = text.size() > kMaxEntryLinkText ? ENAMETOOLONG : EINVAL;
        return false;
    }
    return PlaceByRename(folder, name, [&](const char* temporary) {
        return ::symlinkat(text.c_str(), folder.GetDescriptor(), temporary);
    });
}

bool PlaceEntryHardLink(const CSafeFolder& source, const CString& sourceName, const CSafeFolder& folder,
                        const CString& name)
{
    if (source.GetDescriptor() < 0 || sourceName.IsEmpty() || sourceName.Find(L'/') >= 0) {
        errno = EINVAL;
        return false;
    }
    const std::string from = sourceName.ToUtf8();
    return PlaceByRename(folder, name, [&](const char* temporary) {
        return ::linkat(source.GetDescriptor(), from.c_str(), folder.GetDescriptor(), temporary, 0);
    });
}

ENTRYFILE WriteEntryFile(CSafeWriteFolder& folder, const CString& name,
                         const std::function<bool(CFileHandle&)>& copy, std::int64_t modified, int permissions,
                         mode_t umask)
{
    CEntryFileWriter writer;
    const auto mode = static_cast<mode_t>(permissions);
    if (!writer.Create(folder.GetFolder(), name, permissions >= 0 ? mode : 0666))
        return ENTRYFILE::NotCreated;
    if (!copy(writer.File()))
        return ENTRYFILE::NotCopied;
    // A change of mode costs a journalled inode update per file: only where
    // the umask took bits away at the creation.
    if ((permissions >= 0 && (mode & umask) != 0 && ::fchmod(writer.File().GetDescriptor(), mode) != 0) ||
        !writer.SetModifiedTime(modified) || !writer.Commit())
        return ENTRYFILE::NotFinished;
    return ENTRYFILE::Written;
}
