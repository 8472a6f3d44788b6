// The cutting loop behind run_extraction, open to the benchmarks and to tests of its limits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/columns.h"
#include "core/field.h"
#include "core/file_descriptor.h"
#include "core/line_reader.h"
#include "core/run.h"

namespace quorvane {

// Where the cutter hands its output, one full buffer at a time (never per line).
class byte_sink {
 public:
  virtual ~byte_sink() = default;
  virtual void write(const char* data, std::size_t size) = 0;
};

// How the cutter reads lines and shapes what it writes; chosen once per run.
struct cut_options {
  std::string separator = ";";
  // What ends an input line; with the lf rule output lines end in LF, else in CR LF.
  line_rule rule = line_rule::cr;
  // Pieces and names holding the separator, a double quote, a CR or a LF are written between
  // double quotes, each double quote doubled (RFC 4180).
  bool csv = false;
  // Spaces (byte 32) at both ends of every piece and name are dropped, before any quoting.
  bool trim = false;
  // The names of the name line, one per field; empty (or not one per field): the fields' own
  // names.
  std::vector<std::string> names;
  // Lines left out at the start of the input, and lines left out because they start with
  // `comment` (when it is not empty). Lines left out are neither cut nor counted.
  std::uint64_t skip_lines = 0;
  std::string comment;
  // What a field's start and length count: bytes, or UTF-8 characters.
  column_rule columns = column_rule::bytes;
};

// Turns blocks of input bytes into data lines: cuts every field out of every line, joins the
// pieces with the separator, ends each line in CR LF (or LF) and collects the preview. Input
// may be fed in blocks of any size; a line that is not whole in one block is kept only up to
// the farthest field end, so memory stays bounded whatever the line length.
class line_cutter {
 public:
  // `fields` must all be cuttable: a length of 0, or a start of at least 1 and a length above 0.
  line_cutter(const std::vector<typ_field>& fields, const cut_options& options, byte_sink& sink,
              std::size_t out_capacity = std::size_t{1} << 20);
  line_cutter(const std::vector<typ_field>& fields, std::string_view separator, byte_sink& sink,
              std::size_t out_capacity = std::size_t{1} << 20);
  line_cutter(const line_cutter&) = delete;
  line_cutter& operator=(const line_cutter&) = delete;

  // Writes the name line; it always enters the preview.
  void write_names();
  // Cuts the lines of the next block of input.
  void feed(const char* data, std::size_t size);
  // The input has ended: cuts a last line without line end and hands over all output.
  void finish();

  std::vector<std::string>& preview() { return preview_; }
  std::int64_t written() const { return written_; }
  std::int64_t shown() const { return shown_; }
  // Output bytes so far, those still in the buffer included.
  std::uint64_t output_size() const { return flushed_ + out_len_; }
  // The most bytes of one line ever held across blocks; never above line_bytes_needed().
  std::size_t carry_high_water() const { return reader_.carry_high_water(); }
  // The counts of the lines cut; the line-end facts are left to the reader of the bytes.
  const line_counts& counts() const { return counts_; }

  // For cutting a file in pieces, one cutter per worker reused from piece to piece:
  // Starts a new piece of input as if `output_before` bytes and `written_before` lines had
  // been written already, with or without collecting the preview; the buffers are kept.
  void restart(std::uint64_t output_before, std::int64_t written_before, bool previewing);
  bool previewing() const { return previewing_; }
  std::size_t farthest_end() const { return farthest_end_; }
  // The bytes of a line that the cutter looks at: as far as a field reaches, and the length of
  // a comment mark.
  std::size_t line_reach() const { return std::max(farthest_end_, comment_.size()); }
  line_rule rule() const { return reader_.rule(); }
  // The length so far of the last line fed when it has not ended yet, else 0.
  std::size_t open_line_length() const { return reader_.open_line_length(); }
  // The bytes of a line the cutter needs to see: those its fields and a comment mark reach,
  // and enough to tell a line's length from the farthest column. Under the utf8 rule a
  // column's bytes are known only once counted, so it keeps max_column_bytes per column up to
  // one column past both: they hold those columns whatever the characters are, and a line
  // kept short of its end is then known to be longer than the farthest column.
  std::size_t line_bytes_needed() const;

 private:
  struct span {
    std::size_t offset;  // 0-based position of the field's first character
    std::size_t length;
  };

  // One line through the path that fits the options.
  template <bool shaped, bool filtered, bool utf8>
  void cut_line(const text_line& line);
  // Feeds a block through cut_line(), or finishes the input when `data` is null.
  template <bool shaped, bool filtered, bool utf8>
  void read_lines(const char* data, std::size_t size);
  using lines_path = void (line_cutter::*)(const char*, std::size_t);
  // The read_lines() that fits the options and the lines still to skip, chosen once per block
  // so that the plain path tests no option per line.
  lines_path path() const;
  // Whether a line is left out: one of the lines to skip, or a comment.
  bool left_out(const text_line& line);
  void count(std::size_t length);
  // A line's byte spans under the utf8 rule, read from the byte offsets of its edges as they
  // are needed rather than written out for every line: walked as a pointer to spans is.
  struct edge_spans {
    const std::size_t* at;
    const std::pair<std::size_t, std::size_t>* field;
    span operator*() const { return span{at[field->first], at[field->second] - at[field->first]}; }
    edge_spans& operator++() {
      ++field;
      return *this;
    }
    edge_spans operator+(std::size_t n) const { return edge_spans{at, field + n}; }
    bool operator!=(const edge_spans& other) const { return field != other.field; }
  };
  // The spans as an array, written out into line_spans_ when they are not one.
  const span* spans_in(const span* spans);
  const span* spans_in(edge_spans spans);
  // `spans` (a pointer to spans, or edge_spans) are byte spans of this line, one per field, and
  // `reach` is the farthest byte they reach when every one lies whole in the line (else above
  // `size`).
  template <class span_list>
  void emit(const char* line, std::size_t size, const char* readable_end, span_list spans,
            std::size_t reach);
  void emit_shaped(const char* line, std::size_t size, const char* readable_end, const span* spans,
                   std::size_t reach);
  template <bool shaped>
  void cut_utf8(const text_line& line);
  // Sets up the edges of the utf8 rule from spans_.
  void find_edges();
  template <bool in_steps>
  char* shape_line(char* d, const char* line, std::size_t size, const span* spans,
                   bool may_quote) const;
  template <bool in_steps>
  char* shape_piece(char* d, const char* piece, std::size_t size, bool may_quote) const;
  template <bool in_steps>
  bool needs_quotes(const char* piece, std::size_t size) const;
  void emit_slow(const char* line, std::size_t size, const span* spans);
  void put_slow(const char* data, std::size_t size);
  void put_shaped_piece(const char* piece, std::size_t size);
  void append(const char* data, std::size_t size);
  void add_preview(const char* text, std::size_t size);
  void flush();

  std::vector<span> spans_;
  std::string separator_;
  bool csv_;
  bool trim_;
  bool shaped_;       // csv_ or trim_: lines take the shaping path
  char quote_mark_;   // the separator's first byte (a double quote when it is empty)
  char line_end_[2];  // CR LF, or LF and a byte written over later
  std::size_t line_end_size_;
  std::string name_line_;                    // the names (trim_right, shaped), joined
  std::unique_ptr<char[]> separator_steps_;  // the separator with room to copy it in steps
  byte_sink& sink_;
  std::size_t farthest_end_;  // columns of a line any field can reach
  std::uint64_t skip_left_;   // lines still to leave out at the start
  std::string comment_;       // lines that start with it are left out (when not empty)
  // The utf8 rule: the columns a line is looked at up to (one past the farthest field end and
  // column); the columns where a field starts or ends, where the farthest field end is, and
  // columns_looked_, in rising order (the edges); per field the indexes of its start's and
  // end's edges; the byte offsets of the edges in the line being cut, and its fields' byte
  // spans. Only the edges are found in a line, not every column's start.
  bool utf8_;
  utf8_edges_finder find_utf8_edges_ = fastest_utf8_edges();
  std::size_t columns_looked_ = 0;
  std::vector<std::size_t> edge_columns_;
  std::vector<std::pair<std::size_t, std::size_t>> field_edges_;
  std::size_t farthest_edge_ = 0;
  std::vector<std::size_t> edge_offsets_;
  std::vector<span> line_spans_;
  bool ascii_first_ = true;         // whether a line is first looked at as ASCII
  line_reader reader_;              // keeps a line that spans blocks up to farthest_end_
  std::size_t max_line_out_ = 0;    // longest possible data line with its CR LF
  std::size_t max_shaped_out_ = 0;  // the same with every byte of every piece quoted
  // Lines whose longest possible output passes this take emit_slow(), so that a wide layout
  // neither flushes a nearly empty buffer for every line nor needs a buffer of its width.
  std::size_t fast_line_limit_ = 0;
  // The line emit_slow() is writing, kept while it may still enter the preview.
  std::string slow_preview_;
  bool slow_previewing_ = false;
  line_counts counts_;
  std::unique_ptr<char[]> out_;
  std::size_t out_capacity_;
  std::size_t out_len_ = 0;
  std::uint64_t flushed_ = 0;
  bool previewing_ = true;
  std::vector<std::string> preview_;
  std::int64_t written_ = 0;
  std::int64_t shown_ = 0;
};

// Buffer sizes of a run, and what it reports about its memory; run_extraction uses the
// defaults. Tests make the blocks small to put line ends on block boundaries.
struct run_tuning {
  std::size_t read_block = std::size_t{1} << 20;
  std::size_t write_block = std::size_t{1} << 20;
  // When set, receives the cutter's carry_high_water() at the end of the run.
  std::size_t* carry_high_water = nullptr;
  // Cutting in chunks: the bytes of input per chunk and of each worker's output buffer; 0 lets
  // the run choose them from the number of workers.
  std::size_t chunk_size = 0;
  std::size_t chunk_output = 0;
  // Pipes and devices are written by the calling thread alone, since a worker blocked writing
  // to one hears no signal. Tests set this to watch workers feed a slowly drained pipe.
  bool chunks_on_any_output = false;
};

// How a request wants its lines read and its pieces written.
cut_options cut_options_of(const run_request& request);

// How parts of a file are read for `cutter`, in blocks of `block_size` bytes, with the line
// feeds counted when `request` asks for them.
range_options range_options_of(const line_cutter& cutter, const run_request& request,
                               std::size_t block_size);

// Cuts the lines of the regular file `in` that start in `range` with `cutter` (new, or restarted
// for this range) and finishes it; `reader` reads as range_options_of(cutter, ...) says. Returns
// the counts of these lines with the line-end facts of the range's own bytes, so that the
// counts of consecutive ranges add up with append() to those of the whole file; nullopt when
// `step` (see range_reader::read) stopped the reading. Throws file_error when a read fails, and
// what the cutter's sink throws.
std::optional<line_counts> cut_range(file_descriptor& in, const byte_range& range,
                                     range_reader& reader, line_cutter& cutter,
                                     const std::function<bool(std::uint64_t bytes)>& step);

run_result run_extraction(const run_request& request, run_host& host, const run_tuning& tuning);

}  // namespace quorvane
