// Fuzz target: the gzip, bzip2 and xz readers over one input each: open, the
// walk into an inner tar (made in a scratch temporary folder), both records,
// LocateFile, IsFolder and the information texts.
#include "FuzzInput.h"
#include "platform/UserFolders.h"
#include "veskzipcore/veskzipcore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

CString g_temp;

template <typename READER, typename FULL>
void Exercise(const CString& path)
{
    READER reader;
    if (!reader.OpenArchive(path))
        return;
    std::vector<CString> some;
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        GZIPFILESHORTINFO shortInfo;
        FULL fullInfo;
        if (!reader.GetFileShortInfo(shortInfo) || !reader.GetFileFullInfo(fullInfo))
            break;
        if (some.size() < 4)
            some.push_back(fullInfo.strPath);
    }
    (void)reader.GetArchiveOutputInfo();
    for (const CString& entry : some) {
        if (reader.LocateFile(entry)) {
            FULL located;
            (void)reader.GetFileFullInfo(located);
        }
        (void)reader.GetFileOutputInfo(entry);
        (void)reader.IsFolder(entry);
        const int slash = entry.ReverseFind(L'/');
        if (slash > 0)
            (void)reader.GetFolderOutputInfo(entry.Left(slash));
    }
    reader.SetShellMode();
    (void)reader.GetArchiveOutputInfo();
    reader.CloseArchive();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The tar copies go to a scratch cache folder, never the user's.
    static char folder[] = "/tmp/vesk-fuzz-cache.XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    ::setenv("XDG_CACHE_HOME", folder, 1);
    g_temp = JoinPath(GetUserTempPath(), L"Vesk-ZIP.Temp");
    if (!PreparePrivateFolder(g_temp, false))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString path = WriteFuzzInput(data, size);
    if (path.IsEmpty())
        return 0;
    Exercise<CGZipUnpacker, GZIPFILEFULLINFO>(path);
    Exercise<CBZip2Unpacker, BZIP2FILEFULLINFO>(path);
    Exercise<CXzUnpacker, XZFILEFULLINFO>(path);
    DeleteFolderContents(g_temp);
    return 0;
}
