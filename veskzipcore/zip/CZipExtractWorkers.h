#pragma once

#include "platform/FileSystem.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CZipExtractJob;

// Threads that run extraction jobs (CZipExtractJob::Run), each with a
// decoder of its own. Jobs start in the order they were handed over, each
// once a thread is free and its memory fits beside the jobs running (a job
// larger than the budget runs alone), so a batch of large dictionaries or
// PPMd models takes no more memory than the budget. A thread starts when a
// run of small jobs (or a large one) is queued and no thread is free, up to
// the count; all end with the object.
class CZipExtractWorkers
{
public:
    // archive is read with positioned reads only; it outlives the workers.
    CZipExtractWorkers(unsigned nThreads, CFileHandle& archive, std::size_t nMemoryBudget);
    ~CZipExtractWorkers();
    CZipExtractWorkers(const CZipExtractWorkers&) = delete;
    CZipExtractWorkers& operator=(const CZipExtractWorkers&) = delete;

    // Queues a job (borrowed until it is finished); false when no thread
    // could be started (the caller runs the job itself).
    bool Submit(CZipExtractJob& job);
    // Waits at most timeout for the job to finish, waking a thread for the
    // jobs still queued; true when it has.
    bool WaitFor(CZipExtractJob& job, std::chrono::milliseconds timeout);
    // Asks every job handed over to stop: queued ones are dropped unrun
    // (finished, Stopped), running ones stop at their next block.
    void CancelAll();

private:
    void Work();
    bool CanStartFront() const;
    // Wakes an idle thread for the queue, or starts one while fewer run
    // than the count; with the lock held.
    void StartQueued();

    CFileHandle& m_archive;
    const unsigned m_nThreads;
    const std::size_t m_nBudget;
    std::mutex m_mutex;
    std::condition_variable m_queued;   // a job was queued or memory was freed
    std::condition_variable m_finished; // a job finished
    std::deque<CZipExtractJob*> m_queue;
    std::vector<CZipExtractJob*> m_running;
    CZipExtractJob* m_pWaitedFor = nullptr; // the job WaitFor waits for
    std::size_t m_nMemoryInUse = 0;
    unsigned m_nIdle = 0; // threads waiting for a job
    bool m_bClosing = false;
    std::vector<std::thread> m_threads;
};
