#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo::vision {

// The processors this process may run on (its affinity mask, else what the machine reports), at least 1.
int availableProcessors();

// A fixed set of threads taking jobs first in, first out, urgent jobs before the others. A job learns which
// thread runs it (0 to size - 1), so that it can use what that thread owns. The destructor finishes the
// queued jobs, then joins.
class WorkerPool {
public:
    using Job = std::function<void(int worker)>;

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int size() const { return static_cast<int>(m_threads.size()); }
    void submit(Job job, bool urgent = false);

private:
    void run(int worker);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_urgent;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace tavo::vision
