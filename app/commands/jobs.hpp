// A pool of worker threads that grows on demand up to a bound and keeps its threads for later jobs.
// A submitted job runs on one of the pool's threads, never on the thread that submits it, and
// submit() does not wait for it. Job commands run their bodies here when started by
// dispatch_command; a host whose calling thread only waits for the answer (the browser host's
// connections) runs them on that thread instead (run_job_command_here). A pool of one thread takes
// its jobs in the order they came, which is how the hosts' command thread uses it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace karvelo {

class JobPool {
public:
    explicit JobPool(std::size_t max_threads = 64);
    ~JobPool();  // finishes the queued jobs, then joins every thread
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    void submit(std::function<void()> job);

    std::size_t thread_count() const;

    // Waits until no job is queued or running, and every finished job, with all it held, is gone.
    void wait_idle();

private:
    void worker();

    const std::size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace karvelo
