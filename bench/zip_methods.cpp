// Compresses a mixed corpus (system headers and libraries, read at run time)
// with deflate 6 and LZMA 5, one coding per file as the ZIP writer does, and
// prints the speed; then decodes the results from memory to nowhere, as the
// reader would, and prints that speed too.
#include "veskzipcore/veskzipcore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Corpus picks the files once, and main hands the same list to Run for each method. Run keeps the
// packed results in memory because its second half decodes them from there. The coders get their
// data only through the read and write callbacks, which is how one pass reads files and the other
// reads strings and drops its output.
constexpr std::uintmax_t kCorpusLimit = 120u << 20;

// The limit is tested before each step, so the last file may carry total past it, by less than 16
// MiB. total runs on across the folders: once it is full, the remaining ones add nothing.
std::vector<std::filesystem::path> Corpus(std::uintmax_t& total)
{
    std::vector<std::filesystem::path> files;
    total = 0;
    for (const char* root : {"/usr/include", "/usr/lib/x86_64-linux-gnu", "/usr/share/doc"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator() && total < kCorpusLimit;
             it.increment(ec)) {
            // is_regular_file follows links, so links are turned away separately. An error here
            // skips one entry; increment sets ec anew, and a failure there ends the walk of this
            // root.
            if (!it->is_regular_file(ec) || it->is_symlink(ec))
                continue;
            std::uintmax_t size = it->file_size(ec);
            if (ec || size > 16u << 20)
                continue;
            files.push_back(it->path());
            total += size;
        }
    }
    return files;
}

struct CFileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void Run(const char* label, WORD method, int level, const std::vector<std::filesystem::path>& files)
{
    CZipMethodEncoder encoder;
    QWORD plain = 0;
    QWORD packed = 0;
    std::size_t failed = 0;
    struct PACKED
    {
        std::string data;
        QWORD size;
    };
    std::vector<PACKED> results;
    auto start = std::chrono::steady_clock::now();
    for (const auto& path : files) {
        std::unique_ptr<std::FILE, CFileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file)
            continue;
        ZIPCODERSTREAMS streams;
        streams.read = [&file](BYTE* buffer, std::size_t size) -> std::ptrdiff_t {
            std::size_t got = std::fread(buffer, 1, size, file.get());
            // 0 means the end of the file and -1 a read error; bytes read before an error are
            // handed over first.
            return got == 0 && std::ferror(file.get()) ? -1 : static_cast<std::ptrdiff_t>(got);
        };
        std::string out;
        streams.write = [&out](const BYTE* data, std::size_t size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        };
        std::error_code ec;
        QWORD size = std::filesystem::file_size(path, ec);
        // When the size cannot be read, the encoder is told that it is unknown instead of being
        // given the error value.
        if (encoder.Encode(method, level, streams, ec ? ZIP_CODER_UNKNOWN_SIZE : size) != ZIPCODERESULT::Ok) {
            ++failed;
            continue;
        }
        plain += encoder.GetTotals().qwPlain;
        packed += encoder.GetTotals().qwPacked;
        // out is moved only now, after Encode has finished writing to it. The plain size is kept
        // because Decode takes it.
        results.push_back({std::move(out), encoder.GetTotals().qwPlain});
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double mb = static_cast<double>(plain) / 1e6;
    // A megabyte is 10^6 bytes here. With nothing encoded the percentage prints as 0 instead of
    // dividing by zero.
    std::printf("%-10s %8.1f MB in %6.2f s: %7.1f MB/s, packed to %5.1f%%%s\n", label, mb, seconds,
                mb / seconds, plain ? 100.0 * static_cast<double>(packed) / static_cast<double>(plain) : 0.0,
                failed ? " (some files failed)" : "");

    CZipMethodDecoder decoder;
    failed = 0;
    start = std::chrono::steady_clock::now();
    for (const PACKED& p : results) {
        std::size_t pos = 0;
        ZIPCODERSTREAMS streams;
        streams.read = [&p, &pos](BYTE* buffer, std::size_t size) -> std::ptrdiff_t {
            // At the end pos equals the data size, so n is 0 and marks the end of input. Ten bytes
            // read through a buffer of four come as 4, 4, 2, then 0.
            std::size_t n = std::min(size, p.data.size() - pos);
            std::memcpy(buffer, p.data.data() + pos, n);
            pos += n;
            return static_cast<std::ptrdiff_t>(n);
        };
        streams.write = [](const BYTE*, std::size_t) { return true; };
        if (decoder.Decode(method, p.size, streams) != ZIPCODERESULT::Ok)
            ++failed;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-10s decoded in %6.2f s: %7.1f MB/s%s\n", label, seconds, mb / seconds,
                failed ? " (some files failed)" : "");
}

} // namespace

int main()
{
    std::uintmax_t total = 0;
    std::vector<std::filesystem::path> files = Corpus(total);
    std::printf("corpus: %zu files, %.1f MB\n", files.size(), static_cast<double>(total) / 1e6);
    Run("deflate 6", ZIP_METHOD_DEFLATE, 6, files);
    Run("LZMA 5", ZIP_METHOD_LZMA, 5, files);
    return 0;
}
