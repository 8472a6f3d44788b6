// The extraction run: checks a request, settles the output name, cuts every field out of every
// line of the input, writes the joined pieces and collects the preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/field.h"
#include "core/interrupt.h"
#include "core/line_reader.h"

namespace quorvane {

// What a run saw of the lines it cut. Counts of consecutive parts of one input, each cut
// by its own cutter, add up in order with append().
struct line_counts {
  // The farthest column any field reaches (start + length - 1); lines are shorter or longer
  // than this column.
  std::uint64_t column = 0;
  std::uint64_t lines = 0;
  std::uint64_t shorter = 0;
  // 1-based number among these lines of the first shorter one; 0 when none is.
  std::uint64_t first_shorter = 0;
  std::uint64_t longer = 0;
  // What the input's bytes held of CR and LF (all that a warning about LF line ends needs to
  // know), with the LF bytes inside lines when counted.
  line_end_facts ends;

  void append(const line_counts& later);
  bool operator==(const line_counts&) const = default;
};

struct run_request {
  // Put between two pieces of a line: a tab, or any text (empty or several characters).
  std::string separator = ";";
  // "-" reads the standard input (then an output path must be given).
  std::string input_path;
  // "-" writes to the standard output; blank or holding "*": derived from the input path.
  std::string output_path;
  bool names_wanted = true;
  // tab_field entries 0 to nb_field - 1.
  std::vector<typ_field> fields;
  // The names of the name line, one per field, when they are longer than the 10 bytes a
  // field's name holds (a dictionary's full names); empty: the fields' own names.
  std::vector<std::string> names;
  // Lines left out at the start of the input, counted as `line_end` counts them.
  std::uint64_t skip_lines = 0;
  // Lines that start with this text are left out; empty: none is.
  std::string comment;
  // What ends an input line; the lf rule also ends output lines in LF instead of CR LF.
  line_rule line_end = line_rule::cr;
  // Quote pieces and names for CSV readers; drop the spaces at both ends of pieces and names.
  bool csv = false;
  bool trim = false;
  // What a field's start and length count: bytes, or UTF-8 characters (see column_rule).
  column_rule columns = column_rule::bytes;
  // Count the LF bytes inside lines into `counts` (a pass over every byte; the other counts
  // cost nothing and are always made).
  bool count_line_feeds = false;
  // When set and it becomes non-zero (from a signal handler), the run stops at the next block,
  // removes its temporary output, leaves an existing output whole and returns `interrupted`.
  const interrupt_flag* interrupt = nullptr;
  // Workers that cut a regular input file in chunks at the same time, the output written in
  // input order; 0: one per core, at most 8. With 1, and for other inputs (the standard input,
  // pipes, files of one chunk, compressed files), the calling thread reads, cuts and writes
  // alone. A compressed input (gzip, bzip2, xz, zstd, told by its first bytes) is decompressed
  // on a thread of its own, ahead of the cut.
  unsigned jobs = 0;
  // When set, only the lines that start in these bytes of a regular, uncompressed input are
  // cut, on the calling thread, the last one read on to its end; the name line comes only with
  // a range that starts at 0. The outputs of consecutive ranges that cover a file, one after
  // the other, are the output of the whole file.
  std::optional<byte_range> range;
};

enum class run_outcome {
  refused_input,
  refused_no_fields,
  refused_same_file,
  refused_bad_field,
  cancelled,
  failed,
  interrupted,
  done,
};

struct run_result {
  run_outcome outcome = run_outcome::refused_input;
  // The path written (when done), as settled: not upper-cased.
  std::string output_path;
  // The name line, if written, then data lines up to the preview limit; without line ends.
  std::vector<std::string> preview;
  // Lines written, and the value of `written` when a line last entered the preview.
  std::int64_t written = 0;
  std::int64_t shown = 0;
  // What the run saw of the input's lines; `read_to_end` says they cover the whole input (not
  // so when the reader of the output went away first).
  line_counts counts;
  bool read_to_end = false;

  bool operator==(const run_result&) const = default;
};

enum class notice_kind { stop, warning, information };

// What the run asks of its caller. Called a handful of times per run, never per line.
class run_host {
 public:
  virtual ~run_host() = default;
  // Shows a notice and returns when the user has dismissed it.
  virtual void tell(notice_kind kind, const std::string& text, const std::string& title) = 0;
  // An OK/Cancel question whose default is OK; true for OK.
  virtual bool ask(const std::string& text, const std::string& title) = 0;
  virtual void busy(bool on) = 0;
  virtual void set_output_path(const std::string& text) = 0;
  // Called about every 100 ms while data flows; `bytes_total` is 0 when the size is unknown.
  // Like every other call of the host, it comes on the thread that called run_extraction,
  // whatever threads cut the input.
  virtual void progress(std::uint64_t /*bytes_done*/, std::uint64_t /*bytes_total*/) {}
};

// The preview holds lines until the output size passes this many bytes.
inline constexpr std::uint64_t preview_limit = 65500;

run_result run_extraction(const run_request& request, run_host& host);

// The checks of an input and an output that every command reading one and writing the other
// makes, with the run's own notices told through `host`.
// The input is "-" or names an existing regular file; false, when told why, otherwise.
bool input_usable(const std::string& input, run_host& host);
enum class output_check { writable, same_file, declined };
// The output is not the input, and an existing file is replaced only when `host` agrees.
output_check output_writable(const std::string& input, const std::string& output, run_host& host);

// The output path derived from an input path: the first point of the file name (after the
// last "/") and the three characters behind it become ".xtr"; no point appends ".xtr".
std::string derive_output_path(const std::string& input_path);

}  // namespace quorvane
