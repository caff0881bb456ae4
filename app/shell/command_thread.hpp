// One thread that runs posted tasks one at a time, in the order they were posted. The browser
// host delivers every command call through it, so immediate commands run one at a time there just
// as they do on the window's main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace karvelo {

class CommandThread {
public:
    CommandThread();
    // Runs the tasks already posted, then ends the thread.
    ~CommandThread();

    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    void post(std::function<void()> task);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the queue above exists
};

}  // namespace karvelo
