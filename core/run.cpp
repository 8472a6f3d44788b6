// The extraction run: its checks and notices, the streaming loop and the cutter behind it.
#include "core/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "core/cutting.h"
#include "core/file_error.h"
#include "core/output_file.h"
#include "core/text.h"

namespace quorvane {

// ---------------------------------------------------------------------------------------------
// The cutter

namespace {

// Room past the end of the output buffer, the carried line and the separator that lets
// copy_in_steps read and write whole steps.
constexpr std::size_t step = 16;

// Copies `n` bytes in steps of 16, each a fixed-size copy the compiler turns into one load and
// one store instead of a call. It reads and writes up to 15 bytes past `n`: the caller makes
// sure both exist, and what is written past `n` is overwritten by what follows.
inline char* copy_in_steps(char* to, const char* from, std::size_t n) {
  for (std::size_t k = 0; k < n; k += step) std::memcpy(to + k, from + k, step);
  return to + n;
}

}  // namespace

line_cutter::line_cutter(const std::vector<typ_field>& fields, std::string_view separator,
                         byte_sink& sink, std::size_t out_capacity)
    : separator_(separator), sink_(sink), out_capacity_(std::max<std::size_t>(out_capacity, 1)) {
  spans_.reserve(fields.size());
  for (const typ_field& f : fields) {
    // A field of length 0 gives an empty piece wherever it starts.
    span s{0, 0};
    if (f.length > 0) {
      s.offset = static_cast<std::size_t>(f.start - 1);
      s.length = static_cast<std::size_t>(f.length);
    }
    spans_.push_back(s);
    if (&f != &fields.front()) name_line_ += separator_;
    name_line_ += trim_right(f.name);
    farthest_end_ = std::max(farthest_end_, s.offset + s.length);
    max_line_out_ += s.length;
  }
  if (!spans_.empty()) max_line_out_ += (spans_.size() - 1) * separator_.size();
  max_line_out_ += 2;
  out_.reset(new char[out_capacity_ + step]);
  carry_.reset(new char[farthest_end_ + step]);
  separator_steps_.reset(new char[separator_.size() + step]());
  std::memcpy(separator_steps_.get(), separator_.data(), separator_.size());
}

void line_cutter::flush() {
  if (out_len_ == 0) return;
  // Counted as written before the sink sees it, so that the output size stays right when
  // the sink throws.
  const std::size_t size = out_len_;
  flushed_ += size;
  out_len_ = 0;
  sink_.write(out_.get(), size);
}

void line_cutter::append(const char* data, std::size_t size) {
  while (size > 0) {
    if (out_len_ == out_capacity_) flush();
    const std::size_t n = std::min(size, out_capacity_ - out_len_);
    std::memcpy(out_.get() + out_len_, data, n);
    out_len_ += n;
    data += n;
    size -= n;
  }
}

void line_cutter::add_preview(const char* line, std::size_t size) {
  if (output_size() > preview_limit) {
    previewing_ = false;
    return;
  }
  std::string text;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (i > 0) text += separator_;
    const span& s = spans_[i];
    if (s.offset < size) text.append(line + s.offset, std::min(s.length, size - s.offset));
  }
  preview_.push_back(std::move(text));
  shown_ = written_;
}

void line_cutter::write_names() {
  append(name_line_.data(), name_line_.size());
  append("\r\n", 2);
  ++written_;
  shown_ = written_;
  preview_.push_back(name_line_);
}

// The hot path, once per line. `readable_end` bounds the memory that may be read behind the
// line: when every field lies in the line and 15 bytes more can be read, the pieces are copied
// in steps; otherwise piece by piece, exactly.
inline void line_cutter::emit(const char* line, std::size_t size, const char* readable_end) {
  if (out_capacity_ - out_len_ < max_line_out_) {
    flush();
    if (out_capacity_ < max_line_out_) {
      emit_slow(line, size);
      return;
    }
  }
  char* d = out_.get() + out_len_;
  const span* s = spans_.data();
  const span* const end = s + spans_.size();
  const std::size_t sep_size = separator_.size();
  if (size >= farthest_end_ &&
      static_cast<std::size_t>(readable_end - line) >= farthest_end_ + step - 1) {
    const char* const sep = separator_steps_.get();
    if (s != end) {
      d = copy_in_steps(d, line + s->offset, s->length);
      ++s;
    }
    if (sep_size == 1) {
      const char c = sep[0];
      for (; s != end; ++s) {
        *d++ = c;
        d = copy_in_steps(d, line + s->offset, s->length);
      }
    } else {
      for (; s != end; ++s) {
        d = copy_in_steps(d, sep, sep_size);
        d = copy_in_steps(d, line + s->offset, s->length);
      }
    }
  } else {
    const char* const sep = separator_.data();
    for (bool first = true; s != end; ++s, first = false) {
      if (!first) {
        std::memcpy(d, sep, sep_size);
        d += sep_size;
      }
      if (s->offset < size) {
        const std::size_t n = std::min(s->length, size - s->offset);
        std::memcpy(d, line + s->offset, n);
        d += n;
      }
    }
  }
  d[0] = '\r';
  d[1] = '\n';
  out_len_ = static_cast<std::size_t>(d + 2 - out_.get());
  ++written_;
  if (previewing_) add_preview(line, size);
}

// A data line that may be longer than the whole output buffer: written piece by piece.
void line_cutter::emit_slow(const char* line, std::size_t size) {
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (i > 0) append(separator_.data(), separator_.size());
    const span& s = spans_[i];
    if (s.offset < size) append(line + s.offset, std::min(s.length, size - s.offset));
  }
  append("\r\n", 2);
  ++written_;
  if (previewing_) add_preview(line, size);
}

void line_cutter::take_into_carry(const char* data, std::size_t size) {
  const std::size_t n = std::min(size, farthest_end_ - carry_len_);
  std::memcpy(carry_.get() + carry_len_, data, n);
  carry_len_ += n;
  carry_high_water_ = std::max(carry_high_water_, carry_len_);
}

// A line ends at CR; a LF right behind the CR belongs to that line end, also when the CR
// closes one block and the LF opens the next. A LF on its own is an ordinary character, so
// files with LF line ends read as one line, as they always have.
void line_cutter::feed(const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  if (p == end) return;
  if (after_cr_) {
    after_cr_ = false;
    if (*p == '\n') ++p;
  }
  if (in_line_ && p != end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    take_into_carry(p, (cr ? cr : end) - p);
    if (!cr) return;
    in_line_ = false;
    emit(carry_.get(), carry_len_, carry_.get() + farthest_end_ + step);
    carry_len_ = 0;
    p = cr + 1;
    if (p == end) {
      after_cr_ = true;
      return;
    }
    if (*p == '\n') ++p;
  }
  while (p != end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    if (cr == nullptr) {
      in_line_ = true;
      take_into_carry(p, end - p);
      return;
    }
    emit(p, cr - p, end);
    p = cr + 1;
    if (p == end) {
      after_cr_ = true;
      return;
    }
    if (*p == '\n') ++p;
  }
}

void line_cutter::finish() {
  if (in_line_) {
    in_line_ = false;
    emit(carry_.get(), carry_len_, carry_.get() + farthest_end_ + step);
    carry_len_ = 0;
  }
  flush();
}

// ---------------------------------------------------------------------------------------------
// The run

namespace {

constexpr const char* notice_title = "Quorvane";

// An output path that the run settles itself (step 3).
bool wants_derived_name(const std::string& path) {
  return path.find('*') != std::string::npos || is_blank(path);
}

// The identity of a regular file: device and inode. Other kinds of files (terminals, pipes)
// have none here, since reading and writing the same one loses no data.
struct file_identity {
  dev_t device;
  ino_t inode;
  bool operator==(const file_identity&) const = default;
};

std::optional<file_identity> identity_of(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return file_identity{st.st_dev, st.st_ino};
}

std::optional<file_identity> identity_of_path(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::optional<file_identity> identity_of_fd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return identity_of(st);
}

// A failure to read the input, told apart from the output's file_error.
struct read_failure {
  file_error error;
};

// The input file, or the standard input for "-".
class input_file {
 public:
  explicit input_file(const std::string& path) : path_(path) {
    if (path == "-") {
      fd_ = STDIN_FILENO;
      return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw read_failure{file_error::from_errno(path, errno)};
    owns_fd_ = true;
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = static_cast<std::uint64_t>(st.st_size);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~input_file() {
    if (owns_fd_) ::close(fd_);
  }
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  // Bytes read into `buffer`; 0 at the end of the input; nullopt when a signal broke the read.
  std::optional<std::size_t> read(char* buffer, std::size_t size) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) return std::nullopt;
    throw read_failure{file_error::from_errno(path_, errno)};
  }
  // 0 when unknown (the standard input).
  std::uint64_t size() const { return size_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool owns_fd_ = false;
  std::uint64_t size_ = 0;
};

class output_sink final : public byte_sink {
 public:
  explicit output_sink(output_file& out) : out_(out) {}
  void write(const char* data, std::size_t size) override { out_.write(data, size); }

 private:
  output_file& out_;
};

// Keeps the busy pointer on from step 6 until the run has put it off again, also when an
// unforeseen exception leaves the run.
class busy_pointer {
 public:
  explicit busy_pointer(run_host& host) : host_(host) { host_.busy(true); }
  ~busy_pointer() { off(); }
  busy_pointer(const busy_pointer&) = delete;
  busy_pointer& operator=(const busy_pointer&) = delete;
  void off() {
    if (on_) {
      on_ = false;
      host_.busy(false);
    }
  }

 private:
  run_host& host_;
  bool on_ = true;
};

// Reads the whole input through the cutter; false when the interrupt flag stopped it.
bool stream_input(input_file& in, line_cutter& cutter, const run_request& request, run_host& host,
                  std::size_t block_size) {
  using clock = std::chrono::steady_clock;
  constexpr auto progress_interval = std::chrono::milliseconds(100);
  const std::unique_ptr<char[]> block(new char[block_size]);
  auto interrupted = [&request] { return request.interrupt != nullptr && *request.interrupt != 0; };
  std::uint64_t done = 0;
  auto last_progress = clock::now();
  for (;;) {
    if (interrupted()) return false;
    const std::optional<std::size_t> n = in.read(block.get(), block_size);
    if (!n) continue;  // a signal broke the read: look at the flag, then read on
    if (*n == 0) break;
    cutter.feed(block.get(), *n);
    done += *n;
    // One clock reading per block: blocks take well under the interval while data flows.
    const auto now = clock::now();
    if (now - last_progress >= progress_interval) {
      last_progress = now;
      host.progress(done, in.size());
    }
  }
  cutter.finish();
  return true;
}

std::string failure_text(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + "\n\r" + path + "\n\r" + reason;
}

}  // namespace

std::string derive_output_path(const std::string& input_path) {
  // Only the file name is searched, so that a point in a folder name leaves the folder alone.
  const std::size_t slash = input_path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t point = input_path.find('.', name_start);
  if (point == std::string::npos) return input_path + ".xtr";
  // Always four characters from the point on: the three spaces give a short extension room,
  // and a longer one keeps its tail (DATA.HTML gives DATA.xtrL), as output names always have.
  std::string output = input_path + "   ";
  output.replace(point, 4, ".xtr");
  return std::string(trim_right(output));
}

run_result run_extraction(const run_request& request, run_host& host) {
  return run_extraction(request, host, run_tuning{});
}

run_result run_extraction(const run_request& request, run_host& host, const run_tuning& tuning) {
  run_result result;
  const std::string& input = request.input_path;
  const bool from_stdin = input == "-";

  // 1. The input.
  if (!from_stdin &&
      (input.find('*') != std::string::npos || !file_exists(input) || is_blank(input))) {
    host.tell(notice_kind::warning, "File does not exist or 'Input file' area empty.",
              notice_title);
    result.outcome = run_outcome::refused_input;
    return result;
  }
  if (from_stdin && wants_derived_name(request.output_path)) {
    host.tell(notice_kind::warning,
              "An output file must be given when the input is the standard input.", notice_title);
    result.outcome = run_outcome::refused_input;
    return result;
  }

  // 2. The fields, and whether each can be cut.
  if (request.fields.empty()) {
    host.tell(notice_kind::warning, "No field defined, go to 'Delimiter'", notice_title);
    result.outcome = run_outcome::refused_no_fields;
    return result;
  }
  for (std::size_t i = 0; i < request.fields.size(); ++i) {
    const typ_field& f = request.fields[i];
    if ((f.start < 1 && f.length > 0) || f.length < 0) {
      host.tell(notice_kind::warning,
                "Field " + std::to_string(i + 1) + " (" + std::string(trim_right(f.name)) +
                    ") cannot be cut: start " + std::to_string(f.start) + ", length " +
                    std::to_string(f.length) + ".",
                notice_title);
      result.outcome = run_outcome::refused_bad_field;
      return result;
    }
  }

  // 3. The output path.
  std::string output = request.output_path;
  const bool to_stdout = output == "-";
  if (!to_stdout && wants_derived_name(output)) {
    output = derive_output_path(input);
    host.set_output_path(output);
  }
  result.output_path = output;

  // 4. The same file under the same or another name (a link, "./"): writing it would empty
  // the input before it is read.
  {
    const std::optional<file_identity> in_id =
        from_stdin ? identity_of_fd(STDIN_FILENO) : identity_of_path(input);
    const std::optional<file_identity> out_id =
        to_stdout ? identity_of_fd(STDOUT_FILENO) : identity_of_path(output);
    if ((!from_stdin && input == output) || (in_id && out_id && *in_id == *out_id)) {
      host.tell(notice_kind::stop, "Input and output files must be different.", upper_case(input));
      result.outcome = run_outcome::refused_same_file;
      return result;
    }
  }

  // 5. An existing output.
  if (!to_stdout && file_exists(output) &&
      !host.ask("Warning, this file already exists, continue...", upper_case(output))) {
    result.outcome = run_outcome::cancelled;
    return result;
  }

  // 6. Open both files.
  std::optional<input_file> in;
  std::optional<output_file> out;
  try {
    in.emplace(input);
  } catch (const read_failure& f) {
    host.tell(notice_kind::stop, failure_text("Cannot read the file:", input, f.error.reason()),
              notice_title);
    result.outcome = run_outcome::failed;
    return result;
  }
  try {
    out.emplace(output);
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, failure_text("Cannot write the file:", output, e.reason()),
              notice_title);
    result.outcome = run_outcome::failed;
    return result;
  }
  busy_pointer busy(host);

  // 7 to 10. Stream the input through the cutter into the output.
  std::optional<std::string> failure;
  bool whole = false;
  bool reader_gone = false;
  {
    output_sink sink(*out);
    line_cutter cutter(request.fields, request.separator, sink, tuning.write_block);
    try {
      if (request.names_wanted) cutter.write_names();
      if (stream_input(*in, cutter, request, host, std::max<std::size_t>(tuning.read_block, 1))) {
        in.reset();
        out->commit();
        whole = true;
      }
    } catch (const read_failure& f) {
      failure = failure_text("Cannot read the file:", input, f.error.reason());
    } catch (const file_error& e) {
      failure = failure_text("Cannot write the file:", output, e.reason());
    } catch (const broken_pipe&) {
      // The reader of the output pipe has had enough (as with "| head"): a quiet end.
      whole = true;
      reader_gone = true;
    }
    result.preview = std::move(cutter.preview());
    result.written = cutter.written();
    result.shown = cutter.shown();
    if (tuning.carry_high_water != nullptr) *tuning.carry_high_water = cutter.carry_high_water();
  }
  // Without commit, closing the output removes its temporary file: an existing output stays
  // as it was.
  in.reset();
  out.reset();
  busy.off();

  if (failure) {
    host.tell(notice_kind::stop, *failure, notice_title);
    result.outcome = run_outcome::failed;
    return result;
  }
  if (!whole) {
    result.outcome = run_outcome::interrupted;
    return result;
  }
  // 11 and 12.
  if (!reader_gone) {
    host.tell(notice_kind::information,
              "Extraction terminated for the file:\n\r" + upper_case(output), notice_title);
  }
  result.outcome = run_outcome::done;
  return result;
}

}  // namespace quorvane
