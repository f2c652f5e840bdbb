// Batch extraction (UnpackFolder, UnpackArchive). The walk, every question,
// the folders, the renames and every report stay on the caller's thread in
// entry order; with more than one thread the files' data is decoded on
// workers meanwhile, each file into its temporary file beside its target.
#include "veskzipcore/zip/CZipUnpacker.h"

#include "platform/SafePath.h"
#include "veskzipcore/zip/CZipExtractJob.h"
#include "veskzipcore/zip/CZipExtractState.h"
#include "veskzipcore/zip/CZipExtractWorkers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <sched.h>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// What the jobs running at once may take for dictionaries and PPMd models.
constexpr std::size_t kDecodeMemoryBudget = std::size_t(512) << 20;
// How often the caller's thread pumps while it waits for a job.
constexpr std::chrono::milliseconds kPumpInterval(50);
// The least time between two pumps after entries that were done in time.
constexpr std::chrono::milliseconds kMinPumpGap(20);
// Entries prepared ahead of the oldest unfinished one, per thread.
constexpr std::size_t kEntriesAheadPerThread = 8;
// Entries at least this large may start before their turn.
constexpr QWORD kEarlyStartSize = QWORD(1) << 20;

// The texts of an entry whose data is damaged: a batch names the entry.
bool IsDataDamage(const CString& text)
{
    for (const wchar_t* damage : {CZipUnpacker::kErrorCrc, CZipUnpacker::kErrorDecompressing,
                                  CZipUnpacker::kErrorSignature, CZipUnpacker::kErrorAuthentication}) {
        if (text == damage)
            return true;
    }
    return false;
}

// The processors this process may run on: threads beyond them (a process
// held to a few cores) only take turns with the caller's thread.
unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

} // namespace

class CZipUnpacker::CBatchRun
{
public:
    CBatchRun(CZipUnpacker& reader, const CString& target, unsigned nThreads)
        : m_reader(reader), m_strTarget(target), m_nThreads(nThreads ? nThreads : UsableProcessors()),
          m_nWindow(kEntriesAheadPerThread * m_nThreads)
    {
    }
    ~CBatchRun() { DropAll(); }
    CBatchRun(const CBatchRun&) = delete;
    CBatchRun& operator=(const CBatchRun&) = delete;

    // Before the walk, with more than one thread: learns which paths the
    // batch's entries take (IsAlone), and the largest file entries
    // start decoding at once, so that a large entry near the end does not
    // decode alone after the rest. Only entries that ask nothing (not
    // enciphered, their target free) and that share their path with no other
    // entry of the batch (no entry of the same path or below it, no file
    // where a folder of theirs goes) start early: what lands on disk, the
    // questions and the reports stay those of the walk in entry order.
    void StartLargestEntries(const std::function<bool(const ZIPFILEFULLINFO&, CString&)>& select);
    // One entry of the batch; false when the batch ends with it.
    bool Add(const ZIPFILEFULLINFO& record, const CString& relative);
    // Ends the entries still open; the batch's result and detailed text.
    bool Finish();

private:
    struct ITEM
    {
        ENTRYRESULT result = ENTRYRESULT::Done;
        CString strEntry; // the entry's path in the archive
        CString strError;
        bool bReplaceCancelled = false;
        std::unique_ptr<CZipExtractJob> job; // with bRunning: decoding on a worker
        bool bRunning = false;
    };

    // How often a path is taken in the batch (by an entry or as a folder of
    // one), and whether a file entry takes it; by hash, so that a collision
    // only makes an entry take the slower, asking way.
    struct USE
    {
        unsigned nUses = 0;
        bool bFile = false;
    };
    bool IsAlone(const CString& clean) const
    {
        const auto use = m_uses.find(std::hash<std::wstring_view>{}(std::wstring_view(clean.str())));
        return use != m_uses.end() && use->second.nUses == 1;
    }

    struct CANDIDATE
    {
        std::size_t nOrdinal; // among the entries of the batch
        ZIPFILEFULLINFO record;
        CString strClean; // the cleaned relative path
        WALKPOINT point;
    };

    bool AddParallel(const ZIPFILEFULLINFO& record, const CString& relative);
    void StartEarly(const CANDIDATE& candidate);
    bool Submit(ITEM& item);
    void Prepare(const ZIPFILEFULLINFO& record, const CString& relative, ITEM& item, bool& bStopped);
    bool IsWaitedFor(const CString& fullPath) const;
    bool Retire();
    bool RetireAll();
    void WaitForJob(CZipExtractJob& job, bool& bInterrupted);
    bool Fold(const ITEM& item);
    void DropAll();
    void TakeError(ITEM& item) const
    {
        if (m_reader.IsDetailedError())
            item.strError = m_reader.GetDetailedErrorMessage();
    }

    CZipUnpacker& m_reader;
    const CString m_strTarget;
    const unsigned m_nThreads;
    const std::size_t m_nWindow;
    std::unique_ptr<CZipExtractWorkers> m_pWorkers;
    std::deque<ITEM> m_pending;              // in entry order
    std::unordered_map<std::size_t, ITEM> m_early; // started before their turn, by ordinal
    std::size_t m_nOrdinal = 0;              // of the entry Add gets next
    std::unordered_map<std::size_t, USE> m_uses; // from StartLargestEntries
    std::unordered_set<CString> m_inFlight;  // targets of the files not yet renamed
    bool m_bHandled = false;
    bool m_bFailed = false;
    bool m_bPumped = false; // m_lastPump holds the last pump of the run
    std::chrono::steady_clock::time_point m_lastPump;
    CString m_strFirstError;
};

bool CZipUnpacker::CBatchRun::Add(const ZIPFILEFULLINFO& record, const CString& relative)
{
    m_bHandled = true;
    ++m_nOrdinal;
    if (m_nThreads > 1)
        return AddParallel(record, relative);
    // One after the other: each entry ends before the next begins.
    m_reader.ClearDetailedError();
    ITEM item;
    item.strEntry = record.strPath;
    item.result = record.bIsFolder ? ENTRYRESULT::Done : m_reader.PrepareEntry(record, 1);
    if (item.result == ENTRYRESULT::Done)
        item.result = m_reader.UnpackBatchEntry(record, m_strTarget, relative);
    TakeError(item);
    return Fold(item);
}

bool CZipUnpacker::CBatchRun::AddParallel(const ZIPFILEFULLINFO& record, const CString& relative)
{
    ITEM item;
    if (const auto early = m_early.find(m_nOrdinal - 1); early != m_early.end()) {
        item = std::move(early->second);
        m_early.erase(early);
        m_inFlight.insert(item.job->strFullPath);
    } else {
        item.strEntry = record.strPath;
        bool bStopped = false;
        Prepare(record, relative, item, bStopped);
        if (bStopped)
            return false;
    }
    if (item.result == ENTRYRESULT::Done && item.job && !item.bRunning) {
        if (Submit(item)) {
            m_inFlight.insert(item.job->strFullPath);
        } else {
            // No thread to be had: this entry is decoded here, as it comes.
            m_reader.m_bAborted = 0;
            m_reader.BeginEntryProgress(record.strFileName);
            item.job->Run(m_reader.m_pExtract->decoder, m_reader.m_fileArchive, [&](QWORD written) {
                m_reader.UpdateProgress(written, record.qwSize, CString());
                return !m_reader.PumpAndCheck();
            });
            item.job->bShown = false; // shown already
            m_reader.ClearDetailedError();
            item.result = m_reader.EndEntryFile(*item.job);
            TakeError(item);
        }
    }
    const bool goOn = item.result != ENTRYRESULT::Cancelled;
    m_pending.push_back(std::move(item));
    // End what is ready at the front, and wait when too much is ahead: then
    // one sleep until the entry half a window on has finished, not one per
    // entry, and the entries up to it end in order.
    std::size_t limit = m_nWindow;
    if (m_pending.size() > m_nWindow) {
        limit = m_nWindow / 2;
        ITEM& mark = m_pending[m_pending.size() - 1 - limit];
        if (mark.bRunning)
            m_pWorkers->WaitFor(*mark.job, kPumpInterval);
    }
    while (!m_pending.empty() &&
           (!m_pending.front().bRunning || m_pending.front().job->bFinished || m_pending.size() > limit)) {
        if (!Retire())
            return false;
    }
    // A Cancel at this entry's question ends the batch once the entries
    // before it have ended.
    return goOn || RetireAll();
}

bool CZipUnpacker::CBatchRun::Submit(ITEM& item)
{
    if (!m_pWorkers)
        m_pWorkers = std::make_unique<CZipExtractWorkers>(m_nThreads, m_reader.m_fileArchive, kDecodeMemoryBudget);
    item.bRunning = m_pWorkers->Submit(*item.job);
    return item.bRunning;
}

void CZipUnpacker::CBatchRun::StartLargestEntries(const std::function<bool(const ZIPFILEFULLINFO&, CString&)>& select)
{
    if (m_nThreads < 2)
        return;
    const std::hash<std::wstring_view> hashOf;
    std::vector<CANDIDATE> candidates; // the largest, largest first
    std::size_t ordinal = 0;
    m_reader.WalkEntries([&](const ZIPFILEFULLINFO& record) {
        CString relative, clean;
        if (!select(record, relative))
            return true;
        const std::size_t at = ordinal++;
        if (!CleanEntryPath(relative, clean))
            return true;
        const std::wstring_view path(clean.str());
        USE& own = m_uses[hashOf(path)];
        ++own.nUses;
        own.bFile = own.bFile || !record.bIsFolder;
        for (std::size_t slash = path.find(L'/'); slash != std::wstring_view::npos; slash = path.find(L'/', slash + 1))
            ++m_uses[hashOf(path.substr(0, slash))].nUses;
        // The entries of the first window start at once anyway.
        if (record.bIsFolder || at < m_nWindow || record.qwSize < kEarlyStartSize || (record.dwFlags & 0x1))
            return true;
        if (candidates.size() == m_nThreads && record.qwSize <= candidates.back().record.qwSize)
            return true;
        const auto place = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const CANDIDATE& c) { return c.record.qwSize < record.qwSize; });
        candidates.insert(place, CANDIDATE{at, record, clean, m_reader.GetWalkPoint()});
        if (candidates.size() > m_nThreads)
            candidates.pop_back();
        return true;
    });
    for (const CANDIDATE& candidate : candidates) {
        const std::wstring_view path(candidate.strClean.str());
        bool alone = IsAlone(candidate.strClean);
        for (std::size_t slash = path.find(L'/'); alone && slash != std::wstring_view::npos;
             slash = path.find(L'/', slash + 1))
            alone = !m_uses[hashOf(path.substr(0, slash))].bFile;
        if (alone)
            StartEarly(candidate);
    }
    m_reader.ClearDetailedError();
}

// An entry started before its turn, as Prepare would start it at its turn;
// anything short of a free target and a running job leaves the entry to its
// turn (where it meets the same failure or question in entry order).
void CZipUnpacker::CBatchRun::StartEarly(const CANDIDATE& candidate)
{
    m_reader.SetWalkPoint(candidate.point);
    m_reader.ClearDetailedError();
    if (m_reader.PrepareEntry(candidate.record, 1) != ENTRYRESULT::Done ||
        !m_reader.CreateTargetFolders(m_reader.m_pExtract->folder, m_strTarget, GetParentPath(candidate.strClean)))
        return;
    const std::shared_ptr<CSafeFolder> folder = m_reader.m_pExtract->folder.GetFolder();
    if (!folder || !folder->IsFree(GetFileNamePart(candidate.strClean)))
        return;
    ITEM item;
    item.strEntry = candidate.record.strPath;
    item.result = m_reader.StartEntryFile(candidate.record, m_strTarget, candidate.strClean, item.job,
                                          item.bReplaceCancelled, true);
    if (item.result != ENTRYRESULT::Done || !Submit(item)) {
        if (item.job)
            item.job->Discard();
        return;
    }
    m_early.emplace(candidate.nOrdinal, std::move(item));
}

// Everything of a file entry up to its decoding, on this thread: the
// record and password prompts, the folders, the replace rule, the cipher
// and the temporary file.
void CZipUnpacker::CBatchRun::Prepare(const ZIPFILEFULLINFO& record, const CString& relative, ITEM& item,
                                      bool& bStopped)
{
    m_reader.ClearDetailedError();
    item.result = record.bIsFolder ? ENTRYRESULT::Done : m_reader.PrepareEntry(record, 1);
    if (item.result != ENTRYRESULT::Done) {
        TakeError(item);
        return;
    }
    CString clean;
    if (!CleanEntryPath(relative, clean)) {
        item.result = m_reader.FailEntry(RefusedEntryPathText(relative, kErrorUnsafeName));
        TakeError(item);
        return;
    }
    // A file still on its way to this entry's path, or to a folder on it,
    // ends first: the folders and the replace rule then see the disk as they
    // would one entry after the other.
    if (IsWaitedFor(JoinPath(m_strTarget, clean)) && !RetireAll()) {
        bStopped = true;
        return;
    }
    m_reader.ClearDetailedError();
    const CString folders = record.bIsFolder ? clean : GetParentPath(clean);
    if (!m_reader.CreateTargetFolders(m_reader.m_pExtract->folder, m_strTarget, folders)) {
        item.result = m_reader.FailFolderStep();
        TakeError(item);
        return;
    }
    if (record.bIsFolder) {
        m_reader.KeepCreatedFolder(m_strTarget, clean);
        return;
    }
    item.result = m_reader.StartEntryFile(record, m_strTarget, clean, item.job, item.bReplaceCancelled, IsAlone(clean));
    if (item.result != ENTRYRESULT::Done) {
        TakeError(item);
        item.job->Discard();
    }
}

bool CZipUnpacker::CBatchRun::IsWaitedFor(const CString& fullPath) const
{
    if (m_inFlight.empty())
        return false;
    for (int slash = fullPath.Find(L'/', m_strTarget.GetLength()); slash >= 0;
         slash = fullPath.Find(L'/', slash + 1)) {
        if (slash > 0 && m_inFlight.count(fullPath.Left(slash)))
            return true;
    }
    return m_inFlight.count(fullPath) != 0;
}

// Waits for a running job while the progress window shows it, pumping and
// asking the interruption question as the sequential decoder would after
// each block.
void CZipUnpacker::CBatchRun::WaitForJob(CZipExtractJob& job, bool& bInterrupted)
{
    bInterrupted = false;
    for (;;) {
        const bool finished = m_pWorkers->WaitFor(job, kPumpInterval);
        if (finished && !job.bProgressed)
            return; // no block written: nothing to report, no pump
        m_reader.UpdateProgress(job.qwWritten, job.record.qwSize, CString());
        // A pump of a GUI's event loop costs more than a small file: after
        // an entry that was done when its turn came, the loop is pumped only
        // when the last pump is kMinPumpGap ago (a Stop pressed meanwhile
        // waits that long); a stop already posted is taken at once.
        const auto now = std::chrono::steady_clock::now();
        if (finished && m_bPumped && now - m_lastPump < kMinPumpGap) {
            bInterrupted = m_reader.CheckWithoutPump();
            return;
        }
        m_bPumped = true;
        m_lastPump = now;
        if (m_reader.PumpAndCheck()) {
            bInterrupted = true;
            return;
        }
        if (finished)
            return;
    }
}

bool CZipUnpacker::CBatchRun::Retire()
{
    ITEM& item = m_pending.front();
    if (item.job && item.job->bShown) {
        m_reader.m_bAborted = 0;
        m_reader.BeginEntryProgress(item.job->record.strFileName);
    }
    if (item.bRunning) {
        CZipExtractJob& job = *item.job;
        bool bInterrupted = false;
        WaitForJob(job, bInterrupted);
        if (bInterrupted) {
            // Yes to the interruption: this entry leaves no trace, and the
            // ones after it are dropped unfinished.
            m_pWorkers->CancelAll();
            while (!m_pWorkers->WaitFor(job, kPumpInterval)) {
            }
            job.result = CZipExtractJob::RESULT::Stopped;
        }
        m_inFlight.erase(job.strFullPath);
        item.bRunning = false;
        m_reader.ClearDetailedError();
        item.result = m_reader.EndEntryFile(job);
        TakeError(item);
    }
    const ITEM done = std::move(item);
    m_pending.pop_front();
    if (!Fold(done)) {
        DropAll();
        return false;
    }
    return true;
}

bool CZipUnpacker::CBatchRun::RetireAll()
{
    while (!m_pending.empty()) {
        if (!Retire())
            return false;
    }
    return true;
}

// An entry's end as the batch counts it, in entry order; false ends the batch.
bool CZipUnpacker::CBatchRun::Fold(const ITEM& item)
{
    if (item.bReplaceCancelled)
        m_reader.m_bAborted = 1;
    if (item.result == ENTRYRESULT::Failed || item.result == ENTRYRESULT::Cancelled || m_reader.m_bAborted) {
        m_bFailed = true;
        if (m_strFirstError.IsEmpty())
            m_strFirstError = IsDataDamage(item.strError) ? FormatEntryDamageText(item.strEntry, item.strError)
                                                          : item.strError;
    }
    return item.result != ENTRYRESULT::Cancelled && !m_reader.m_bAborted;
}

// The entries after the one that ended the batch: stopped, their files removed.
void CZipUnpacker::CBatchRun::DropAll()
{
    if (m_pWorkers)
        m_pWorkers->CancelAll();
    auto drop = [&](ITEM& item) {
        if (item.bRunning) {
            while (!m_pWorkers->WaitFor(*item.job, kPumpInterval)) {
            }
        }
        if (item.job)
            item.job->Discard();
    };
    for (ITEM& item : m_pending)
        drop(item);
    for (auto& [ordinal, item] : m_early)
        drop(item);
    m_pending.clear();
    m_early.clear();
    m_inFlight.clear();
}

bool CZipUnpacker::CBatchRun::Finish()
{
    RetireAll();
    // Entries started early whose turn never came (the batch ended before them).
    DropAll();
    m_reader.SetDetailedError(m_strFirstError);
    if (!m_bHandled && !m_bFailed)
        m_reader.SetDetailedError(kErrorNotFound);
    return m_reader.EndUnpackRun(m_bHandled && !m_bFailed);
}

bool CZipUnpacker::RunBatch(const CString& target,
                            const std::function<bool(const ZIPFILEFULLINFO&, CString&)>& select)
{
    ClearDetailedError();
    if (!IsArchiveOpen())
        return Fail(kErrorOpeningFile);
    BeginUnpackRun();
    CBatchRun run(*this, target, m_nThreads);
    run.StartLargestEntries(select);
    const bool stopped = WalkEntries([&](const ZIPFILEFULLINFO& record) {
        CString relative;
        return !select(record, relative) || run.Add(record, relative);
    });
    const bool done = run.Finish();
    // The entries before damage in the central directory are written; the
    // run still fails with the damage text.
    if (!stopped && IsDamaged() && !m_bAborted) {
        SetDetailedError(GetDamageText());
        return false;
    }
    return done;
}
