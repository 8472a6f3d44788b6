// Tests of output files: whole-or-nothing replacement, links, modes, in-place outputs, failures.
#include "core/output_file.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <ostream>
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
  };
  for (const auto& row : rows) {
    file_error e = error_of([&] { output_file out(row.path); });
    EXPECT_EQ(e.path(), row.path) << row.name;
    EXPECT_EQ(e.reason(), std::strerror(row.err)) << row.name;
  }
  // A name ending in a slash names a folder: one that does not exist is said to be missing.
  file_error e = error_of([&] { output_file out(dir / "new/"); });
  EXPECT_EQ(e.path(), dir / "new/");
  EXPECT_EQ(e.reason(), "the folder does not exist");
  e = error_of([&] { output_file out(dir / "folder/"); });
  EXPECT_EQ(e.reason(), std::strerror(EISDIR)) << "an existing folder";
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

// A write that fails while an existing file is being replaced says that the file was kept; a
// failure with nothing to keep (a new file, a device written in place) does not.
TEST(output_file_test, failure_says_whether_an_existing_file_was_kept) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action {};
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  const struct {
    const char* name;
    bool existing;
    bool kept;
  } cases[] = {{"existing file", true, true}, {"new file", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    std::string path = dir / "out.txt";
    if (c.existing) write_bytes(path, "old");
    output_file out(path);
    const struct rlimit small { 1000, old_limit.rlim_max };
    ::setrlimit(RLIMIT_FSIZE, &small);
    file_error e = error_of([&] { put(out, std::string(5000, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_EQ(e.reason(), std::strerror(EFBIG));
    EXPECT_EQ(e.existing_kept(), c.kept);
    out.discard();
    EXPECT_EQ(dir.names(), c.existing ? std::set<std::string>{"out.txt"} : std::set<std::string>{});
    if (c.existing) {
      EXPECT_EQ(read_bytes(path), "old");
    }
  }
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  file_error full = error_of([&] {
    output_file out("/dev/full");
    put(out, "x");
  });
  EXPECT_FALSE(full.existing_kept());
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

// Runs `action` in a child process as an ordinary user (root may create files anywhere and read
// every file) and returns what it wrote to the pipe handed to it, or "<child failed>".
template <typename Action>
std::string as_ordinary_user(Action action) {
  int fds[2];
  if (::pipe(fds) != 0) return "<no pipe>";
  const pid_t child = ::fork();
  if (child < 0) return "<no child>";
  if (child == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    const std::string said = action();
    if (::write(fds[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "<child failed>";
  return said;
}

// An existing file is only ever replaced by a rename: in a folder that takes no new file the
// output is refused before anything is written, and the file stays as it was.
TEST(output_file_test, existing_file_in_a_folder_that_takes_no_new_file_is_refused_untouched) {
  temp_folder dir;
  ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0777), 0);
  std::string path = dir / "locked/out.xtr";
  write_bytes(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string said = as_ordinary_user([&]() -> std::string {
    try {
      output_file out(path);
      put(out, "new");
      out.commit();
      return "written";
    } catch (const file_error& e) {
      return e.path() + "|" + e.reason();
    }
  });
  char* folder = ::realpath((dir / "locked").c_str(), nullptr);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(said, path + "|cannot create a temporary file in " + folder + ": " +
                      std::strerror(EACCES) + "; the existing file was left as it was.");
  std::free(folder);
  EXPECT_EQ(read_bytes(path), "old contents");
  EXPECT_EQ(mode_of(path), 0666u);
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

// The new data is not for other eyes before the commit: the temporary file is 0600 whatever the
// replaced file's mode or the umask, and takes its final mode only at the commit.
TEST(output_file_test, temporary_file_is_private_until_the_commit) {
  const struct {
    const char* name;
    int existing_mode;  // -1: no file yet
    unsigned final_mode;
  } cases[] = {
      {"new file", -1, 0644},
      {"replaced 0644 file", 0644, 0644},
      {"replaced 0600 file", 0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    scoped_umask mask(022);
    std::string path = dir / "out.txt";
    if (c.existing_mode >= 0) {
      write_bytes(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existing_mode)), 0);
    }
    output_file out(path);
    put(out, "secret");
    std::set<std::string> names = dir.names();
    names.erase("out.txt");
    ASSERT_EQ(names.size(), 1u);
    const std::string temp = dir / *names.begin();
    EXPECT_EQ(mode_of(temp), 0600u);
    if (::geteuid() == 0) {
      EXPECT_EQ(as_ordinary_user([&] {
                  const int fd = ::open(temp.c_str(), O_RDONLY);
                  return std::string(fd >= 0 ? "read" : std::strerror(errno));
                }),
                std::strerror(EACCES));
    }
    out.commit();
    EXPECT_EQ(mode_of(path), c.final_mode);
    EXPECT_EQ(read_bytes(path), "secret");
  }
}

// What the kernel holds in memory of the file open at `fd`, in pages.
struct cached_pages {
  std::uint64_t held;   // in memory
  std::uint64_t dirty;  // of those, waiting to be written to disk
};

// nullopt where the kernel cannot tell (before Linux 6.5).
std::optional<cached_pages> cache_of(int fd) {
#ifdef __NR_cachestat
  constexpr long cachestat_call = __NR_cachestat;
#else
  constexpr long cachestat_call = 451;  // the same on every architecture
#endif
  struct {
    std::uint64_t offset = 0, length = 0;  // length 0: to the end of the file
  } range;
  struct {
    std::uint64_t cache, dirty, writeback, evicted, recently_evicted;
  } stat{};
  if (::syscall(cachestat_call, fd, &range, &stat, 0) != 0) return std::nullopt;
  return cached_pages{stat.cache, stat.dirty};
}

// Whether `condition` holds within 10 seconds: the output's own thread acts on its own time.
template <typename F>
bool soon(F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    ::usleep(10'000);
  }
  return condition();
}

// Replacing a file, the writing to disk starts as the data comes rather than all at the
// rename; a new file is left in memory at the kernel's pace.
TEST(output_file_test, replacing_a_file_starts_writing_it_to_disk_as_the_data_comes) {
  temp_folder dir;
  const std::string block(output_file::writeback_step, 'x');
  constexpr int blocks = 4;

  output_file fresh(dir / "new.txt");
  for (int i = 0; i < blocks; ++i) fresh.write(block.data(), block.size());
  const std::optional<cached_pages> fresh_cache = cache_of(fresh.fd());
  if (!fresh_cache) GTEST_SKIP() << "this kernel does not count a file's pages";
  // A file system that keeps files in memory alone (tmpfs) never writes them to disk.
  ::sync_file_range(fresh.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (fresh_cache->dirty == 0 || cache_of(fresh.fd())->dirty == fresh_cache->dirty)
    GTEST_SKIP() << "the file system here does not hold written pages back from the disk";

  const std::string path = dir / "old.txt";
  write_bytes(path, "old");
  output_file replacing(path);
  for (int i = 0; i < blocks; ++i) replacing.write(block.data(), block.size());
  EXPECT_TRUE(soon([&] { return cache_of(replacing.fd())->dirty < fresh_cache->dirty; }))
      << "no writing to disk was started";
  EXPECT_EQ(read_bytes(path), "old");
  replacing.commit();
  EXPECT_EQ(read_bytes(path).size(), blocks * block.size());
}

// The replaced file's pages in memory are given back when the run starts, not at its end; the
// file itself stays whole until the commit.
TEST(output_file_test, replacing_a_file_gives_back_the_memory_its_old_content_held) {
  temp_folder dir;
  const std::string path = dir / "old.txt";
  const std::string old_content(std::size_t{4} << 20, 'o');
  write_bytes(path, old_content);
  const int old_fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);
  ASSERT_EQ(::fsync(old_fd), 0);  // clean pages: nothing left to write
  EXPECT_EQ(read_bytes(path), old_content);
  const std::optional<cached_pages> before = cache_of(old_fd);
  if (!before) GTEST_SKIP() << "this kernel does not count a file's pages";
  if (before->held == 0) GTEST_SKIP() << "the file system here keeps no pages of a file";

  output_file replacing(path);
  EXPECT_TRUE(soon([&] { return cache_of(old_fd)->held == 0; }))
      << cache_of(old_fd)->held << " pages still held";
  EXPECT_EQ(read_bytes(path), old_content);
  put(replacing, "new");
  replacing.commit();
  EXPECT_EQ(read_bytes(path), "new");
  ::close(old_fd);
}

}  // namespace
}  // namespace quorvane

// ---------------------------------------------------------------------------------------------
// What a replaced file keeps

namespace quorvane {
namespace {

// What a replacement must carry over from the file it replaces.
struct file_attributes {
  uid_t owner = 0;
  gid_t group = 0;
  unsigned mode = 0;
  std::string acl;  // the access ACL as text; empty when the mode alone says it all
  std::map<std::string, std::string> user_attributes;
  bool operator==(const file_attributes&) const = default;
};

void PrintTo(const file_attributes& a, std::ostream* os) {
  *os << a.owner << ":" << a.group << " " << std::oct << a.mode << std::dec << " acl [" << a.acl
      << "] user attributes [";
  for (const auto& [name, value] : a.user_attributes) *os << name << "=" << value << " ";
  *os << "]";
}

file_attributes attributes_of(const std::string& path) {
  file_attributes a;
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  a.owner = st.st_uid;
  a.group = st.st_gid;
  a.mode = st.st_mode & 07777;
  if (::acl_extended_file(path.c_str()) == 1) {
    acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
    a.acl = text;
    ::acl_free(text);
    ::acl_free(acl);
  }
  char names[4096];
  const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(std::strlen(names + i)) + 1) {
    const std::string name = names + i;
    if (name.rfind("user.", 0) != 0) continue;
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
    a.user_attributes[name] = n >= 0 ? std::string(value, static_cast<std::size_t>(n)) : "<?>";
  }
  return a;
}

// Why the file system of the scratch folders cannot take part, or nullopt when it can.
std::optional<std::string> acl_and_attributes_unsupported() {
  temp_folder dir;
  const std::string probe = dir / "probe";
  write_bytes(probe, "");
  acl_t acl = ::acl_from_text("u::rw-,u:1:r--,g::r--,m::r--,o::---");
  const int acl_set = ::acl_set_file(probe.c_str(), ACL_TYPE_ACCESS, acl);
  ::acl_free(acl);
  if (acl_set != 0) return "the file system of " + dir.path() + " keeps no ACL";
  if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
    return "the file system of " + dir.path() + " keeps no user.* extended attribute";
  return std::nullopt;
}

struct kept_case {
  const char* name;
  bool as_ordinary_user;  // else as root
  uid_t owner;
  gid_t group;
  mode_t mode;
  const char* acl;  // nullptr: none beyond the mode
  std::map<std::string, std::string> user_attributes;
  // What the new file gets: empty fields are those of the old file.
  std::optional<uid_t> new_owner;
  std::optional<gid_t> new_group;
  std::optional<unsigned> new_mode;
  std::optional<std::string> new_acl;
};

// A replacement keeps the owner, the group, the mode with its set-id bits, the ACL and the
// user.* attributes of the file it replaces. Where the owner cannot be kept (an ordinary user
// replacing another's file), the new file loses its set-id bits and gives its group no more
// than the old file gave everyone: nobody gets more access than the old file gave.
TEST(output_file_test, replacing_keeps_owner_mode_acl_and_user_attributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  if (const auto why = acl_and_attributes_unsupported()) GTEST_SKIP() << *why;
  constexpr uid_t nobody = 65534;
  const kept_case cases[] = {
      {"root replaces another user's set-user-id file",
       false,
       nobody,
       nobody,
       04750,
       nullptr,
       {{"user.origin", "ledger"}},
       {},
       {},
       {},
       {}},
      {"root replaces a file whose ACL mask is wider than its group entry",
       false,
       nobody,
       nobody,
       0640,
       "u::rw-,u:1:r--,g::r--,m::rw-,o::---",
       {{"user.a", "1"}, {"user.empty", ""}},
       {},
       {},
       {},
       {}},
      {"an ordinary user replaces its own file with an ACL",
       true,
       nobody,
       nobody,
       0644,
       "u::rw-,u:1:rw-,g::r--,m::rw-,o::r--",
       {{"user.a", "1"}},
       {},
       {},
       {},
       {}},
      {"an ordinary user replaces root's set-id file",
       true,
       0,
       0,
       06775,
       nullptr,
       {{"user.origin", "ledger"}},
       nobody,
       nobody,
       0755u,
       std::nullopt},
      {"an ordinary user replaces root's file with an ACL",
       true,
       0,
       0,
       0664,
       "u::rw-,u:1:rw-,g::rw-,m::rw-,o::r--",
       {},
       nobody,
       nobody,
       0664u,
       "user::rw-,user:daemon:rw-,group::r--,mask::rw-,other::r--"},
  };
  for (const kept_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir / "out.txt";
    write_bytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.acl != nullptr) {
      acl_t acl = ::acl_from_text(c.acl);
      ASSERT_NE(acl, nullptr);
      ASSERT_EQ(::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl), 0);
      ::acl_free(acl);
    }
    for (const auto& [name, value] : c.user_attributes)
      ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0);
    file_attributes expected = attributes_of(path);
    if (c.new_owner) expected.owner = *c.new_owner;
    if (c.new_group) expected.group = *c.new_group;
    if (c.new_mode) expected.mode = *c.new_mode;
    if (c.new_acl) expected.acl = *c.new_acl;

    auto replace = [&]() -> std::string {
      try {
        output_file out(path);
        put(out, "new");
        out.commit();
        return "written";
      } catch (const file_error& e) {
        return e.what();
      }
    };
    EXPECT_EQ(c.as_ordinary_user ? as_ordinary_user(replace) : replace(), "written");
    EXPECT_EQ(read_bytes(path), "new");
    EXPECT_EQ(attributes_of(path), expected);
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.txt"});
  }
}

// Allocations left before one fails, counted down by every thread; negative: none fails.
std::atomic<long> allocations_left{-1};

void* allocate(std::size_t size) {
  if (allocations_left.load() >= 0 && allocations_left.fetch_sub(1) == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// The temporary file is owned from the moment it exists: memory running out at any allocation
// of the opening (names, the descriptor, the thread that writes to disk) leaves no file behind
// and the old one whole.
TEST(output_file_test, temporary_file_goes_when_the_opening_runs_out_of_memory) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    bool opened = false;
    for (long n = 0; !opened && n < 1000; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      temp_folder dir;
      const std::string path = dir / "out.txt";
      if (existing) write_bytes(path, "old");
      bool ran_out = false;
      allocations_left = n;
      try {
        output_file out(path);
        allocations_left = -1;
        opened = true;
        put(out, "new");
        out.commit();
      } catch (const std::bad_alloc&) {
        ran_out = true;
      }
      allocations_left = -1;
      EXPECT_EQ(opened, !ran_out);
      const std::set<std::string> left =
          existing || opened ? std::set<std::string>{"out.txt"} : std::set<std::string>{};
      EXPECT_EQ(dir.names(), left);
      if (existing) {
        EXPECT_EQ(read_bytes(path), opened ? "new" : "old");
      }
    }
    EXPECT_TRUE(opened);
  }
}

}  // namespace
}  // namespace quorvane

// Every allocation of this test program goes through allocate(), so that a test can make one
// fail.
void* operator new(std::size_t size) { return quorvane::allocate(size); }
void* operator new[](std::size_t size) { return quorvane::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
