// Fuzz target: the gzip, bzip2 and xz readers over one input each: open, the
// walk into an inner tar (made in a scratch temporary folder), both records,
// LocateFile, IsFolder and the information texts.
#include "FuzzInput.h"
#include "FuzzWalk.h"
#include "platform/UserFolders.h"
#include "veskzipcore/veskzipcore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

CString g_temp;
char g_cache[] = "/tmp/vesk-fuzz-cache.XXXXXX";

void RemoveCache()
{
    DeleteFolderContents(CString(g_cache));
    ::rmdir(g_cache);
}

template <typename READER, typename FULL>
void Exercise(const CString& path)
{
    READER reader;
    if (!reader.OpenArchive(path))
        return;
    WalkAndDescribe<GZIPFILESHORTINFO, FULL>(reader);
    reader.SetShellMode();
    (void)reader.GetArchiveOutputInfo();
    reader.CloseArchive();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The tar copies go to a scratch cache folder, never the user's.
    if (!::mkdtemp(g_cache))
        std::abort();
    std::atexit(RemoveCache);
    ::setenv("XDG_CACHE_HOME", g_cache, 1);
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
