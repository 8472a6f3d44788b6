// Tests of the background task: when its progress is due, that its end stops its timers before
// the owner hears of it, and what becomes of a job's exception.
#include "ui/background_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// A job that reports a rising count until it is asked to stop.
void count_until_cancelled(background_task& task) {
  for (std::uint64_t done = 1; !task.cancel_requested(); ++done) {
    task.report(done, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// What the task's owner saw, and when.
struct watcher {
  explicit watcher(background_task& task) {
    clock.start();
    QObject::connect(&task, &background_task::progress, [this](std::uint64_t done, std::uint64_t) {
      if (finishes > 0) ++after_finish;
      shown.push_back(done);
      latest = done;
      if (first_ms < 0) first_ms = clock.elapsed();
    });
    QObject::connect(&task, &background_task::finished, [this] {
      ++finishes;
      // The owner's message box: its own event loop, open well past the next refresh and past
      // half a second.
      QEventLoop message;
      QTimer::singleShot(700, &message, &QEventLoop::quit);
      message.exec();
    });
  }
  QElapsedTimer clock;
  std::vector<std::uint64_t> shown;
  std::atomic<std::uint64_t> latest{0};
  qint64 first_ms = -1;
  int finishes = 0;
  int after_finish = 0;
};

TEST(background_task, progress_is_due_after_half_a_second_of_work_and_stops_at_the_end) {
  background_task task;
  watcher seen(task);
  // Each figure is reported until it has been shown, then the next.
  task.start([&] {
    for (std::uint64_t done = 1; !task.cancel_requested();) {
      task.report(done, 1000);
      if (seen.latest.load() == done) ++done;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.latest.load() >= 3; }, 10000));
  task.cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.finishes > 0; }, 10000));
  QTest::qWait(300);

  EXPECT_GE(seen.first_ms, 500) << "a shorter job shows nothing";
  EXPECT_EQ(seen.shown.front(), 1u) << "the figures the job reported";
  EXPECT_TRUE(std::is_sorted(seen.shown.begin(), seen.shown.end()))
      << "each refresh carries the latest figures";
  EXPECT_EQ(seen.after_finish, 0) << "no refresh while the owner's message is open";
  EXPECT_EQ(seen.finishes, 1);
  EXPECT_TRUE(task.ended());
  EXPECT_FALSE(task.failure());
}

TEST(background_task, only_the_working_part_of_a_job_counts_towards_its_progress) {
  background_task task;
  watcher seen(task);
  task.start([&task] { count_until_cancelled(task); }, false);
  QTest::qWait(800);
  EXPECT_TRUE(seen.shown.empty()) << "not working yet: its questions come first";

  QElapsedTimer working;
  working.start();
  task.set_working(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.shown.empty(); }, 10000));
  EXPECT_GE(working.elapsed(), 500);

  task.set_working(false);
  const std::size_t shown_while_working = seen.shown.size();
  QTest::qWait(400);
  EXPECT_EQ(seen.shown.size(), shown_while_working) << "nothing after the working part";
  task.cancel();
  task.wait();
  EXPECT_EQ(seen.finishes, 1);
}

TEST(background_task, an_exception_of_the_job_ends_it_and_is_kept) {
  background_task task;
  watcher seen(task);
  task.start([] { throw std::runtime_error("no room left"); });
  task.wait();
  EXPECT_EQ(seen.finishes, 1);
  ASSERT_TRUE(task.failure());
  try {
    std::rethrow_exception(task.failure());
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no room left");
  }
  EXPECT_TRUE(seen.shown.empty());
}

TEST(background_task, destroyed_while_the_job_runs_it_stops_the_job_first) {
  bool stopped = false;
  {
    background_task task;
    task.start([&] {
      while (!task.cancel_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      stopped = true;
    });
  }
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace quorvane
