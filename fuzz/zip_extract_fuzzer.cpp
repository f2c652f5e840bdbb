// Fuzz target: the ZIP reader's extraction. One input taken as an archive
// file; every entry is extracted into a scratch folder with the password
// "secret" (so the ciphers, the decoders and the checks after them run),
// and the folder is emptied again.
#include "FuzzInput.h"
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Answers every question without a window: the password, replace all, never
// interrupt.
class CFuzzHost : public IEngineHost
{
public:
    int ConfirmReplace(const REPLACEQUESTION&) override { return REPLACE_YESTOALL; }
    int ConfirmUpdate(const UPDATEQUESTION&) override { return REPLACE_NO; }
    int AskPassword(const CString&, CString& password) override
    {
        password = L"secret";
        return PASSWORD_OK;
    }
    int ConfirmPasswordFiles(const PASSWORDFILESQUESTION&) override { return PASSWORDFILES_SKIP; }
    int AskArchivePassword(CString& password, const CString&) override
    {
        password = L"secret";
        return PASSWORD_OK;
    }
    int MessageBox(const CString&, const CString&, UINT) override { return IDNO; }
    std::unique_ptr<CWnd> CreateCopyProgress() override { return nullptr; }
};

struct FUZZSETUP
{
    std::filesystem::path scratch;
    CFuzzHost host;
};

FUZZSETUP& Setup()
{
    static FUZZSETUP* setup = [] {
        auto* s = new FUZZSETUP;
        char folder[] = "/tmp/vesk-fuzz-extract-XXXXXX";
        if (mkdtemp(folder))
            s->scratch = folder;
        SetEngineHost(&s->host);
        // An entry that expands without end is cut by the file-size limit:
        // the write fails (EFBIG) instead of filling the disk.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{64u << 20, 64u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(Setup().scratch, error);
        });
        return s;
    }();
    return *setup;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FUZZSETUP& setup = Setup();
    const CString path = WriteFuzzInput(data, size);
    if (setup.scratch.empty() || path.IsEmpty())
        return 0;

    CZipUnpacker reader;
    if (reader.OpenArchive(path)) {
        const CString target = CString(setup.scratch.c_str());
        if (!reader.UnpackArchive(target))
            (void)reader.GetDetailedErrorMessage();
        // The single-entry way too, for the first entry.
        ZIPFILESHORTINFO first;
        if (reader.FindFile() && (reader.FindNextFileW(), reader.GetFileShortInfo(first)) && !first.bIsFolder)
            (void)reader.UnpackFile(first.strPath, target);
        reader.CloseArchive();
    }
    // Empty the scratch folder (links are removed, never followed).
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(setup.scratch, error))
        std::filesystem::remove_all(item.path(), error);
    return 0;
}
