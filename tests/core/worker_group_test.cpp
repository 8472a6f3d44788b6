// Tests of the pool of threads: every worker runs, progress comes on the calling thread, the
// first failure wins, a stop wakes waiting workers, and nothing outlives run().
#include "core/worker_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Waits, as a worker waiting for another's turn, until the group stops; false if woken
// otherwise (nothing else wakes it).
bool wait_for_stop(worker_group& group) {
  std::mutex mutex;
  std::condition_variable_any never_notified;
  std::unique_lock lock(mutex);
  return !never_notified.wait(lock, group.stop_token(), [] { return false; });
}

// What run() throws (its message), or "" when it returns.
std::string failure_of(worker_group& group, unsigned workers,
                       const std::function<void(unsigned)>& work,
                       const std::function<void(std::uint64_t)>& progress = {}) {
  try {
    group.run(workers, work, progress);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(worker_group_test, every_worker_runs_once_and_progress_comes_on_the_calling_thread) {
  constexpr unsigned workers = 4;
  worker_group group;
  std::mutex mutex;
  std::set<unsigned> seen;
  std::set<std::thread::id> threads;
  std::condition_variable_any reported;
  bool twice = false;
  std::vector<std::uint64_t> progress;
  const std::thread::id caller = std::this_thread::get_id();

  const bool whole = group.run(
      workers,
      [&](unsigned worker) {
        {
          std::lock_guard lock(mutex);
          seen.insert(worker);
          threads.insert(std::this_thread::get_id());
        }
        // Each worker's share is counted at once; the last waits until progress has been told
        // twice, so that the waiting thread reports while work is still going on.
        group.add_done(10);
        if (worker == workers - 1) {
          std::unique_lock lock(mutex);
          EXPECT_TRUE(reported.wait(lock, group.stop_token(), [&] { return twice; }));
        }
      },
      [&](std::uint64_t done) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        progress.push_back(done);
        if (progress.size() == 1) group.add_done(5);  // done grows: a second report follows
        std::lock_guard lock(mutex);
        twice = progress.size() >= 2;
        reported.notify_all();
      });

  EXPECT_TRUE(whole);
  EXPECT_EQ(seen, (std::set<unsigned>{0, 1, 2, 3}));
  EXPECT_EQ(threads.size(), workers);
  EXPECT_EQ(threads.count(caller), 0u);
  // Reports only when the amount has grown, and never more than was done.
  ASSERT_GE(progress.size(), 2u);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  EXPECT_GT(progress.front(), 0u);
  EXPECT_LE(progress.back(), 45u);
}

// A worker that fails first stops the others, including one that waits for another, and its
// failure is the one thrown, once every worker has returned.
TEST(worker_group_test, the_first_failure_wins_and_stops_the_others) {
  worker_group group;
  std::atomic<unsigned> returned{0};
  const std::string failure = failure_of(group, 3, [&](unsigned worker) {
    if (worker == 0) {
      returned.fetch_add(1);
      throw std::runtime_error("first");
    }
    const bool woken_by_stop = wait_for_stop(group);
    returned.fetch_add(1);
    EXPECT_TRUE(woken_by_stop);
    EXPECT_TRUE(group.stopping());
    throw std::runtime_error("later");
  });
  EXPECT_EQ(failure, "first");
  EXPECT_EQ(returned.load(), 3u);
}

// A progress report that throws must not end the program (threads still joinable when the
// frames unwind): the workers stop, and the report's exception comes out of run().
TEST(worker_group_test, a_throwing_progress_report_stops_the_workers_and_comes_out) {
  worker_group group;
  std::atomic<unsigned> returned{0};
  const std::string failure = failure_of(
      group, 2,
      [&](unsigned) {
        group.add_done(1);
        EXPECT_TRUE(wait_for_stop(group));
        returned.fetch_add(1);
      },
      [](std::uint64_t) { throw std::runtime_error("progress failed"); });
  EXPECT_EQ(failure, "progress failed");
  EXPECT_EQ(returned.load(), 2u);
}

TEST(worker_group_test, the_interrupt_flag_stops_the_group) {
  // Raised before: no worker starts.
  {
    interrupt_flag flag{1};
    worker_group group(&flag);
    std::atomic<unsigned> started{0};
    EXPECT_FALSE(group.run(2, [&](unsigned) { started.fetch_add(1); }));
    EXPECT_EQ(started.load(), 0u);
  }
  // Raised by the calling thread while workers wait for each other: the waiting thread sees
  // it and wakes them.
  {
    interrupt_flag flag{0};
    worker_group group(&flag);
    std::atomic<unsigned> stopped{0};
    const bool whole = group.run(
        2,
        [&](unsigned) {
          group.add_done(1);
          if (wait_for_stop(group)) stopped.fetch_add(1);
        },
        [&flag](std::uint64_t) { flag = 1; });
    EXPECT_FALSE(whole);
    EXPECT_EQ(stopped.load(), 2u);
  }
  // Seen by a worker that returns early: the group does not count as whole.
  {
    interrupt_flag flag{0};
    worker_group group(&flag);
    EXPECT_FALSE(group.run(1, [&](unsigned) {
      flag = 1;
      EXPECT_TRUE(group.stopping());
    }));
  }
}

}  // namespace
}  // namespace quorvane
