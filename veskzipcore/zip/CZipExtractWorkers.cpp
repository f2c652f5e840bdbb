#include "veskzipcore/zip/CZipExtractWorkers.h"

#include "veskzipcore/zip/CZipExtractJob.h"
#include "veskzipcore/zip/ZipMethodDecoder.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace {

// A decoder that held more than this (a PPMd model) is dropped after its
// job, so idle threads keep no large model between jobs.
constexpr std::size_t kKeptDecoderMemory = std::size_t(16) << 20;
// Queued small jobs that wake a sleeping thread.
constexpr std::size_t kRunLength = 8;
// A job at least this large wakes a thread as it comes.
constexpr QWORD kAtOnceSize = QWORD(256) << 10;

} // namespace

CZipExtractWorkers::CZipExtractWorkers(unsigned nThreads, CFileHandle& archive, std::size_t nMemoryBudget)
    : m_archive(archive), m_nThreads(std::max(1u, nThreads)), m_nBudget(nMemoryBudget)
{
}

CZipExtractWorkers::~CZipExtractWorkers()
{
    CancelAll();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosing = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool CZipExtractWorkers::Submit(CZipExtractJob& job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(&job);
    if (m_threads.empty()) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            m_queue.pop_back();
            return false;
        }
        return true;
    }
    // Small entries are handed over in runs: a thread is woken (or started)
    // once a run of them is queued, not for each one, so that entries that
    // decode in less time than a wake-up takes cost few wake-ups. A large
    // entry gets its thread at once; WaitFor wakes one for a shorter run.
    if (m_queue.size() % kRunLength == 0 || job.record.qwSize >= kAtOnceSize)
        StartQueued();
    return true;
}

void CZipExtractWorkers::StartQueued()
{
    if (m_nIdle > 0) {
        m_queued.notify_one();
    } else if (m_threads.size() < m_nThreads) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // The threads there take the queue in turn.
        }
    }
}

bool CZipExtractWorkers::WaitFor(CZipExtractJob& job, std::chrono::milliseconds timeout)
{
    if (job.bFinished)
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_queue.empty())
        StartQueued();
    m_pWaitedFor = &job;
    const bool finished = m_finished.wait_for(lock, timeout, [&] { return job.bFinished.load(); });
    m_pWaitedFor = nullptr;
    return finished;
}

void CZipExtractWorkers::CancelAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CZipExtractJob* job : m_queue) {
        job->result = CZipExtractJob::RESULT::Stopped;
        job->bFinished = true;
    }
    m_queue.clear();
    for (CZipExtractJob* job : m_running)
        job->bCancel = true;
    m_finished.notify_all();
}

bool CZipExtractWorkers::CanStartFront() const
{
    if (m_queue.empty())
        return false;
    return m_running.empty() || m_nMemoryInUse + m_queue.front()->nMemory <= m_nBudget;
}

void CZipExtractWorkers::Work()
{
    auto decoder = std::make_unique<CZipMethodDecoder>();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_bClosing && !CanStartFront()) {
            ++m_nIdle;
            m_queued.wait(lock, [&] { return m_bClosing || CanStartFront(); });
            --m_nIdle;
        }
        if (m_bClosing)
            return;
        CZipExtractJob& job = *m_queue.front();
        m_queue.pop_front();
        m_running.push_back(&job);
        m_nMemoryInUse += job.nMemory;
        lock.unlock();

        job.Run(*decoder, m_archive, [&job](QWORD written) {
            job.qwWritten = written;
            job.bProgressed = true;
            return !job.bCancel.load();
        });
        if (job.nMemory > kKeptDecoderMemory)
            decoder = std::make_unique<CZipMethodDecoder>();

        lock.lock();
        m_running.erase(std::find(m_running.begin(), m_running.end(), &job));
        const std::size_t freed = job.nMemory;
        m_nMemoryInUse -= freed;
        const bool waitedFor = m_pWaitedFor == &job;
        // The last touch of the job: its owner may end it as soon as it sees this.
        job.bFinished = true;
        if (waitedFor)
            m_finished.notify_one();
        // Freed memory may let queued jobs start on the other threads.
        if (freed && !m_queue.empty())
            m_queued.notify_all();
    }
}
