// The browser host's dispatcher thread: tasks posted from many threads run one at a time, on one
// thread, each exactly once, in the order each poster posted them; nothing posted is dropped.
#include "app/shell/command_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(CommandThreadTest, RunsPostedTasksOneAtATimeOnOneThreadInPostingOrder) {
    constexpr int kPosters = 8;
    constexpr int kTasks = 500;
    std::vector<std::pair<int, int>> ran;  // touched only by the dispatcher thread
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    {
        karvelo::CommandThread commands;
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                for (int i = 0; i < kTasks; ++i) {
                    commands.post([&, p, i] {
                        if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
                        ran.emplace_back(p, i);
                        threads.insert(std::this_thread::get_id());
                        running.fetch_sub(1);
                    });
                }
            });
        }
        for (auto& poster : posters) poster.join();
    }  // the destructor runs what is still queued before it returns

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(kPosters * kTasks));
    std::map<int, int> next;
    for (const auto& [poster, index] : ran) {
        EXPECT_EQ(index, next[poster]) << "poster " << poster;
        next[poster] = index + 1;
    }
}

}  // namespace
