// ZIP writer: the files of a folder walk compressed by several threads at
// once. The calling thread walks the folder, opens each file and checks it
// (as the one-at-a-time way does), and queues it; worker threads compress
// and encrypt each queued file into a spool of its own; the calling thread
// then writes the entries in the walk's order: the local header (complete,
// as the one-at-a-time way leaves it after the data), the spooled data and
// the central record. Progress, the interruption question and the texts of
// failed items come on the calling thread in the same order, so the archive
// and everything the caller sees is what one thread would have given.
// A deflate file of more than one piece (CZipMethodEncoder::DeflatePiece) is
// not one worker's: once it is open, its pieces go to every worker, and the
// worker that brings back the next piece in order joins it to the spool,
// with the cipher and the CRC, so the bytes are those one thread writes.
#include "veskzipcore/zip/CZipPacker.h"
#include "veskzipcore/zip/CZipPackerEntry.h"

#include "veskzipcore/zip/ZipCentralDirectory.h"
#include "veskzipcore/zip/ZipFormat.h"
#include "veskzipcore/zip/ZipMethodEncoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

// What a spool keeps in memory before the rest goes to its temporary file.
constexpr std::size_t kSpoolMemory = std::size_t(4) << 20;
// The walk runs ahead of the writer by at most this many items per worker
// (an item waiting for a worker holds no data), and while the spools that
// wait to be written hold less than this much memory: a large file at the
// front does not leave the other workers idle, and memory stays bounded.
constexpr std::size_t kItemsAheadPerWorker = 1024;
constexpr std::size_t kWaitingMemory = std::size_t(64) << 20;
// Files of at least this size are started as soon as the walk has listed
// them, the largest first, by at most half of the workers, while the spools
// that wait hold less than half of that memory: the last large file of a
// folder no longer finishes alone long after the others. The rest go in
// the walk's order.
constexpr QWORD kEarlyStartSize = QWORD(1) << 20;
// The coders at work share a quarter of the machine's memory, at least
// kMinEncodeMemory (a file is started beyond it only when no other is being
// packed); a worker's coders are made anew after a file whose coding took
// more than kKeptEncoderMemory.
constexpr std::size_t kMinEncodeMemory = std::size_t(512) << 20;
constexpr std::size_t kKeptEncoderMemory = std::size_t(64) << 20;
// Pieces of one deflate file handed out ahead of the one to be joined next,
// per worker: the pieces that wait for their turn stay few.
constexpr std::size_t kPiecesAheadPerWorker = 4;
constexpr std::size_t kPiece = CZipMethodEncoder::kDeflatePiece;
constexpr std::size_t kPieceDictionary = CZipMethodEncoder::kDeflateDictionary;
constexpr std::size_t kNoPiece = ~std::size_t(0);

std::size_t GetEncodeMemoryBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMinEncodeMemory;
    return std::max(kMinEncodeMemory, static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize));
}
// How long the calling thread waits for a worker before it pumps the
// message queue again: a stop is seen well within 0.1 s.
constexpr auto kPumpInterval = std::chrono::milliseconds(40);

// The data of one entry: up to kSpoolMemory bytes in memory, the rest in an
// unlinked temporary file beside the archive (it goes with its descriptor,
// also when the process is killed).
class CEntrySpool
{
public:
    explicit CEntrySpool(const std::string& folder) : m_folder(folder) {}

    bool Write(const BYTE* data, std::size_t size)
    {
        const std::size_t room = kSpoolMemory - std::min(kSpoolMemory, m_memory.size());
        const std::size_t take = std::min(room, size);
        m_memory.insert(m_memory.end(), data, data + take);
        data += take;
        size -= take;
        if (size == 0)
            return true;
        if (!m_file.IsOpen() && !OpenFile())
            return false;
        if (!m_file.WriteAt(data, size, m_qwFile))
            return false;
        m_qwFile += size;
        return true;
    }

    QWORD GetSize() const { return m_memory.size() + m_qwFile; }
    std::size_t GetMemorySize() const { return m_memory.size(); }

    // Room for the local header in front of the data, so that a small entry
    // goes to the archive in one write.
    void Reserve(std::size_t size) { m_memory.assign(size, 0); }
    BYTE* GetFront() { return m_memory.data(); }

    // Hands the data to sink in blocks of at most buffer's size.
    bool CopyTo(const std::function<bool(const BYTE*, std::size_t)>& sink, std::vector<BYTE>& buffer)
    {
        for (std::size_t at = 0; at < m_memory.size(); at += ZIP_CODER_BLOCK) {
            if (!sink(m_memory.data() + at, std::min(ZIP_CODER_BLOCK, m_memory.size() - at)))
                return false;
        }
        buffer.resize(ZIP_CODER_BLOCK);
        for (QWORD at = 0; at < m_qwFile;) {
            const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(buffer.size(), m_qwFile - at));
            if (m_file.ReadAt(buffer.data(), want, at) != static_cast<std::int64_t>(want) || !sink(buffer.data(), want))
                return false;
            at += want;
        }
        return true;
    }

    void Release()
    {
        std::vector<BYTE>().swap(m_memory);
        m_file.Close();
        m_qwFile = 0;
    }

private:
    bool OpenFile()
    {
        int fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without O_TMPFILE: a named file, unlinked at once.
            std::string name = m_folder + "/.vesk-spool-XXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0)
                return false;
            ::unlink(name.c_str());
        }
        m_file = CFileHandle(fd);
        return true;
    }

    std::string m_folder;
    std::vector<BYTE> m_memory;
    CFileHandle m_file;
    QWORD m_qwFile = 0;
};

// The spools' temporary files go beside the archive.
std::string SpoolFolder(const CString& archivePath)
{
    const CString parent = GetParentPath(archivePath);
    return parent.IsEmpty() ? std::string(1, '.') : parent.ToUtf8();
}

} // namespace

class CZipPacker::CParallelPack
{
public:
    // bFailed: the walk's flag of a failed item.
    CParallelPack(CZipPacker& packer, unsigned nWorkers, bool& bFailed)
        : m_packer(packer), m_bFailed(bFailed), m_nMaxJobs(kItemsAheadPerWorker * nWorkers),
          m_folder(SpoolFolder(packer.m_strArchivePath))
    {
        try {
            for (unsigned i = 0; i < nWorkers; ++i)
                m_threads.emplace_back([this] { WorkerMain(); });
        } catch (const std::system_error&) {
            // The system gives no more threads: those that started do the work.
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // One worker stays on the walk's order, so the writer moves on.
        m_nMaxEarly = std::max<std::size_t>(m_threads.size(), 2) - 1;
        m_nPiecesAhead = kPiecesAheadPerWorker * m_threads.size();
    }
    // False when not one worker could be started.
    bool HasWorkers() const { return !m_threads.empty(); }
    CParallelPack(const CParallelPack&) = delete;
    CParallelPack& operator=(const CParallelPack&) = delete;

    ~CParallelPack()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bQuit = true;
            m_bStop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    // The items of the walk, in its order. False: the walk ends (a write to
    // the archive or a folder entry failed, or the user stopped).
    // qwListedSize: the file's size when its folder was listed (the order
    // in which files are started only).
    bool AddFile(const CString& filePath, const CString& entryPath, QWORD qwListedSize)
    {
        if (m_bEnded)
            return false;
        auto job = std::make_unique<JOB>(m_folder);
        job->kind = KIND::File;
        job->qwListedSize = qwListedSize;
        job->entry = std::make_unique<ENTRY>();
        const CString before = m_packer.GetDetailedErrorMessage();
        m_packer.ClearDetailedError();
        if (m_packer.PrepareEntry(*job->entry, filePath, entryPath) != ADDRESULT::Added) {
            job->kind = KIND::Note;
            job->note = m_packer.GetDetailedErrorMessage();
            job->entry.reset();
        } else {
            job->nMemory = CZipMethodEncoder::EstimateMemory(static_cast<WORD>(job->entry->nMethod),
                                                             job->entry->nLevel, qwListedSize);
        }
        m_packer.SetDetailedError(before);
        return Queue(std::move(job));
    }
    bool AddFolder(const CString& entryPath, const CString& folderPath)
    {
        if (m_bEnded)
            return false;
        auto job = std::make_unique<JOB>(m_folder);
        job->kind = KIND::Folder;
        job->entryPath = entryPath;
        job->folderPath = folderPath;
        return Queue(std::move(job));
    }
    // A failed item with its text (a folder that cannot be listed).
    bool AddFailure(const CString& text)
    {
        if (m_bEnded)
            return false;
        auto job = std::make_unique<JOB>(m_folder);
        job->kind = KIND::Note;
        job->note = text;
        return Queue(std::move(job));
    }
    // Writes what is queued; false as for the adds.
    bool Finish() { return !m_bEnded && WriteJobs(true); }

private:
    enum class KIND { File, Folder, Note };
    // A piece of a deflate file, compressed and back from its worker.
    struct PIECE
    {
        std::vector<BYTE> data; // compressed
        DWORD dwCRC = 0;        // of the plain bytes
        std::size_t nPlain = 0;
    };
    // The pieces of one deflate file, under the mutex but for crc (the
    // joiner's).
    struct PIECES
    {
        std::size_t nTotal = 0;
        std::size_t nEnd = 0;    // no piece from here on is handed out
        std::size_t nNext = 0;   // the next to hand out
        std::size_t nOut = 0;    // handed out, not back yet
        std::size_t nJoined = 0; // joined to the spool
        bool bJoining = false;   // a worker joins: only one at a time
        ENTRYDATA result = ENTRYDATA::Ok; // the first failure
        std::map<std::size_t, PIECE> back; // waiting for their turn
        DWORD dwCRC = 0;
    };
    struct JOB
    {
        explicit JOB(const std::string& folder) : data(folder) {}
        KIND kind = KIND::File;
        std::unique_ptr<ENTRY> entry;
        CString entryPath, folderPath, note;
        CEntrySpool data;
        std::atomic<QWORD> qwDone{0}; // plain bytes read so far
        std::atomic<QWORD> qwSize{0}; // of the file, once it is open
        QWORD qwListedSize = 0;
        std::size_t nMemory = 0;      // the coder's, estimated
        std::size_t nSequence = 0;    // place in the walk
        bool bDone = false;           // under the mutex
        ADDRESULT opened = ADDRESULT::Added;
        const wchar_t* pOpenError = nullptr;
        std::size_t nHeaderSize = 0;  // reserved in front of the data
        ENTRYDATA result = ENTRYDATA::Ok;
        std::unique_ptr<PIECES> pieces; // a deflate file in pieces
    };

    bool Queue(std::unique_ptr<JOB> job)
    {
        JOB* p = job.get();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            p->nSequence = m_nQueued++;
            m_jobs.push_back(std::move(job));
            if (p->kind == KIND::File) {
                m_todo.emplace(p->nSequence, p);
                // A large deflate file goes to every worker in pieces: it
                // need not start early.
                if (p->qwListedSize >= kEarlyStartSize && p->entry->nMethod != ZIP_METHOD_DEFLATE)
                    m_large.emplace(p->qwListedSize, p->nSequence);
            } else {
                p->bDone = true;
            }
        }
        m_work.notify_one();
        return WriteJobs(false);
    }

    void WorkerMain()
    {
        auto encoder = std::make_unique<CZipMethodEncoder>();
        std::vector<BYTE> buffer;
        for (;;) {
            JOB* job;
            bool early = false;
            std::size_t piece = kNoPiece;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [this] { return m_bQuit || FindPieces() || FindJob(nullptr) != m_todo.end(); });
                job = FindPieces();
                if (job) {
                    piece = job->pieces->nNext++;
                    ++job->pieces->nOut;
                    if (job->pieces->nNext == job->pieces->nEnd)
                        RetirePieces(*job);
                } else {
                    if (m_todo.empty())
                        return;
                    job = TakeJob(early);
                    m_nMemoryInUse += job->nMemory;
                    ++m_nRunning;
                }
            }
            if (piece != kNoPiece) {
                RunPiece(*job, piece, *encoder, buffer);
                continue;
            }
            ENTRYDATA result = ENTRYDATA::Stopped;
            ENTRY& e = *job->entry;
            if (!m_bStop)
                job->opened = m_packer.OpenEntrySource(e, job->pOpenError);
            if (!m_bStop && job->opened == ADDRESULT::Added) {
                job->qwSize = e.qwSize;
                job->nHeaderSize = ZIP_LOCAL_HEADER_SIZE + e.name.size() + e.localExtra.size();
                job->data.Reserve(job->nHeaderSize);
                auto sink = [job](const BYTE* data, std::size_t size) { return job->data.Write(data, size); };
                auto progress = [this, job](QWORD qwPlain) {
                    job->qwDone = qwPlain;
                    return !m_bStop;
                };
                if (e.bTraditional && !ReadFirstPassCRC(e, buffer))
                    result = ENTRYDATA::FileChanged;
                else if (!e.bLink && e.wMethod == ZIP_METHOD_DEFLATE && e.qwSize > kPiece)
                    result = BeginPieces(*job, early);
                else
                    result = EncodeEntryData(e, *encoder, buffer, sink, progress);
                if (result == ENTRYDATA::InPieces)
                    continue; // the workers have it now; it may even be written and gone
            }
            e.source.Close();
            if (job->nMemory > kKeptEncoderMemory)
                encoder = std::make_unique<CZipMethodEncoder>();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job->result = result;
                job->bDone = true;
                m_nWaitingMemory += job->data.GetMemorySize();
                m_nMemoryInUse -= job->nMemory;
                --m_nRunning;
                if (early)
                    --m_nEarly;
            }
            m_done.notify_all();
            m_work.notify_all(); // its coder's memory is free again
        }
    }

    // Hands a deflate file's pieces to the workers (its data's cipher header
    // written first); the worker gives it up (InPieces). Else the failure.
    ENTRYDATA BeginPieces(JOB& job, bool bEarly)
    {
        const ENTRYDATA begun =
            BeginEntryData(*job.entry, [&job](const BYTE* data, std::size_t size) { return job.data.Write(data, size); });
        if (begun != ENTRYDATA::Ok)
            return begun;
        auto pieces = std::make_unique<PIECES>();
        pieces->nTotal = pieces->nEnd = static_cast<std::size_t>((job.entry->qwSize + kPiece - 1) / kPiece);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job.pieces = std::move(pieces);
            m_pieceJobs.push_back(&job);
            m_nMemoryInUse -= job.nMemory;
            --m_nRunning;
            if (bEarly)
                --m_nEarly;
        }
        m_work.notify_all();
        return ENTRYDATA::InPieces;
    }

    // The first file with a piece to hand out now (under the mutex), or null.
    JOB* FindPieces()
    {
        for (JOB* job : m_pieceJobs) {
            const PIECES& p = *job->pieces;
            if (p.nNext < p.nEnd && p.nNext - p.nJoined < m_nPiecesAhead)
                return job;
        }
        return nullptr;
    }

    // Compresses piece index of job (read with the 32 KiB before it, and for
    // the last piece one byte more, which must not be there), then joins
    // what is back in order.
    void RunPiece(JOB& job, std::size_t index, CZipMethodEncoder& encoder, std::vector<BYTE>& buffer)
    {
        ENTRY& e = *job.entry;
        const QWORD offset = QWORD(index) * kPiece;
        const std::size_t size = static_cast<std::size_t>(std::min<QWORD>(kPiece, e.qwSize - offset));
        const bool last = offset + size == e.qwSize;
        const std::size_t dictionary = index == 0 ? 0 : kPieceDictionary;
        PIECE piece;
        piece.nPlain = size;
        ENTRYDATA result = ENTRYDATA::Stopped;
        if (!m_bStop) {
            const std::size_t want = dictionary + size + (last ? 1 : 0);
            buffer.resize(want);
            result = ENTRYDATA::FileChanged; // shorter or, at the end, longer
            if (e.source.ReadAt(buffer.data(), want, offset - dictionary) ==
                static_cast<std::int64_t>(dictionary + size)) {
                const BYTE* plain = buffer.data() + dictionary;
                piece.dwCRC = static_cast<DWORD>(::crc32(::crc32(0L, Z_NULL, 0), plain, static_cast<uInt>(size)));
                result = encoder.DeflatePiece(e.nLevel, buffer.data(), dictionary, plain, size, last, piece.data) ==
                                 ZIPCODERESULT::Ok
                             ? ENTRYDATA::Ok
                             : ENTRYDATA::Compressing;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            PIECES& p = *job.pieces;
            --p.nOut;
            if (result != ENTRYDATA::Ok)
                FailPieces(job, result);
            else if (p.result == ENTRYDATA::Ok)
                p.back.emplace(index, std::move(piece));
            if (p.bJoining)
                return;
            p.bJoining = true;
        }
        JoinPieces(job);
    }

    // Under the mutex: the first failure stays, no more pieces go out.
    void FailPieces(JOB& job, ENTRYDATA result)
    {
        PIECES& p = *job.pieces;
        if (p.result == ENTRYDATA::Ok)
            p.result = result;
        if (p.nNext < p.nEnd) {
            p.nEnd = p.nNext;
            RetirePieces(job);
        }
        p.back.clear();
    }

    // Under the mutex: every piece of the file is out; the file may be
    // written and gone before its last piece is back.
    void RetirePieces(JOB& job)
    {
        m_pieceJobs.erase(std::find(m_pieceJobs.begin(), m_pieceJobs.end(), &job));
    }

    // The joiner: the pieces that are back, in order, through the cipher
    // into the spool; the last one, or a failure once every piece is back,
    // ends the file.
    void JoinPieces(JOB& job)
    {
        ENTRY& e = *job.entry;
        PIECES& p = *job.pieces;
        for (;;) {
            PIECE piece;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto next = p.back.begin();
                if (p.result != ENTRYDATA::Ok || next == p.back.end() || next->first != p.nJoined) {
                    const bool ended = p.nOut == 0 && (p.result != ENTRYDATA::Ok || p.nJoined == p.nTotal);
                    if (!ended) {
                        p.bJoining = false;
                        return;
                    }
                    break;
                }
                piece = std::move(next->second);
                p.back.erase(next);
            }
            ENTRYDATA result = ENTRYDATA::Ok;
            if (!EncryptEntryData(e, piece.data.data(), piece.data.size()))
                result = ENTRYDATA::Encryption;
            else if (!job.data.Write(piece.data.data(), piece.data.size()))
                result = ENTRYDATA::WriteFailed;
            p.dwCRC = static_cast<DWORD>(::crc32_combine(p.dwCRC, piece.dwCRC, static_cast<z_off_t>(piece.nPlain)));
            job.qwDone = job.qwDone + piece.nPlain;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++p.nJoined;
                if (result != ENTRYDATA::Ok)
                    FailPieces(job, result);
            }
            // A joined piece makes room in the window of pieces out: the
            // workers asleep for it take the next ones.
            m_work.notify_all();
        }
        ENTRYDATA result = p.result;
        if (result == ENTRYDATA::Ok) {
            e.dwCRC = p.dwCRC;
            result = EndEntryData(e, [&job](const BYTE* data, std::size_t size) { return job.data.Write(data, size); });
        }
        e.source.Close();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job.result = result;
            job.bDone = true;
            m_nWaitingMemory += job.data.GetMemorySize();
        }
        m_done.notify_all();
    }

    // The file a worker may start now (under the mutex): the largest listed
    // file when it may start early, else the walk's first; a file whose
    // coder does not fit beside the running ones waits (unless none runs,
    // or the pack is ending and nothing is coded any more). m_todo.end()
    // when there is none; pbEarly receives whether it is taken out of order.
    std::map<std::size_t, JOB*>::iterator FindJob(bool* pbEarly)
    {
        auto fits = [this](const JOB* job) {
            return m_bQuit || m_nRunning == 0 || m_nMemoryInUse + job->nMemory <= m_nMemoryBudget;
        };
        auto first = m_todo.begin();
        if (first == m_todo.end())
            return first;
        if (!m_large.empty() && m_nEarly < m_nMaxEarly && m_nWaitingMemory < kWaitingMemory / 2) {
            const std::size_t sequence = m_large.begin()->second;
            if (sequence != first->first) {
                auto large = m_todo.find(sequence);
                if (fits(large->second)) {
                    if (pbEarly)
                        *pbEarly = true;
                    return large;
                }
            }
        }
        if (pbEarly)
            *pbEarly = false;
        return fits(first->second) ? first : m_todo.end();
    }

    // Takes the file FindJob gives (under the mutex; there is one).
    JOB* TakeJob(bool& bEarly)
    {
        bEarly = false;
        auto first = FindJob(&bEarly);
        if (bEarly)
            ++m_nEarly;
        JOB* job = first->second;
        m_todo.erase(first);
        if (job->qwListedSize >= kEarlyStartSize && job->entry->nMethod != ZIP_METHOD_DEFLATE)
            m_large.erase({job->qwListedSize, job->nSequence});
        return job;
    }

    // Ends the walk: the workers drop what they do.
    bool End()
    {
        m_bEnded = true;
        m_bStop = true;
        return false;
    }

    // Pumps the message queue and asks the interruption question when a
    // stop was posted; false when the user stopped.
    bool Pump()
    {
        m_lastPump = std::chrono::steady_clock::now();
        return !m_packer.PumpAndCheck();
    }

    // The writer: entries from the front of the queue as far as they are
    // done; with bAll (or a full queue) it waits for them.
    bool WriteJobs(bool bAll)
    {
        for (;;) {
            JOB* head;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_jobs.empty())
                    return true;
                head = m_jobs.front().get();
                if (!head->bDone && !bAll && m_jobs.size() < m_nMaxJobs && m_nWaitingMemory < kWaitingMemory)
                    return std::chrono::steady_clock::now() - m_lastPump < kPumpInterval || Pump() || End();
            }
            if (!WaitFor(*head))
                return End();
            const std::size_t memory = head->data.GetMemorySize();
            const bool written = WriteJob(*head);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nWaitingMemory -= memory;
            m_jobs.pop_front();
            if (!written)
                return End();
        }
    }

    // Waits for the head job, with its progress and the message pump.
    bool WaitFor(JOB& job)
    {
        bool begun = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (job.bDone)
                    break;
                m_done.wait_for(lock, kPumpInterval, [&job] { return job.bDone; });
                if (job.bDone)
                    break;
            }
            if (!begun) {
                BeginProgress(job);
                begun = true;
            }
            m_packer.UpdateProgress(job.qwDone, job.qwSize, CString());
            if (!Pump())
                return false;
        }
        // A file's entry is shown, and a stop posted meanwhile is seen,
        // before it is written, as when it is compressed on this thread.
        if (job.kind == KIND::File && job.opened == ADDRESULT::Added) {
            if (!begun)
                BeginProgress(job);
            return Pump();
        }
        return std::chrono::steady_clock::now() - m_lastPump < kPumpInterval || Pump();
    }

    void BeginProgress(const JOB& job)
    {
        m_packer.BeginEntryProgress(job.entry->strFilePath);
        SetWindowText(m_packer.m_hWndProgress, L"Pack Progress");
    }

    // One item, as the one-at-a-time walk writes it; false ends the walk.
    bool WriteJob(JOB& job)
    {
        CZipPacker& p = m_packer;
        if (job.kind == KIND::Note) {
            p.SetDetailedError(job.note);
            p.NoteItemFailure(m_bFailed);
            return true;
        }
        if (job.kind == KIND::Folder) {
            if (p.AddFolderEntry(job.entryPath, job.folderPath))
                return true;
            p.NoteItemFailure(m_bFailed);
            return false;
        }
        ENTRY& e = *job.entry;
        if (job.opened == ADDRESULT::Skipped)
            return true; // the archive itself
        if (job.result == ENTRYDATA::WriteFailed) {
            // The spool's file beside the archive did not take the data: the
            // disk is full, as for a failed write to the archive, which
            // takes the whole add back.
            p.m_bWriteFailed = true;
            p.SetDetailedError(kErrorWriting);
            p.NoteItemFailure(m_bFailed);
            return false;
        }
        if (job.opened == ADDRESULT::Failed || job.result != ENTRYDATA::Ok) {
            p.SetDetailedError(job.pOpenError ? job.pOpenError : EntryDataText(job.result));
            p.NoteItemFailure(m_bFailed);
            job.data.Release();
            return true;
        }
        const QWORD start = p.m_qwCDOffset;
        const QWORD packed = job.data.GetSize() - job.nHeaderSize;
        PlaceEntry(e, start);
        const std::vector<BYTE> header = BuildEntryLocalHeader(e, &packed);
        std::copy(header.begin(), header.end(), job.data.GetFront());
        p.m_bCDPending = 1;
        e.qwPos = start;
        auto sink = [&p, &e](const BYTE* data, std::size_t size) {
            if (!p.WriteOutput(data, size, e.qwPos))
                return false;
            e.qwPos += size;
            return true;
        };
        const bool ok = job.data.CopyTo(sink, m_buffer) && p.AppendCentralRecord(e, packed);
        job.data.Release();
        if (!ok) {
            if (!p.IsDetailedError())
                p.SetDetailedError(kErrorWriting);
            p.RestoreAfterFailure(start);
            p.NoteItemFailure(m_bFailed);
            return !p.m_bWriteFailed;
        }
        if (e.qwSize != 0)
            p.UpdateProgress(e.qwSize, e.qwSize, CString());
        p.m_qwCDOffset = e.qwPos;
        p.m_strTreeItem = p.m_strArchivePath + L'/' + CString::FromUtf8(e.name);
        return true;
    }

    CZipPacker& m_packer;
    bool& m_bFailed;
    const std::size_t m_nMaxJobs;
    std::string m_folder;
    std::vector<BYTE> m_buffer;
    std::chrono::steady_clock::time_point m_lastPump = std::chrono::steady_clock::now();
    bool m_bEnded = false;

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::unique_ptr<JOB>> m_jobs; // walk order, not yet written
    // Files no worker has taken yet, by their place in the walk; the large
    // ones among them also by listed size, largest first.
    std::map<std::size_t, JOB*> m_todo;
    std::set<std::pair<QWORD, std::size_t>, std::greater<>> m_large;
    std::deque<JOB*> m_pieceJobs; // deflate files in pieces, in walk order, until every piece is out
    std::size_t m_nPiecesAhead = 0;
    std::size_t m_nQueued = 0;
    std::size_t m_nEarly = 0;                // files being packed ahead of the walk's order
    std::size_t m_nMaxEarly = 0;
    std::size_t m_nRunning = 0;              // files being packed
    std::size_t m_nMemoryInUse = 0;          // by their coders, estimated
    const std::size_t m_nMemoryBudget = GetEncodeMemoryBudget();
    std::size_t m_nWaitingMemory = 0;        // in the spools of done jobs
    bool m_bQuit = false;
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_threads;
};

bool CZipPacker::WalkInParallel(const CString& folder, const CString& baseFolder, const CString& archiveFolder,
                                bool& bFailed)
{
    unsigned workers = m_nWorkers;
    if (workers == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        workers = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    if (workers <= 1)
        return WalkFolderItems(folder, baseFolder, archiveFolder, true, false, bFailed);
    CParallelPack pipeline(*this, workers, bFailed);
    if (!pipeline.HasWorkers())
        return WalkFolderItems(folder, baseFolder, archiveFolder, true, false, bFailed);
    m_pParallel = &pipeline;
    bool walked = WalkFolderItems(folder, baseFolder, archiveFolder, true, false, bFailed);
    walked = walked && pipeline.Finish();
    m_pParallel = nullptr;
    return walked;
}

bool CZipPacker::ParallelAddFile(const CString& filePath, const CString& entryPath, QWORD qwListedSize)
{
    return m_pParallel->AddFile(filePath, entryPath, qwListedSize);
}

bool CZipPacker::ParallelAddFolder(const CString& entryPath, const CString& folderPath)
{
    return m_pParallel->AddFolder(entryPath, folderPath);
}

bool CZipPacker::ParallelAddFailure(const CString& text)
{
    return m_pParallel->AddFailure(text);
}
