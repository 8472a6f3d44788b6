// The extraction run: its checks and notices, and the stream of the input through the cutter.
#include "core/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "core/compressed_input.h"
#include "core/cutting.h"
#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/line_reader.h"
#include "core/output_file.h"
#include "core/parallel_run.h"
#include "core/product.h"
#include "core/same_file.h"
#include "core/text.h"

namespace quorvane {

namespace {

// An existing path that is neither a regular file nor a folder: a pipe, a device, a socket.
bool is_special_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// An output path that the run settles itself (step 3).
bool wants_derived_name(const std::string& path) {
  return path.find('*') != std::string::npos || is_blank(path);
}

// A failure to write the output, told apart from a failure to read the input.
struct write_failure {
  file_error error;
};

// A write or a commit that the interrupt flag stopped (an output pipe that blocks, and a
// signal).
struct write_interrupted {};

// The output as the cutter's sink; its failures become write_failure.
class output_sink final : public byte_sink {
 public:
  output_sink(output_file& out, const interrupt_flag* interrupt)
      : out_(out), interrupt_(interrupt) {}
  void write(const char* data, std::size_t size) override {
    bool whole = false;
    try {
      whole = out_.write(data, size, interrupt_);
    } catch (const file_error& e) {
      throw write_failure{e};
    }
    if (!whole) throw write_interrupted{};
  }
  void commit() {
    bool in_place = false;
    try {
      in_place = out_.commit(interrupt_);
    } catch (const file_error& e) {
      throw write_failure{e};
    }
    if (!in_place) throw write_interrupted{};
  }

 private:
  output_file& out_;
  const interrupt_flag* interrupt_;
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
  if (!input_usable(input, host)) {
    result.outcome = run_outcome::refused_input;
    return false;
  }
  if (input == "-" && wants_derived_name(request.output_path)) {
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
  std::string output = request.output_path;
  if (output != "-" && wants_derived_name(output)) {
    output = derive_output_path(input);
    host.set_output_path(output);
  }
  result.output_path = output;

  switch (output_writable(input, output, host)) {
    case output_check::same_file:
      result.outcome = run_outcome::refused_same_file;
      return false;
    case output_check::declined:
      result.outcome = run_outcome::cancelled;
      return false;
    case output_check::writable:
      break;
  }
  return true;
}

struct run_files {
  file_descriptor in;
  std::uint64_t in_size = 0;  // 0 when unknown (the standard input); compressed bytes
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

// A compressed stream can only be read from its start on. A file whose start cannot be read is
// left to the one stream, which tells the failure as it tells every failed read.
bool readable_in_parts(file_descriptor& in) {
  try {
    return compression_of_file(in) == compression::none;
  } catch (const file_error&) {
    return false;
  }
}

// How streaming the input into the output ended.
struct stream_end {
  std::optional<std::string> failure;  // what to tell the user
  bool whole = false;                  // the input was read to its end and the output committed
  bool reader_gone = false;            // the reader of the output pipe went away
};

// Runs `cut` on the calling thread, `cutter` writing into `sink`: when it returns true (the
// input read to its end), the input is closed and the output committed. The ways a cut can
// fail or stop become the stream_end; what the cutter wrote goes into `result`.
template <typename Cut>
stream_end cut_here(Cut cut, line_cutter& cutter, output_sink& sink, file_descriptor& in,
                    run_result& result) {
  stream_end end;
  try {
    if (cut()) {
      in.close();
      sink.commit();
      end.whole = true;
    }
  } catch (const write_interrupted&) {
    // The run ends as interrupted: `whole` stays false.
  } catch (const write_failure& f) {
    end.failure = file_error_notice(file_action::write, f.error);
  } catch (const file_error& e) {
    end.failure = file_error_notice(file_action::read, e);
  } catch (const broken_pipe&) {
    // The reader of the output pipe has had enough (as with "| head"): a quiet end.
    end.whole = true;
    end.reader_gone = true;
  }
  result.preview = std::move(cutter.preview());
  result.written = cutter.written();
  result.shown = cutter.shown();
  result.read_to_end = end.whole && !end.reader_gone;
  return end;
}

// The input read, cut and written on the calling thread, block after block.
stream_end stream_in_blocks(const run_request& request, const run_tuning& tuning, run_files& files,
                            run_host& host, run_result& result) {
  output_sink sink(*files.out, request.interrupt);
  // One reader sees every line from the first: it leaves out the lines to skip itself.
  cut_options cutting = cut_options_of(request);
  cutting.skip_lines = request.skip_lines;
  line_cutter cutter(request.fields, cutting, sink, tuning.write_block);
  line_end_counter ends(request.count_line_feeds && request.line_end == line_rule::cr);
  stream_options options;
  options.block_size = tuning.read_block;
  options.interrupt = request.interrupt;
  options.progress = [&](std::uint64_t done) { host.progress(done, files.in_size); };
  const stream_end end = cut_here(
      [&] {
        if (request.names_wanted) cutter.write_names();
        auto cut = [&](const char* data, std::size_t size) {
          ends.add(data, size);
          cutter.feed(data, size);
        };
        if (!stream_input(files.in, cut, options)) return false;
        cutter.finish();
        return true;
      },
      cutter, sink, files.in, result);
  result.counts = cutter.counts();
  result.counts.ends = ends.facts();
  if (tuning.carry_high_water != nullptr) *tuning.carry_high_water = cutter.carry_high_water();
  return end;
}

// The lines that start in a byte range of a regular file, cut on the calling thread.
stream_end stream_a_range(const run_request& request, const run_tuning& tuning, run_files& files,
                          run_host& host, run_result& result) {
  const byte_range range{std::min(request.range->from, files.in_size),
                         std::min(request.range->to, files.in_size)};
  output_sink sink(*files.out, request.interrupt);
  // Lines are skipped from the file's start: only a range that starts there skips them.
  cut_options cutting = cut_options_of(request);
  if (range.from == 0) cutting.skip_lines = request.skip_lines;
  line_cutter cutter(request.fields, cutting, sink, tuning.write_block);
  range_reader reader(range_options_of(cutter, request, tuning.read_block));
  using clock = std::chrono::steady_clock;
  std::uint64_t done = 0;
  auto last_progress = clock::now();
  auto step = [&](std::uint64_t bytes) {
    done += bytes;
    if (clock::now() - last_progress >= std::chrono::milliseconds(100)) {
      last_progress = clock::now();
      host.progress(done, range.to - range.from);
    }
    return !interrupt_raised(request.interrupt);
  };
  return cut_here(
      [&] {
        if (request.names_wanted && range.from == 0) cutter.write_names();
        const std::optional<line_counts> counts = cut_range(files.in, range, reader, cutter, step);
        if (!counts) return false;
        result.counts = *counts;
        return true;
      },
      cutter, sink, files.in, result);
}

// A regular input file cut in chunks by several workers at once, from `from` on.
stream_end stream_in_chunks(const run_request& request, const run_tuning& tuning,
                            const chunk_plan& plan, std::uint64_t from, run_files& files,
                            run_host& host, run_result& result) {
  stream_end end;
  chunked_stream chunks =
      cut_in_chunks(request, files.in, from, files.in_size, *files.out, plan,
                    [&](std::uint64_t done) { host.progress(from + done, files.in_size); });
  result.preview = std::move(chunks.preview);
  result.written = chunks.written;
  result.shown = chunks.shown;
  result.counts = chunks.counts;
  result.read_to_end = chunks.whole && !chunks.reader_gone;
  if (tuning.carry_high_water != nullptr) *tuning.carry_high_water = chunks.carry_high_water;
  end.whole = chunks.whole;
  end.reader_gone = chunks.reader_gone;
  if (chunks.read_error) {
    end.failure = file_error_notice(file_action::read, *chunks.read_error);
  } else if (chunks.write_error) {
    end.failure = file_error_notice(file_action::write, *chunks.write_error);
  } else if (end.whole && !end.reader_gone) {
    files.in.close();
    try {
      output_sink(*files.out, request.interrupt).commit();
    } catch (const write_interrupted&) {
      end.whole = false;
    } catch (const write_failure& f) {
      end.failure = file_error_notice(file_action::write, f.error);
      end.whole = false;
    }
  }
  return end;
}

// Steps 7 to 12: the input streamed through the cutter into the output, which is committed
// only when the input has been read to its end. A regular file of more than one chunk is cut
// in chunks on several cores unless the request asks for one job.
void stream(const run_request& request, const run_tuning& tuning, run_files& files, run_host& host,
            run_result& result) {
  busy_pointer busy(host);
  // A pipe or device can block a worker's write for as long as its reader likes, where no
  // signal reaches it: such outputs are written by the one thread that also sees the signals.
  struct stat out_st;
  const bool output_regular = ::fstat(files.out->fd(), &out_st) == 0 && S_ISREG(out_st.st_mode);
  const bool in_parts = files.in.regular_size().has_value() && readable_in_parts(files.in);
  if (request.range && !in_parts) {
    files.in.close();
    files.out.reset();
    busy.off();
    host.tell(notice_kind::stop,
              "Cannot read the file by byte range:\n" + quoted_name(request.input_path) +
                  "\nOnly a regular file, not compressed, can be read from any byte on",
              product_name);
    result.outcome = run_outcome::failed;
    return;
  }
  const bool chunks_allowed =
      !request.range && (output_regular || tuning.chunks_on_any_output) && in_parts;
  chunk_plan plan = plan_chunks(chunks_allowed ? request.jobs : 1, files.in_size, tuning.chunk_size,
                                tuning.chunk_output);
  // Chunks are cut from the first line after those to skip, found once.
  std::uint64_t from = 0;
  if (plan.workers > 1 && request.skip_lines > 0) {
    std::optional<std::uint64_t> after;
    try {
      after = offset_after_lines(files.in, request.line_end, request.skip_lines, request.interrupt);
    } catch (const file_error& e) {
      files.out.reset();
      busy.off();
      host.tell(notice_kind::stop, file_error_notice(file_action::read, e), product_name);
      result.outcome = run_outcome::failed;
      return;
    }
    if (!after) {
      result.outcome = run_outcome::interrupted;
      return;
    }
    from = *after;
    plan = plan_chunks(request.jobs, files.in_size - from, tuning.chunk_size, tuning.chunk_output);
  }
  const stream_end end = request.range ? stream_a_range(request, tuning, files, host, result)
                         : plan.workers > 1
                             ? stream_in_chunks(request, tuning, plan, from, files, host, result)
                             : stream_in_blocks(request, tuning, files, host, result);
  // Without commit, closing the output removes its temporary file: an existing output stays
  // as it was.
  files.in.close();
  files.out.reset();
  busy.off();

  if (end.failure) {
    host.tell(notice_kind::stop, *end.failure, product_name);
    result.outcome = run_outcome::failed;
    return;
  }
  if (!end.whole) {
    result.outcome = run_outcome::interrupted;
    return;
  }
  if (!end.reader_gone) {
    host.tell(
        notice_kind::information,
        "Extraction terminated for the file:\n\r" + quoted_name(upper_case(result.output_path)),
        product_name);
  }
  result.outcome = run_outcome::done;
}

}  // namespace

bool input_usable(const std::string& input, run_host& host) {
  if (input == "-") return true;
  if (input.find('*') == std::string::npos && file_exists(input) && !is_blank(input)) return true;
  // A pipe or a device exists but is refused all the same: say so rather than "does not exist".
  const std::string text = input.find('*') == std::string::npos && is_special_file(input)
                               ? "The input is not a regular file: " + quoted_name(input)
                               : "File does not exist or 'Input file' area empty.";
  host.tell(notice_kind::warning, text, product_name);
  return false;
}

output_check output_writable(const std::string& input, const std::string& output, run_host& host) {
  // The same file under the same or another name (a link, "./"): writing it would empty the
  // input before it is read.
  if (same_file(input, output)) {
    host.tell(notice_kind::stop, "Input and output files must be different.",
              quoted_name(upper_case(input)));
    return output_check::same_file;
  }
  if (output != "-" && file_exists(output) &&
      !host.ask("Warning, this file already exists, continue...",
                quoted_name(upper_case(output)))) {
    return output_check::declined;
  }
  return output_check::writable;
}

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
