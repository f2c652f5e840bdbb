#include "veskzipcore/common/EntryFileWriting.h"

#include "platform/SafePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

ENTRYFILE WriteEntryFile(CSafeWriteFolder& folder, const CString& name,
                         const std::function<bool(CFileHandle&)>& copy, std::int64_t modified, int permissions)
{
    CFileHandle file;
    CString writing;
    bool inPlace = false;
    if (!folder.CreateFileOrTemporary(name, file, writing, inPlace))
        return ENTRYFILE::NotCreated;
    auto discard = [&](ENTRYFILE result) {
        file.Close();
        folder.Delete(writing);
        return result;
    };
    if (!copy(file))
        return discard(ENTRYFILE::NotCopied);

    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified);
    times[1].tv_nsec = 0;
    if ((permissions >= 0 && ::fchmod(file.GetDescriptor(), static_cast<mode_t>(permissions)) != 0) ||
        ::futimens(file.GetDescriptor(), times) != 0 || !file.Close())
        return discard(ENTRYFILE::NotFinished);
    if (!inPlace && !folder.Rename(writing, name)) {
        folder.Delete(writing);
        return ENTRYFILE::NotFinished;
    }
    return ENTRYFILE::Written;
}
