// One thread that runs posted tasks one at a time, in the order they were posted. The browser
// host delivers every command call through it, so immediate commands run one at a time there just
// as they do on the window's main thread.
#pragma once

#include <functional>
#include <utility>

#include "app/commands/jobs.hpp"

namespace karvelo {

class CommandThread {
public:
    void post(std::function<void()> task) { pool_.submit(std::move(task)); }

private:
    // A pool of one thread takes its queue in order; it runs the tasks already posted before it
    // ends.
    JobPool pool_{1};
};

}  // namespace karvelo
