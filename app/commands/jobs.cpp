#include "app/commands/jobs.hpp"

namespace karvelo {

JobPool::JobPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

JobPool::~JobPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void JobPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        // Every queued job beyond the idle threads gets a thread of its own while the bound allows.
        if (queue_.size() > idle_ && threads_.size() < max_threads_) threads_.emplace_back([this] { worker(); });
    }
    wake_.notify_one();
}

std::size_t JobPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void JobPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        if (queue_.empty() && idle_ == threads_.size()) drained_.notify_all();
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, nothing left
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job holds is let go before the thread counts as idle again
        lock.lock();
    }
}

void JobPool::wait_idle() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queue_.empty() && idle_ == threads_.size(); });
}

}  // namespace karvelo
