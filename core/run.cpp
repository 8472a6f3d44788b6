// The extraction run: its checks and notices, and the stream of the input through the cutter.
#include "core/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/cutting.h"
#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/line_reader.h"
#include "core/output_file.h"
#include "core/product.h"
#include "core/text.h"

namespace quorvane {

namespace {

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

// A failure to write the output, told apart from a failure to read the input.
struct write_failure {
  file_error error;
};

// The output as the cutter's sink; its failures become write_failure.
class output_sink final : public byte_sink {
 public:
  explicit output_sink(output_file& out) : out_(out) {}
  void write(const char* data, std::size_t size) override {
    try {
      out_.write(data, size);
    } catch (const file_error& e) {
      throw write_failure{e};
    }
  }
  void commit() {
    try {
      out_.commit();
    } catch (const file_error& e) {
      throw write_failure{e};
    }
  }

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

// Steps 1 and 2: an input to read and fields that can be cut. False, with the outcome set, when
// the request is refused.
bool check_request(const run_request& request, run_host& host, run_result& result) {
  const std::string& input = request.input_path;
  const bool from_stdin = input == "-";
  if (!from_stdin &&
      (input.find('*') != std::string::npos || !file_exists(input) || is_blank(input))) {
    host.tell(notice_kind::warning, "File does not exist or 'Input file' area empty.",
              product_name);
    result.outcome = run_outcome::refused_input;
    return false;
  }
  if (from_stdin && wants_derived_name(request.output_path)) {
    host.tell(notice_kind::warning,
              "An output file must be given when the input is the standard input.", product_name);
    result.outcome = run_outcome::refused_input;
    return false;
  }
  if (request.fields.empty()) {
    host.tell(notice_kind::warning, "No field defined, go to 'Delimiter'", product_name);
    result.outcome = run_outcome::refused_no_fields;
    return false;
  }
  for (std::size_t i = 0; i < request.fields.size(); ++i) {
    const typ_field& f = request.fields[i];
    if ((f.start < 1 && f.length > 0) || f.length < 0) {
      host.tell(notice_kind::warning,
                "Field " + std::to_string(i + 1) + " (" + std::string(trim_right(f.name)) +
                    ") cannot be cut: start " + std::to_string(f.start) + ", length " +
                    std::to_string(f.length) + ".",
                product_name);
      result.outcome = run_outcome::refused_bad_field;
      return false;
    }
  }
  return true;
}

// Steps 3 to 5: the output path, derived when asked for (result.output_path holds it), not the
// input under another name, and replaced only when the user agrees. False, with the outcome
// set, when the run stops here.
bool settle_output(const run_request& request, run_host& host, run_result& result) {
  const std::string& input = request.input_path;
  const bool from_stdin = input == "-";
  std::string output = request.output_path;
  const bool to_stdout = output == "-";
  if (!to_stdout && wants_derived_name(output)) {
    output = derive_output_path(input);
    host.set_output_path(output);
  }
  result.output_path = output;

  // The same file under the same or another name (a link, "./"): writing it would empty the
  // input before it is read.
  const std::optional<file_identity> in_id =
      from_stdin ? identity_of_fd(STDIN_FILENO) : identity_of_path(input);
  const std::optional<file_identity> out_id =
      to_stdout ? identity_of_fd(STDOUT_FILENO) : identity_of_path(output);
  if ((!from_stdin && input == output) || (in_id && out_id && *in_id == *out_id)) {
    host.tell(notice_kind::stop, "Input and output files must be different.", upper_case(input));
    result.outcome = run_outcome::refused_same_file;
    return false;
  }

  if (!to_stdout && file_exists(output) &&
      !host.ask("Warning, this file already exists, continue...", upper_case(output))) {
    result.outcome = run_outcome::cancelled;
    return false;
  }
  return true;
}

struct run_files {
  file_descriptor in;
  std::uint64_t in_size = 0;  // 0 when unknown (the standard input)
  std::unique_ptr<output_file> out;
};

// Step 6: both files open. False, with the outcome set, when one cannot be opened.
bool open_files(const std::string& input, const std::string& output, run_host& host,
                run_files& files, run_result& result) {
  try {
    // The standard input stays open when the run lets it go.
    files.in = input == "-" ? file_descriptor(STDIN_FILENO, input, false)
                            : file_descriptor::open_for_reading(input);
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, file_error_notice(file_action::read, e), product_name);
    result.outcome = run_outcome::failed;
    return false;
  }
  if (input != "-") {
    files.in_size = files.in.regular_size().value_or(0);
    ::posix_fadvise(files.in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  try {
    files.out = std::make_unique<output_file>(output);
  } catch (const file_error& e) {
    host.tell(notice_kind::stop, file_error_notice(file_action::write, e), product_name);
    result.outcome = run_outcome::failed;
    return false;
  }
  return true;
}

// Steps 7 to 12: the input streamed through the cutter into the output, which is committed
// only when the input has been read to its end.
void stream(const run_request& request, const run_tuning& tuning, run_files& files, run_host& host,
            run_result& result) {
  busy_pointer busy(host);
  std::optional<std::string> failure;
  bool whole = false;
  bool reader_gone = false;
  {
    output_sink sink(*files.out);
    line_cutter cutter(request.fields, request.separator, sink, tuning.write_block);
    stream_options options;
    options.block_size = tuning.read_block;
    options.interrupt = request.interrupt;
    options.progress = [&](std::uint64_t done) { host.progress(done, files.in_size); };
    try {
      if (request.names_wanted) cutter.write_names();
      auto cut = [&cutter](const char* data, std::size_t size) { cutter.feed(data, size); };
      if (stream_blocks(files.in, cut, options)) {
        cutter.finish();
        files.in.close();
        sink.commit();
        whole = true;
      }
    } catch (const write_failure& f) {
      failure = file_error_notice(file_action::write, f.error);
    } catch (const file_error& e) {
      failure = file_error_notice(file_action::read, e);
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
  files.in.close();
  files.out.reset();
  busy.off();

  if (failure) {
    host.tell(notice_kind::stop, *failure, product_name);
    result.outcome = run_outcome::failed;
    return;
  }
  if (!whole) {
    result.outcome = run_outcome::interrupted;
    return;
  }
  if (!reader_gone) {
    host.tell(notice_kind::information,
              "Extraction terminated for the file:\n\r" + upper_case(result.output_path),
              product_name);
  }
  result.outcome = run_outcome::done;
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
  if (!check_request(request, host, result)) return result;
  if (!settle_output(request, host, result)) return result;
  run_files files;
  if (!open_files(request.input_path, result.output_path, host, files, result)) return result;
  stream(request, tuning, files, host, result);
  return result;
}

}  // namespace quorvane
