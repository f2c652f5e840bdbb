/*
 * Keeps one note file per process listing the folders where it may leave files, and later deletes
 * what dead processes left there. Noting turns a folder into an open descriptor, skips it if its
 * device and inode are already known, and appends its absolute path to the note. The process-wide
 * state behind this is used under its lock, after a check for a fork. Sweeping reads the notes,
 * sorts their writers into running and dead by process id and start time, then goes through the
 * folders of the dead ones, matching file names against the process id.
 */
#include "platform/LeftoverFiles.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr char kNotesFolderName[] = "Vesk-ZIP.Pending";
constexpr char kMark[] = ".vesk-";
constexpr char kRecordHead[] = ".~";
constexpr char kRecordTail[] = ".vesk-undo";
// A note holds folder paths; a larger one is not ours.
constexpr off_t kMaxNoteSize = 64 * 1024 * 1024;

// The start time of a process (clock ticks since boot, field 22 of its
// stat); 0 when it does not run (a zombie writes nothing more) or cannot be
// read.
unsigned long long ProcessStartTime(pid_t pid, uid_t* owner = nullptr)
{
    // The file's size is not asked for: one read of up to 1023 bytes has to reach field 22. A
    // process that ends between open and read gives no text and counts as not running.
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    struct stat st {};
    const bool stated = owner && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (n <= 0)
        return 0;
    if (stated)
        *owner = st.st_uid;
    text[n] = '\0';
    // The name in parentheses may hold blanks and ")": fields count from the last one.
    const char* p = std::strrchr(text, ')');
    // The state letter is field 3, two characters after the last ")".
    if (!p || p[1] != ' ' || p[2] == 'Z' || p[2] == 'X')
        return 0;
    // Starts at ")" in field 2, and each blank opens the next field. The blank before field 22
    // ends the loop after one more step, so p stands on the first digit of the start time.
    for (int field = 2; field < 22 && *p; ++p)
        if (*p == ' ')
            ++field;
    return std::strtoull(p, nullptr, 10);
}

// The notes folder, made private to the user when missing; -1 when it is
// not a real folder of the user (never followed through a link).
int OpenNotesFolder(bool bCreate)
{
    const CString base = GetUserTempPath();
    if (base.IsEmpty())
        return -1;
    const std::string path = NativePath(base) + "/" + kNotesFolderName;
    if (bCreate && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    // Owner and mode are checked on this descriptor rather than on the path, so the folder checked
    // is the one later used. A mode such as 0755 has bits in 077 and is cut to 0700; if that
    // fails, the folder is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes "4321-900" apart into pid 4321 and start 900; the whole name must match, so "." and ".."
// drop out here too. errno is cleared first because the conversions set it only on overflow. pid
// is written only on success, start possibly before a failure.
bool ParseNoteName(const char* name, pid_t& pid, unsigned long long& start)
{
    char* end = nullptr;
    errno = 0;
    const long long p = std::strtoll(name, &end, 10);
    if (end == name || *end != '-' || p <= 0 || p > 0x7fffffff || errno != 0)
        return false;
    const char* s = end + 1;
    start = std::strtoull(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0)
        return false;
    pid = static_cast<pid_t>(p);
    return true;
}

// The state of this process's note. A forked child starts its own.
struct NOTESTATE
{
    std::mutex lock;
    pid_t owner = 0;
    int noteFd = -1;
    std::set<std::pair<dev_t, ino_t>> folders;
    std::set<std::string> paths;

    // Must run under the lock before the state is used. Closing the inherited descriptor leaves
    // the parent's own open, and clearing both sets makes the child note its folders again under
    // its own id. The initial owner 0 matches no process, so the first call also lands here.
    void ResetAfterFork()
    {
        if (owner == ::getpid())
            return;
        if (noteFd >= 0)
            ::close(noteFd);
        noteFd = -1;
        folders.clear();
        paths.clear();
        owner = ::getpid();
    }
};

NOTESTATE& State()
{
    static NOTESTATE* state = new NOTESTATE; // used until the process ends
    return *state;
}

// Opens the note on the first call and keeps the descriptor for later ones. Each path ends in a
// zero byte, the one character besides "/" that no file name can hold, so line breaks in folder
// names do no harm.
bool WriteNote(NOTESTATE& state, const std::string& folder)
{
    if (state.noteFd < 0) {
        const int notes = OpenNotesFolder(true);
        if (notes < 0)
            return false;
        const std::string name =
            std::to_string(::getpid()) + "-" + std::to_string(ProcessStartTime(::getpid()));
        state.noteFd = ::openat(notes, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        ::close(notes);
        struct stat st {};
        if (state.noteFd >= 0 &&
            (::fstat(state.noteFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            ::close(state.noteFd);
            state.noteFd = -1;
        }
        if (state.noteFd < 0)
            return false;
    }
    // One write per folder: appended whole even when two threads note at once.
    const std::string record = folder + '\0';
    return ::write(state.noteFd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
}

bool NoteOpenFolder(NOTESTATE& state, int folderFd)
{
    struct stat st {};
    if (::fstat(folderFd, &st) != 0)
        return false;
    // Device and inode identify the folder, so two paths leading to the same one cost a single
    // record.
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (state.folders.count(key))
        return true;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folderFd);
    // readlink adds no terminator, so the path is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0 || path[0] != '/')
        return false;
    if (!WriteNote(state, std::string(path, static_cast<std::size_t>(n))))
        return false;
    // Remembered only after the write succeeded, so a failed note is tried again on the next call.
    state.folders.insert(key);
    return true;
}

std::vector<std::string> ReadNote(int notes, const char* name)
{
    std::vector<std::string> folders;
    // O_NONBLOCK keeps the open from waiting should the name be a pipe; the regular file check
    // below then turns it away.
    const int fd = ::openat(notes, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return folders;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= kMaxNoteSize) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    std::set<std::string> seen;
    // Splits at the zero bytes, keeping absolute paths once each in their first order. For example
    // "/a", zero, "/b", zero, "/c" yields "/a" and "/b".
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break; // a record cut off by the kill
        std::string folder = text.substr(at, end - at);
        if (!folder.empty() && folder[0] == '/' && seen.insert(folder).second)
            folders.push_back(std::move(folder));
        at = end + 1;
    }
    return folders;
}

bool Before(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes what the dead process pid left in folder; bFolderLive: a running
// process noted the folder too (its undo records may be in use).
int SweepFolder(const std::string& folder, pid_t pid, bool bFolderLive, const struct timespec& start)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::string archive;
        // A temporary name carries the process id, so it can be taken even from a folder a running
        // process uses. An undo record names no process, hence the bFolderLive test.
        const bool bTemporary = IsTemporaryNameOf(name, pid);
        const bool bRecord = !bTemporary && !bFolderLive && IsUndoRecordName(name, archive);
        if (!bTemporary && !bRecord)
            continue;
        struct stat st {};
        // The change time must lie strictly before the start of the sweep; a file with an equal or
        // later time stays.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid() ||
            !Before(st.st_ctim, start))
            continue;
        const bool bLinkTemporary = name.find(".vesk-link-") != std::string::npos;
        if (!(S_ISREG(st.st_mode) || (bLinkTemporary && S_ISLNK(st.st_mode))))
            continue;
        struct stat archiveStatus {};
        // Only ENOENT proves the archive gone. Any other error, such as a refused access, keeps
        // the record.
        if (bRecord && (::fstatat(fd, archive.c_str(), &archiveStatus, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT))
            continue;
        doomed.push_back(name);
    }
    int removed = 0;
    // Deleting waits until the listing is done, because changing a folder while reading it can
    // disturb which entries are returned. fd belongs to dir by now and stays open until closedir.
    for (const std::string& name : doomed)
        if (::unlinkat(fd, name.c_str(), 0) == 0)
            ++removed;
    ::closedir(dir);
    return removed;
}

} // namespace

std::string MakeTemporaryName(const char* prefix)
{
    // One generator per thread needs no lock. With the prefix ".vesk-copy-" process 4321 gets
    // ".vesk-copy-4321-" and 12 characters out of 36.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 12; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

bool NoteLeftoverFolder(int folderFd)
{
    NOTESTATE& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.ResetAfterFork();
    return NoteOpenFolder(state, folderFd);
}

bool NoteLeftoverFolder(const CString& folder)
{
    const std::string path = folder.IsEmpty() ? std::string(".") : NativePath(folder);
    NOTESTATE& state = State();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.ResetAfterFork();
    // A relative path names another folder once the current one changes.
    const bool bAbsolute = path[0] == '/';
    if (bAbsolute && state.paths.count(path))
        return true;
    // O_PATH suffices for fstat and the /proc link, and needs no read permission on the folder
    // itself.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = NoteOpenFolder(state, fd);
    ::close(fd);
    if (ok && bAbsolute)
        state.paths.insert(path);
    return ok;
}

bool IsTemporaryNameOf(const std::string& name, pid_t pid)
{
    const std::string id = std::to_string(pid) + "-";
    // Tries every mark, since the user's own part of the name may contain one. In
    // ".vesk-copy-4321-ab" the mark ends at 6, the word moves p to 11, and "4321-" matches there
    // with "ab" left over. The dash in id keeps process 43 from matching 4321.
    for (std::size_t at = name.find(kMark); at != std::string::npos; at = name.find(kMark, at + 1)) {
        std::size_t p = at + sizeof kMark - 1;
        // An optional word ("copy-", "unpack-", "link-"), then the id.
        std::size_t word = p;
        while (word < name.size() && name[word] >= 'a' && name[word] <= 'z')
            ++word;
        if (word > p && word < name.size() && name[word] == '-')
            p = word + 1;
        if (name.compare(p, id.size(), id) == 0 && p + id.size() < name.size())
            return true;
    }
    return false;
}

bool IsUndoRecordName(const std::string& name, std::string& archive)
{
    const std::size_t head = sizeof kRecordHead - 1, tail = sizeof kRecordTail - 1;
    // The length test demands at least one character between head and tail, so they cannot overlap
    // and the archive name is never empty. ".~a.zip.vesk-undo" gives "a.zip"; on false, archive is
    // left alone.
    if (name.size() <= head + tail || name.compare(0, head, kRecordHead) != 0 ||
        name.compare(name.size() - tail, tail, kRecordTail) != 0)
        return false;
    archive = name.substr(head, name.size() - head - tail);
    return true;
}

int SweepLeftoverFiles()
{
    const int notes = OpenNotesFolder(false);
    if (notes < 0)
        return 0;
    // Taken before any note is read, so files made while the sweep runs are not older than it.
    struct timespec start {};
    ::clock_gettime(CLOCK_REALTIME, &start);
    DIR* dir = ::fdopendir(notes);
    if (!dir) {
        ::close(notes);
        return 0;
    }
    std::map<std::string, pid_t> dead; // note name → its process
    std::set<std::string> liveFolders;
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        unsigned long long started = 0;
        if (!ParseNoteName(entry->d_name, pid, started))
            continue;
        uid_t owner = 0;
        // A note with this process's own id always counts as running. For the note "4321-900", a
        // process 4321 started at 5000 keeps it if it belongs to the same user; under another user
        // the writer counts as dead.
        const unsigned long long now = pid == ::getpid() ? started : ProcessStartTime(pid, &owner);
        if (now == started || (now != 0 && owner == ::geteuid())) {
            // Running, or its id taken by another process of this user whose
            // names would hold the same id: kept for a later sweep.
            for (std::string& folder : ReadNote(notes, entry->d_name))
                liveFolders.insert(std::move(folder));
            continue;
        }
        dead.emplace(entry->d_name, pid);
    }
    int removed = 0;
    // Starts only once all notes are sorted: a running process's note may be listed after a dead
    // one's, and its folders must be known before undo records are judged. Each note is removed
    // after its folders, so an interrupted sweep finds it again.
    for (const auto& [note, pid] : dead) {
        for (const std::string& folder : ReadNote(notes, note.c_str()))
            removed += SweepFolder(folder, pid, liveFolders.count(folder) != 0, start);
        ::unlinkat(notes, note.c_str(), 0);
    }
    ::closedir(dir);
    return removed;
}

// Builds the path without creating or checking the folder; empty when there is no base folder.
CString GetLeftoverNotesFolder()
{
    const CString base = GetUserTempPath();
    return base.IsEmpty() ? CString() : JoinPath(base, CString::FromUtf8(kNotesFolderName));
}
