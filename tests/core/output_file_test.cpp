// Tests of output files: whole-or-nothing replacement, links, modes, in-place outputs, failures.
#include "core/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>

#include "core/file_error.h"
#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::mode_of;
using testing::read_bytes;
using testing::scoped_umask;
using testing::temp_folder;
using testing::write_bytes;

void put(output_file& out, const std::string& text) { out.write(text.data(), text.size()); }

// Runs `action` and returns the file_error it throws; fails the test when it throws none.
template <typename F>
file_error error_of(F action) {
  try {
    action();
  } catch (const file_error& e) {
    return e;
  }
  ADD_FAILURE() << "no file_error thrown";
  return file_error("", "");
}

TEST(output_file_test, new_file_appears_only_at_commit_with_the_mode_of_a_new_file) {
  temp_folder dir;
  scoped_umask mask(027);
  std::string path = dir / "out.txt";
  output_file out(path);
  put(out, "first\r\n");
  put(out, "second\r\n");
  EXPECT_FALSE(dir.names().count("out.txt")) << "the name must not appear before the commit";
  out.commit();
  EXPECT_EQ(read_bytes(path), "first\r\nsecond\r\n");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.txt"});
}

TEST(output_file_test, replaced_file_keeps_its_permission_bits) {
  temp_folder dir;
  scoped_umask mask(022);
  std::string path = dir / "out.txt";
  write_bytes(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  {
    output_file out(path);
    put(out, "new");
    out.commit();
  }
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_EQ(mode_of(path), 0604u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.txt"});
}

TEST(output_file_test, abandoned_output_leaves_the_earlier_file_whole_and_no_stray_file) {
  temp_folder dir;
  std::string path = dir / "out.txt";
  write_bytes(path, "precious\r\ndata\r\n");
  {
    output_file out(path);
    put(out, std::string(200000, 'x'));
    EXPECT_EQ(dir.names().size(), 2u) << "the data goes to a temporary file beside the output";
  }
  EXPECT_EQ(read_bytes(path), "precious\r\ndata\r\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.txt"});
}

TEST(output_file_test, discard_drops_the_temporary_file_at_once) {
  temp_folder dir;
  std::string path = dir / "new.txt";
  output_file out(path);
  put(out, "abc");
  out.discard();
  EXPECT_TRUE(dir.names().empty());
}

TEST(output_file_test, symbolic_link_is_followed_and_stays_a_link) {
  temp_folder dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((dir / "links").c_str(), 0777), 0);
  std::string target = dir / "real/data.xtr";
  std::string link = dir / "links/data.xtr";
  write_bytes(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("../real/data.xtr", link.c_str()), 0);

  output_file out(link);
  put(out, "new");
  EXPECT_EQ(dir.names("real").size(), 2u) << "the temporary file lies beside the final target";
  EXPECT_EQ(dir.names("links").size(), 1u);
  out.commit();

  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_bytes(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(dir.names("real"), std::set<std::string>{"data.xtr"});
  EXPECT_EQ(dir.names("links"), std::set<std::string>{"data.xtr"});
}

TEST(output_file_test, dangling_symbolic_link_makes_the_file_it_names) {
  temp_folder dir;
  std::string link = dir / "link.xtr";
  ASSERT_EQ(::symlink("made.xtr", link.c_str()), 0);
  output_file out(link);
  put(out, "data");
  out.commit();
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_bytes(dir / "made.xtr"), "data");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"link.xtr", "made.xtr"}));
}

TEST(output_file_test, relative_path_is_written_in_the_current_folder) {
  temp_folder dir;
  char old_cwd[4096];
  ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  {
    output_file out("plain.xtr");
    put(out, "x");
    out.commit();
  }
  ASSERT_EQ(::chdir(old_cwd), 0);
  EXPECT_EQ(read_bytes(dir / "plain.xtr"), "x");
  EXPECT_EQ(dir.names(), std::set<std::string>{"plain.xtr"});
}

TEST(output_file_test, paths_that_cannot_be_opened_are_named_with_the_system_reason) {
  temp_folder dir;
  write_bytes(dir / "file", "");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  struct case_row {
    const char* name;
    std::string path;
    int err;
  };
  const case_row rows[] = {
      {"missing folder", dir / "missing/out.xtr", ENOENT},
      {"a folder where the file should be", dir / "folder", EISDIR},
      {"a file used as a folder", dir / "file/out.xtr", ENOTDIR},
      {"path ending in a slash", dir / "new/", EISDIR},
  };
  for (const auto& row : rows) {
    file_error e = error_of([&] { output_file out(row.path); });
    EXPECT_EQ(e.path(), row.path) << row.name;
    EXPECT_EQ(e.reason(), std::strerror(row.err)) << row.name;
  }
  EXPECT_EQ(dir.names(), (std::set<std::string>{"file", "folder"}));
}

TEST(output_file_test, full_device_fails_at_write_or_commit) {
  output_file out("/dev/full");
  file_error e = error_of([&] {
    put(out, std::string(100000, 'x'));
    out.commit();
  });
  EXPECT_EQ(e.path(), "/dev/full");
  EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
}

TEST(output_file_test, rename_failure_removes_the_temporary_file) {
  temp_folder dir;
  std::string path = dir / "out.xtr";
  output_file out(path);
  put(out, "data");
  // A folder that takes the output's place before the commit: rename cannot replace it.
  ASSERT_EQ(::mkdir(path.c_str(), 0777), 0);
  write_bytes(dir / "out.xtr/inside", "");
  file_error e = error_of([&] { out.commit(); });
  EXPECT_EQ(e.path(), path);
  EXPECT_EQ(dir.names(), std::set<std::string>{"out.xtr"});
}

TEST(output_file_test, writable_file_in_a_folder_that_takes_no_new_file_is_written_in_place) {
  temp_folder dir;
  ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0777), 0);
  std::string path = dir / "locked/out.xtr";
  write_bytes(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Root may create files anywhere: the writer runs as an ordinary user in a child process.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    try {
      output_file out(path);
      put(out, "new");
      out.commit();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(path), "new");
  EXPECT_EQ(dir.names("locked"), std::set<std::string>{"out.xtr"});
  ::chmod((dir / "locked").c_str(), 0755);
}

// Points standard output at another file for the length of a test.
class redirected_stdout {
 public:
  explicit redirected_stdout(const std::string& path) : saved_(::dup(STDOUT_FILENO)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~redirected_stdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(output_file_test, dash_writes_standard_output_in_place_and_leaves_it_open) {
  temp_folder dir;
  std::string captured = dir / "stdout";
  {
    redirected_stdout redirect(captured);
    output_file out("-");
    EXPECT_EQ(out.fd(), STDOUT_FILENO);
    put(out, "to stdout\r\n");
    out.commit();
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output must stay open";
  }
  EXPECT_EQ(read_bytes(captured), "to stdout\r\n");
}

TEST(output_file_test, pipe_is_written_in_place_and_a_gone_reader_is_a_broken_pipe) {
  temp_folder dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  {
    output_file out(fifo);
    EXPECT_EQ(dir.names(), std::set<std::string>{"fifo"}) << "no temporary file for a pipe";
    put(out, "through the pipe");
    char buffer[64] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "through the pipe");
    ::close(reader);
    EXPECT_THROW(put(out, "nobody reads this"), broken_pipe);
  }
  std::signal(SIGPIPE, old_handler);
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is not replaced";
}

}  // namespace
}  // namespace quorvane
