// One thread that runs posted tasks one at a time, in the order they were posted. Both hosts
// deliver their command calls through it (the browser host all but those of job commands, which it
// runs on the connection waiting for them), so immediate commands run one at a time there.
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
