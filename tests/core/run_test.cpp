// Tests of the extraction run, driven through a recording host on scratch folders.
#include "core/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/cutting.h"
#include "core/text.h"
#include "tests/support/fields.h"
#include "tests/support/files.h"
#include "tests/support/printers.h"
#include "tests/support/requests.h"

namespace quorvane {
namespace {

using testing::field;
using testing::mode_of;
using testing::read_bytes;
using testing::request_for;
using testing::scoped_umask;
using testing::temp_folder;
using testing::write_bytes;

// ---------------------------------------------------------------------------------------------
// Helpers

// Records every call of the run as one readable line; answers questions from a queue (OK when
// it is empty). Every call must come on the thread that made the host, the one that runs.
class recording_host : public run_host {
 public:
  const std::thread::id owner = std::this_thread::get_id();
  std::vector<std::string> events;
  std::vector<bool> answers;
  std::function<void(bool)> on_busy;
  struct progress_call {
    std::uint64_t done;
    std::uint64_t total;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<progress_call> progress_calls;

  void tell(notice_kind kind, const std::string& text, const std::string& title) override {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    const char* name = kind == notice_kind::stop      ? "stop"
                       : kind == notice_kind::warning ? "warning"
                                                      : "information";
    events.push_back(std::string("tell ") + name + " [" + text + "] [" + title + "]");
  }
  bool ask(const std::string& text, const std::string& title) override {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    events.push_back("ask [" + text + "] [" + title + "]");
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  void busy(bool on) override {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    events.push_back(on ? "busy on" : "busy off");
    if (on_busy) on_busy(on);
  }
  void set_output_path(const std::string& text) override {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    events.push_back("set_output_path [" + text + "]");
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    EXPECT_EQ(std::this_thread::get_id(), owner);
    progress_calls.push_back({done, total, std::chrono::steady_clock::now()});
    if (on_progress) on_progress(progress_calls.size());
  }
  std::function<void(std::size_t calls)> on_progress;
};

// CODE 1-3, NAME 4-8, AMOUNT 9-12.
std::vector<typ_field> sample_fields() {
  return {field("CODE", 1, 3), field("NAME", 4, 5), field("AMOUNT", 9, 4)};
}
const std::string sample_input = "001Alice0012\r\n002Bob  0340\r\n";
const std::string sample_output = "CODE;NAME;AMOUNT\r\n001;Alice;0012\r\n002;Bob  ;0340\r\n";

// The output as the rules define it, built the plain way: lines end at CR, a LF right behind
// a CR belongs to the line end, a LF alone stays in the line; the first `skip` lines and those
// that start with `comment` (when it is not empty) are left out.
std::string reference_output(const std::string& input, const std::vector<typ_field>& fields,
                             const std::string& separator, bool names, std::size_t skip = 0,
                             const std::string& comment = "") {
  std::string out;
  auto join = [&](const std::vector<std::string>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? separator : "") + pieces[i];
    out += "\r\n";
  };
  if (names) {
    std::vector<std::string> pieces;
    for (const typ_field& f : fields) pieces.emplace_back(trim_right(f.name));
    join(pieces);
  }
  std::size_t i = 0;
  while (i < input.size()) {
    std::size_t cr = input.find('\r', i);
    const std::string line = input.substr(i, cr == std::string::npos ? std::string::npos : cr - i);
    if (skip > 0) {
      --skip;
    } else if (comment.empty() || !line.starts_with(comment)) {
      std::vector<std::string> pieces;
      for (const typ_field& f : fields) {
        const std::size_t start = f.length == 0 ? 0 : static_cast<std::size_t>(f.start - 1);
        pieces.push_back(start < line.size() ? line.substr(start, f.length) : "");
      }
      join(pieces);
    }
    if (cr == std::string::npos) break;
    i = cr + 1;
    if (i < input.size() && input[i] == '\n') ++i;
  }
  return out;
}

// "{dir}" becomes the folder's path, "{DIR}" its upper-case form.
std::string with_path(std::string text, const temp_folder& dir) {
  for (auto [token, value] : {std::pair<std::string, std::string>{"{dir}", dir.path()},
                              {"{DIR}", upper_case(dir.path())}}) {
    for (std::size_t p; (p = text.find(token)) != std::string::npos;)
      text.replace(p, token.size(), value);
  }
  return text;
}

std::vector<std::string> with_paths(std::vector<std::string> lines, const temp_folder& dir) {
  for (std::string& line : lines) line = with_path(line, dir);
  return lines;
}

// Every file in the folder (links followed) with its bytes, to prove a run left them alone.
std::map<std::string, std::string> snapshot(const temp_folder& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.names()) {
    struct stat st;
    if (::stat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      files[name] = read_bytes(dir / name);
    else
      files[name] = "(not a file)";
  }
  return files;
}

// Points a standard descriptor elsewhere for one test and puts it back.
class redirected_fd {
 public:
  redirected_fd(int target, int replacement) : target_(target), saved_(::dup(target)) {
    if (target == STDOUT_FILENO) std::fflush(stdout);
    ::dup2(replacement, target);
  }
  ~redirected_fd() {
    if (target_ == STDOUT_FILENO) std::fflush(stdout);
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  int target_;
  int saved_;
};

// Runs `request` with the standard input reading the file at `path`.
run_result run_with_standard_input(const std::string& path, const run_request& request,
                                   run_host& host) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  run_result result;
  {
    redirected_fd in(STDIN_FILENO, fd);
    result = run_extraction(request, host);
  }
  ::close(fd);
  return result;
}

// Sets a signal's handling for one test and puts the earlier one back.
class scoped_signal {
 public:
  scoped_signal(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
    ::sigaction(sig, &action, &old_);
  }
  ~scoped_signal() { ::sigaction(sig_, &old_, nullptr); }

 private:
  int sig_;
  struct sigaction old_ {};
};

// How a run cuts its input: one stream on the calling thread, or chunks of `chunk` bytes taken
// by `jobs` workers with `chunk_output` bytes of output buffer each (0: as the run chooses).
struct cutting_path {
  const char* name;
  unsigned jobs;
  std::size_t chunk;
  std::size_t chunk_output;
  void apply(run_request& request, run_tuning& tuning) const {
    request.jobs = jobs;
    tuning.chunk_size = chunk;
    tuning.chunk_output = chunk_output;
  }
};

const cutting_path one_stream{"one stream", 1, 0, 0};

// ---------------------------------------------------------------------------------------------
// Steps 1 to 5: refusals, the question, and what each one tells

struct step_case {
  const char* name;
  std::function<void(const temp_folder&, run_request&)> setup;
  std::vector<bool> answers;
  run_outcome outcome;
  std::vector<std::string> events;  // with {dir} and {DIR}
};

// The folder a step case starts from: data.txt holding the sample input and an empty folder
// sub; the request reads data.txt with the sample fields.
run_request step_request(const temp_folder& dir) {
  ::mkdir((dir / "sub").c_str(), 0777);
  write_bytes(dir / "data.txt", sample_input);
  run_request request;
  request.input_path = dir / "data.txt";
  request.fields = sample_fields();
  return request;
}

class run_steps_test : public ::testing::TestWithParam<step_case> {};

TEST_P(run_steps_test, tells_and_leaves_every_file_alone) {
  const step_case& c = GetParam();
  temp_folder dir;
  run_request request = step_request(dir);
  c.setup(dir, request);
  const auto before = snapshot(dir);

  recording_host host;
  host.answers = c.answers;
  const run_result result = run_extraction(request, host);

  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(host.events, with_paths(c.events, dir));
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_EQ(result.written, 0);
}

const char* const no_input =
    "tell warning [File does not exist or 'Input file' area empty.] [Quorvane]";
const char* const same_file =
    "tell stop [Input and output files must be different.] [{DIR}/DATA.TXT]";

INSTANTIATE_TEST_SUITE_P(
    run, run_steps_test,
    ::testing::Values(
        step_case{"blank_input",
                  [](auto&, run_request& r) { r.input_path = "   "; },
                  {},
                  run_outcome::refused_input,
                  {no_input}},
        step_case{"input_holding_a_star",
                  [](const temp_folder& d, run_request& r) {
                    write_bytes(d / "da*ta.txt", "x");
                    r.input_path = d / "da*ta.txt";
                  },
                  {},
                  run_outcome::refused_input,
                  {no_input}},
        step_case{"missing_input",
                  [](const temp_folder& d, run_request& r) { r.input_path = d / "none.txt"; },
                  {},
                  run_outcome::refused_input,
                  {no_input}},
        step_case{"folder_as_input",
                  [](const temp_folder& d, run_request& r) { r.input_path = d / "sub"; },
                  {},
                  run_outcome::refused_input,
                  {no_input}},
        step_case{"pipe_as_input",
                  [](const temp_folder& d, run_request& r) {
                    ::mkfifo((d / "pipe").c_str(), 0666);
                    r.input_path = d / "pipe";
                  },
                  {},
                  run_outcome::refused_input,
                  {"tell warning [The input is not a regular file: {dir}/pipe] [Quorvane]"}},
        step_case{"device_as_input",
                  [](auto&, run_request& r) { r.input_path = "/dev/null"; },
                  {},
                  run_outcome::refused_input,
                  {"tell warning [The input is not a regular file: /dev/null] [Quorvane]"}},
        step_case{"standard_input_without_an_output",
                  [](auto&, run_request& r) {
                    r.input_path = "-";
                    r.output_path = "";
                  },
                  {},
                  run_outcome::refused_input,
                  {"tell warning [An output file must be given when the input is the standard "
                   "input.] [Quorvane]"}},
        step_case{"no_fields",
                  [](auto&, run_request& r) { r.fields.clear(); },
                  {},
                  run_outcome::refused_no_fields,
                  {"tell warning [No field defined, go to 'Delimiter'] [Quorvane]"}},
        // Refused before the output is named: no set_output_path.
        step_case{"start_0_with_a_length",
                  [](auto&, run_request& r) { r.fields[2] = field("AMOUNT", 0, 5); },
                  {},
                  run_outcome::refused_bad_field,
                  {"tell warning [Field 3 (AMOUNT) cannot be cut: start 0, length 5.] [Quorvane]"}},
        step_case{"negative_length",
                  [](auto&, run_request& r) { r.fields[0] = field("CODE", 1, -1); },
                  {},
                  run_outcome::refused_bad_field,
                  {"tell warning [Field 1 (CODE) cannot be cut: start 1, length -1.] [Quorvane]"}},
        step_case{"negative_start_and_a_name_with_leading_spaces",
                  [](auto&, run_request& r) { r.fields[1] = field("  LEAD", -3, 2); },
                  {},
                  run_outcome::refused_bad_field,
                  {"tell warning [Field 2 (  LEAD) cannot be cut: start -3, length 2.] "
                   "[Quorvane]"}},
        step_case{"bad_field_before_a_same_file_output",
                  [](const temp_folder& d, run_request& r) {
                    r.output_path = d / "data.txt";
                    r.fields[0] = field("CODE", 0, 1);
                  },
                  {},
                  run_outcome::refused_bad_field,
                  {"tell warning [Field 1 (CODE) cannot be cut: start 0, length 1.] [Quorvane]"}},
        step_case{"output_equal_to_input",
                  [](const temp_folder& d, run_request& r) { r.output_path = d / "data.txt"; },
                  {},
                  run_outcome::refused_same_file,
                  {same_file}},
        step_case{"derived_name_equal_to_input",
                  [](const temp_folder& d, run_request& r) {
                    write_bytes(d / "DATA.xtr", sample_input);
                    r.input_path = d / "DATA.xtr";
                    r.output_path = "";
                  },
                  {},
                  run_outcome::refused_same_file,
                  {"set_output_path [{dir}/DATA.xtr]",
                   "tell stop [Input and output files must be different.] [{DIR}/DATA.XTR]"}},
        step_case{"dot_slash_spelling_of_the_input",
                  [](const temp_folder& d, run_request& r) { r.output_path = d / "./data.txt"; },
                  {},
                  run_outcome::refused_same_file,
                  {same_file}},
        step_case{"symbolic_link_to_the_input",
                  [](const temp_folder& d, run_request& r) {
                    ::symlink("data.txt", (d / "link.txt").c_str());
                    r.output_path = d / "link.txt";
                  },
                  {},
                  run_outcome::refused_same_file,
                  {same_file}},
        step_case{"hard_link_to_the_input",
                  [](const temp_folder& d, run_request& r) {
                    ::link((d / "data.txt").c_str(), (d / "hard.txt").c_str());
                    r.output_path = d / "hard.txt";
                  },
                  {},
                  run_outcome::refused_same_file,
                  {same_file}},
        step_case{"input_given_as_a_link_to_the_output",
                  [](const temp_folder& d, run_request& r) {
                    ::symlink("data.txt", (d / "link.txt").c_str());
                    r.input_path = d / "link.txt";
                    r.output_path = d / "data.txt";
                  },
                  {},
                  run_outcome::refused_same_file,
                  {"tell stop [Input and output files must be different.] [{DIR}/LINK.TXT]"}},
        step_case{"existing_output_cancelled",
                  [](const temp_folder& d, run_request& r) {
                    write_bytes(d / "out.txt", "old\r\n");
                    r.output_path = d / "out.txt";
                  },
                  {false},
                  run_outcome::cancelled,
                  {"ask [Warning, this file already exists, continue...] [{DIR}/OUT.TXT]"}}),
    [](const ::testing::TestParamInfo<step_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A whole run: its calls, result and output

TEST(run_test, derived_output_full_sequence_and_result) {
  temp_folder dir;
  write_bytes(dir / "DATA.TXT", sample_input);
  run_request request = request_for(dir / "DATA.TXT", "  ", sample_fields());
  recording_host host;

  const run_result result = run_extraction(request, host);

  EXPECT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(host.events,
            with_paths({"set_output_path [{dir}/DATA.xtr]", "busy on", "busy off",
                        "tell information [Extraction terminated for the file:\n\r{DIR}/DATA.XTR] "
                        "[Quorvane]"},
                       dir));
  EXPECT_EQ(result.output_path, dir / "DATA.xtr");
  EXPECT_EQ(read_bytes(dir / "DATA.xtr"), sample_output);
  EXPECT_EQ(result.preview,
            (std::vector<std::string>{"CODE;NAME;AMOUNT", "001;Alice;0012", "002;Bob  ;0340"}));
  EXPECT_EQ(result.written, 3);
  EXPECT_EQ(result.shown, 3);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"DATA.TXT", "DATA.xtr"}));
}

TEST(run_test, star_in_the_output_derives_the_name) {
  temp_folder dir;
  write_bytes(dir / "in.dat", sample_input);
  run_request request = request_for(dir / "in.dat", "*.xtr", sample_fields());
  recording_host host;
  EXPECT_EQ(run_extraction(request, host).outcome, run_outcome::done);
  EXPECT_EQ(host.events.front(), "set_output_path [" + dir / "in.xtr" + "]");
  EXPECT_EQ(read_bytes(dir / "in.xtr"), sample_output);
}

TEST(run_test, existing_output_answered_ok_is_replaced) {
  temp_folder dir;
  write_bytes(dir / "data.txt", sample_input);
  write_bytes(dir / "out.txt", std::string(5000, 'o'));
  run_request request = request_for(dir / "data.txt", dir / "out.txt", sample_fields());
  recording_host host;

  const run_result result = run_extraction(request, host);

  EXPECT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(host.events,
            with_paths({"ask [Warning, this file already exists, continue...] [{DIR}/OUT.TXT]",
                        "busy on", "busy off",
                        "tell information [Extraction terminated for the file:\n\r{DIR}/OUT.TXT] "
                        "[Quorvane]"},
                       dir));
  EXPECT_EQ(read_bytes(dir / "out.txt"), sample_output);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"data.txt", "out.txt"}));
}

TEST(run_test, paths_differing_only_in_case_are_different_files) {
  temp_folder dir;
  write_bytes(dir / "data.txt", sample_input);
  run_request request = request_for(dir / "data.txt", dir / "DATA.TXT", sample_fields());
  recording_host host;
  EXPECT_EQ(run_extraction(request, host).outcome, run_outcome::done);
  EXPECT_EQ(read_bytes(dir / "DATA.TXT"), sample_output);
  EXPECT_EQ(read_bytes(dir / "data.txt"), sample_input);
}

// ---------------------------------------------------------------------------------------------
// Output bytes

struct output_case {
  const char* name;
  std::string input;
  std::vector<typ_field> fields;
  std::string separator;
  bool names;
  std::string output;
  std::int64_t written;
};

class run_output_test : public ::testing::TestWithParam<output_case> {};

TEST_P(run_output_test, writes_exactly) {
  const output_case& c = GetParam();
  temp_folder dir;
  write_bytes(dir / "in.txt", c.input);
  run_request request = request_for(dir / "in.txt", dir / "out.txt", c.fields);
  request.separator = c.separator;
  request.names_wanted = c.names;
  recording_host host;

  const run_result result = run_extraction(request, host);

  ASSERT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(read_bytes(dir / "out.txt"), c.output);
  EXPECT_EQ(reference_output(c.input, c.fields, c.separator, c.names), c.output);
  EXPECT_EQ(result.written, c.written);
  EXPECT_EQ(result.shown, c.written);
}

const std::vector<typ_field> ab_fields = {field("A", 1, 2), field("B", 3, 2)};

INSTANTIATE_TEST_SUITE_P(
    run, run_output_test,
    ::testing::Values(
        output_case{"crlf_lines", sample_input, sample_fields(), ";", true, sample_output, 3},
        output_case{"last_line_without_line_end", "001Alice0012\r\n002Bob  0340", sample_fields(),
                    ";", true, sample_output, 3},
        output_case{"empty_input_with_names", "", sample_fields(), ";", true,
                    "CODE;NAME;AMOUNT\r\n", 1},
        output_case{"empty_input_without_names", "", sample_fields(), ";", false, "", 0},
        output_case{"lone_lf_stays_in_the_line", "ab\ncd\r\n", ab_fields, ";", false, "ab;\nc\r\n",
                    1},
        output_case{"lf_line_ends_make_one_line",
                    "abc\ndef\n",
                    {field("ALL", 1, 100)},
                    ";",
                    false,
                    "abc\ndef\n\r\n",
                    1},
        output_case{"cr_alone_ends_a_line", "abcd\refgh\r", ab_fields, ";", false,
                    "ab;cd\r\nef;gh\r\n", 2},
        output_case{"two_crs_give_an_empty_line", "abcd\r\refgh", ab_fields, ";", false,
                    "ab;cd\r\n;\r\nef;gh\r\n", 3},
        output_case{"cr_cr_lf", "abcd\r\r\nefgh", ab_fields, ";", false, "ab;cd\r\n;\r\nef;gh\r\n",
                    3},
        output_case{"lf_first_in_the_file", "\nabc", ab_fields, ";", false, "\na;bc\r\n", 1},
        output_case{"only_a_line_end", "\r\n", ab_fields, ";", false, ";\r\n", 1},
        output_case{"short_lines_give_short_and_empty_pieces",
                    "12\r\n\r\n1234567",
                    {field("X", 1, 3), field("Y", 5, 2), field("Z", 2, 3)},
                    ";",
                    false,
                    "12;;2\r\n;;\r\n123;56;234\r\n",
                    3},
        output_case{"empty_separator", sample_input, sample_fields(), "", true,
                    "CODENAMEAMOUNT\r\n001Alice0012\r\n002Bob  0340\r\n", 3},
        output_case{"separator_of_several_characters", sample_input, sample_fields(), " | ", false,
                    "001 | Alice | 0012\r\n002 | Bob   | 0340\r\n", 2},
        output_case{"tab_separator", sample_input, sample_fields(), "\t", false,
                    "001\tAlice\t0012\r\n002\tBob  \t0340\r\n", 2},
        output_case{"separator_inside_a_piece_stays", "a;bc\r\n", ab_fields, ";", false,
                    "a;;bc\r\n", 1},
        output_case{"names_keep_leading_spaces",
                    "xy\r\n",
                    {field("  ID", 1, 1), field("NAME  ", 2, 1)},
                    ";",
                    true,
                    "  ID;NAME\r\nx;y\r\n",
                    2},
        output_case{"blank_field_line_gives_an_empty_column",
                    "xyz\r\n",
                    {field("X", 1, 1), field("", 0, 0), field("Z", 3, 1)},
                    ";",
                    true,
                    "X;;Z\r\nx;;z\r\n",
                    2},
        output_case{"zero_length_anywhere",
                    "xyz\r\n",
                    {field("X", 2, 0), field("Y", 2, 1)},
                    ",",
                    false,
                    ",y\r\n",
                    1},
        output_case{"overlapping_and_reordered_fields",
                    "abcdef\r\n",
                    {field("L", 4, 3), field("M", 1, 5), field("N", 3, 1)},
                    ";",
                    false,
                    "def;abcde;c\r\n",
                    1},
        output_case{"bytes_above_127_and_nul_pass_unchanged",
                    std::string("\xE9t\xE9\0x", 5),
                    {field("A", 1, 5)},
                    ";",
                    false,
                    std::string("\xE9t\xE9\0x\r\n", 7),
                    1}),
    [](const ::testing::TestParamInfo<output_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Derived names

TEST(run_test, derive_output_path) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"DATA.TXT", "DATA.xtr"},
      {"DATA.C", "DATA.xtr"},
      {"DATA", "DATA.xtr"},
      {"DATA.HTML", "DATA.xtrL"},
      {"DATA.", "DATA.xtr"},
      {"a.b.c", "a.xtr"},
      {"/home/j.smith/sales.txt", "/home/j.smith/sales.xtr"},
      {"/home/j.smith/sales", "/home/j.smith/sales.xtr"},
      {"./data.txt", "./data.xtr"},
      {"old.dir/DATA.HTML", "old.dir/DATA.xtrL"},
      {"dir/.profile", "dir/.xtrfile"},
  };
  for (const auto& c : cases) EXPECT_EQ(derive_output_path(c.input), c.output) << c.input;
}

// ---------------------------------------------------------------------------------------------
// The preview limit

TEST(run_test, preview_limit_on_both_sides_of_65500_bytes) {
  // With the field N taking the whole line, a line of n characters writes n + 2 bytes.
  const std::vector<typ_field> whole_line = {field("N", 1, 32767)};
  auto lines_of = [](std::size_t count, std::size_t length,
                     std::map<std::size_t, std::size_t> odd) {
    std::vector<std::size_t> v(count, length);
    for (auto [index, other] : odd) v[index] = other;
    return v;
  };
  const struct {
    const char* name;
    std::vector<typ_field> fields;
    bool names;                      // the name line "N" writes 3 bytes
    std::vector<std::size_t> lines;  // line lengths
    std::int64_t shown;
  } cases[] = {
      // 655 lines of 100 bytes: exactly 65500 after the last of them, which still enters.
      {"exactly_65500_after_a_line", whole_line, false, lines_of(656, 98, {}), 655},
      // The 655th line brings the size to 65501.
      {"one_byte_over", whole_line, false, lines_of(656, 98, {{0, 99}}), 654},
      // The name line counts: 3 + 654 * 100 + 97 = 65500, then 65600.
      {"name_line_counts", whole_line, true, lines_of(656, 98, {{654, 95}}), 656},
      {"name_line_counts_over", whole_line, true, lines_of(656, 98, {}), 655},
      // The first data line passes the limit: the preview holds the name line only.
      {"first_line_too_big", {field("N", 1, 32767), field("M", 32767, 32767)}, true, {70000, 1}, 1},
  };
  // In chunks of 1000 bytes the preview ends inside a chunk far from the first; in chunks of
  // 40000 inside the second.
  const cutting_path paths[] = {
      one_stream, {"chunks of 1000, 2 jobs", 2, 1000, 0}, {"chunks of 40000, 3 jobs", 3, 40000, 0}};
  for (const auto& c : cases) {
    for (const std::size_t write_block :
         {std::size_t{1} << 20, std::size_t{4096}, std::size_t{1}}) {
      for (const cutting_path& path : paths) {
        SCOPED_TRACE(std::string(c.name) + " write_block " + std::to_string(write_block) + ", " +
                     path.name);
        temp_folder dir;
        std::string input;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
          input += std::string(c.lines[i], static_cast<char>('a' + i % 26)) + "\r\n";
        write_bytes(dir / "in.txt", input);
        run_request request = request_for(dir / "in.txt", dir / "out.txt", c.fields);
        request.names_wanted = c.names;
        recording_host host;
        run_tuning tuning;
        tuning.write_block = write_block;
        path.apply(request, tuning);
        if (path.jobs > 1) tuning.chunk_output = write_block;

        const run_result result = run_extraction(request, host, tuning);

        ASSERT_EQ(result.outcome, run_outcome::done);
        const std::string output = reference_output(input, c.fields, ";", c.names);
        EXPECT_EQ(read_bytes(dir / "out.txt"), output);
        EXPECT_EQ(result.written, static_cast<std::int64_t>(c.lines.size() + (c.names ? 1 : 0)));
        EXPECT_EQ(result.shown, c.shown);
        std::vector<std::string> expected;
        for (std::size_t at = 0; expected.size() < static_cast<std::size_t>(c.shown);) {
          const std::size_t end = output.find("\r\n", at);
          expected.push_back(output.substr(at, end - at));
          at = end + 2;
        }
        EXPECT_EQ(result.preview, expected);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Block boundaries and bounded memory

TEST(run_test, line_ends_across_read_blocks) {
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 4, 3), field("C", 2, 0)};
  const std::string inputs[] = {
      "abcdefgh\r\nijklmnop\r\nqr\r\n",  // CR and LF fall on every boundary in turn
      "abcdefgh\r\r\n\nijk\r",           // CR CR LF, a LF opening a line, a final CR
      "a\r\nb\r\nc\r\nd\r\n\r\n",       "\r\n\r\n\n\r\r\n",
      "abcdefghijklmnopqrstuvwxyz",  // longer than the farthest field end, no CR
  };
  for (const std::string& input : inputs) {
    for (std::size_t block = 1; block <= input.size() + 1; ++block) {
      for (std::size_t write_block : {std::size_t{1} << 20, std::size_t{3}}) {
        SCOPED_TRACE("read block " + std::to_string(block) + ", write block " +
                     std::to_string(write_block));
        temp_folder dir;
        write_bytes(dir / "in.txt", input);
        run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
        request.separator = "<>";
        recording_host host;
        std::size_t high_water = 99;
        run_tuning tuning{block, write_block, &high_water};

        ASSERT_EQ(run_extraction(request, host, tuning).outcome, run_outcome::done);
        EXPECT_EQ(read_bytes(dir / "out.txt"), reference_output(input, fields, "<>", true));
        EXPECT_LE(high_water, 6u);
      }
    }
  }
}

// Many random inputs of CR, LF and letters, random valid fields, random block sizes, against
// the plain reference.
TEST(run_test, random_inputs_match_the_reference) {
  std::mt19937 random(20240611);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  temp_folder dir;
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const int size = below(round % 2 ? 200 : 2000);
    for (int i = 0; i < size; ++i) input += "ab\r\ncd\r\n"[below(8)];
    std::vector<typ_field> fields;
    std::size_t farthest = 0;
    for (int n = 1 + below(5); n > 0; --n) {
      const int length = below(6);
      const int start = length == 0 && below(2) ? 0 : 1 + below(12);
      fields.push_back(field("F" + std::to_string(n), start, length));
      if (length > 0) farthest = std::max<std::size_t>(farthest, start - 1 + length);
    }
    const std::string separator = std::string(below(3), ',');
    const bool names = below(2);
    SCOPED_TRACE("round " + std::to_string(round));
    write_bytes(dir / "in.txt", input);
    run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
    request.separator = separator;
    request.names_wanted = names;
    recording_host host;
    host.answers = {true};
    std::size_t high_water = 0;
    run_tuning tuning{static_cast<std::size_t>(round % 3 ? 1 + below(40) : 4096),
                      static_cast<std::size_t>(1 + below(40)), &high_water};
    request.count_line_feeds = round % 2 == 0;
    const run_result one = run_extraction(request, host, tuning);
    ASSERT_EQ(one.outcome, run_outcome::done);
    ASSERT_EQ(read_bytes(dir / "out.txt"), reference_output(input, fields, separator, names));
    ASSERT_LE(high_water, farthest);

    // The same in chunks.
    const cutting_path chunks{"chunks", static_cast<unsigned>(2 + below(4)),
                              static_cast<std::size_t>(1 + below(40)),
                              static_cast<std::size_t>(below(2) ? 1 + below(40) : 0)};
    SCOPED_TRACE("in chunks of " + std::to_string(chunks.chunk) + ", " +
                 std::to_string(chunks.jobs) + " jobs, output buffer " +
                 std::to_string(chunks.chunk_output));
    chunks.apply(request, tuning);
    high_water = 0;
    ASSERT_EQ(run_extraction(request, host, tuning), one);
    ASSERT_EQ(read_bytes(dir / "out.txt"), reference_output(input, fields, separator, names));
    ASSERT_LE(high_water, farthest);
  }
}

// What a run gives that a user or its caller can see.
struct run_view {
  std::string output;
  run_result result;
  std::vector<std::string> events;
  bool operator==(const run_view&) const = default;
};

void PrintTo(const run_view& v, std::ostream* os) {
  // The start of the output is enough to tell two apart in a failure message.
  *os << v.output.size() << " bytes " << ::testing::PrintToString(v.output.substr(0, 200)) << " ";
  PrintTo(v.result, os);
  *os << " events " << ::testing::PrintToString(v.events);
}

// Runs `input` through `path` in a fresh folder, the line feeds counted as for a report.
run_view view_of_run(const std::string& input, const std::vector<typ_field>& fields,
                     const std::string& separator, const cutting_path& path,
                     std::size_t* high_water = nullptr) {
  temp_folder dir;
  write_bytes(dir / "in.txt", input);
  run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
  request.separator = separator;
  request.count_line_feeds = true;
  recording_host host;
  run_tuning tuning;
  tuning.carry_high_water = high_water;
  path.apply(request, tuning);
  run_result result = run_extraction(request, host, tuning);
  // The folder's path differs from run to run; what the user is told of it does not.
  result.output_path = "out.txt";
  return {read_bytes(dir / "out.txt"), result,
          with_paths({"busy on", "busy off",
                      "tell information [Extraction terminated for the "
                      "file:\n\r{DIR}/OUT.TXT] [Quorvane]"},
                     dir) == host.events
              ? std::vector<std::string>{"as usual"}
              : host.events};
}

// Every chunk size from one byte up puts each line start, line end and CR LF pair on a chunk
// edge in turn; the chunks must give what one stream gives, with any number of workers, also
// when a worker's output buffer fills before its chunk is cut.
TEST(run_test, chunks_give_what_one_stream_gives_at_every_chunk_size) {
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 4, 3), field("C", 2, 0)};
  const std::string inputs[] = {
      "abcdefgh\r\nijklmnop\r\nqr\r\n",
      "abcdefgh\r\r\n\nijk\r",  // CR CR LF, a LF opening a line, a final CR
      "a\r\nb\r\nc\r\nd\r\n\r\n",
      "\r\n\r\n\n\r\r\n",
      "\n\n\r\n\r\n\n",
      // Lines of several chunks, with and without their fields' bytes in the first chunk.
      "abcdefghijklmnopqrstuvwxyz\r\n0123456789012345678901234\r",
      "ab\rcdefghijklmnopqrstuvwxyz\r\nxy",
      "abcdefghijklmnopqrstuvwxyz",
  };
  const unsigned jobs[] = {2, 5};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    const run_view expected = view_of_run(input, fields, "<>", one_stream);
    ASSERT_EQ(expected.result.outcome, run_outcome::done);
    ASSERT_EQ(expected.output, reference_output(input, fields, "<>", true));
    for (std::size_t chunk = 1; chunk <= input.size() + 1; ++chunk) {
      for (const unsigned n : jobs) {
        for (const std::size_t output : {std::size_t{0}, std::size_t{3}}) {
          const cutting_path path{"chunks", n, chunk, output};
          SCOPED_TRACE("chunk " + std::to_string(chunk) + ", " + std::to_string(n) +
                       " jobs, output buffer " + std::to_string(output));
          std::size_t high_water = 99;
          EXPECT_EQ(view_of_run(input, fields, "<>", path, &high_water), expected);
          EXPECT_LE(high_water, 6u);
        }
      }
    }
  }
}

// The output options and the line counts in chunks: quoting, trimming and LF line ends give
// what one stream gives, and the counts of the chunks add up to those of one stream.
TEST(run_test, chunks_with_output_options_give_what_one_stream_gives) {
  const std::vector<typ_field> fields = {field("A B", 1, 3), field("Q", 4, 4)};
  const std::string inputs[] = {
      " a \"q;\r\n b  x\r\nlong line here\r\n\r\nab\r",
      "x\ny \r\n\"\"\n a;b\ncd\r\r\n  \n",
      // Lines as long as the farthest column, before a CR LF that a chunk's edge may split.
      "1234567\r\nabcdefg\r\n1234567\r\n",
  };
  struct option_case {
    const char* name;
    bool csv, trim, lf;
  };
  const option_case cases[] = {
      {"csv", true, false, false},
      {"trim", false, true, false},
      {"lf", false, false, true},
      {"csv, trim and lf", true, true, true},
  };
  for (const option_case& c : cases) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(input));
      temp_folder dir;
      write_bytes(dir / "in.txt", input);
      auto run = [&](const cutting_path& path, std::string& output) {
        run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
        request.csv = c.csv;
        request.trim = c.trim;
        request.line_end = c.lf ? line_rule::lf : line_rule::cr;
        request.count_line_feeds = true;
        recording_host host;
        host.answers = {true};
        run_tuning tuning;
        path.apply(request, tuning);
        run_result result = run_extraction(request, host, tuning);
        output = read_bytes(dir / "out.txt");
        return result;
      };
      std::string expected_output;
      const run_result expected = run(one_stream, expected_output);
      ASSERT_EQ(expected.outcome, run_outcome::done);
      for (std::size_t chunk = 1; chunk <= input.size() + 1; ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        std::string output;
        const run_result got = run(cutting_path{"chunks", 3, chunk, 0}, output);
        EXPECT_EQ(output, expected_output);
        EXPECT_EQ(got, expected);
      }
    }
  }
}

// Byte ranges that cover a file, cut apart and put one after the other, give the output and the
// counts of one run over the whole file, wherever their edges fall: inside lines, between CR
// and LF, in runs of empty lines.
TEST(run_test, consecutive_byte_ranges_give_the_whole_run) {
  const std::vector<typ_field> fields = {field("A B", 1, 3), field("Q", 4, 4)};
  const std::string inputs[] = {
      " a \"q;\r\n b  x\r\nlong line here\r\n\r\nab\r",
      "x\ny \r\n\"\"\n a;b\ncd\r\r\n  \n",
      "\r\n\r\n\n\r\r\n1234567\r\nabcdefg",
  };
  struct option_case {
    const char* name;
    bool csv, trim, lf, names;
  };
  const option_case cases[] = {
      {"plain", false, false, false, true},
      {"csv and trim", true, true, false, true},
      {"lf", false, false, true, true},
      {"no names", false, false, false, false},
  };
  for (const option_case& c : cases) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(input));
      temp_folder dir;
      write_bytes(dir / "in.txt", input);
      auto run = [&](std::optional<byte_range> range, std::string& output) {
        run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
        request.csv = c.csv;
        request.trim = c.trim;
        request.names_wanted = c.names;
        request.line_end = c.lf ? line_rule::lf : line_rule::cr;
        request.count_line_feeds = true;
        request.range = range;
        recording_host host;
        host.answers = {true};
        run_result result = run_extraction(request, host, run_tuning{});
        EXPECT_EQ(result.outcome, run_outcome::done);
        output = read_bytes(dir / "out.txt");
        return result.counts;
      };
      std::string whole;
      const line_counts expected = run(std::nullopt, whole);
      for (std::uint64_t first = 0; first <= input.size(); ++first) {
        // A second edge one or two bytes on puts two edges around every CR LF and short line.
        for (const std::uint64_t second : {first + 1, first + 2}) {
          SCOPED_TRACE("edges at " + std::to_string(first) + " and " + std::to_string(second));
          // Edges at 0 or at one place give fewer ranges: one range only starts at 0. The last
          // range reaches past the file's end, as a driver's may.
          std::vector<std::uint64_t> edges{0};
          for (const std::uint64_t edge : {first, second})
            if (edge != edges.back()) edges.push_back(edge);
          edges.push_back(input.size() + 100);
          std::string output;
          line_counts counts;
          for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            std::string piece;
            counts.append(run(byte_range{edges[i], edges[i + 1]}, piece));
            output += piece;
          }
          counts.column = expected.column;
          EXPECT_EQ(output, whole);
          EXPECT_EQ(counts, expected);
        }
      }
    }
  }
}

// A range is read only from a regular file that is not compressed: a compressed one fails and
// the old output stays.
TEST(run_test, a_byte_range_of_a_compressed_file_fails_and_keeps_the_old_output) {
  temp_folder dir;
  ASSERT_TRUE(write_bytes(dir / "in.gz", testing::filtered_by("gzip -c -n", "abc\r\n")));
  ASSERT_TRUE(write_bytes(dir / "out.txt", "old"));
  run_request request = request_for(dir / "in.gz", dir / "out.txt", sample_fields());
  request.range = byte_range{0, 10};
  recording_host host;
  host.answers = {true};
  EXPECT_EQ(run_extraction(request, host, run_tuning{}).outcome, run_outcome::failed);
  EXPECT_EQ(read_bytes(dir / "out.txt"), "old");
  EXPECT_EQ(snapshot(dir).size(), 2u) << "no temporary file left";
  EXPECT_NE(::testing::PrintToString(host.events).find("Cannot read the file by byte range"),
            std::string::npos)
      << ::testing::PrintToString(host.events);
}

// Lines skipped at the start and comment lines are left out alike by one stream at every read
// block size and by chunks at every chunk size, also when the lines to skip end inside, at or
// past the end of a chunk, and when a comment is longer than any field reaches.
TEST(run_test, skipped_and_comment_lines_are_left_out_on_every_path) {
  const std::vector<typ_field> fields = {field("A", 1, 2), field("B", 4, 3)};
  const std::string inputs[] = {
      "head\r\n#note\r\nabcdefgh\r\n# x\r\nijklmnop\r\nqr",
      "\r\r\n##\r#\r\n\nabc\r\n#abcdefghij\r",
  };
  struct filter_case {
    std::size_t skip;
    const char* comment;
  };
  const filter_case filters[] = {{1, ""}, {2, "#"}, {3, "##"}, {0, "#abcdefghij"}, {99, "#"}};
  for (const std::string& input : inputs) {
    for (const filter_case& f : filters) {
      SCOPED_TRACE(::testing::PrintToString(input) + ", skip " + std::to_string(f.skip) +
                   ", comment " + f.comment);
      const std::string expected = reference_output(input, fields, ";", true, f.skip, f.comment);
      temp_folder dir;
      write_bytes(dir / "in.txt", input);
      auto output_of = [&](const cutting_path& path, std::size_t read_block) {
        run_request request = request_for(dir / "in.txt", dir / "out.txt", fields);
        request.skip_lines = f.skip;
        request.comment = f.comment;
        recording_host host;
        run_tuning tuning;
        tuning.read_block = read_block;
        path.apply(request, tuning);
        const run_result result = run_extraction(request, host, tuning);
        EXPECT_EQ(result.outcome, run_outcome::done);
        EXPECT_EQ(result.counts.lines, static_cast<std::uint64_t>(result.written - 1))
            << "only the lines cut are counted";
        return read_bytes(dir / "out.txt");
      };
      for (std::size_t block = 1; block <= input.size() + 1; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(output_of(one_stream, block), expected);
        EXPECT_EQ(output_of(cutting_path{"chunks", 3, block, 0}, std::size_t{1} << 20), expected);
      }
    }
  }
}

// The standard input, which cannot be read twice, leaves out its first lines as a file does;
// with the lf rule lines end at LF.
TEST(run_test, skipped_lines_of_the_standard_input_and_of_unix_text) {
  temp_folder dir;
  write_bytes(dir / "in.txt", "title\nA1 x\n# aside\nB2 y\n");
  run_request request = request_for("-", dir / "out.txt", {field("K", 1, 2), field("V", 4, 1)});
  request.line_end = line_rule::lf;
  request.skip_lines = 1;
  request.comment = "#";
  recording_host host;
  ASSERT_EQ(run_with_standard_input(dir / "in.txt", request, host).outcome, run_outcome::done);
  EXPECT_EQ(read_bytes(dir / "out.txt"), "K;V\nA1;x\nB2;y\n");

  // The same file in chunks of 3 bytes.
  request.input_path = dir / "in.txt";
  request.jobs = 2;
  run_tuning tuning;
  tuning.chunk_size = 3;
  ASSERT_EQ(run_extraction(request, host, tuning).outcome, run_outcome::done);
  EXPECT_EQ(read_bytes(dir / "out.txt"), "K;V\nA1;x\nB2;y\n");
}

TEST(run_test, crlf_on_the_default_block_boundary) {
  temp_folder dir;
  const std::size_t block = std::size_t{1} << 20;
  // The first line's CR is the last byte of the first block, its LF the first of the second.
  std::string input(block - 1, 'x');
  input.replace(0, 4, "HEAD");
  input.replace(32766, 3, "FAR");
  input += "\r\nsecond\r\n";
  write_bytes(dir / "in.txt", input);
  run_request request =
      request_for(dir / "in.txt", dir / "out.txt", {field("HEAD", 1, 2), field("FAR", 32767, 3)});
  request.names_wanted = false;
  // Two workers cut chunks of 1 MiB: the CR ends the first chunk, the LF opens the second.
  for (const cutting_path& path : {one_stream, cutting_path{"2 jobs", 2, 0, 0}}) {
    SCOPED_TRACE(path.name);
    recording_host host;
    host.answers = {true};
    run_tuning tuning;
    path.apply(request, tuning);
    ASSERT_EQ(run_extraction(request, host, tuning).outcome, run_outcome::done);
    EXPECT_EQ(read_bytes(dir / "out.txt"), "HE;FAR\r\nse;\r\n");
  }
}

// The only CR of a file, or its first LF, far from any field and in another chunk than the start
// of its line: the run in chunks tells the same line-end facts, counts and line feeds as one
// stream, so that the report and the warning about LF line ends do not depend on the workers.
TEST(run_test, chunks_tell_the_line_ends_of_one_stream) {
  std::string lf_lines;
  while (lf_lines.size() < (std::size_t{3} << 20)) lf_lines += std::string(99, 'x') + "\n";
  std::string one_cr = lf_lines;
  one_cr[one_cr.find('\n', std::size_t{5} << 19)] = '\r';
  const std::string late_lf = std::string(1100000, 'y') + "\n" + lf_lines.substr(1100001);
  const struct {
    const char* name;
    const std::string& input;
  } cases[] = {
      {"LF line ends but one CR at 2.5 MB", one_cr},
      {"no CR, the first LF after 1.1 MB", late_lf},
  };
  const cutting_path paths[] = {{"2 jobs", 2, 0, 0}, {"3 jobs, chunks of 700000", 3, 700000, 0}};
  for (const auto& c : cases) {
    const run_view expected = view_of_run(c.input, sample_fields(), ";", one_stream);
    ASSERT_EQ(expected.result.outcome, run_outcome::done);
    for (const cutting_path& path : paths) {
      SCOPED_TRACE(std::string(c.name) + ", " + path.name);
      EXPECT_EQ(view_of_run(c.input, sample_fields(), ";", path), expected);
    }
  }
}

TEST(run_test, line_of_64_mb_without_cr_keeps_only_the_bytes_it_needs) {
  temp_folder dir;
  std::string input(64u << 20, '\0');
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = (i % 97 == 50) ? '\n' : static_cast<char>('A' + i % 23);
  write_bytes(dir / "in.txt", input);
  run_request request = request_for(dir / "in.txt", dir / "out.txt",
                                    {field("A", 1, 5), field("B", 20, 10), field("C", 95, 6)});
  request.names_wanted = false;
  // In chunks, the worker of the first chunk reads only its own; the others find no line start
  // in theirs.
  for (const cutting_path& path : {one_stream, cutting_path{"8 jobs", 8, 0, 0}}) {
    SCOPED_TRACE(path.name);
    recording_host host;
    host.answers = {true};
    std::size_t high_water = 0;
    run_tuning tuning;
    tuning.carry_high_water = &high_water;
    path.apply(request, tuning);

    const run_result result = run_extraction(request, host, tuning);

    ASSERT_EQ(result.outcome, run_outcome::done);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(read_bytes(dir / "out.txt"),
              input.substr(0, 5) + ";" + input.substr(19, 10) + ";" + input.substr(94, 6) + "\r\n");
    // The farthest field end is 100: nothing beyond it was kept of the 64 MB.
    EXPECT_LE(high_water, 100u);
    EXPECT_GT(high_water, 0u);
  }
}

// ---------------------------------------------------------------------------------------------
// Failures after the files are opened

TEST(run_test, file_system_failures) {
  const struct {
    const char* name;
    std::function<void(const temp_folder&, run_request&)> setup;
    std::vector<std::string> events;
  } cases[] = {
      {"output_in_a_missing_folder",
       [](const temp_folder& d, run_request& r) { r.output_path = d / "missing/out.txt"; },
       {"tell stop [Cannot write the file:\n\r{dir}/missing/out.txt\n\r" +
        std::string(std::strerror(ENOENT)) + "] [Quorvane]"}},
      {"folder_where_the_output_should_be",
       [](const temp_folder& d, run_request& r) { r.output_path = d / "sub"; },
       {"tell stop [Cannot write the file:\n\r{dir}/sub\n\r" + std::string(std::strerror(EISDIR)) +
        "] [Quorvane]"}},
      {"full_device",
       [](const temp_folder&, run_request& r) { r.output_path = "/dev/full"; },
       {"busy on", "busy off",
        "tell stop [Cannot write the file:\n\r/dev/full\n\r" + std::string(std::strerror(ENOSPC)) +
            "] [Quorvane]"}},
      // Reading /proc/self/mem at offset 0 fails with EIO, though it is a regular file.
      {"unreadable_input_with_an_existing_output",
       [](const temp_folder& d, run_request& r) {
         r.input_path = "/proc/self/mem";
         write_bytes(d / "out.txt", "old output\r\n");
         r.output_path = d / "out.txt";
       },
       {"ask [Warning, this file already exists, continue...] [{DIR}/OUT.TXT]", "busy on",
        "busy off",
        "tell stop [Cannot read the file:\n\r/proc/self/mem\n\r" + std::string(std::strerror(EIO)) +
            "] [Quorvane]"}},
  };
  // /proc/self/mem tells a size of 0, so that it is read in one stream whatever is asked.
  for (const cutting_path& path : {one_stream, cutting_path{"chunks of 4, 3 jobs", 3, 4, 0}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + path.name);
      temp_folder dir;
      run_request request = step_request(dir);
      c.setup(dir, request);
      const auto before = snapshot(dir);
      recording_host host;
      run_tuning tuning;
      path.apply(request, tuning);

      const run_result result = run_extraction(request, host, tuning);

      EXPECT_EQ(result.outcome, run_outcome::failed);
      EXPECT_EQ(host.events, with_paths(c.events, dir));
      EXPECT_EQ(snapshot(dir), before);  // an existing output whole, no stray file
    }
  }
}

// An input that changes once the run has opened it: the run cuts the bytes the file held then,
// in one stream as in chunks; one found shorter fails the run and the old output stays.
TEST(run_test, an_input_that_changes_while_read_gives_what_it_held_at_the_start) {
  std::string input;
  for (int i = 0; i < 200; ++i) input += sample_input;
  const std::string shrunk = "the file is shorter than when it was opened (" +
                             std::to_string(input.size()) + " bytes, now " +
                             std::to_string(input.size() / 4) + ")";
  const struct {
    const char* name;
    bool shrinks;
  } changes[] = {{"grows", false}, {"shrinks to a quarter", true}};
  for (const cutting_path& path : {one_stream, cutting_path{"chunks of 64, 2 jobs", 2, 64, 0}}) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(change.name) + ", " + path.name);
      temp_folder dir;
      write_bytes(dir / "data.txt", input);
      write_bytes(dir / "out.txt", "old output\r\n");
      run_request request = request_for(dir / "data.txt", dir / "out.txt", sample_fields());
      recording_host host;
      // The input changes once both files are open, before a byte of it is read.
      host.on_busy = [&](bool on) {
        if (!on) return;
        if (change.shrinks) {
          ASSERT_EQ(::truncate(request.input_path.c_str(), input.size() / 4), 0);
        } else {
          write_bytes(request.input_path, input + "003Carol0500\r\n");
        }
      };
      run_tuning tuning;
      path.apply(request, tuning);

      const run_result result = run_extraction(request, host, tuning);

      if (change.shrinks) {
        EXPECT_EQ(result.outcome, run_outcome::failed);
        EXPECT_EQ(host.events.back(), with_path("tell stop [Cannot read the file:\n\r{dir}/data.txt"
                                                "\n\r" +
                                                    shrunk + "] [Quorvane]",
                                                dir));
        EXPECT_EQ(read_bytes(dir / "out.txt"), "old output\r\n");
      } else {
        EXPECT_EQ(result.outcome, run_outcome::done);
        EXPECT_EQ(read_bytes(dir / "out.txt"), reference_output(input, sample_fields(), ";", true));
      }
      EXPECT_EQ(dir.names(), (std::set<std::string>{"data.txt", "out.txt"}));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Modes and links of the output

TEST(run_test, output_modes) {
  const struct {
    const char* name;
    int existing_mode;  // -1: no output yet
    mode_t umask;
    unsigned mode;
  } cases[] = {
      {"new_output_umask_022", -1, 022, 0644},
      {"new_output_umask_077", -1, 077, 0600},
      {"replaced_output_keeps_0640", 0640, 022, 0640},
      {"replaced_output_keeps_0606", 0606, 077, 0606},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    scoped_umask mask(c.umask);
    write_bytes(dir / "data.txt", sample_input);
    if (c.existing_mode >= 0) {
      write_bytes(dir / "out.txt", "old");
      ::chmod((dir / "out.txt").c_str(), static_cast<mode_t>(c.existing_mode));
    }
    run_request request = request_for(dir / "data.txt", dir / "out.txt", sample_fields());
    recording_host host;
    ASSERT_EQ(run_extraction(request, host).outcome, run_outcome::done);
    EXPECT_EQ(mode_of(dir / "out.txt"), c.mode);
    EXPECT_EQ(read_bytes(dir / "out.txt"), sample_output);
  }
}

TEST(run_test, symbolic_link_output_replaces_its_target_and_stays_a_link) {
  temp_folder dir;
  ::mkdir((dir / "real").c_str(), 0777);
  write_bytes(dir / "real/target.txt", "old");
  ::symlink("real/target.txt", (dir / "link.txt").c_str());
  write_bytes(dir / "data.txt", sample_input);
  run_request request = request_for(dir / "data.txt", dir / "link.txt", sample_fields());
  recording_host host;

  ASSERT_EQ(run_extraction(request, host).outcome, run_outcome::done);
  struct stat st;
  ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_bytes(dir / "real/target.txt"), sample_output);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"data.txt", "link.txt", "real"}));
  EXPECT_EQ(dir.names("real"), (std::set<std::string>{"target.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Standard input and output

TEST(run_test, standard_output_is_written_in_place_and_named_as_a_dash) {
  temp_folder dir;
  write_bytes(dir / "data.txt", sample_input);
  write_bytes(dir / "captured", "");
  const int fd = ::open((dir / "captured").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  run_request request = request_for(dir / "data.txt", "-", sample_fields());
  recording_host host;
  run_result result;
  {
    redirected_fd out(STDOUT_FILENO, fd);
    result = run_extraction(request, host);
  }
  ::close(fd);

  EXPECT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(result.output_path, "-");
  EXPECT_EQ(host.events,
            (std::vector<std::string>{
                "busy on", "busy off",
                "tell information [Extraction terminated for the file:\n\r-] [Quorvane]"}));
  EXPECT_EQ(read_bytes(dir / "captured"), sample_output);
}

TEST(run_test, standard_output_that_is_the_input_is_refused) {
  temp_folder dir;
  write_bytes(dir / "DATA.TXT", sample_input);
  const int fd = ::open((dir / "DATA.TXT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  run_request request = request_for(dir / "DATA.TXT", "-", sample_fields());
  recording_host host;
  run_result result;
  {
    redirected_fd out(STDOUT_FILENO, fd);
    result = run_extraction(request, host);
  }
  ::close(fd);

  EXPECT_EQ(result.outcome, run_outcome::refused_same_file);
  EXPECT_EQ(host.events, with_paths({same_file}, dir));
  EXPECT_EQ(read_bytes(dir / "DATA.TXT"), sample_input);
}

TEST(run_test, closed_pipe_on_standard_output_ends_quietly) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  scoped_signal ignore_pipe(SIGPIPE, SIG_IGN);
  temp_folder dir;
  write_bytes(dir / "data.txt", sample_input);
  run_request request = request_for(dir / "data.txt", "-", sample_fields());
  recording_host host;
  run_result result;
  {
    redirected_fd out(STDOUT_FILENO, pipe_fds[1]);
    result = run_extraction(request, host);
  }
  ::close(pipe_fds[1]);

  EXPECT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(host.events, (std::vector<std::string>{"busy on", "busy off"}));
}

TEST(run_test, standard_input_is_read_to_a_given_output) {
  temp_folder dir;
  write_bytes(dir / "data.txt", sample_input);
  run_request request = request_for("-", dir / "out.txt", sample_fields());
  recording_host host;
  const run_result result = run_with_standard_input(dir / "data.txt", request, host);

  EXPECT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(host.events,
            with_paths({"busy on", "busy off",
                        "tell information [Extraction terminated for the file:\n\r{DIR}/OUT.TXT] "
                        "[Quorvane]"},
                       dir));
  EXPECT_EQ(read_bytes(dir / "out.txt"), sample_output);
}

// Reading a file through the standard input into that same file would empty it first when the
// output is written in place; the run refuses it like any other same-file request.
TEST(run_test, standard_input_that_is_the_output_is_refused) {
  temp_folder dir;
  write_bytes(dir / "data.txt", sample_input);
  run_request request = request_for("-", dir / "data.txt", sample_fields());
  recording_host host;
  const run_result result = run_with_standard_input(dir / "data.txt", request, host);

  EXPECT_EQ(result.outcome, run_outcome::refused_same_file);
  EXPECT_EQ(
      host.events,
      (std::vector<std::string>{"tell stop [Input and output files must be different.] [-]"}));
  EXPECT_EQ(read_bytes(dir / "data.txt"), sample_input);
}

// ---------------------------------------------------------------------------------------------
// Interruption and progress

TEST(run_test, interrupt_removes_the_temporary_output_and_keeps_the_old_one) {
  for (const cutting_path& path : {one_stream, cutting_path{"chunks of 4, 3 jobs", 3, 4, 0}}) {
    SCOPED_TRACE(path.name);
    temp_folder dir;
    write_bytes(dir / "data.txt", sample_input);
    write_bytes(dir / "out.txt", "old output\r\n");
    interrupt_flag stop{0};
    run_request request = request_for(dir / "data.txt", dir / "out.txt", sample_fields());
    request.interrupt = &stop;
    recording_host host;
    // The flag rises once the output is open, as a signal in the middle of a run would.
    host.on_busy = [&stop](bool on) {
      if (on) stop = 1;
    };
    run_tuning tuning;
    path.apply(request, tuning);

    const run_result result = run_extraction(request, host, tuning);

    EXPECT_EQ(result.outcome, run_outcome::interrupted);
    EXPECT_EQ(host.events,
              with_paths({"ask [Warning, this file already exists, continue...] [{DIR}/OUT.TXT]",
                          "busy on", "busy off"},
                         dir));
    EXPECT_EQ(read_bytes(dir / "out.txt"), "old output\r\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"data.txt", "out.txt"}));
  }
}

interrupt_flag signal_seen{0};
void note_signal(int) { signal_seen = 1; }

// A signal that breaks a read blocked on an idle pipe stops the run at once.
TEST(run_test, signal_during_a_blocked_read_interrupts) {
  signal_seen = 0;
  scoped_signal handler(SIGUSR1, note_signal);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  temp_folder dir;
  run_request request = request_for("-", dir / "out.txt", sample_fields());
  request.interrupt = &signal_seen;
  recording_host host;
  std::atomic<bool> finished{false};
  const pthread_t runner = ::pthread_self();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::pthread_kill(runner, SIGUSR1);
    // Should the run go on reading, give it an end so that the test fails instead of hanging.
    for (int i = 0; i < 300 && !finished; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(pipe_fds[1]);
  });
  run_result result;
  {
    redirected_fd in(STDIN_FILENO, pipe_fds[0]);
    result = run_extraction(request, host);
  }
  finished = true;
  sender.join();
  ::close(pipe_fds[0]);

  EXPECT_EQ(result.outcome, run_outcome::interrupted);
  EXPECT_EQ(host.events, (std::vector<std::string>{"busy on", "busy off"}));
  EXPECT_EQ(dir.names(), std::set<std::string>{});
}

TEST(run_test, progress_while_data_flows) {
  // Should the run stop reading early, the feeder's writes fail instead of killing the test.
  scoped_signal ignore_pipe(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  temp_folder dir;
  run_request request = request_for("-", dir / "out.txt", sample_fields());
  recording_host host;
  const std::string chunk(4000, 'z');
  std::thread feeder([&] {
    // About 700 ms of input, a little every 10 ms.
    for (int i = 0; i < 70; ++i) {
      if (::write(pipe_fds[1], chunk.data(), chunk.size()) < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(pipe_fds[1]);
  });
  run_result result;
  {
    redirected_fd in(STDIN_FILENO, pipe_fds[0]);
    result = run_extraction(request, host);
  }
  ::close(pipe_fds[0]);
  feeder.join();

  ASSERT_EQ(result.outcome, run_outcome::done);
  ASSERT_GE(host.progress_calls.size(), 2u);
  for (std::size_t i = 0; i < host.progress_calls.size(); ++i) {
    const auto& call = host.progress_calls[i];
    EXPECT_EQ(call.total, 0u);  // the size of a pipe is unknown
    EXPECT_LE(call.done, 70u * chunk.size());
    if (i > 0) {
      EXPECT_GT(call.done, host.progress_calls[i - 1].done);
      EXPECT_GE(call.at - host.progress_calls[i - 1].at, std::chrono::milliseconds(50));
    }
  }
}

// Runs `input` in chunks of 4096 bytes with 3 workers into a named pipe that is drained slowly,
// so that the workers wait to write and the run lasts about a second. Returns what went through
// the pipe; an exception of the run is thrown again once the pipe is closed. With `block`, the
// run reads and writes blocks of that many bytes.
std::string run_into_slow_pipe(const std::string& input, run_request& request, recording_host& host,
                               run_result& result, std::size_t block = 0) {
  temp_folder dir;
  write_bytes(dir / "in.txt", input);
  const std::string fifo = dir / "out.fifo";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  request.input_path = dir / "in.txt";
  request.output_path = fifo;
  request.fields = sample_fields();
  std::string drained;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      drained.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  });
  run_tuning tuning;
  cutting_path{"chunks of 4096, 3 jobs", 3, 4096, 0}.apply(request, tuning);
  tuning.chunks_on_any_output = true;
  if (block != 0) tuning.read_block = tuning.write_block = block;
  std::exception_ptr failure;
  try {
    result = run_extraction(request, host, tuning);
  } catch (...) {
    failure = std::current_exception();
  }
  // Should the run not have opened the pipe, the reader still gets its end.
  if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  reader.join();
  if (failure) std::rethrow_exception(failure);
  return drained;
}

std::string lines_of_sample(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(100 + i % 900) + "Alice" + std::to_string(1000 + i % 9000);
    input += line + std::string(98 - line.size(), '.') + "\r\n";
  }
  return input;
}

// In chunks the calling thread waits for the workers and reports progress about every 100 ms.
TEST(run_test, chunks_report_progress_on_the_calling_thread) {
  scoped_signal ignore_pipe(SIGPIPE, SIG_IGN);
  const std::string input = lines_of_sample(8000);
  run_request request;
  recording_host host;
  run_result result;
  const std::string drained = run_into_slow_pipe(input, request, host, result);

  ASSERT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(drained, reference_output(input, sample_fields(), ";", true));
  EXPECT_EQ(result.written, 8001);
  ASSERT_GE(host.progress_calls.size(), 2u);
  for (std::size_t i = 0; i < host.progress_calls.size(); ++i) {
    const auto& call = host.progress_calls[i];
    EXPECT_EQ(call.total, input.size());
    EXPECT_LE(call.done, input.size());
    if (i > 0) {
      EXPECT_GT(call.done, host.progress_calls[i - 1].done);
      EXPECT_GE(call.at - host.progress_calls[i - 1].at, std::chrono::milliseconds(50));
    }
  }
}

// An interrupt in the middle of a run in chunks stops every worker; what went out is the start
// of the output.
TEST(run_test, chunks_stop_when_the_interrupt_flag_rises) {
  scoped_signal ignore_pipe(SIGPIPE, SIG_IGN);
  const std::string input = lines_of_sample(8000);
  interrupt_flag stop{0};
  run_request request;
  request.interrupt = &stop;
  recording_host host;
  host.on_progress = [&stop](std::size_t calls) {
    if (calls == 2) stop = 1;
  };
  run_result result;
  const std::string drained = run_into_slow_pipe(input, request, host, result);

  EXPECT_EQ(result.outcome, run_outcome::interrupted);
  EXPECT_EQ(host.progress_calls.size(), 2u);
  const std::string whole = reference_output(input, sample_fields(), ";", true);
  EXPECT_LT(drained.size(), whole.size());
  EXPECT_EQ(drained, whole.substr(0, drained.size()));
  EXPECT_EQ(host.events.back(), "busy off");
}

// ---------------------------------------------------------------------------------------------
// Compressed inputs

// A compressed input is cut as its text, whatever asks for chunks, from a file or from the
// standard input.
TEST(run_test, compressed_inputs_give_what_their_text_gives) {
  const std::string input = lines_of_sample(10000);
  const std::string want = reference_output(input, sample_fields(), ";", true);
  for (const char* command : {"gzip -c -n", "bzip2 -c", "xz -c", "zstd -q -c"}) {
    SCOPED_TRACE(command);
    temp_folder dir;
    ASSERT_TRUE(write_bytes(dir / "data.z", testing::filtered_by(command, input)));
    run_request request = request_for(dir / "data.z", dir / "out.txt", sample_fields());
    request.jobs = 3;
    recording_host host;
    run_tuning tuning;
    tuning.chunk_size = 4096;
    run_result result = run_extraction(request, host, tuning);
    EXPECT_EQ(result.outcome, run_outcome::done);
    EXPECT_EQ(read_bytes(dir / "out.txt"), want);
    EXPECT_EQ(result.counts.lines, 10000u);
    EXPECT_TRUE(result.read_to_end);

    request.input_path = "-";
    result = run_with_standard_input(dir / "data.z", request, host);
    EXPECT_EQ(result.outcome, run_outcome::done);
    EXPECT_EQ(read_bytes(dir / "out.txt"), want);
  }
}

// The progress of a compressed input counts compressed bytes against the size of the file, so
// that what is left is measured in what is left to read.
TEST(run_test, compressed_input_progress_counts_the_bytes_of_the_file) {
  scoped_signal ignore_pipe(SIGPIPE, SIG_IGN);
  const std::string input = lines_of_sample(8000);
  const std::string compressed = testing::filtered_by("gzip -c -n", input);
  run_request request;
  recording_host host;
  run_result result;
  const std::string drained = run_into_slow_pipe(compressed, request, host, result, 4096);

  ASSERT_EQ(result.outcome, run_outcome::done);
  EXPECT_EQ(drained, reference_output(input, sample_fields(), ";", true));
  ASSERT_GE(host.progress_calls.size(), 2u);
  for (std::size_t i = 0; i < host.progress_calls.size(); ++i) {
    const auto& call = host.progress_calls[i];
    EXPECT_EQ(call.total, compressed.size());
    EXPECT_LE(call.done, compressed.size());
    if (i > 0) {
      EXPECT_GE(call.done, host.progress_calls[i - 1].done);
    }
  }
}

// Damaged or cut short, a compressed input fails naming the file and the reason, and an
// existing output stays as it was.
TEST(run_test, damaged_compressed_input_fails_and_keeps_the_old_output) {
  const std::string input = lines_of_sample(5000);
  const std::string gz = testing::filtered_by("gzip -c -n", input);
  std::string zst = testing::filtered_by("zstd -q -c", input);
  zst[zst.size() / 2] ^= 0x55;
  const struct {
    const char* name;
    std::string bytes;
    std::string told;  // the start of what the run tells, with {dir}
  } cases[] = {
      {"truncated gzip", gz.substr(0, gz.size() * 2 / 3),
       "tell stop [Cannot read the file:\n\r{dir}/data.z\n\rgzip data: unexpected end of file]"},
      {"corrupt zstd", zst, "tell stop [Cannot read the file:\n\r{dir}/data.z\n\rzstd data: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder dir;
    write_bytes(dir / "data.z", c.bytes);
    write_bytes(dir / "out.txt", "old output\r\n");
    const auto before = snapshot(dir);
    run_request request = request_for(dir / "data.z", dir / "out.txt", sample_fields());
    recording_host host;

    const run_result result = run_extraction(request, host);

    EXPECT_EQ(result.outcome, run_outcome::failed);
    ASSERT_EQ(host.events.size(), 4u);
    EXPECT_EQ(host.events[1], "busy on");
    EXPECT_EQ(host.events[2], "busy off");
    EXPECT_TRUE(host.events[3].starts_with(with_path(c.told, dir))) << host.events[3];
    EXPECT_EQ(snapshot(dir), before);
  }
}

// A progress report that throws stops the workers, and its exception comes out of the run as it
// does from a run on one thread, rather than ending the program.
TEST(run_test, chunks_pass_on_an_exception_of_the_progress_report) {
  scoped_signal ignore_pipe(SIGPIPE, SIG_IGN);
  run_request request;
  recording_host host;
  host.on_progress = [](std::size_t) { throw std::runtime_error("the progress display is gone"); };
  run_result result;
  EXPECT_THROW(run_into_slow_pipe(lines_of_sample(8000), request, host, result),
               std::runtime_error);
  EXPECT_EQ(host.events.back(), "busy off");
}

}  // namespace
}  // namespace quorvane
