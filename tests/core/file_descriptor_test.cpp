// Tests of the descriptor owner: ownership across moves, reads and writes, a full device, and
// a read broken by a signal.
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "core/file_error.h"
#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::expect_file_error;
using testing::temp_folder;
using testing::write_bytes;

bool is_open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(file_descriptor_test, the_owner_closes_once_and_a_borrowed_descriptor_stays_open) {
  temp_folder dir;
  write_bytes(dir / "in", "abc");
  int fd = -1;
  {
    file_descriptor first = file_descriptor::open_for_reading(dir / "in");
    fd = first.get();
    file_descriptor second(std::move(first));
    EXPECT_FALSE(first.is_open()) << "a moved-from owner holds nothing";
    EXPECT_EQ(second.get(), fd);
    file_descriptor third;
    third = std::move(second);
    EXPECT_TRUE(is_open_fd(fd));
  }
  EXPECT_FALSE(is_open_fd(fd)) << "closed by the last owner";
  { file_descriptor borrowed(STDOUT_FILENO, "-", false); }
  EXPECT_TRUE(is_open_fd(STDOUT_FILENO));
}

TEST(file_descriptor_test, reads_in_pieces_and_at_an_offset) {
  temp_folder dir;
  write_bytes(dir / "in", "0123456789");
  file_descriptor in = file_descriptor::open_for_reading(dir / "in");
  EXPECT_EQ(in.regular_size(), 10u);
  char buffer[8];
  EXPECT_EQ(in.read_at(buffer, 3, 7), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(in.read_at(buffer, 3, 20), 0u) << "past the end";
  EXPECT_EQ(in.read_all_at(buffer, 8, 6), 4u) << "up to the end";
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(in.read_some(buffer, 8), 8u) << "read_at left the position alone";
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_EQ(in.read_some(buffer, 8), 2u);
  EXPECT_EQ(in.read_some(buffer, 8), 0u);
}

// A regular file is read as it was when it was opened: what is added later is not read, and a
// file found shorter than it was fails the read, by either way of reading.
TEST(file_descriptor_test, a_regular_file_is_read_as_it_was_when_opened) {
  temp_folder dir;
  const std::string path = dir / "in";
  char buffer[16];
  {
    write_bytes(path, "0123456789");
    file_descriptor in = file_descriptor::open_for_reading(path);
    write_bytes(path, "0123456789 and more");
    EXPECT_EQ(in.regular_size(), 10u) << "the size at the opening";
    EXPECT_EQ(in.read_some(buffer, sizeof buffer), 10u);
    EXPECT_EQ(in.read_some(buffer, sizeof buffer), 0u) << "the bytes added later";
    EXPECT_EQ(in.read_all_at(buffer, sizeof buffer, 4), 6u);
    EXPECT_EQ(in.read_all_at(buffer, sizeof buffer, 10), 0u);
  }
  const std::string shrank = "the file is shorter than when it was opened (10 bytes, now 4)";
  {
    write_bytes(path, "0123456789");
    file_descriptor in = file_descriptor::open_for_reading(path);
    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
    EXPECT_EQ(in.read_some(buffer, 3), 3u);
    try {
      in.read_some(buffer, sizeof buffer);
      in.read_some(buffer, sizeof buffer);
      ADD_FAILURE() << "read to an end 6 bytes early";
    } catch (const file_error& e) {
      EXPECT_EQ(e.path(), path);
      EXPECT_EQ(e.reason(), shrank);
    }
    try {
      in.read_all_at(buffer, 8, 2);
      ADD_FAILURE() << "read at an offset to an end 6 bytes early";
    } catch (const file_error& e) {
      EXPECT_EQ(e.reason(), shrank);
    }
  }
}

TEST(file_descriptor_test, failures_name_the_path_with_the_system_reason) {
  temp_folder dir;
  expect_file_error([&] { file_descriptor::open_for_reading(dir / "missing"); }, dir / "missing",
                    ENOENT, "missing file");
  expect_file_error([&] { file_descriptor::open_for_reading(dir.path()); }, dir.path(), EISDIR,
                    "folder");
  file_descriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full");
  ASSERT_TRUE(full.is_open());
  expect_file_error([&] { full.write_all("x", 1); }, "/dev/full", ENOSPC, "full device");
}

TEST(file_descriptor_test, writes_all_of_a_large_buffer_through_a_pipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  file_descriptor reader(fds[0], "pipe");
  file_descriptor writer(fds[1], "pipe");
  const std::string data(1 << 20, 'w');  // more than a pipe holds: partial writes
  std::string got;
  std::thread drain([&] {
    char buffer[4096];
    while (std::optional<std::size_t> n = reader.read_some(buffer, sizeof buffer)) {
      if (*n == 0) break;
      got.append(buffer, *n);
    }
  });
  EXPECT_TRUE(writer.write_all(data.data(), data.size()));
  writer.close();
  drain.join();
  EXPECT_EQ(got, data);
}

std::atomic<int> signals_seen{0};
extern "C" void count_signal(int) { signals_seen.fetch_add(1, std::memory_order_relaxed); }

TEST(file_descriptor_test, a_read_broken_by_a_signal_goes_on_unless_the_flag_is_set) {
  struct sigaction action {};
  action.sa_handler = count_signal;
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  struct sigaction old {};
  ::sigaction(SIGUSR1, &action, &old);
  for (const bool flag_set : {false, true}) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    file_descriptor reader(fds[0], "pipe");
    file_descriptor writer(fds[1], "pipe");
    interrupt_flag stop{flag_set ? 1 : 0};
    signals_seen = 0;
    std::atomic<bool> returned{false};
    const pthread_t blocked = ::pthread_self();
    // Signals until the read has returned (with the flag set) or until a few have landed, most
    // of them while the read blocks, before the data comes (without it).
    std::thread other([&] {
      while (!returned && (flag_set || signals_seen < 3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::pthread_kill(blocked, SIGUSR1);
      }
      if (!flag_set) writer.write_all("data", 4);
    });
    char buffer[8];
    const std::optional<std::size_t> n = reader.read_some(buffer, sizeof buffer, &stop);
    returned = true;
    other.join();
    if (flag_set) {
      EXPECT_FALSE(n.has_value()) << "the flag stops the read";
    } else {
      ASSERT_TRUE(n.has_value());
      EXPECT_EQ(std::string(buffer, *n), "data") << "the read was made again";
    }
  }
  ::sigaction(SIGUSR1, &old, nullptr);
}

// A write blocked on a pipe nobody reads ends when a signal arrives with the flag set, also
// after part of the data went through (the pipe takes some before it blocks).
TEST(file_descriptor_test, a_write_blocked_on_a_full_pipe_stops_when_the_flag_is_set) {
  struct sigaction action {};
  action.sa_handler = count_signal;
  action.sa_flags = 0;
  struct sigaction old {};
  ::sigaction(SIGUSR1, &action, &old);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  file_descriptor reader(fds[0], "pipe");
  file_descriptor writer(fds[1], "pipe");
  interrupt_flag stop{0};
  std::atomic<bool> returned{false};
  bool drained = false;
  const pthread_t blocked = ::pthread_self();
  std::thread other([&] {
    // One signal, as a user's Ctrl+C: it usually lands after part of the data went through.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = 1;
    ::pthread_kill(blocked, SIGUSR1);
    for (int i = 0; i < 100 && !returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Should the write go on, read the pipe dry so that the test fails instead of hanging.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buffer[65536];
    while (!returned) {
      drained = true;
      if (::read(fds[0], buffer, sizeof buffer) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::string data(4 << 20, 'w');
  const bool whole = writer.write_all(data.data(), data.size(), &stop);
  returned = true;
  other.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_FALSE(whole);
  EXPECT_FALSE(drained) << "the write went on after the signal";
}

}  // namespace
}  // namespace quorvane
