// Listing a 100,000-entry ZIP archive (made here by python3's zipfile)
// through the reader's walk and information texts, timed side by side with
// `unzip -l` on the same archive.
#include "veskzipcore/veskzipcore.h"

#include "BenchListing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// main builds the archive in a fresh temporary folder, then for five rounds times ListArchive in
// this process and unzip as a child process, and compares the smallest time of each. Run starts
// the child processes; a non-zero status from python3 or unzip ends the benchmark. The ratio is
// only printed and does not change the exit status.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs argv with its output sent to /dev/null; returns the exit status.
int Run(const std::vector<std::string>& args)
{
    // posix_spawnp takes writable char pointers ended by a null one. These point into args, which
    // has to outlive the call.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so it gives -1, as a failed start does; main
    // tests only for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An archive that does not open gives 0 and leaves entries as it was, so main checks the returned
// value as well as the count.
std::size_t ListArchive(const CString& path, std::size_t& entries)
{
    CZipUnpacker reader;
    if (!reader.OpenArchive(path))
        return 0;
    return bench::ListWithTexts<CZipUnpacker, ZIPFILEFULLINFO>(reader, L"dir042", CString(), entries);
}

} // namespace

int main()
{
    const int kEntries = 100000;
    char folderTemplate[] = "/tmp/vesk-bench-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string archive = folder + "/listing.zip";
    // After -c, sys.argv[1] is the archive and sys.argv[2] the count. For i = 1234 the entry is
    // dir234/sub10/file001234.txt, and its content is the formatted text three times over, since %
    // is applied before *.
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(int(sys.argv[2])):\n"
        "        z.writestr('dir%03d/sub%02d/file%06d.txt' % (i % 500, i % 17, i), b'entry %d ' % i * 3)\n";
    if (Run({"python3", "-c", script, archive, std::to_string(kEntries)}) != 0) {
        std::fprintf(stderr, "could not make the archive with python3\n");
        return 1;
    }

    // Best of five of each, alternating, so both see the same cache.
    double ours = 1e300, theirs = 1e300;
    std::size_t listed = 0, bytes = 0;
    const CString path = CString(archive.c_str());
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        bytes = ListArchive(path, listed);
        ours = std::min(ours, Milliseconds(start));
        start = Clock::now();
        if (Run({"unzip", "-l", archive}) != 0) {
            std::fprintf(stderr, "unzip -l failed\n");
            return 1;
        }
        theirs = std::min(theirs, Milliseconds(start));
    }
    // Removed before the count is checked, so that a wrong count leaves no folder behind either.
    Run({"rm", "-rf", folder});
    if (listed != static_cast<std::size_t>(kEntries) || bytes == 0) {
        std::fprintf(stderr, "listed %zu of %d entries\n", listed, kEntries);
        return 1;
    }
    const double ratio = ours / theirs;
    std::printf("zip listing: %d entries, reader %.1f ms, unzip -l %.1f ms, ratio %.2f (target <= 2.00) %s\n",
                kEntries, ours, theirs, ratio, ratio <= 2.0 ? "ok" : "SLOWER THAN TARGET");
    return 0;
}
