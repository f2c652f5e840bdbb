/*
 * Walks folders or archives and hands each match to the callbacks as a CFileInfo. Walk lists a
 * folder tree and calls a visitor for every file. FindFiles tests those names against the file
 * mask, while FindArchives sends them through SearchFileByMode, which reports the archive itself
 * or has SearchInArchive read its entries. Begin must run before each new search, since a stop
 * left over from the last one would end the walk at once. All the loops share m_bStopped, which
 * CheckInterrupt sets, so one confirmed stop unwinds the recursion and the archive loop alike.
 */
#include "veskzip/finder/FindSearch.h"

#include "platform/FileSystem.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"

#include <algorithm>
#include <cwctype>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// These texts are both the labels in the dialog's mode list and the values that SearchFileByMode
// compares, so label and value change together.
const wchar_t* const CFindSearch::kModeArchives = L"Search of archives";
const wchar_t* const CFindSearch::kModeFilesInArchives = L"Search of files in archives";
const wchar_t* const CFindSearch::kModeBoth = L"Search of archives and files in them";

namespace {

// Case-sensitive. A text shorter than the prefix does not match: "docs" does not start with
// "docs/".
bool StartsWith(const CString& text, const CString& prefix)
{
    return text.str().compare(0, prefix.str().size(), prefix.str()) == 0;
}

CString NameOf(const CString& path)
{
    const int slash = path.ReverseFind(L'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

} // namespace

// Matches the whole name against "*" and "?" without regard to case. Blanks around the name are
// skipped, but those in the mask count. An empty mask or name matches nothing.
bool CFindSearch::MatchMask(CString mask, CString name)
{
    const std::wstring& m = mask.str();
    const std::wstring& n = name.str();
    if (m.empty() || n.empty())
        return false;
    std::size_t begin = 0;
    std::size_t end = n.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(n[begin])))
        ++begin;
    while (end > begin && std::iswspace(static_cast<wint_t>(n[end - 1])))
        --end;
    auto same = [](wchar_t a, wchar_t b) {
        return a == b || std::towupper(static_cast<wint_t>(a)) == std::towupper(static_cast<wint_t>(b));
    };
    std::size_t mi = 0;
    std::size_t ni = begin;
    // One remembered star is enough: a later "*" replaces it, because whatever the earlier one
    // took can stay as it is.
    std::size_t star = std::wstring::npos; // the last "*" met
    std::size_t starName = 0;              // where the name stood after it
    while (ni < end) {
        if (mi < m.size() && m[mi] == L'*') {
            star = mi++;
            starName = ni;
        } else if (mi < m.size() && (m[mi] == L'?' || same(m[mi], n[ni]))) {
            ++mi;
            ++ni;
        } else if (star != std::wstring::npos) {
            // On a mismatch the last star takes one more character and the rest of the mask is
            // tried again. With "*.zip" and "a.zip.zip", the first ".zip" uses up the mask at
            // position 5, so matching resumes from position 2 and succeeds with the second ".zip".
            mi = star + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up; stars left in the mask match nothing, so "a*" accepts "a". Any other
    // remainder means failure.
    while (mi < m.size() && m[mi] == L'*')
        ++mi;
    return mi == m.size();
}

void CFindSearch::Begin()
{
    m_bStopRequested = false;
    m_bStopped = false;
    m_arrUnreadArchives.clear();
    // Starting the interval now holds back the first timed progress report until a full interval
    // has passed.
    m_lastProgress = std::chrono::steady_clock::now();
}

// Lists at most ten unread archives to keep the message short: with 12 of them, ten are named and
// "... and 2 more." follows.
CString CFindSearch::GetEndMessage(int count) const
{
    CString text;
    text.Format(L"For the given search options %d files are found.", count);
    if (m_arrUnreadArchives.empty())
        return text;
    constexpr std::size_t kShown = 10;
    text += L"\n\nThese archives could not be read:";
    for (std::size_t i = 0; i < m_arrUnreadArchives.size() && i < kShown; ++i)
        text += L"\n" + m_arrUnreadArchives[i];
    if (m_arrUnreadArchives.size() > kShown) {
        CString more;
        more.Format(L"\n... and %d more.", static_cast<int>(m_arrUnreadArchives.size() - kShown));
        text += more;
    }
    return text;
}

void CFindSearch::NoteUnreadArchive(const CString& archivePath, const CString& detail)
{
    m_arrUnreadArchives.push_back(detail.IsEmpty() ? archivePath : archivePath + L": " + detail);
}

// Called for each file or entry, yet it reports and pumps only once per interval, so that fast
// walks are not slowed by the display. Returns true once the search is stopped, and then does no
// further work.
bool CFindSearch::CheckInterrupt(const CString& path)
{
    if (m_bStopped)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastProgress >= kProgressInterval) {
        m_lastProgress = now;
        if (m_fnProgress)
            m_fnProgress(path);
        if (m_fnPump)
            m_fnPump();
    }
    // Tested after the pump, so a request that arrives during it is answered in the same call. If
    // the question is declined, or no question callback is set, the request is cleared and the
    // search goes on.
    if (m_bStopRequested && !m_bStopped) {
        if (m_fnAskInterrupt && m_fnAskInterrupt())
            m_bStopped = true;
        else
            m_bStopRequested = false;
        // The question took its time: the next path shows at once.
        m_lastProgress = std::chrono::steady_clock::time_point{};
    }
    return m_bStopped;
}

void CFindSearch::AnnouncePath(const CString& path)
{
    if (m_fnProgress)
        m_fnProgress(path);
    // Setting the time back to the clock's start makes the interval count as over, so the next
    // CheckInterrupt reports its path straight away.
    m_lastProgress = std::chrono::steady_clock::time_point{};
}

// Fills the record from the file's status, following links, so a link shows the size and times of
// its target. nNumber and nId are left as they were. Returns false when the path cannot be read in
// either way.
bool CFindSearch::FillFromDisk(CFileInfo& record, const CString& path, const CString& name, bool bQuickAccess)
{
    const std::string native = NativePath(path);
    struct statx st{};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // A dangling link or one that cannot be followed is reported as itself.
    if (::statx(AT_FDCWD, native.c_str(), 0, mask, &st) != 0 &&
        ::statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
        return false;
    record.strName = name;
    record.strPath = path;
    record.qwSize = static_cast<QWORD>(st.stx_size);
    record.timeModified = CTime(static_cast<std::int64_t>(st.stx_mtime.tv_sec));
    // Not every file system keeps a birth time; stx_mask tells whether this one supplied it.
    record.timeCreated = (st.stx_mask & STATX_BTIME) ? CTime(static_cast<std::int64_t>(st.stx_btime.tv_sec))
                                                     : record.timeModified;
    record.nInArchive = 0;
    record.bQuickAccess = bQuickAccess ? 1 : 0;
    return true;
}

// Visits the files below a folder depth first. The whole folder is read and closed before anything
// is visited, so deep recursion holds no chain of open directories and changes made during a visit
// do not disturb the listing.
void CFindSearch::Walk(const CString& folder, bool bSubfolders,
                       const std::function<void(const CString&, const CString&)>& visit)
{
    if (m_bStopped)
        return;
    const std::string native = NativePath(folder);
    const int dfd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return; // missing or no access: skipped
    // On success the stream owns the descriptor and closedir closes it; only on failure must it be
    // closed by hand.
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return;
    }
    // Names and whether each is a folder; the entry's type comes with its
    // name, so only links and file systems that do not tell are asked.
    std::vector<std::pair<std::string, bool>> items;
    while (struct dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool bFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st{};
            // A link is followed to learn whether its target is a folder. If the target is
            // missing, fstatat fails and the link is kept as a file.
            const int flags = e->d_type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
            if (::fstatat(dfd, name, &st, flags) == 0 && S_ISDIR(st.st_mode)) {
                if (e->d_type == DT_LNK)
                    continue; // a link to a folder: neither a file nor entered
                bFolder = true;
            }
        }
        items.emplace_back(name, bFolder);
    }
    ::closedir(dir);
    // Gives a repeatable order by the bytes of the names, with files and folders mixed: "B" comes
    // before "a".
    std::sort(items.begin(), items.end());
    // Adds a slash only where one is missing, so the root gives "/name" and not "//name".
    const CString prefix = folder.IsEmpty() || folder[folder.GetLength() - 1] != L'/' ? folder + L"/" : folder;
    for (const auto& [bytes, bFolder] : items) {
        if (m_bStopped)
            return;
        const CString name = CString::FromUtf8(bytes);
        if (bFolder) {
            if (bSubfolders)
                Walk(prefix + name, true, visit);
        } else {
            visit(prefix + name, name);
        }
    }
}

void CFindSearch::FindFiles(const CString& folder, bool bQuickAccess)
{
    Walk(folder, m_bFindFileSubfolders, [&](const CString& path, const CString& name) {
        // Size and times are read for hits only.
        if (MatchMask(m_strFindFileMask, name)) {
            CFileInfo record;
            if (FillFromDisk(record, path, name, bQuickAccess))
                AddFoundFile(record);
        }
        // Runs for misses as well, so a long stretch without hits still shows progress and can be
        // stopped.
        CheckInterrupt(path);
    });
}

// Tests the mask itself because FindOneFile does not; for FindFiles it repeats a test already
// passed.
void CFindSearch::AddFoundFile(const CFileInfo& record)
{
    if (MatchMask(m_strFindFileMask, record.strName) && m_fnAddFile)
        m_fnAddFile(record);
}

// The result says whether the path could be read, not whether it matched: a file that fails the
// mask still returns true.
bool CFindSearch::FindOneFile(const CString& path, bool bQuickAccess)
{
    CFileInfo record;
    if (!FillFromDisk(record, path, NameOf(path), bQuickAccess))
        return false;
    if (m_fnProgress)
        m_fnProgress(path);
    AddFoundFile(record);
    return true;
}

void CFindSearch::FindArchivesInPath(const CString& path, bool bQuickAccess)
{
    const FILESTATUS status = GetFileStatus(path);
    // A missing path goes the same way as a folder and ends quietly, because Walk skips what it
    // cannot open.
    if (!status.bExists || status.bIsFolder) {
        FindArchives(path, bQuickAccess);
        return;
    }
    CFileInfo record;
    if (!FillFromDisk(record, path, NameOf(path), bQuickAccess))
        return;
    if (m_fnProgress)
        m_fnProgress(path);
    SearchFileByMode(record);
}

void CFindSearch::FindArchives(const CString& folder, bool bQuickAccess)
{
    Walk(folder, m_bFindArchiveSubfolders, [&](const CString& path, const CString& name) {
        // Only the name, path and Quick Access flag are set here; size and times are read later,
        // and only for archives that are themselves hits.
        CFileInfo record;
        record.strName = name;
        record.strPath = path;
        record.bQuickAccess = bQuickAccess ? 1 : 0;
        SearchFileByMode(record);
        CheckInterrupt(path);
    });
}

// Filters from cheap to costly: mode, extension, mask, and only then the disk. An unknown mode
// finds nothing.
void CFindSearch::SearchFileByMode(const CFileInfo& record)
{
    const bool bArchives = m_strFindMode.CompareNoCase(kModeArchives) == 0;
    const bool bFiles = m_strFindMode.CompareNoCase(kModeFilesInArchives) == 0;
    const bool bBoth = m_strFindMode.CompareNoCase(kModeBoth) == 0;
    if (!bArchives && !bFiles && !bBoth)
        return;
    if (!IsSearchArchiveExtension(record.strName))
        return;
    // The archive mask is ignored when only files in archives are wanted; in the other two modes
    // it must match.
    if (!bFiles && !MatchMask(m_strFindArchiveMask, record.strName))
        return;
    if (bArchives) {
        CFileInfo hit;
        if (FillFromDisk(hit, record.strPath, record.strName, record.bQuickAccess != 0) && m_fnAddArchiveItem)
            m_fnAddArchiveItem(hit);
        return;
    }
    SearchInArchive(GetSearchArchiveType(record.strPath), record.strPath, record);
}

bool CFindSearch::IsSearchArchiveExtension(const CString& name) const
{
    const int dot = name.ReverseFind(L'.');
    if (dot < 0 || !m_pFormats)
        return false;
    CString extension = name.Mid(dot + 1);
    // The search in the enabled types is case-sensitive, so the extension is uppercased to suit
    // that list. Only the last part counts: "b.tar.gz" is looked up as "GZ".
    extension.MakeUpper();
    const CStringArray& enabled = m_pFormats->m_arrArchiveTypes;
    if (std::find(enabled.begin(), enabled.end(), extension) != enabled.end())
        return true;
    return IsCustomArchiveExtension(extension);
}

bool CFindSearch::IsCustomArchiveExtension(const CString& upperExtension) const
{
    return m_pFormats && m_pFormats->IsUserArchiveExtension(upperExtension);
}

int CFindSearch::GetSearchArchiveType(const CString& path) const
{
    CString archive;
    const ARCHIVEFORMAT* format = m_pFormats ? m_pFormats->FindFormat(path, &archive) : nullptr;
    // Only the file itself: a path inside an archive is no file of the walk.
    return format && archive == path ? format->nType : ARCHIVE_NONE;
}

// Reads one archive and reports the entries that match the entry mask. The Quick Access flag is
// all it takes from the record.
void CFindSearch::SearchInArchive(int type, const CString& archivePath, const CFileInfo& record)
{
    if (archivePath.IsEmpty() || !m_pFormats)
        return;
    // No row (a program file no reader takes) or a row without a reader: not an archive here.
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(m_pFormats->GetFormat(type));
    if (!reader)
        return;
    if (!reader->Open(archivePath)) {
        // Passed over, and named when the search ends.
        NoteUnreadArchive(archivePath, reader->GetDetailedError());
        return;
    }
    if (m_bShellMode)
        reader->SetShellMode();
    // The restriction to a folder matches whole components: "docs" holds
    // docs/a.txt, not docs2/a.txt.
    const CString restriction = m_bFindInArchiveFolder && !m_strFindArchiveFolder.IsEmpty()
                                    ? m_strFindArchiveFolder + L"/"
                                    : CString();
    // Folders a walk left out (and a compressed file's inner tar) are walked
    // with their own scope afterwards.
    std::deque<CString> scopes{restriction};
    while (!scopes.empty() && !m_bStopped) {
        const CString scope = scopes.front();
        scopes.pop_front();
        reader->StartWalk(scope, true);
        ARCHIVEENTRY entry;
        WALKSTEP step = WALKSTEP::End;
        while (!m_bStopped && (step = reader->NextEntry(entry)) == WALKSTEP::Entry) {
            // Entries outside the scope are dropped even if the reader returns them. An empty
            // scope lets everything through.
            if (!StartsWith(entry.strPath, scope))
                continue;
            if (entry.bHasContent) {
                const CString below = entry.bIsFolder ? entry.strPath : entry.strPath + L"/";
                // The scope's own folder can turn up in its walk; queueing it again would repeat
                // that walk without end.
                if (below != scope)
                    scopes.push_back(below);
            }
            if (entry.bIsFolder)
                continue;
            // Leaves only the inner loop; m_bStopped then ends the outer one. The step is still
            // Entry, so a stopped archive is not listed as unread.
            if (CheckInterrupt(entry.strPath))
                break;
            const CString name = NameOf(entry.strPath);
            if (!MatchMask(m_strFindEntryMask, name))
                continue;
            CFileInfo hit;
            hit.strName = name;
            // The full path joins both parts: "b.tar.gz" and the entry "b.tar/y.txt" give
            // "b.tar.gz/b.tar/y.txt".
            hit.strPath = archivePath + L"/" + entry.strPath;
            hit.qwSize = entry.qwSize;
            hit.timeModified = entry.timeModified;
            // The entry's modified time serves as its created time too.
            hit.timeCreated = entry.timeModified;
            hit.nInArchive = 1;
            hit.bQuickAccess = record.bQuickAccess;
            if (m_fnAddArchiveItem)
                m_fnAddArchiveItem(hit);
        }
        if (step == WALKSTEP::Damaged) {
            // Hits reported before the damage was met are kept; the archive is named as unread,
            // its remaining scopes are dropped, and the reader is still closed below.
            NoteUnreadArchive(archivePath, reader->GetDetailedError());
            break;
        }
    }
    reader->Close();
}
