// Packing the extraction benchmark's corpus (system headers and libraries,
// at least 150 MB in 5,000 files): deflate level 6 against `zip -q -6 -r`
// (the same zlib) and LZMA level 5 against 7z's ZIP writer, run both with
// its defaults (several files compressed in parallel) and with -mmt2 (two
// threads, as our one-entry-at-a-time LZMA with its two-thread match finder)
// and with -mmt1 (one thread: the speed of one encoder).
// Ours is timed two ways: one AddFileToArchiveFolder call per file (the
// archive is complete on disk after each call, so the central directory is
// rewritten each time) and the folder-walk path (directory written once).
#include "BenchCorpus.h"
#include "veskzipcore/veskzipcore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Seconds;
using bench::MakeCorpus;
using bench::Run;

// The walk path of the folder add: each file appended, the directory written
// once by the close.
class CWalkPacker : public CZipPacker
{
public:
    bool Add(const CString& file, const CString& entry) { return FastPackFile(file, entry) == ADDRESULT::Added; }
};

std::vector<fs::path> CorpusFiles(const fs::path& corpus)
{
    std::vector<fs::path> files;
    for (auto& item : fs::recursive_directory_iterator(corpus))
        if (item.is_regular_file())
            files.push_back(fs::relative(item.path(), corpus));
    std::sort(files.begin(), files.end());
    return files;
}

INIPACK Settings(int method, int level)
{
    INIPACK ini;
    ini.bFastAppend = 1;
    ini.nMethod = method;
    ini.nLevel = level;
    return ini;
}

double PackPerCall(const fs::path& corpus, const std::vector<fs::path>& files, const fs::path& archive,
                   const INIPACK& ini)
{
    fs::remove(archive);
    auto start = std::chrono::steady_clock::now();
    CZipPacker packer;
    bool ok = packer.CreateArchive(CString::FromUtf8(archive.string()));
    packer.SetIni(ini);
    for (const fs::path& file : files) {
        INIPACK one = ini;
        // The entry keeps the path below the corpus: the file without its
        // folder, put below the archive folder of its relative parent.
        one.bFilesWithoutPaths = 1;
        packer.SetIni(one);
        ok = ok && packer.AddFileToArchiveFolder(CString::FromUtf8((corpus / file).string()),
                                                 CString::FromUtf8(file.parent_path().string()));
    }
    ok = packer.CloseArchive() && ok;
    const double t = Seconds(start);
    return ok ? t : -1;
}

double PackWalk(const fs::path& corpus, const std::vector<fs::path>& files, const fs::path& archive,
                const INIPACK& ini)
{
    fs::remove(archive);
    auto start = std::chrono::steady_clock::now();
    CWalkPacker packer;
    bool ok = packer.CreateArchive(CString::FromUtf8(archive.string()));
    packer.SetIni(ini);
    for (const fs::path& file : files)
        ok = ok && packer.Add(CString::FromUtf8((corpus / file).string()), CString::FromUtf8(file.string()));
    ok = packer.CloseArchive() && ok;
    const double t = Seconds(start);
    return ok ? t : -1;
}

double Timed(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (Run(command) != 0)
        return -1;
    return Seconds(start);
}

bool Tested(const fs::path& archive)
{
    return Run("7z t '" + archive.string() + "' > /dev/null") == 0;
}

std::uintmax_t Size(const fs::path& p)
{
    std::error_code ec;
    return fs::file_size(p, ec);
}

} // namespace

int main()
{
    char templ[] = "/tmp/vesk-bench-pack.XXXXXX";
    if (!::mkdtemp(templ))
        return 1;
    const fs::path dir = templ;
    const fs::path corpus = dir / "corpus";
    MakeCorpus(corpus);
    const std::vector<fs::path> files = CorpusFiles(corpus);
    std::printf("corpus: %zu files\n", files.size());
    // Warm the page cache so that every run reads from memory.
    Run("cat $(find '" + corpus.string() + "' -type f) > /dev/null 2>&1");
    bool ok = true;

    const std::string cd = "cd '" + corpus.string() + "' && ";
    const double zipTime = Timed(cd + "zip -q -6 -r ../zip6.zip .");
    const double walk6 = PackWalk(corpus, files, dir / "walk6.zip", Settings(8, 6));
    const double call6 = PackPerCall(corpus, files, dir / "call6.zip", Settings(8, 6));
    ok = ok && Tested(dir / "walk6.zip") && Tested(dir / "call6.zip");
    std::printf("deflate 6: zip -q -6 -r %.2f s (%ju bytes)\n", zipTime, Size(dir / "zip6.zip"));
    std::printf("           ours, walk   %.2f s (%ju bytes)  ratio %.2f (target <= 1.05)\n", walk6,
                Size(dir / "walk6.zip"), walk6 / zipTime);
    std::printf("           ours, per call %.2f s             ratio %.2f\n", call6, call6 / zipTime);

    const double z7 = Timed(cd + "7z a -bd -tzip -mm=LZMA -mx5 ../7z5.zip . > /dev/null");
    const double z7mt2 = Timed(cd + "7z a -bd -tzip -mm=LZMA -mx5 -mmt2 ../7z5mt2.zip . > /dev/null");
    const double z7mt1 = Timed(cd + "7z a -bd -tzip -mm=LZMA -mx5 -mmt1 ../7z5mt1.zip . > /dev/null");
    const double walk5 = PackWalk(corpus, files, dir / "walk5.zip", Settings(14, 5));
    ok = ok && Tested(dir / "walk5.zip");
    std::printf("LZMA 5:    7z (default threads) %.2f s (%ju bytes)\n", z7, Size(dir / "7z5.zip"));
    std::printf("           7z -mmt2             %.2f s (%ju bytes)\n", z7mt2, Size(dir / "7z5mt2.zip"));
    std::printf("           7z -mmt1             %.2f s\n", z7mt1);
    std::printf("           ours, walk           %.2f s (%ju bytes)\n", walk5, Size(dir / "walk5.zip"));
    std::printf("           ratio to 7z %.2f, to 7z -mmt2 %.2f (target <= 1.1)\n", walk5 / z7, walk5 / z7mt2);
    std::printf("archives pass 7z t: %s\n", ok ? "yes" : "NO");
    fs::remove_all(dir);
    return ok && walk6 > 0 && call6 > 0 && walk5 > 0 ? 0 : 1;
}
