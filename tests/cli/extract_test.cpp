// End-to-end runs of the built quorvane-extract in temporary folders: options, exit statuses,
// notices, refusals, write failures and signals.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// A field line: the name padded to 10 characters, start, length and stop in five places each.
std::string field_line(const std::string& name, int start, int length) {
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "%5d%5d%5d", start, length, start + length - 1);
  return (name + std::string(10, ' ')).substr(0, 10) + numbers;
}

const std::string layout = field_line("CODE", 1, 3) + "\r\n" + field_line("NAME", 4, 7) + "\r\n" +
                           field_line("CITY", 11, 5) + "\r\n";
const std::string data = "001Alice  Paris\r\n002Bob    Rome\r\n";
const std::string extracted = "CODE;NAME;CITY\r\n001;Alice  ;Paris\r\n002;Bob    ;Rome\r\n";

const std::string done_notice = "quorvane-extract: Extraction terminated for the file:\n";
// What every run without -q says first of the layout it read.
const std::string layout_notice = "quorvane-extract: layout.tab: delimiter file, 3 fields\n";

// How long a run of the tool may take before a test gives up on it. ThreadSanitizer slows the
// tool several times over, most of all where it moves many bytes between threads (the
// decompression bomb), and a loaded machine adds to that.
#if defined(QUORVANE_THREAD_SANITIZED)
constexpr std::chrono::seconds run_limit{240};
#else
constexpr std::chrono::seconds run_limit{60};
#endif

struct finished {
  int status = -1;  // the exit status, or 128 + the signal that ended the tool, as a shell says
  std::string out;
  std::string err;
  long peak_kb = -1;  // the most memory the tool held, in kB
};

class extract_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    write("layout.tab", layout);
    write("data.txt", data);
  }

  void write(const std::string& name, const std::string& content) {
    quorvane::testing::write_bytes(folder_ / name, content);
  }
  std::string read(const std::string& name) {
    return quorvane::testing::read_bytes(folder_ / name);
  }
  bool exists(const std::string& name) { return fs::exists(dir_ / name); }

  // The tool as started; a test run as another user starts a copy that user can reach, since
  // the build folder may lie in a folder only its owner may enter.
  std::string program_ = QUORVANE_EXTRACT;
  std::set<std::string> files() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename());
    return names;
  }

  // Starts the tool in the temporary folder. Its standard input is `in_fd` (or /dev/null), its
  // standard output `out_fd`; standard output (unless given) and error go to files read back by
  // wait_for(). `before_exec` runs in the child just before the tool starts (a limit, a signal
  // left ignored); it may only make async-signal-safe calls.
  pid_t start(const std::vector<std::string>& args, int in_fd = -1, int out_fd = -1,
              const std::function<void()>& before_exec = {}) {
    std::vector<char*> argv{const_cast<char*>(program_.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = (dir_.parent_path() / (dir_.filename().string() + ".out")).string();
    const std::string err = (dir_.parent_path() / (dir_.filename().string() + ".err")).string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(125);
      // The tool starts as from a shell, whatever this test ignores (SIGPIPE).
      for (const int signo : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        std::signal(signo, SIG_DFL);
      }
      const int in = in_fd >= 0 ? in_fd : open("/dev/null", O_RDONLY);
      const int o = out_fd >= 0 ? out_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0) _exit(125);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      if (before_exec) before_exec();
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // Waits for the tool to end; one that runs past `limit` is killed (status 128 + SIGKILL).
  finished wait_for(pid_t pid, std::chrono::seconds limit = run_limit) {
    finished f;
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pid_t ended = 0;
    rusage usage{};
    while ((ended = wait4(pid, &wstatus, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      ended = wait4(pid, &wstatus, 0, &usage);
    }
    if (ended != pid) return f;
    f.peak_kb = usage.ru_maxrss;
    f.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    const fs::path base = dir_.parent_path() / dir_.filename();
    for (auto [file, text] : {std::pair{".out", &f.out}, std::pair{".err", &f.err}}) {
      const std::string p = base.string() + file;
      *text = quorvane::testing::read_whole_file(p).value_or("");
      fs::remove(p);
    }
    return f;
  }

  finished run(const std::vector<std::string>& args) { return wait_for(start(args)); }

  // Runs a shell command in the temporary folder (a compressor), failing the test if it fails.
  void shell(const std::string& command) {
    const std::string line = "cd '" + dir_.string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }

  // Runs the tool with `input` on its standard input, fed through a pipe.
  finished run_with_input(const std::vector<std::string>& args, const std::string& input) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = start(args, fds[0]);
    close(fds[0]);
    std::thread feeder([&] {
      (void)::write(fds[1], input.data(), input.size());
      close(fds[1]);
    });
    finished f = wait_for(pid);
    feeder.join();
    return f;
  }

  const quorvane::testing::temp_folder folder_;
  const fs::path dir_{folder_.path()};
};

struct option_case {
  const char* name;
  std::vector<std::string> args;
  std::string output;
};

TEST_F(extract_test, options_shape_the_derived_output) {
  const option_case cases[] = {
      {"defaults: names and ';'", {}, extracted},
      {"empty separator", {"-s", ""}, "CODENAMECITY\r\n001Alice  Paris\r\n002Bob    Rome\r\n"},
      {"separator of several characters",
       {"-s", " | "},
       "CODE | NAME | CITY\r\n001 | Alice   | Paris\r\n002 | Bob     | Rome\r\n"},
      {"separator attached to -s",
       {"-s,"},
       "CODE,NAME,CITY\r\n001,Alice  ,Paris\r\n002,Bob    ,Rome\r\n"},
      {"tab", {"-t"}, "CODE\tNAME\tCITY\r\n001\tAlice  \tParis\r\n002\tBob    \tRome\r\n"},
      {"no names", {"--no-names"}, "001;Alice  ;Paris\r\n002;Bob    ;Rome\r\n"},
      {"clustered flags", {"-tq", "--no-names"}, "001\tAlice  \tParis\r\n002\tBob    \tRome\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "data.xtr");
    std::vector<std::string> args{"-l", "layout.tab"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("data.txt");
    const finished f = run(args);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(read("data.xtr"), c.output);
    EXPECT_EQ(f.out, "");
  }
}

TEST_F(extract_test, tells_where_it_wrote_unless_quiet) {
  finished f = run({"-l", "layout.tab", "-o", "out.csv", "data.txt"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, layout_notice + done_notice + "OUT.CSV\n");
  EXPECT_EQ(read("out.csv"), extracted);

  f = run({"-q", "-f", "-l", "layout.tab", "-o", "out.csv", "data.txt"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, "");
}

TEST_F(extract_test, standard_output_holds_only_the_data) {
  const std::set<std::string> before = files();
  finished f = run({"-l", "layout.tab", "-o", "-", "data.txt"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, extracted);
  EXPECT_EQ(f.err, layout_notice + done_notice + "-\n");
  EXPECT_EQ(files(), before);

  f = run_with_input({"-q", "-l", "layout.tab", "-o", "-", "-"}, data);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, extracted) << "standard input to standard output";
  EXPECT_EQ(f.err, "");
}

TEST_F(extract_test, a_reader_that_stops_early_ends_the_run_quietly) {
  std::string big;
  while (big.size() < 4'000'000) big += data;
  write("big.txt", big);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = start({"-q", "-l", "layout.tab", "-o", "-", "big.txt"}, -1, fds[1]);
  close(fds[1]);
  char head[100];
  EXPECT_EQ(::read(fds[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
  close(fds[0]);  // as "| head -c 100" does
  const finished f = wait_for(pid);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, "");
}

TEST_F(extract_test, a_refused_input_does_not_stop_the_next) {
  write("second.txt", "003Carol  Oslo\r\n");
  const finished f = run({"-q", "-l", "layout.tab", "data.txt", "missing.txt", "second.txt"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err, "quorvane-extract: File does not exist or 'Input file' area empty.\n");
  EXPECT_EQ(read("data.xtr"), extracted);
  EXPECT_EQ(read("second.xtr"), "CODE;NAME;CITY\r\n003;Carol  ;Oslo\r\n");
}

TEST_F(extract_test, a_pipe_or_device_as_input_is_not_a_regular_file) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  const finished f = run({"-q", "-l", "layout.tab", "pipe", "/dev/null", "data.txt"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err,
            "quorvane-extract: The input is not a regular file: pipe\n"
            "quorvane-extract: The input is not a regular file: /dev/null\n");
  EXPECT_EQ(read("data.xtr"), extracted);
}

TEST_F(extract_test, an_existing_output_is_replaced_only_with_f) {
  write("data.xtr", "kept\r\n");
  finished f = run({"-l", "layout.tab", "data.txt"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err,
            layout_notice +
                "quorvane-extract: Warning, this file already exists, continue... (DATA.XTR)\n"
                "quorvane-extract: not replaced (-f replaces it)\n");
  EXPECT_EQ(read("data.xtr"), "kept\r\n");

  f = run({"-q", "-f", "-l", "layout.tab", "data.txt"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(read("data.xtr"), extracted);
}

TEST_F(extract_test, a_write_failure_names_the_file) {
  const struct {
    const char* name;
    std::string output;
  } cases[] = {
      {"full device", "/dev/full"},
      {"missing folder", "nowhere/out.xtr"},
      {"folder in the way", "."},
      {"folder that does not exist", "new/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const finished f = run({"-q", "-f", "-l", "layout.tab", "-o", c.output, "data.txt"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err.rfind("quorvane-extract: Cannot write the file:\n" + c.output + "\n", 0), 0u)
        << f.err;
    EXPECT_EQ(files(), (std::set<std::string>{"data.txt", "layout.tab"}));
  }
  EXPECT_EQ(run({"-q", "-l", "layout.tab", "-o", "new/", "data.txt"}).err,
            "quorvane-extract: Cannot write the file:\nnew/\nthe folder does not exist\n");
}

TEST_F(extract_test, a_layout_that_cannot_be_used_refuses_every_input) {
  write("far.tab", field_line("CODE", 1, 3) + "\r\n" + field_line("NAME", 40000, 7) + "\r\n");
  std::string blank;
  while (blank.size() < 20'000'000) blank += "\r\n";
  write("blank.tab", blank);
  const struct {
    const char* name;
    std::string layout;
    std::string err;
  } cases[] = {
      {"missing file", "none.tab", "quorvane-extract: none.tab: No such file or directory\n"},
      {"a folder", ".", "quorvane-extract: .: Is a directory\n"},
      {"number out of range", "far.tab",
       "quorvane-extract: far.tab: line 2: start: the number 40000 lies outside -32768..32767.\n"},
      {"20 MB of blank lines", "blank.tab",
       "quorvane-extract: blank.tab: more than 32767 field lines\n"},
      {"a device that never ends", "/dev/zero",
       "quorvane-extract: /dev/zero: larger than 64 MiB: no dictionary is that large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const finished f = run({"-l", c.layout, "data.txt", "data.txt"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, c.err);
    EXPECT_FALSE(exists("data.xtr"));
  }
}

TEST_F(extract_test, usage_errors_exit_2_with_a_hint) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {"nothing", {}, "no layout given (-l LAYOUT)"},
      {"no layout", {"data.txt"}, "no layout given (-l LAYOUT)"},
      {"no input", {"-l", "layout.tab"}, "no INPUT given"},
      {"-l without its value", {"data.txt", "-l"}, "option -l needs a value"},
      {"unknown option", {"-l", "layout.tab", "-x", "data.txt"}, "unknown option -x"},
      {"unknown long option",
       {"--names", "-l", "layout.tab", "data.txt"},
       "unknown option --names"},
      {"-s with -t",
       {"-t", "-l", "layout.tab", "-s", ",", "data.txt"},
       "-s and -t cannot be used together"},
      {"-o with two inputs",
       {"-l", "layout.tab", "-o", "x.csv", "data.txt", "data.txt"},
       "-o names the output of one INPUT, not of 2"},
      {"standard input without -o",
       {"-l", "layout.tab", "-"},
       "the standard input (-) needs an output: -o OUTPUT or -o -"},
      {"standard input twice",
       {"-l", "layout.tab", "-o", "-", "-", "-"},
       "the standard input (-) may be given once"},
      {"-o with an empty name",
       {"-f", "-l", "layout.tab", "-o", "", "data.txt"},
       "-o needs a file name (use -o - for standard output)"},
      {"-o with a blank name",
       {"-f", "-l", "layout.tab", "-o", "   ", "data.txt"},
       "-o needs a file name (use -o - for standard output)"},
      {"-o with an empty name for the standard input",
       {"-f", "-l", "layout.tab", "-o", "", "-"},
       "-o needs a file name (use -o - for standard output)"},
      {"-o holding *",
       {"-f", "-l", "layout.tab", "-o*.csv", "data.txt"},
       "-o: the output name holds *"},
      {"--csv with a double quote as separator",
       {"--csv", "-s", "\"", "-l", "layout.tab", "data.txt"},
       "--csv needs a separator without a double quote, CR or LF"},
      {"--csv with a separator holding a double quote",
       {"--csv", "-s", ";\"", "-l", "layout.tab", "data.txt"},
       "--csv needs a separator without a double quote, CR or LF"},
      {"--csv with CR as separator",
       {"--csv", "-s", "\r", "-l", "layout.tab", "data.txt"},
       "--csv needs a separator without a double quote, CR or LF"},
      {"--csv with LF as separator",
       {"-s", "\n", "--csv", "-l", "layout.tab", "data.txt"},
       "--csv needs a separator without a double quote, CR or LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const finished f = run(c.args);
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, "quorvane-extract: " + c.first_line + "\nTry 'quorvane-extract --help'.\n");
    EXPECT_EQ(files(), (std::set<std::string>{"data.txt", "layout.tab"}));
  }
}

TEST_F(extract_test, the_shipped_example_gives_the_shipped_output) {
  const std::string examples = QUORVANE_EXAMPLES;
  const finished f =
      run({"-q", "-l", examples + "/customers.tab", "-o", "-", examples + "/customers.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, quorvane::testing::read_bytes(examples + "/customers.xtr"));
}

TEST_F(extract_test, help_and_version) {
  finished f = run({"--help"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out.rfind("Usage: quorvane-extract -l LAYOUT", 0), 0u);
  // Every option has its line, and the examples show a guess, then a run, and a pipe.
  for (const char* option :
       {"\n  -l LAYOUT ", "\n  -o OUTPUT ", "\n  -s TEXT ", "\n  -t ", "\n  --csv ", "\n  --trim ",
        "\n  --lf ", "\n  --no-names ", "\n  --report ", "\n  --guess ", "\n  -f ", "\n  -q ",
        "\n  --help ", "\n  --version ", "\n  --layout-format KIND\n", "\n  --layout-table NAME\n",
        "\n  --skip N ", "\n  --comment TEXT\n", "\n  --export FORMAT\n"}) {
    EXPECT_NE(f.out.find(option), std::string::npos) << option;
  }
  EXPECT_NE(f.out.find("Examples:\n  quorvane-extract --guess -o customers.tab customers.txt\n"
                       "  quorvane-extract -l customers.tab customers.txt\n"),
            std::string::npos);
  EXPECT_NE(f.out.find("  quorvane-extract -l export.tab --lf --csv"), std::string::npos);
  EXPECT_EQ(f.err, "");

  f = run({"--version"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, "Release 1.71e\n");
}

TEST_F(extract_test, help_and_version_fail_when_standard_output_cannot_take_them) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const finished f = wait_for(start({option}, -1, full));
    close(full);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "quorvane-extract: write error: No space left on device\n");
  }
}

// A file-size limit (ulimit -f) reached while writing: the usual write failure, not death by
// SIGXFSZ with the temporary file left behind.
TEST_F(extract_test, a_file_size_limit_is_a_write_failure) {
  std::string big;
  while (big.size() < 200'000) big += data;
  write("big.txt", big);
  write("out.xtr", "kept\r\n");
  const finished f =
      wait_for(start({"-q", "-f", "-l", "layout.tab", "-o", "out.xtr", "big.txt"}, -1, -1, [] {
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
      }));
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err,
            "quorvane-extract: Cannot write the file:\nout.xtr\nFile too large\n"
            "The existing file was left as it was.\n");
  EXPECT_EQ(read("out.xtr"), "kept\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"big.txt", "data.txt", "layout.tab", "out.xtr"}));
}

// An existing output is only ever replaced by renaming a finished file over it. In a folder that
// takes no new file (here as an ordinary user) the run fails before writing anything, also
// when the input would fail later (/proc/self/mem cannot be read at its start), and the output
// stays as it was.
TEST_F(extract_test, an_output_in_a_folder_that_takes_no_new_file_is_left_whole) {
  fs::create_directory(dir_ / "locked");
  write("locked/out.xtr", "kept\r\n");
  fs::permissions(dir_ / "locked/out.xtr", fs::perms(0666));
  fs::permissions(dir_ / "locked", fs::perms(0555));
  fs::permissions(dir_, fs::perms(0755));
  const std::string folder = fs::canonical(dir_ / "locked").string();
  if (geteuid() == 0) {
    fs::copy_file(QUORVANE_EXTRACT, dir_ / "tool");
    fs::permissions(dir_ / "tool", fs::perms(0755));
    program_ = (dir_ / "tool").string();
  }
  for (const std::string input : {"data.txt", "/proc/self/mem"}) {
    SCOPED_TRACE(input);
    const finished f =
        wait_for(start({"-q", "-f", "-l", "layout.tab", "-o", "locked/out.xtr", input}, -1, -1, [] {
          if (geteuid() != 0) return;
          if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
              setresuid(65534, 65534, 65534) != 0) {
            _exit(126);
          }
        }));
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "quorvane-extract: Cannot write the file:\nlocked/out.xtr\ncannot create a "
              "temporary file in " +
                  folder + ": Permission denied; the existing file was left as it was.\n");
    EXPECT_EQ(read("locked/out.xtr"), "kept\r\n");
  }
  fs::permissions(dir_ / "locked", fs::perms(0755));
  EXPECT_EQ(fs::directory_iterator(dir_ / "locked")->path().filename(), "out.xtr");
}

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return std::to_string(info.param);
}

// A signal in the middle of a run: the tool ends as the signal would (130, 143, 129), the existing
// output stays whole and no temporary file is left. The input comes through a pipe the test
// keeps open, so the run is waiting for more when the signal arrives.
class extract_signal_test : public extract_test, public ::testing::WithParamInterface<int> {};

TEST_P(extract_signal_test, leaves_the_existing_output_whole) {
  const int signo = GetParam();
  write("out.xtr", "kept\r\n");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = start({"-f", "-l", "layout.tab", "-o", "out.xtr", "-"}, fds[0]);
  close(fds[0]);
  // 1 MB of lines, far more than a pipe holds: once written, the run is under way.
  std::string block;
  while (block.size() < 1'000'000) block += data;
  ASSERT_EQ(::write(fds[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, signo);
  // The pipe stays open: a tool that does not stop at the signal is killed after 10 s.
  const finished f = wait_for(pid, std::chrono::seconds(10));
  close(fds[1]);
  EXPECT_EQ(f.status, 128 + signo) << f.err;
  EXPECT_EQ(read("out.xtr"), "kept\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"data.txt", "layout.tab", "out.xtr"}));
}

// A run blocked writing to a pipe whose reader never reads ends at the signal all the same.
TEST_P(extract_signal_test, ends_a_run_blocked_on_a_pipe_nobody_reads) {
  const int signo = GetParam();
  std::string big;
  while (big.size() < 4'000'000) big += data;
  write("big.txt", big);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = start({"-q", "-l", "layout.tab", "-o", "-", "big.txt"}, -1, fds[1]);
  close(fds[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, signo);
  const finished f = wait_for(pid, std::chrono::seconds(10));
  close(fds[0]);
  EXPECT_EQ(f.status, 128 + signo) << f.err;
  EXPECT_EQ(f.err, "");
}

// A signal the tool was started with ignored (nohup, a background job of a script) does not
// stop the run.
TEST_P(extract_signal_test, stays_ignored_when_ignored_at_the_start) {
  const int signo = GetParam();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = start({"-q", "-l", "layout.tab", "-o", "out.xtr", "-"}, fds[0], -1,
                          [signo] { std::signal(signo, SIG_IGN); });
  close(fds[0]);
  std::string block;
  while (block.size() < 1'000'000) block += data;
  ASSERT_EQ(::write(fds[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, signo);
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(fds[1]);
  const finished f = wait_for(pid, std::chrono::seconds(30));
  EXPECT_EQ(f.status, 0) << f.err;
  std::string expected = "CODE;NAME;CITY\r\n";
  const std::string lines = extracted.substr(expected.size());
  for (std::size_t i = 0; i <= block.size() / data.size(); ++i) expected += lines;
  EXPECT_EQ(read("out.xtr"), expected) << "every line, the last one sent after the signal";
}

// The peak memory of a running process, in kB, from /proc.
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A layout that never comes (a pipe whose writer is idle) is waited for in bounded memory, and
// the signal ends the tool.
TEST_P(extract_signal_test, ends_a_layout_that_never_comes) {
  const int signo = GetParam();
  ASSERT_EQ(mkfifo((dir_ / "idle.tab").c_str(), 0666), 0);
  // The test holds the pipe open for writing and never writes.
  const int idle_writer = open((dir_ / "idle.tab").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(idle_writer, 0);
  const pid_t pid = start({"-l", "idle.tab", "data.txt"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long early = peak_kb(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const long late = peak_kb(pid);
  kill(pid, signo);
  const finished f = wait_for(pid, std::chrono::seconds(10));
  EXPECT_EQ(f.status, 128 + signo) << f.err;
  EXPECT_GT(early, 0);
  EXPECT_LT(late - early, 16'000) << "kB more held after another second of waiting";
  EXPECT_FALSE(exists("data.xtr"));
  close(idle_writer);
}

// A guess whose layout is more than a pipe holds, written to a pipe or a FIFO that nobody reads,
// ends at the signal as a run does, and leaves nothing behind.
TEST_P(extract_signal_test, ends_a_guess_blocked_on_a_pipe_nobody_reads) {
  const int signo = GetParam();
  // 10,000 one-column fields: a layout of about 270 kB.
  std::string line;
  while (line.size() < 20'000) line += "X ";
  write("wide.txt", line + "\r\n");
  ASSERT_EQ(mkfifo((dir_ / "layout.fifo").c_str(), 0666), 0);
  const std::set<std::string> before = files();
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "-o FIFO" : "-o - into a pipe");
    int read_end = -1;
    pid_t pid = -1;
    if (fifo) {
      // The reader holds the FIFO open and never reads.
      read_end = open((dir_ / "layout.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(read_end, 0);
      pid = start({"--guess", "-q", "-f", "-o", "layout.fifo", "wide.txt"});
    } else {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      read_end = fds[0];
      pid = start({"--guess", "-q", "wide.txt"}, -1, fds[1]);
      close(fds[1]);
    }
    // Once the pipe is full, the guess is blocked writing.
    int queued = 0;
    for (int i = 0; i < 1000 && queued < 65536; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(ioctl(read_end, FIONREAD, &queued), 0);
    }
    EXPECT_GE(queued, 65536);
    kill(pid, signo);
    const finished f = wait_for(pid, std::chrono::seconds(10));
    close(read_end);
    EXPECT_EQ(f.status, 128 + signo) << f.err;
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(files(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(signals, extract_signal_test, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         signal_name);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Guessing a layout, the line report and the output options

const std::string example_input =
    "A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\nC003  Ng           0.00\r\n";
const std::string example_layout =
    "FIELD1        1    6    6\r\nFIELD2        7    7   13\r\nFIELD3       14   10   23\r\n";

TEST_F(extract_test, guess_then_extract) {
  write("example.txt", example_input);
  finished f = run({"--guess", "example.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, example_layout);
  EXPECT_EQ(f.err, "");

  f = run({"--guess", "-q", "-o", "example.tab", "example.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(read("example.tab"), example_layout);

  // The layout reads back with -l, and the options combine.
  f = run({"-l", "example.tab", "--csv", "--trim", "--report", "-o", "-", "example.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out,
            "FIELD1,FIELD2,FIELD3\r\nA001,Dupont,1520.50\r\nB2,Le Gall,-3.10\r\nC003,Ng,0.00\r\n");
  EXPECT_EQ(f.err, "quorvane-extract: example.tab: delimiter file, 3 fields\n" + done_notice +
                       "-\n" +
                       "quorvane-extract: example.txt: 3 lines; 0 shorter than column 23; 0 longer "
                       "than column 23; 0 line feeds inside lines\n");

  // Unix text: the guess reads it by LF and still writes CR LF; the run writes LF.
  std::string unix_text = example_input;
  for (std::size_t p; (p = unix_text.find("\r\n")) != std::string::npos;) unix_text.erase(p, 1);
  write("unix.txt", unix_text);
  f = run({"--guess", "--lf", "unix.txt"});
  EXPECT_EQ(f.out, example_layout);
  f = run({"-l", "example.tab", "--lf", "--csv", "--no-names", "-q", "-o", "-", "unix.txt"});
  EXPECT_EQ(f.out,
            "A001  ,Dupont ,   1520.50\nB2    ,Le Gall,     -3.10\nC003  ,Ng     ,      0.00\n");
  EXPECT_EQ(f.err, "");
}

TEST_F(extract_test, guess_writes_its_output_as_every_output) {
  write("example.txt", example_input);
  write("old.tab", "kept\r\n");
  finished f = run({"--guess", "-o", "old.tab", "example.txt"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(read("old.tab"), "kept\r\n");
  EXPECT_NE(f.err.find("not replaced (-f replaces it)"), std::string::npos) << f.err;

  f = run({"--guess", "-f", "-o", "old.tab", "example.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(read("old.tab"), example_layout);

  f = run({"--guess", "-f", "-o", "./example.txt", "example.txt"});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(read("example.txt"), example_input);
  EXPECT_EQ(f.err, "quorvane-extract: Input and output files must be different. (EXAMPLE.TXT)\n");
  EXPECT_EQ(files(), (std::set<std::string>{"data.txt", "example.txt", "layout.tab", "old.tab"}));
}

TEST_F(extract_test, guess_on_blank_lines_gives_an_empty_layout) {
  write("blank.txt", "   \r\n\r\n     \r\n");
  const finished f = run({"--guess", "blank.txt"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.err,
            "quorvane-extract: blank.txt: no line holds anything but spaces, so the layout is "
            "empty\n");
}

// A line with data past column 32767, where no field can reach: the guess says so.
TEST_F(extract_test, guess_tells_of_data_past_column_32767) {
  write("far.txt", "id" + std::string(39'995, ' ') + "AMOUNT\r\nid\r\n");
  const finished f = run({"--guess", "far.txt"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, "FIELD1        13276732767\r\n");
  EXPECT_EQ(f.err,
            "quorvane-extract: far.txt: 1 line holds data beyond column 32767, where no field can "
            "reach; the layout leaves it out\n");
}

// ---------------------------------------------------------------------------------------------
// Compressed inputs

TEST_F(extract_test, compressed_inputs_are_cut_and_guessed_as_their_text) {
  write("example.txt", example_input);
  shell("gzip -c -n data.txt > data.gz && xz -c example.txt > example.z");
  finished f = run({"-q", "-l", "layout.tab", "-o", "-", "data.gz"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, extracted);

  f = run({"--guess", "example.z"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.out, example_layout);
}

TEST_F(extract_test, damaged_compressed_inputs_fail_and_keep_the_old_output) {
  std::string big;
  while (big.size() < 300'000) big += data;
  write("big.txt", big);
  shell("gzip -c -n big.txt > cut.gz && zstd -q -c big.txt > bad.zst && rm big.txt");
  const std::string gz = read("cut.gz");
  write("cut.gz", gz.substr(0, gz.size() * 2 / 3));
  std::string zst = read("bad.zst");
  zst[zst.size() / 2] ^= 0x55;
  write("bad.zst", zst);
  write("out.csv", "kept\r\n");
  const std::set<std::string> before = files();
  const struct {
    const char* input;
    std::string told;  // the start of what the tool tells
  } cases[] = {
      {"cut.gz",
       "quorvane-extract: Cannot read the file:\ncut.gz\ngzip data: unexpected end of "
       "file\n"},
      {"bad.zst", "quorvane-extract: Cannot read the file:\nbad.zst\nzstd data: "},
  };
  for (const auto& c : cases) {
    const finished f = run({"-f", "-l", "layout.tab", "-o", "out.csv", c.input});
    EXPECT_EQ(f.status, 1) << c.input;
    EXPECT_TRUE(f.err.starts_with(layout_notice + c.told)) << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 4) << f.err;
    EXPECT_TRUE(read("out.csv") == "kept\r\n") << c.input;
    EXPECT_EQ(files(), before) << c.input;
  }
}

// About 1 GB of zeros in 120 zstd frames of some 280 bytes each: however far the data expands,
// the tool holds a few blocks of it and the first byte of its one line.
TEST_F(extract_test, a_decompression_bomb_keeps_memory_bounded) {
  shell("head -c 8388608 /dev/zero | zstd -q -c > frame.zst");
  const std::string frame = read("frame.zst");
  std::string bomb;
  for (int i = 0; i < 120; ++i) bomb += frame;
  ASSERT_LT(bomb.size(), 64u << 10);
  write("bomb.zst", bomb);
  write("one.tab", field_line("ONE", 1, 1) + "\r\n");
  write("tiny.txt", "x\r\n");

  const finished tiny = run({"-q", "-l", "one.tab", "-o", "tiny.out", "tiny.txt"});
  const finished f = run({"-q", "-l", "one.tab", "-o", "bomb.out", "bomb.zst"});
  ASSERT_EQ(f.status, 0) << f.err;
  ASSERT_EQ(tiny.status, 0) << tiny.err;
  EXPECT_EQ(read("bomb.out"), std::string("ONE\r\n") + '\0' + "\r\n");
#if defined(QUORVANE_THREAD_SANITIZED)
  // ThreadSanitizer keeps four bytes of shadow for each byte the program touches, and half a
  // byte of its own notes: the 8 MB the bomb may add become at most 44 MB, still far below
  // what holding the expanded data would take.
  EXPECT_LT(f.peak_kb - tiny.peak_kb, 8 * 1024 * 11 / 2) << f.peak_kb << " KB";
#elif defined(QUORVANE_SANITIZED)
  // The sanitizers' runtime keeps some 15 MB of its own in every run: here the bound holds for
  // what the bomb adds to a run of a tiny input, which without them takes about 8 MB.
  EXPECT_LT(f.peak_kb - tiny.peak_kb, 8 * 1024) << f.peak_kb << " KB";
#else
  EXPECT_LT(f.peak_kb, 16 * 1024) << tiny.peak_kb << " KB for a tiny input";
#endif
}

TEST_F(extract_test, report_and_lf_warning) {
  const std::string lf_data = "001Alice  Paris\n002Bob    Rome\n";
  const std::string warning =
      "quorvane-extract: lf.txt: no carriage return found, so the whole input was read as one "
      "line; use --lf for files whose lines end in LF\n";
  write("lf.txt", lf_data);
  write("short.txt", "001Alice  Paris\r\n002\r\n003Bob    Rome\nX\r\n004Eve\r\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"LF text read by CR: warned, also with -q", {"-q", "lf.txt"}, warning},
      {"LF text read by LF: no warning", {"-q", "--lf", "lf.txt"}, ""},
      {"the report replaces the warning",
       {"-q", "--report", "lf.txt"},
       "quorvane-extract: lf.txt: 1 lines; 0 shorter than column 15; 1 longer than column 15; "
       "2 line feeds inside lines\n"},
      {"short and long lines",
       {"-q", "--report", "short.txt"},
       "quorvane-extract: short.txt: 4 lines; 2 shorter than column 15 (first: line 2); 1 longer "
       "than column 15; 1 line feeds inside lines\n"},
      {"by LF",
       {"-q", "--report", "--lf", "lf.txt"},
       "quorvane-extract: lf.txt: 2 lines; 1 shorter than column 15 (first: line 2); 0 longer "
       "than column 15; 0 line feeds inside lines\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-l", "layout.tab", "-f", "-o", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const finished f = run(args);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, c.err);
  }
}

// ---------------------------------------------------------------------------------------------
// Dictionaries and exported layouts

// Names longer than a field table's 10 bytes, two of them alike in their first 10.
const std::string schema =
    "column,start,length\nhousehold_code,1,3\nhousehold_name,4,7\ncity,11,5\n";

TEST_F(extract_test, a_dictionary_cuts_its_fields_named_in_full) {
  write("schema.csv", schema);
  write("zero_based.csv",
        "column,start,length\nhousehold_code,0,3\nhousehold_name,3,7\n"
        "city,10,5\n");
  const std::string full_names = "household_code;household_name;city\r\n";
  for (const char* dictionary : {"schema.csv", "zero_based.csv"}) {
    SCOPED_TRACE(dictionary);
    const finished f = run({"-l", dictionary, "-o", "-", "data.txt"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, full_names + extracted.substr(extracted.find('\n') + 1));
    EXPECT_EQ(f.err, "quorvane-extract: " + std::string(dictionary) + ": CSV schema, 3 fields\n" +
                         done_notice + "-\n");
  }
  // A delimiter file written on Unix reads line by line, and says so.
  std::string unix_layout = layout;
  for (std::size_t p; (p = unix_layout.find("\r\n")) != std::string::npos;) unix_layout.erase(p, 1);
  write("unix.tab", unix_layout);
  const finished f = run({"-l", "unix.tab", "-o", "-", "data.txt"});
  EXPECT_EQ(f.out, extracted);
  EXPECT_EQ(f.err.substr(0, f.err.find('\n') + 1),
            "quorvane-extract: unix.tab: delimiter file, 3 fields; the file's lines end in LF "
            "alone; read as Unix text\n");
  // A file that is no dictionary refuses every input.
  write("prose.txt", "Dear reader,\nthis is no layout.\n");
  const finished refused = run({"-l", "prose.txt", "data.txt"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "quorvane-extract: prose.txt: not a layout this tool reads (tried: tab, SPSS, SAS, "
            "Stata, CDS, CSV schema)\n");
  EXPECT_FALSE(exists("data.xtr"));
}

TEST_F(extract_test, export_writes_a_layout_in_the_form_asked_for) {
  write("schema.csv", schema);
  finished f = run({"-l", "schema.csv", "--export", "tab"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(
      f.out,
      "household_    1    3    3\r\nhousehol~1    4    7   10\r\ncity         11    5   15\r\n");
  EXPECT_EQ(f.err,
            "quorvane-extract: schema.csv: CSV schema, 3 fields\n"
            "quorvane-extract: 2 names were shortened to fit 10 bytes, each kept unique\n");

  // The delimiter file cuts the same pieces, under the shortened names.
  f = run({"-q", "-l", "schema.csv", "--export", "tab", "-o", "short.tab"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "quorvane-extract: 2 names were shortened to fit 10 bytes, each kept unique\n")
      << "the warning stays with -q";
  f = run({"-q", "-l", "short.tab", "--no-names", "-o", "-", "data.txt"});
  EXPECT_EQ(f.out, extracted.substr(extracted.find('\n') + 1));

  // The data file's name goes into what reads it.
  f = run({"-l", "layout.tab", "--export", "readr", "-o", "layout.R", "data.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, layout_notice + "quorvane-extract: 3 fields written to layout.R\n");
  EXPECT_NE(read("layout.R").find("readr::read_fwf(\n  \"data.txt\""), std::string::npos)
      << read("layout.R");

  // A guess is exported as well.
  write("example.txt", "A001  Dupont    1520.50\r\nB2    Le Gall     -3.10\r\n");
  f = run({"--guess", "--export", "csv", "example.txt"});
  EXPECT_EQ(f.out, "column,start,length\nFIELD1,1,6\nFIELD2,7,7\nFIELD3,14,10\n");
}

TEST_F(extract_test, export_writes_its_output_as_every_output) {
  write("schema.csv", schema);
  write("old.sps", "kept\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"an existing file without -f",
       {"-l", "schema.csv", "--export", "spss", "-o", "old.sps"},
       "quorvane-extract: Warning, this file already exists, continue... (OLD.SPS)\n"
       "quorvane-extract: not replaced (-f replaces it)\n"},
      {"over the dictionary",
       {"-f", "-l", "schema.csv", "--export", "csv", "-o", "./schema.csv"},
       "quorvane-extract: Input and output files must be different. (SCHEMA.CSV)\n"},
      {"over the data it describes",
       {"-f", "-l", "schema.csv", "--export", "csv", "-o", "data.txt", "data.txt"},
       "quorvane-extract: Input and output files must be different. (DATA.TXT)\n"},
      {"over the input of a guess",
       {"-f", "--guess", "--export", "sas", "-o", "data.txt", "data.txt"},
       "quorvane-extract: Input and output files must be different. (DATA.TXT)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const finished f = run(args);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, c.err);
    EXPECT_EQ(read("old.sps"), "kept\n");
    EXPECT_EQ(read("schema.csv"), schema);
    EXPECT_EQ(read("data.txt"), data);
    EXPECT_EQ(files(), (std::set<std::string>{"data.txt", "layout.tab", "old.sps", "schema.csv"}));
  }
  const finished f = run({"-q", "-f", "-l", "schema.csv", "--export", "spss", "-o", "old.sps"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(read("old.sps").find("DATA LIST"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Lines left out: a header the dictionary skips, --skip, --comment, and a header --guess finds

TEST_F(extract_test, lines_left_out_by_the_dictionary_by_skip_and_by_comment) {
  write("setup.sps",
        "DATA LIST FILE='d.txt' SKIP=1\r\n /1 code 1-3 (A) name 4-10 (A) city "
        "11-15 (A).\r\n");
  write("d.txt", "HEADER: CODE NAME CITY\r\n001Alice  Paris\r\n# a note\r\n002Bob    Rome\r\n");
  const std::string names = "code;name;city\r\n";
  const std::string cut = "001;Alice  ;Paris\r\n002;Bob    ;Rome\r\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"the dictionary's header line",
       {},
       names + "001;Alice  ;Paris\r\n# a; note;\r\n002;Bob    ;Rome\r\n"},
      {"and comment lines", {"--comment", "#"}, names + cut},
      {"--skip overrides the dictionary",
       {"--skip", "0", "--comment", "# a"},
       names + "HEA;DER: CO;DE NA\r\n" + cut},
      {"more lines than the input holds", {"--skip", "9"}, names},
      {"in chunks", {"--jobs", "3", "--comment", "#"}, names + cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-q", "-l", "setup.sps", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("d.txt");
    const finished f = run(args);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, c.out);
  }
  const finished f = run({"-l", "setup.sps", "-o", "-", "d.txt"});
  EXPECT_EQ(f.err.substr(0, f.err.find('\n') + 1),
            "quorvane-extract: setup.sps: SPSS DATA LIST, 3 fields, skips 1 line\n");
}

TEST_F(extract_test, guess_tells_the_header_lines_and_the_skip_that_leaves_them_out) {
  // Enough lines below the header that none of them breaks the columns of the others.
  const std::string more_input =
      example_input + "D004  Martin    2000.00\r\nE5    Lee Kim     12.75\r\n";
  write("headed.txt", "Customer balances\r\nCODE NAME        AMOUNT\r\n" + more_input);
  finished f = run({"--guess", "headed.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err,
            "quorvane-extract: headed.txt: the first 2 lines look like a header, not like the "
            "columns below; --skip 2 leaves them out\n");
  EXPECT_NE(f.out, example_layout) << "the header widens the guess";

  f = run({"--guess", "--skip", "1", "headed.txt"});
  EXPECT_EQ(f.err,
            "quorvane-extract: headed.txt: the first line after those skipped looks like a "
            "header, not like the columns below; --skip 2 leaves it out\n");

  f = run({"--guess", "--skip", "2", "headed.txt"});
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.out, example_layout);

  // Comment lines stay out of the guess as well.
  write("commented.txt", "# exported 2026-06-01, balances in euros\r\n" + more_input);
  f = run({"--guess", "--comment", "#", "--export", "csv", "commented.txt"});
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.out, "column,start,length\nFIELD1,1,6\nFIELD2,7,7\nFIELD3,14,10\n");
}

// The tool traced by strace, which sends SIGTERM as one of `calls` starts; empty when strace
// cannot trace here (not installed, or tracing not allowed).
std::vector<std::string> traced_with_a_signal_at(const std::string& calls) {
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) return {};
  return {"/usr/bin/strace",
          "-f",
          "-o",
          "/dev/null",
          "-e",
          "trace=" + calls,
          "-e",
          "inject=" + calls + ":signal=SIGTERM"};
}

// A signal during the commit: one that comes before the rename leaves the old output; once the
// rename has begun, the new output is in place, and the tool says so before it ends as the
// signal asks. For a run and for a guess.
TEST_F(extract_test, a_signal_during_the_commit_is_told_as_it_ended) {
  const std::string renames = "rename,renameat,renameat2";
  if (traced_with_a_signal_at(renames).empty()) GTEST_SKIP() << "strace cannot trace here";
  write("example.txt", example_input);
  const struct {
    const char* name;
    std::string calls;
    bool in_place;
  } moments[] = {
      {"as the mode is set, before the rename", "fchmod", false},
      {"as the rename starts", renames, true},
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string output;
    std::string content;
  } commands[] = {
      {"run", {"-q", "-f", "-l", "layout.tab", "-o", "out.xtr", "data.txt"}, "out.xtr", extracted},
      {"guess", {"--guess", "-q", "-f", "-o", "out.tab", "example.txt"}, "out.tab", example_layout},
  };
  for (const auto& command : commands) {
    for (const auto& moment : moments) {
      SCOPED_TRACE(std::string(command.name) + ", " + moment.name);
      write(command.output, "kept\r\n");
      const std::set<std::string> before = files();
      std::vector<std::string> args = traced_with_a_signal_at(moment.calls);
      program_ = args.front();
      args.erase(args.begin());
      args.push_back(QUORVANE_EXTRACT);
      args.insert(args.end(), command.args.begin(), command.args.end());
      const finished f = run(args);
      program_ = QUORVANE_EXTRACT;
      EXPECT_EQ(f.status, 128 + SIGTERM) << f.err;
      EXPECT_EQ(files(), before);
      if (moment.in_place) {
        EXPECT_EQ(read(command.output), command.content);
        EXPECT_EQ(f.err, "quorvane-extract: " + command.output +
                             " was complete when the signal came: the new output is in place\n");
      } else {
        EXPECT_EQ(read(command.output), "kept\r\n");
        EXPECT_EQ(f.err, "");
      }
    }
  }
}

// Two inputs whose derived outputs are one file: the second is refused rather than written over
// the first one's output.
TEST_F(extract_test, two_inputs_with_one_output_name_write_it_once) {
  write("sales.dat", data);
  write("sales.txt", "003Carol  Oslo\r\n");
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    std::string output;
    std::string err;
  } cases[] = {
      {"other extensions",
       {"sales.dat", "sales.txt"},
       "sales.xtr",
       "quorvane-extract: sales.txt: not extracted: its output sales.xtr was written from "
       "sales.dat\n"},
      {"the same input by two names",
       {"data.txt", "./data.txt"},
       "data.xtr",
       "quorvane-extract: ./data.txt: not extracted: its output ./data.xtr was written from "
       "data.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-q", "-f", "-l", "layout.tab"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const finished f = run(args);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, c.err);
    EXPECT_EQ(read(c.output), extracted) << "the first input's output";
  }
}

// A name holding control characters reaches the terminal quoted as coreutils quote it; a
// printable name stays exactly as it is.
TEST_F(extract_test, control_characters_in_names_are_quoted_in_notices) {
  const std::string red = "a\x1b[31mred.txt";
  write(red, data);
  write("lay\nout.tab", read("layout.tab"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"a line feed in the output's name",
       {"-l", "layout.tab", "-o", "out\nfake: done.xtr", "data.txt"},
       0,
       layout_notice + done_notice + "'OUT'$'\\n''FAKE: DONE.XTR'\n"},
      {"a line feed in the dictionary's name",
       {"-l", "lay\nout.tab", "-o", "lay.xtr", "data.txt"},
       0,
       "quorvane-extract: 'lay'$'\\n''out.tab': delimiter file, 3 fields\n" + done_notice +
           "LAY.XTR\n"},
      {"an escape sequence in the input's name",
       {"-q", "--report", "-l", "layout.tab", "-o", "out.xtr", red},
       0,
       "quorvane-extract: 'a'$'\\033''[31mred.txt': 2 lines; 1 shorter than column 15 (first: "
       "line 2); 0 longer than column 15; 0 line feeds inside lines\n"},
      {"a name that cannot be written",
       {"-l", "layout.tab", "-o", "nowhere\r/out.xtr", "data.txt"},
       1,
       layout_notice + "quorvane-extract: Cannot write the file:\n'nowhere'$'\\r''/out.xtr'\n"
                       "No such file or directory\n"},
      {"a printable name with a space and a quote",
       {"-l", "layout.tab", "-o", "it's done.xtr", "data.txt"},
       0,
       layout_notice + done_notice + "IT'S DONE.XTR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const finished f = run(c.args);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.err, c.err);
  }
}

// A layout of 32767 fields of 32767 bytes over three short lines: quoting and trimming hold no
// more memory than the plain run, however long a line the layout could give, and write every
// piece as they should.
TEST_F(extract_test, a_wide_layout_takes_no_more_memory_with_csv_or_trim) {
  constexpr int fields = 32767;
  std::string wide_layout;
  std::string names;
  for (int i = 1; i <= fields; ++i) {
    wide_layout += field_line("F" + std::to_string(i), 1, fields) + "\r\n";
    names += (i > 1 ? "," : "") + ("F" + std::to_string(i));
  }
  write("wide.tab", wide_layout);
  write("short.txt", "a\"b c \r\n d \r\nxy");
  auto lines_of = [&](const std::vector<std::string>& pieces) {
    std::string text = names + "\r\n";
    for (const std::string& piece : pieces) {
      for (int i = 1; i <= fields; ++i) text += (i > 1 ? "," : "") + piece;
      text += "\r\n";
    }
    return text;
  };
  const finished plain = run({"-q", "-s", ",", "-l", "wide.tab", "-o", "plain.csv", "short.txt"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(read("plain.csv"), lines_of({"a\"b c ", " d ", "xy"}));
  const struct {
    const char* option;
    std::string output;
  } cases[] = {
      {"--csv", lines_of({"\"a\"\"b c \"", " d ", "xy"})},
      {"--trim", lines_of({"a\"b c", "d", "xy"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const finished f =
        run({"-q", "-s", ",", c.option, "-l", "wide.tab", "-o", "shaped.csv", "-f", "short.txt"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(read("shaped.csv"), c.output);
    EXPECT_LT(f.peak_kb - plain.peak_kb, 16'000)
        << "kB more than the plain run's " << plain.peak_kb;
  }
}

// A file whose only CR, or first LF, lies far from the start of its line, in another chunk: the
// warning about LF line ends and the report come out the same whatever the number of workers.
TEST_F(extract_test, line_end_notices_do_not_depend_on_the_workers) {
  std::string lf_lines;
  while (lf_lines.size() < (std::size_t{3} << 20)) lf_lines += std::string(99, 'x') + "\n";
  std::string one_cr = lf_lines;
  one_cr[one_cr.find('\n', std::size_t{5} << 19)] = '\r';
  const std::string late_lf = std::string(1100000, 'y') + "\n" + lf_lines.substr(1100001);
  write("one_cr.txt", one_cr);
  write("late_lf.txt", late_lf);
  auto feeds = [](const std::string& text) {
    return std::to_string(std::count(text.begin(), text.end(), '\n'));
  };
  const struct {
    const char* input;
    std::string warning;
    std::string report;
  } cases[] = {
      {"one_cr.txt", "",
       "quorvane-extract: one_cr.txt: 2 lines; 0 shorter than column 15; 2 longer than column "
       "15; " +
           feeds(one_cr) + " line feeds inside lines\n"},
      {"late_lf.txt",
       "quorvane-extract: late_lf.txt: no carriage return found, so the whole input was read as "
       "one line; use --lf for files whose lines end in LF\n",
       "quorvane-extract: late_lf.txt: 1 lines; 0 shorter than column 15; 1 longer than column "
       "15; " +
           feeds(late_lf) + " line feeds inside lines\n"},
  };
  for (const auto& c : cases) {
    for (const char* jobs : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string(c.input) + ", --jobs " + jobs);
      const finished warned = run({"-q", "-f", "-l", "layout.tab", "--jobs", jobs, c.input});
      EXPECT_EQ(warned.status, 0);
      EXPECT_EQ(warned.err, c.warning);
      const finished reported =
          run({"-q", "-f", "-l", "layout.tab", "--report", "--jobs", jobs, c.input});
      EXPECT_EQ(reported.status, 0);
      EXPECT_EQ(reported.err, c.report);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Columns in UTF-8 characters

// Python writes a file padded by characters (f"{name:<10}") and one padded by bytes, with
// names and cities holding é, ü, ß, CJK characters, an emoji and a combining mark, and slices
// the decoded lines of the first for a layout given on its command line: the pieces that
// --columns utf8 must give.
const char* const padded_files_script = R"(import sys
names = ["Müller", "José", "Straßer", "王芳", "Smith", "René😀", "O\u0308zil", "中文名", "Zoë"]
cities = ["Zürich", "北京", "Paris", "Köln", "🌍Earth"]
rows = [(names[i % len(names)], cities[i * 3 % len(cities)], 100 + i) for i in range(40)]
with open("chars.txt", "w", encoding="utf-8", newline="") as f:
    for name, city, n in rows:
        f.write(f"{name:<10}{city:<8}{n:>5}\r\n")
with open("bytes.txt", "wb") as f:
    for name, city, n in rows:
        f.write(name.encode().ljust(14) + city.encode().ljust(12) + str(n).rjust(5).encode() + b"\r\n")
spans = [(int(a) - 1, int(a) - 1 + int(b)) for a, b in (s.split(",") for s in sys.argv[1:])]
with open("chars.txt", "rb") as f:
    lines = f.read().split(b"\r\n")[:-1]
with open("expected.txt", "wb") as f:
    for line in lines:
        text = line.decode("utf-8", "surrogateescape")
        pieces = [text[a:b].encode("utf-8", "surrogateescape") for a, b in spans]
        f.write(b";".join(pieces) + b"\r\n")
)";

// The advice on the files padded.py writes: chars.txt is padded by characters, bytes.txt by
// bytes.
const std::string to_utf8 =
    "quorvane-extract: chars.txt: the columns of this file line up in UTF-8 characters, not "
    "bytes: use --columns utf8\n";
const std::string to_bytes =
    "quorvane-extract: bytes.txt: the columns of this file line up in bytes, not UTF-8 "
    "characters: use --columns bytes\n";

TEST_F(extract_test, a_file_padded_by_characters_is_guessed_and_cut_in_characters) {
  write("padded.py", padded_files_script);
  // The fields the guess must find: each column of values with the padding after it (the
  // numbers, all of three digits, are not seen as right-aligned).
  shell("python3 padded.py 1,10 11,10 21,3");
  const std::string character_layout = field_line("FIELD1", 1, 10) + "\r\n" +
                                       field_line("FIELD2", 11, 10) + "\r\n" +
                                       field_line("FIELD3", 21, 3) + "\r\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } guesses[] = {
      {"characters counted", {"--columns", "utf8", "chars.txt"}, ""},
      {"in parts", {"--columns", "utf8", "--jobs", "3", "chars.txt"}, ""},
      {"bytes counted: told to count characters", {"chars.txt"}, to_utf8},
      {"a file padded by bytes, bytes counted", {"bytes.txt"}, ""},
      {"a file padded by bytes, characters counted", {"--columns", "utf8", "bytes.txt"}, to_bytes},
  };
  for (const auto& c : guesses) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--guess"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const finished f = run(args);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.err, c.err);
    if (c.err.empty() && c.args.back() == "chars.txt") {
      EXPECT_EQ(f.out, character_layout);
    }
  }

  write("chars.tab", character_layout);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const finished f = run({"-l", "chars.tab", "--columns", "utf8", "--no-names", "--report",
                            "--jobs", jobs, "-q", "-o", "-", "chars.txt"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, read("expected.txt"));
    EXPECT_EQ(f.err,
              "quorvane-extract: chars.txt: 40 lines; 0 shorter than column 23; 0 longer than "
              "column 23; 0 line feeds inside lines\n");
  }
}

// --report gives the advice of --guess after its line: for a file padded by characters counted
// in bytes and the other way round, and never for a file that fits the rule asked for or that
// is pure ASCII. Standard input cannot be read a second time and gets the report alone.
TEST_F(extract_test, report_tells_which_column_rule_the_file_follows) {
  write("padded.py", padded_files_script);
  shell("python3 padded.py 1,10");
  std::string ascii;
  for (int i = 0; i < 40; ++i) ascii += "Smith     Paris   " + std::to_string(100 + i) + "  \r\n";
  write("ascii.txt", ascii);
  write("chars.tab", field_line("NAME", 1, 10) + "\r\n" + field_line("CITY", 11, 10) + "\r\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string advice;
  } cases[] = {
      {"padded by characters, counted in bytes", {"chars.txt"}, to_utf8},
      {"the same in parts", {"--jobs", "3", "chars.txt"}, to_utf8},
      {"padded by characters, counted in characters", {"--columns", "utf8", "chars.txt"}, ""},
      {"padded by bytes, counted in bytes", {"bytes.txt"}, ""},
      {"padded by bytes, counted in characters", {"--columns", "utf8", "bytes.txt"}, to_bytes},
      {"pure ASCII, counted in bytes", {"ascii.txt"}, ""},
      {"pure ASCII, counted in characters", {"--columns", "utf8", "ascii.txt"}, ""},
      {"a range of the file only", {"--range", "0:100000", "chars.txt"}, ""},
      {"standard input", {"-"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-q", "-l", "chars.tab", "--report", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const finished f = c.args.back() == "-" ? run_with_input(args, read("chars.txt")) : run(args);
    EXPECT_EQ(f.status, 0);
    const std::size_t report_end = f.err.find('\n') + 1;
    EXPECT_NE(f.err.substr(0, report_end).find(" 40 lines; "), std::string::npos) << f.err;
    EXPECT_EQ(f.err.substr(report_end), c.advice);
  }
}
