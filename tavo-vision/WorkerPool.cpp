/*
 * Runs submitted jobs on a fixed number of threads that share two queues under one mutex.
 * Submitting appends to a queue and wakes one thread; each thread loops, taking from the urgent
 * queue first and running the job with the lock released.
 */
#include "WorkerPool.h"

#include <sched.h>

#include <algorithm>

namespace tavo::vision {

int availableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(int threads)
{
    const int count = std::max(1, threads);
    m_threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { run(i); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so that a thread between testing its wait condition and falling
        // asleep cannot miss the wake-up.
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkerPool::submit(Job job, bool urgent)
{
    {
        std::lock_guard lock(m_mutex);
        (urgent ? m_urgent : m_jobs).push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::run(int worker)
{
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_urgent.empty() || !m_jobs.empty(); });
            std::deque<Job> &queue = m_urgent.empty() ? m_jobs : m_urgent;
            // Both queues empty means only m_stopping ended the wait, so threads leave after the
            // queued jobs are drained.
            if (queue.empty())
                return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        job(worker);
    }
}

} // namespace tavo::vision
