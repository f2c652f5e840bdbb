// The RAR reader against libarchive's own tool and 7z: extracting a stored
// RAR 5 archive of the bench corpus (written by the tests' generator) side by
// side with `bsdtar -xf`, and listing a 20,000-entry RAR through the walk and
// the information texts side by side with `7z l`.
#include "BenchCorpus.h"

#include "platform/CTime.h"
#include "veskzipadd/veskzipadd.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Writes the manifest of make_rar.py for every file below root (folders as
// entries after their files) and runs it.
bool MakeRar(const fs::path& root, const fs::path& archive)
{
    const fs::path manifest = archive.string() + ".json";
    std::ofstream out(manifest);
    out << "[";
    bool first = true;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = item.path().lexically_relative(root).string();
        out << (first ? "" : ",") << "{\"name\":\"" << name << "\"";
        if (item.is_directory())
            out << ",\"dir\":true}";
        else
            out << ",\"src\":\"" << item.path().string() << "\"}";
        first = false;
    }
    out << "]";
    out.close();
    return bench::Run("python3 '" VESK_MAKE_RAR "' 5 '" + archive.string() + "' < '" + manifest.string() +
                      "' > /dev/null") == 0;
}

std::size_t ListArchive(const CString& path, std::size_t& entries)
{
    CRarUnpacker reader;
    if (!reader.OpenArchive(path)) {
        std::fprintf(stderr, "open failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
        return 0;
    }
    std::wstring listing;
    entries = 0;
    bool more = reader.FindFile();
    while (more) {
        more = reader.FindNextFileW();
        RARFILEFULLINFO record;
        if (!reader.GetFileFullInfo(record))
            break;
        CString line;
        line.Format(L"%9s  %s  %s\n",
                    FormatOfNumber64((static_cast<std::uint64_t>(record.dwSizeHigh) << 32) | record.dwSizeLow),
                    FormatTimeInUserLocale(DosDateTimeToTm(record.dwDosDateTime), L"%x %X"), record.strPath);
        listing += line.str();
        ++entries;
    }
    listing += reader.GetArchiveOutputInfo().str();
    listing += reader.GetFolderOutputInfo(L"dir042").str();
    listing += reader.GetFileOutputInfo(L"dir099/file019999.txt").str();
    reader.CloseArchive();
    return listing.size();
}

} // namespace

int main()
{
    char folderTemplate[] = "/tmp/vesk-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderTemplate;

    // Extraction of the corpus.
    bench::MakeCorpus(folder / "corpus");
    const fs::path archive = folder / "corpus.rar";
    if (!MakeRar(folder / "corpus", archive)) {
        std::fprintf(stderr, "could not write the RAR archive\n");
        return 1;
    }
    double ours = 1e300, theirs = 1e300;
    const CString target = CString::FromUtf8((folder / "ours").string());
    for (int round = 0; round < 3; ++round) {
        bench::Run("rm -rf '" + (folder / "ours").string() + "' '" + (folder / "theirs").string() + "' && mkdir '" +
                   (folder / "ours").string() + "' '" + (folder / "theirs").string() + "'");
        auto start = std::chrono::steady_clock::now();
        CRarUnpacker reader;
        if (!reader.OpenArchive(CString::FromUtf8(archive.string())) || !reader.UnpackArchive(target)) {
            std::fprintf(stderr, "extraction failed: %s\n", reader.GetDetailedErrorMessage().ToUtf8().c_str());
            return 1;
        }
        ours = std::min(ours, bench::Seconds(start));
        start = std::chrono::steady_clock::now();
        if (bench::Run("bsdtar -xf '" + archive.string() + "' -C '" + (folder / "theirs").string() + "'") != 0) {
            std::fprintf(stderr, "bsdtar -xf failed\n");
            return 1;
        }
        theirs = std::min(theirs, bench::Seconds(start));
    }
    if (bench::Run("diff -r '" + (folder / "ours").string() + "' '" + (folder / "theirs").string() + "'") != 0) {
        std::fprintf(stderr, "the extracted trees differ\n");
        return 1;
    }
    const double extractRatio = ours / theirs;
    std::printf("RAR extraction: archive %ju bytes, bsdtar -xf %.3f s, reader %.3f s, ratio %.2f (target <= 1.20) %s\n",
                static_cast<std::uintmax_t>(fs::file_size(archive)), theirs, ours, extractRatio,
                extractRatio <= 1.2 ? "ok" : "SLOWER THAN TARGET");
    bench::Run("rm -rf '" + (folder / "ours").string() + "' '" + (folder / "theirs").string() + "' '" +
               (folder / "corpus").string() + "' '" + archive.string() + "'");

    // Listing 20,000 entries.
    const int kFiles = 19900;
    const fs::path source = folder / "listing";
    for (int i = 0; i < kFiles; ++i) {
        const fs::path dir = source / ("dir" + std::to_string(100 + i % 100).substr(1));
        if (i < 100)
            fs::create_directories(dir);
        char name[32];
        std::snprintf(name, sizeof name, "file%06d.txt", i);
        std::ofstream(dir / name) << "entry " << i;
    }
    const fs::path listingArchive = folder / "listing.rar";
    if (!MakeRar(source, listingArchive)) {
        std::fprintf(stderr, "could not write the listing archive\n");
        return 1;
    }
    const std::string list = "7z l '" + listingArchive.string() + "' > /dev/null 2>&1";
    double oursList = 1e300, theirsList = 1e300;
    std::size_t listed = 0, bytes = 0;
    const CString path = CString::FromUtf8(listingArchive.string());
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        bytes = ListArchive(path, listed);
        oursList = std::min(oursList, bench::Seconds(start) * 1000.0);
        start = std::chrono::steady_clock::now();
        if (bench::Run(list) != 0) {
            std::fprintf(stderr, "7z l failed\n");
            return 1;
        }
        theirsList = std::min(theirsList, bench::Seconds(start) * 1000.0);
    }
    bench::Run("rm -rf '" + folder.string() + "'");
    if (listed != static_cast<std::size_t>(kFiles + 100) || bytes == 0) {
        std::fprintf(stderr, "listed %zu of %d entries\n", listed, kFiles + 100);
        return 1;
    }
    const double listRatio = oursList / theirsList;
    std::printf("RAR listing: %zu entries, reader %.1f ms, 7z l %.1f ms, ratio %.2f (target <= 2.00) %s\n", listed,
                oursList, theirsList, listRatio, listRatio <= 2.0 ? "ok" : "SLOWER THAN TARGET");
    return 0;
}
