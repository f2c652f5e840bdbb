#include "veskzipcore/common/EntryFileWriting.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

CString MakeTemporaryEntryName(const char* prefix)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix;
    for (int i = 0; i < 12; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return CString::FromUtf8(name);
}

std::int64_t KernelCopyRange(int in, QWORD offset, int out, std::size_t size)
{
    loff_t from = static_cast<loff_t>(offset);
    ssize_t n;
    do {
        n = ::copy_file_range(in, &from, out, nullptr, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        return -2;
    return n;
}
